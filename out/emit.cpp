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
    return "note";
}

void emit_begin(DumpRun* run, std::int64_t length)
{
    if (run->map) html_begin(run, length);
}

void emit_chunk(DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent)
{
    run->chunks++;
    if (run->quiet) return;
    if (run->map)
        html_chunk(run, h, depth);
    else if (run->json)
        json_chunk(run, h, depth, parent);
    else
        text_chunk(run, h, depth);
}

void emit_field(DumpRun* run, std::int64_t chunk_offset, int depth, const FieldEvent& f)
{
    if (run->quiet) return;
    if (run->map)
        html_field(run, chunk_offset, f);
    else if (run->json)
        json_field(run, chunk_offset, f);
    else
        text_field(depth, f);
}

void emit_problem(DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                  const char* text)
{
    if (severity == SEVERITY_ERROR) run->errors++;
    if (severity == SEVERITY_WARNING) run->warnings++;
    if (run->quiet) {
        const OutMark mark = out_mark();
        if (run->json)
            json_problem(run, chunk_offset, severity, code, text);
        else
            quiet_problem(run, chunk_offset, severity, code, text);
        out_whole(mark);
    } else if (run->map) {
        html_problem(run, chunk_offset, depth, severity, code, text);
    } else if (run->json) {
        json_problem(run, chunk_offset, severity, code, text);
    } else {
        text_problem(depth, severity, code, text);
    }
}

void emit_message(DumpRun* run, const char* text)
{
    const OutMark mark = out_mark();
    if (run->map)
        html_message(run, text);
    else if (run->json)
        json_message(run, text);
    else if (run->quiet)
        quiet_message(run, text);
    else
        text_message(text);
    if (run->quiet) out_whole(mark);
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
    if (run->map) html_end(run, ok, verdict);
    if (!run->json) return;
    const OutMark mark = out_mark();
    json_end(run, ok, verdict);
    if (run->quiet) out_whole(mark);
}

void emit_finish(DumpRun* run)
{
    if (run->map) html_finish(run);
}
