// The JSON Lines writer: one object per line, as the walk goes.
#include "out.h"
#include "writers.h"

void json_chunk(const DumpRun*, const ChunkHeader&, int) {}
void json_field(const DumpRun*, std::int64_t, const FieldEvent&) {}
void json_problem(const DumpRun*, std::int64_t, Severity, const char*, const char*) {}
void json_message(const DumpRun*, const char*) {}
void json_end(const DumpRun*, bool) {}
