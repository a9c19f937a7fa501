// The text writer: chunk lines, field lines, problem lines and messages.
#include <cstring>

#include "out.h"
#include "writers.h"

namespace {

// The four bytes of v in file order, each as the byte it is.
void print_fourcc(FourCC v)
{
    for (int n = 1; n <= 4; n++) out_char(static_cast<char>(fourcc_char(v, n)));
}

// A field or problem line starts 13 columns right of its chunk's position.
void field_indent(int depth) { out_spaces(4 * static_cast<std::size_t>(depth) + 13); }

// The chunk line piece by piece: any position, any depth, and across a
// drain of the buffer.
void chunk_line_pieces(const ChunkHeader& h, int depth)
{
    out_hex(static_cast<std::uint64_t>(h.offset), 8);
    out_char(' ');
    out_spaces(4 * static_cast<std::size_t>(depth));
    print_fourcc(h.id);
    out_write(" (", 2);
    out_hex(h.size, 8);
    out_char(')');
    if (h.list && h.got >= 12) {
        out_write(" '", 2);
        print_fourcc(h.type);
        out_char('\'');
    }
    out_char('\n');
}

// The common line, formatted in place in one step: a position of 8 digits,
// an indentation of up to kFastDepth levels.
constexpr int kFastDepth = 64;
// Position, blank, indentation, id, " (", size, ")", " 'type'", newline.
constexpr std::size_t kFastLine = 8 + 1 + 4 * kFastDepth + 4 + 2 + 8 + 1 + 7 + 1;

}  // namespace

void text_chunk(const ChunkHeader& h, int depth)
{
    char* p = nullptr;
    if (h.offset < 0 || h.offset > 0xFFFFFFFF || depth > kFastDepth || !(p = out_room(kFastLine))) {
        chunk_line_pieces(h, depth);
        return;
    }
    format_hex8(p, static_cast<std::uint32_t>(h.offset));
    p[8] = ' ';
    p += 9;
    // Eight blanks at a time; what runs past the indentation is overwritten
    // by the id and the size, inside the room taken.
    for (int i = 0; i < depth; i += 2) std::memcpy(p + 4 * i, "        ", 8);
    p += 4 * depth;
    // A FourCC holds its bytes in file order.
    std::memcpy(p, &h.id, 4);
    p[4] = ' ';
    p[5] = '(';
    format_hex8(p + 6, h.size);
    p[14] = ')';
    p += 15;
    if (h.list && h.got >= 12) {
        p[0] = ' ';
        p[1] = '\'';
        std::memcpy(p + 2, &h.type, 4);
        p[6] = '\'';
        p += 7;
    }
    *p++ = '\n';
    out_commit(p);
}

void text_field(int depth, const FieldEvent& f)
{
    field_indent(depth);
    out_str(f.name);
    out_write(" : ", 3);
    out_write(f.text, f.ntext);
    out_char('\n');
}

void text_problem(int depth, Severity severity, const char* code, const char* text)
{
    field_indent(depth);
    out_write("! ", 2);
    out_str(severity_name(severity));
    out_write(" [", 2);
    out_str(code);
    out_write("] ", 2);
    out_str(text);
    out_char('\n');
}

void text_message(const char* text)
{
    out_str(text);
    out_char('\n');
}
