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
void print_fourcc(Out& out, FourCC v, bool terminal)
{
    for (int n = 1; n <= 4; n++) {
        const unsigned char b = fourcc_char(v, n);
        out.put(terminal && !shown_as_is(b) ? '?' : static_cast<char>(b));
    }
}

// The indentation of a line at depth, n more blanks, and past the last
// level that indents, "[depth] ".
void indent(Out& out, int depth, std::size_t n)
{
    out.spaces(4 * static_cast<std::size_t>(depth < kIndentLevels ? depth : kIndentLevels) + n);
    if (depth <= kIndentLevels) return;
    out.put('[');
    out.dec(depth);
    out.write("] ", 2);
}

// A field or problem line starts 13 columns right of its chunk's position.
void field_indent(Out& out, int depth) { indent(out, depth, 13); }

// The chunk line piece by piece: any position, any depth, and across a
// drain of the buffer.
void chunk_line_pieces(Out& out, const ChunkHeader& h, int depth, bool terminal)
{
    out.hex(static_cast<std::uint64_t>(h.offset), 8);
    out.put(' ');
    indent(out, depth, 0);
    print_fourcc(out, h.id, terminal);
    out.write(" (", 2);
    out.hex(h.size, 8);
    out.put(')');
    if (h.list && chunk_whole(h)) {
        out.write(" '", 2);
        print_fourcc(out, h.type, terminal);
        out.put('\'');
    }
    out.put('\n');
}

// A Wave64 line piece by piece: the ids by name (or as GUIDs) and the
// 64-bit size.
void w64_line_pieces(Out& out, const ChunkHeader& h, int depth)
{
    char name[kGuidText];
    out.hex(static_cast<std::uint64_t>(h.offset), 8);
    out.put(' ');
    indent(out, depth, 0);
    out.write(name, w64_name(h.id, h.id_rest, name));
    out.write(" (", 2);
    out.hex(h.size, 16);
    out.put(')');
    if (h.list && chunk_whole(h)) {
        out.write(" '", 2);
        out.write(name, w64_name(h.type, h.type_rest, name));
        out.put('\'');
    }
    out.put('\n');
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

// Apart from text_chunk, which the walk's loops inline.
[[gnu::noinline]] void w64_line(Out& out, const ChunkHeader& h, int depth)
{
    if (h.offset < 0 || h.offset > 0xFFFFFFFF || depth > kIndentLevels || out.free_bytes() < kFastW64Line) {
        w64_line_pieces(out, h, depth);
        return;
    }
    char* p = line_start(out.free_start(), h, depth);
    // The room holds a GUID's text and its NUL.
    p += w64_name(h.id, h.id_rest, p);
    p[0] = ' ';
    p[1] = '(';
    format_hex8_pair(p + 2, static_cast<std::uint32_t>(h.size >> 32), p + 10, static_cast<std::uint32_t>(h.size));
    p[18] = ')';
    p += 19;
    if (h.list && chunk_whole(h)) {
        p[0] = ' ';
        p[1] = '\'';
        p += 2 + w64_name(h.type, h.type_rest, p + 2);
        *p++ = '\'';
    }
    *p++ = '\n';
    out.commit(p);
}

}  // namespace

void text_chunk(const DumpRun* run, const ChunkHeader& h, int depth)
{
    Out& out = run->out;
    if (chunk_guid_ids(h)) {
        w64_line(out, h, depth);
        return;
    }
    if (h.offset < 0 || h.offset > 0xFFFFFFFF || depth > kIndentLevels || out.free_bytes() < kChunkLineRoom) {
        chunk_line_pieces(out, h, depth, false);
        return;
    }
    char* p = chunk_line_in_place(out.free_start(), static_cast<std::uint32_t>(h.offset), h.id, static_cast<std::uint32_t>(h.size), depth);
    if (h.list && chunk_whole(h)) {
        p[0] = ' ';
        p[1] = '\'';
        std::memcpy(p + 2, &h.type, 4);
        p[6] = '\'';
        p += 7;
    }
    *p++ = '\n';
    out.commit(p);
}

namespace {

void text_chunk_line(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t) { text_chunk(run, h, depth); }

// A terminal reads no faster than lines made piece by piece.
void terminal_chunk_line(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t)
{
    Out& out = run->out;
    // A Wave64 line shows names and GUID text: nothing to mask.
    if (chunk_guid_ids(h))
        w64_line_pieces(out, h, depth);
    else
        chunk_line_pieces(out, h, depth, true);
}

void text_field(const DumpRun* run, std::int64_t, int depth, const FieldEvent& f)
{
    Out& out = run->out;
    field_indent(out, depth);
    out.str(f.name);
    out.write(" : ", 3);
    out.write(f.text, f.ntext);
    out.put('\n');
}

void text_problem(const DumpRun* run, std::int64_t, int depth, Severity severity, const char* code, const char* text)
{
    Out& out = run->out;
    field_indent(out, depth);
    out.write("! ", 2);
    out.str(severity_name(severity));
    out.write(" [", 2);
    out.str(code);
    out.write("] ", 2);
    out.str(text);
    out.put('\n');
}

void text_message(const DumpRun* run, const char* text)
{
    Out& out = run->out;
    out.str(text);
    out.put('\n');
}

}  // namespace

const Writer kTextWriter = {nullptr, text_chunk_line, text_field, text_problem, text_message, nullptr, nullptr, false, false};
const Writer kTerminalWriter = {nullptr,      terminal_chunk_line, text_field, text_problem,
                                text_message, nullptr,             nullptr,    false, false};
