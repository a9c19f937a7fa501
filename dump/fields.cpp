#include "fields.h"

#include "emit.h"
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

// The value's text as the field line shows it; returns its length.
std::size_t format_value(const FieldDesc& f, std::uint64_t v, char* text, FieldEvent* e)
{
    std::size_t n = 0;
    const auto v32 = static_cast<std::uint32_t>(v);
    switch (f.kind) {
    case FIELD_HEX:
        n = format_hex(text, v32, hex_digits(f.size));
        text[n++] = 'h';
        e->kind = VALUE_UNSIGNED;
        e->uval = v32;
        break;
    case FIELD_FOURCC:
        n = format_hex(text, v32, 8);
        text[n++] = 'h';
        if (printable(v32)) {
            text[n++] = ' ';
            text[n++] = '\'';
            // Least significant byte first: the order they lie in the file.
            for (int i = 0; i < 4; i++) text[n++] = static_cast<char>(v32 >> (8 * i));
            text[n++] = '\'';
        }
        e->kind = VALUE_FOURCC;
        e->code = make_fourcc(static_cast<char>(v32), static_cast<char>(v32 >> 8), static_cast<char>(v32 >> 16),
                              static_cast<char>(v32 >> 24));
        break;
    case FIELD_U64:
        n = format_udec(text, v);
        e->kind = VALUE_UNSIGNED;
        e->uval = v;
        break;
    default:
        n = format_dec(text, static_cast<std::int32_t>(v32));
        e->kind = VALUE_SIGNED;
        e->sval = static_cast<std::int32_t>(v32);
        break;
    }
    return n;
}

// Little-endian from single bytes; a byte past the end of the file reads
// as -1 and so takes one from its place and carries into every place above.
std::uint64_t read_field(Stream* s, int size)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size; i++) v += static_cast<std::uint64_t>(static_cast<std::int64_t>(stream_getc(s))) << (8 * i);
    return v;
}

}  // namespace

int dump_fields(DumpRun* run, Stream* s, std::int64_t chunk_offset, const FieldDesc* table, int depth)
{
    for (const FieldDesc* f = table; f->size > 0; f++) {
        std::uint64_t v = read_field(s, f->size);
        if (s->error) return -1;
        char text[64];
        FieldEvent e{};
        e.name = f->name;
        e.text = text;
        e.ntext = format_value(*f, v, text, &e);
        emit_field(run, chunk_offset, depth, e);
    }
    return 0;
}
