/*
 * Passes the events of a dump to the run's writer through its table of functions, and keeps the
 * run's counts of chunks, errors and warnings on the way. A writer may leave begin, chunk, field,
 * end or finish null, and that event is then dropped; problem and message are called untested, so
 * a writer must have both.
 */
#include "emit.h"

#include "out.h"
#include "writers.h"

const char* severity_name(Severity s)
{
    switch (s) {
    case SEVERITY_ERROR: return "error";
    case SEVERITY_WARNING: return "warning";
    case SEVERITY_NOTE: break;
    }
    // Reached by a note and by a value outside the enumeration, so the result is never null.
    return "note";
}

void emit_begin(DumpRun* run)
{
    if (const auto begin = run->writer->begin) begin(run);
}

void emit_chunk(DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent)
{
    // Counted even when the writer takes no chunks. Lines made in place are counted by
    // emit_plain_end instead.
    run->chunks++;
    // The text tree's lines, most of the output of a big file, are
    // formatted in the walk's loop, not through the table.
    if (run->writer == &kTextWriter) [[likely]]
        text_chunk(run, h, depth);
    else if (const auto chunk = run->writer->chunk)
        chunk(run, h, depth, parent);
}

void emit_field(DumpRun* run, std::int64_t chunk_offset, int depth, const FieldEvent& f)
{
    if (const auto field = run->writer->field) field(run, chunk_offset, depth, f);
}

void emit_problem(DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                  const char* text)
{
    // A note raises neither count.
    if (severity == SEVERITY_ERROR) run->errors++;
    if (severity == SEVERITY_WARNING) run->warnings++;
    const Writer& w = *run->writer;
    if (!w.whole) {
        w.problem(run, chunk_offset, depth, severity, code, text);
        return;
    }
    // Taken before the writer puts out anything, so that the mark stands at the record's start.
    const OutMark mark = run->out.mark();
    w.problem(run, chunk_offset, depth, severity, code, text);
    run->out.whole(mark);
}

void emit_message(DumpRun* run, const char* text)
{
    const Writer& w = *run->writer;
    const OutMark mark = run->out.mark();
    w.message(run, text);
    if (w.whole) run->out.whole(mark);
}

const char* verdict_name(Verdict v)
{
    switch (v) {
    case VERDICT_SOUND: return "sound";
    case VERDICT_WARNINGS: return "warnings";
    case VERDICT_ERRORS: return "errors";
    case VERDICT_NOT_CHECKED: break;
    }
    return "not-checked";
}

void emit_end(DumpRun* run, bool ok, Verdict verdict)
{
    const Writer& w = *run->writer;
    if (!w.end) return;
    const OutMark mark = run->out.mark();
    w.end(run, ok, verdict);
    if (w.whole) run->out.whole(mark);
}

void emit_finish(DumpRun* run)
{
    if (const auto finish = run->writer->finish) finish(run);
}
