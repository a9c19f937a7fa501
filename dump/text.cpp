// The text writer: chunk lines, field lines, problem lines and messages.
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

}  // namespace

void text_chunk(const ChunkHeader& h, int depth)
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
