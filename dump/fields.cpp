#include "dump.h"
#include "line.h"
#include "out.h"

namespace {

bool printable(std::uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        unsigned b = (v >> (8 * i)) & 0xFF;
        if (b < 0x20 || b > 0x7E) return false;
    }
    return true;
}

int hex_digits(int size)
{
    switch (size) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 8;
    default: return 1;
    }
}

void print_value(const FieldDesc& f, std::uint32_t v)
{
    if (f.kind == FIELD_HEX) {
        out_hex(v, hex_digits(f.size));
        out_char('h');
    } else if (f.kind == FIELD_FOURCC) {
        out_hex(v, 8);
        out_char('h');
        if (printable(v)) {
            out_write(" '", 2);
            // Least significant byte first: the order they lie in the file.
            for (int i = 0; i < 4; i++) out_char(static_cast<char>(v >> (8 * i)));
            out_char('\'');
        }
    } else {
        out_dec(static_cast<std::int32_t>(v));
    }
    out_char('\n');
}

// Little-endian from single bytes; a byte past the end of the file reads
// as -1 and so sets every bit from its place up.
std::uint32_t read_field(Stream* s, int size)
{
    std::uint32_t v = 0;
    for (int i = 0; i < size; i++) {
        int c = stream_getc(s);
        if (i < 4) v += static_cast<std::uint32_t>(c) << (8 * i);
    }
    return v;
}

}  // namespace

void dump_fields(Stream* s, const FieldDesc* table, int depth)
{
    for (const FieldDesc* f = table; f->size > 0; f++) {
        std::uint32_t v = read_field(s, f->size);
        out_spaces(4 * static_cast<std::size_t>(depth) + 13);
        out_str(f->name);
        out_write(" : ", 3);
        print_value(*f, v);
    }
}
