#include "emit.h"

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

void emit_chunk(DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent)
{
    run->chunks++;
    if (run->json)
        json_chunk(run, h, depth, parent);
    else
        text_chunk(h, depth);
}

void emit_field(DumpRun* run, std::int64_t chunk_offset, int depth, const FieldEvent& f)
{
    if (run->json)
        json_field(run, chunk_offset, f);
    else
        text_field(depth, f);
}

void emit_problem(DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                  const char* text)
{
    if (severity == SEVERITY_ERROR) run->errors++;
    if (severity == SEVERITY_WARNING) run->warnings++;
    if (run->json)
        json_problem(run, chunk_offset, severity, code, text);
    else
        text_problem(depth, severity, code, text);
}

void emit_message(DumpRun* run, const char* text)
{
    if (run->json)
        json_message(run, text);
    else
        text_message(text);
}

void emit_end(DumpRun* run, bool ok)
{
    if (run->json) json_end(run, ok);
}
