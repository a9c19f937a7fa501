// The text writer: chunk lines, field lines, problem lines and messages.
#include <cstring>

#include "chunk_line.h"
#include "guid.h"
#include "out.h"
#include "writers.h"

namespace {

bool shown_as_is(unsigned char b) { return b >= 0x20 && b <= 0x7E; }


// The four bytes of v in file order, each as the byte it is; on a terminal
// a byte that could move the cursor or start an escape sequence shows as
// '?' instead, as ls shows such names.
void print_fourcc(FourCC v, bool terminal)
{
    for (int n = 1; n <= 4; n++) {
        const unsigned char b = fourcc_char(v, n);
        out_char(terminal && !shown_as_is(b) ? '?' : static_cast<char>(b));
    }
}

// The indentation of a line at depth, n more blanks, and past the last
// level that indents, "[depth] ".
void indent(int depth, std::size_t n)
{
    out_spaces(4 * static_cast<std::size_t>(depth < kIndentLevels ? depth : kIndentLevels) + n);
    if (depth <= kIndentLevels) return;
    out_char('[');
    out_dec(depth);
    out_write("] ", 2);
}

// A field or problem line starts 13 columns right of its chunk's position.
void field_indent(int depth) { indent(depth, 13); }

// The chunk line piece by piece: any position, any depth, and across a
// drain of the buffer.
void chunk_line_pieces(const ChunkHeader& h, int depth, bool terminal)
{
    out_hex(static_cast<std::uint64_t>(h.offset), 8);
    out_char(' ');
    indent(depth, 0);
    print_fourcc(h.id, terminal);
    out_write(" (", 2);
    out_hex(h.size, 8);
    out_char(')');
    if (h.list && chunk_whole(h)) {
        out_write(" '", 2);
        print_fourcc(h.type, terminal);
        out_char('\'');
    }
    out_char('\n');
}

// A Wave64 line piece by piece: the ids by name (or as GUIDs) and the
// 64-bit size.
void w64_line_pieces(const ChunkHeader& h, int depth)
{
    char name[kGuidText];
    out_hex(static_cast<std::uint64_t>(h.offset), 8);
    out_char(' ');
    indent(depth, 0);
    out_write(name, w64_name(h.id, h.id_rest, name));
    out_write(" (", 2);
    out_hex(h.size, 16);
    out_char(')');
    if (h.list && chunk_whole(h)) {
        out_write(" '", 2);
        out_write(name, w64_name(h.type, h.type_rest, name));
        out_char('\'');
    }
    out_char('\n');
}

// The Wave64 line in place, as the common one below.
constexpr std::size_t kFastW64Line = 8 + 1 + 4 * 64 + 36 + 2 + 16 + 1 + 3 + 36 + 1;

// The position and the indentation of a line formatted in place at p;
// returns where the id goes.
char* line_start(char* p, const ChunkHeader& h, int depth)
{
    format_hex8(p, static_cast<std::uint32_t>(h.offset));
    p[8] = ' ';
    p += 9;
    // Eight blanks at a time; what runs past the indentation is overwritten
    // by the id and the size, inside the room taken.
    for (int i = 0; i < depth; i += 2) std::memcpy(p + 4 * i, "        ", 8);
    return p + 4 * depth;
}

void w64_line(const ChunkHeader& h, int depth)
{
    char* p = nullptr;
    if (h.offset < 0 || h.offset > 0xFFFFFFFF || depth > kIndentLevels || !(p = out_room(kFastW64Line))) {
        w64_line_pieces(h, depth);
        return;
    }
    p = line_start(p, h, depth);
    // The room holds a GUID's text and its NUL.
    p += w64_name(h.id, h.id_rest, p);
    p[0] = ' ';
    p[1] = '(';
    format_hex8(p + 2, static_cast<std::uint32_t>(h.size >> 32));
    format_hex8(p + 10, static_cast<std::uint32_t>(h.size));
    p[18] = ')';
    p += 19;
    if (h.list && chunk_whole(h)) {
        p[0] = ' ';
        p[1] = '\'';
        p += 2 + w64_name(h.type, h.type_rest, p + 2);
        *p++ = '\'';
    }
    *p++ = '\n';
    out_commit(p);
}

}  // namespace

void text_chunk(const DumpRun*, const ChunkHeader& h, int depth)
{
    char* p = nullptr;
    if (h.container == CONTAINER_W64) {
        w64_line(h, depth);
        return;
    }
    if (h.offset < 0 || h.offset > 0xFFFFFFFF || depth > kIndentLevels || !(p = out_room(kChunkLineRoom))) {
        chunk_line_pieces(h, depth, false);
        return;
    }
    p = chunk_line_in_place(p, static_cast<std::uint32_t>(h.offset), h.id, static_cast<std::uint32_t>(h.size), depth);
    if (h.list && chunk_whole(h)) {
        p[0] = ' ';
        p[1] = '\'';
        std::memcpy(p + 2, &h.type, 4);
        p[6] = '\'';
        p += 7;
    }
    *p++ = '\n';
    out_commit(p);
}

namespace {

void text_chunk_line(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t) { text_chunk(run, h, depth); }

// A terminal reads no faster than lines made piece by piece.
void terminal_chunk_line(const DumpRun*, const ChunkHeader& h, int depth, std::int64_t)
{
    // A Wave64 line shows names and GUID text: nothing to mask.
    if (h.container == CONTAINER_W64)
        w64_line_pieces(h, depth);
    else
        chunk_line_pieces(h, depth, true);
}

void text_field(const DumpRun*, std::int64_t, int depth, const FieldEvent& f)
{
    field_indent(depth);
    out_str(f.name);
    out_write(" : ", 3);
    out_write(f.text, f.ntext);
    out_char('\n');
}

void text_problem(const DumpRun*, std::int64_t, int depth, Severity severity, const char* code, const char* text)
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

void text_message(const DumpRun*, const char* text)
{
    out_str(text);
    out_char('\n');
}

}  // namespace

const Writer kTextWriter = {nullptr, text_chunk_line, text_field, text_problem, text_message, nullptr, nullptr, false};
const Writer kTerminalWriter = {nullptr,      terminal_chunk_line, text_field, text_problem,
                                text_message, nullptr,             nullptr,    false};
