// The events of a dump, and the writers they go to.
//
// The walk, the decoders and the check describe what they find as events:
// a chunk, a field of a decoded header, a problem, a message, the end of a
// file.  Each call goes to the writer of the run (plain text, JSON Lines or
// the HTML map), so the writers are fed by the same calls and cannot drift
// apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunk.h"
#include "chunk_line.h"
#include "json_line.h"
#include "run.h"

enum ValueKind {
    VALUE_SIGNED,    // a number, in sval
    VALUE_UNSIGNED,  // a number, in uval
    VALUE_FOURCC,    // a four-character code, in code
    VALUE_STRING,    // text: bytes, nbytes (as the file holds them)
    VALUE_FLOAT,     // a number with a fraction, in dval (the float of a
                     // 4-byte field, or a value worked out from others)
};

// One field of a decoded header.
struct FieldEvent {
    const char* name;
    FourCC chunk_id;     // the id of the chunk the field belongs to
    std::int64_t index;  // its entry's place in a repeated table (0 for the
                         // first), or -1 outside one
    ValueKind kind;
    std::int64_t sval;
    std::uint64_t uval;
    double dval;
    FourCC code;
    const unsigned char* bytes;
    std::size_t nbytes;
    const char* text;  // exactly what the text dump shows after "NAME : "
    std::size_t ntext;
    bool cut;          // a text value whose bytes go on past the first
                       // kTextKept (65,536), which alone are in bytes
};

enum Severity { SEVERITY_ERROR, SEVERITY_WARNING, SEVERITY_NOTE };

const char* severity_name(Severity s);

// Before the first chunk of a file that was opened.
void emit_begin(DumpRun* run);
// The line of chunk h at depth, inside the chunk whose header is at parent
// (-1 at the top level).  A list whose type was cut off by the end of the
// file (the header not whole) has its line ended after the size.
void emit_chunk(DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent);
// The text writer's lines of a run of plain chunks of 8-byte headers at
// one depth, which the walk makes in place (most of the output of a big
// file): the free part of the buffer, kept in registers while the run
// goes on.
struct PlainLines {
    char* next;
    std::uintptr_t last;  // a line may start at most here (0: nowhere)
    std::int64_t made;    // lines made, not yet counted in the run
    std::size_t length;   // bytes of a line at the run's depth
};
// The free part again, after code that may have written.
inline void emit_plain_resume(const DumpRun* run, PlainLines* l)
{
    l->next = run->out.free_start();
    const std::size_t free = run->out.free_bytes();
    l->last = free >= l->length ? reinterpret_cast<std::uintptr_t>(l->next + (free - l->length)) : 0;
}
// Whether the lines at depth are made so: the text writer's, indented in
// full.
inline bool emit_plain_begin(const DumpRun* run, int depth, PlainLines* l)
{
    if (run->writer != &kTextWriter || depth > kIndentLevels) return false;
    l->length = chunk_line_length(depth);
    l->made = 0;
    emit_plain_resume(run, l);
    return true;
}
// The line of the plain chunk at a position below 4 GiB, as emit_chunk
// makes it, at the run's depth, with no test of its room (which a caller
// knows from last) and not counted (emit_plain_made counts them).
[[gnu::always_inline]] inline void emit_plain_line_fitted(PlainLines* l, std::uint32_t offset, FourCC id,
                                                          std::uint32_t size, int depth)
{
    l->next = chunk_line_in_place(l->next, offset, id, size, depth) + 1;
}
// Counts the lines made from from to next by emit_plain_line_fitted.
inline void emit_plain_made(PlainLines* l, const char* from)
{
    l->made += static_cast<std::int64_t>(static_cast<std::size_t>(l->next - from) / l->length);
}
// The same when there is room for it, counted; false, nothing written,
// when the buffer has less room than the line takes: emit_chunk must
// make it.
[[gnu::always_inline]] inline bool emit_plain_line32(PlainLines* l, std::uint32_t offset, FourCC id,
                                                     std::uint32_t size, int depth)
{
    if (reinterpret_cast<std::uintptr_t>(l->next) > l->last) return false;
    emit_plain_line_fitted(l, offset, id, size, depth);
    l->made++;
    return true;
}
// The same at any position: past 4 GiB emit_chunk makes the line.
[[gnu::always_inline]] inline bool emit_plain_line(PlainLines* l, std::int64_t offset, FourCC id, std::uint32_t size,
                                                   int depth)
{
    return offset <= 0xFFFFFFFF && emit_plain_line32(l, static_cast<std::uint32_t>(offset), id, size, depth);
}
// Whether no line was made in place since the free part was found again:
// the last went to emit_chunk.
inline bool emit_plain_resumed(const PlainLines& l) { return l.made == 0; }
// Takes back the line made last, which nothing has written after.
inline void emit_plain_unmake(PlainLines* l)
{
    l->next -= l->length;
    l->made--;
}
// Keeps the lines made and counts them, before anything else writes.
inline void emit_plain_end(DumpRun* run, PlainLines* l)
{
    run->out.commit(l->next);
    run->chunks += l->made;
    l->made = 0;
}
// The same calls for the JSON writer's records (json_line.h), which the
// walk makes in place as it makes the text lines once json_plain_begin
// has started them.
inline void emit_plain_resume(const DumpRun* run, JsonLines* l) { json_plain_resume(run, l); }
inline bool emit_plain_begin(const DumpRun* run, int, JsonLines* l)
{
    json_plain_resume(run, l);
    return true;
}
[[gnu::always_inline]] inline bool emit_plain_line32(JsonLines* l, std::uint32_t offset, FourCC id, std::uint32_t size,
                                                     int depth)
{
    return json_plain_line(l, offset, id, size, depth);
}
[[gnu::always_inline]] inline bool emit_plain_line(JsonLines* l, std::int64_t offset, FourCC id, std::uint32_t size,
                                                   int depth)
{
    return json_plain_line(l, static_cast<std::uint64_t>(offset), id, size, depth);
}
inline void emit_plain_end(DumpRun* run, JsonLines* l) { json_plain_end(run, l); }
inline bool emit_plain_resumed(const JsonLines& l) { return l.made == 0; }
// A field of the header of the chunk at chunk_offset, whose line is at depth.
void emit_field(DumpRun* run, std::int64_t chunk_offset, int depth, const FieldEvent& f);
// A problem of the chunk at chunk_offset (its line at depth; a problem of
// the whole file names the chunk at 0); counts it in the run's errors or
// warnings.
void emit_problem(DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                  const char* text);
// One of the driver's messages, without its newline.
void emit_message(DumpRun* run, const char* text);
// What the check says of a file as a whole: by the worst problem found, or
// that it could not be checked (it could not be opened or read).
enum Verdict { VERDICT_SOUND, VERDICT_WARNINGS, VERDICT_ERRORS, VERDICT_NOT_CHECKED };

const char* verdict_name(Verdict v);

// After the dump of each file that was opened (ok when the walk came to its
// end), and with the check after every file named; the verdict counts
// only with the check.  run->length is the file's length then.
void emit_end(DumpRun* run, bool ok, Verdict verdict);
// After the last file of the run.
void emit_finish(DumpRun* run);
