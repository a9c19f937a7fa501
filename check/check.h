// The check: problems of a file, found as the walk goes and handed to the
// writer as problem events.  Called only when the run checks.
#pragma once

#include "chunk.h"
#include "run.h"

// Before the first chunk of a file, and after its walk (ok when it ran to
// its end); check_end releases the file's state.
void check_begin(DumpRun* run, Stream* s, const ChunkStack* st);
void check_end(DumpRun* run, Stream* s, const ChunkStack* st, bool ok);
// After the line (and fields) of chunk h at depth; shown is false for the
// chunks of a movi list that the detailed dump walks only for the check.
void check_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
// A header cut short by the end of the file (h.got says how far it came),
// before the walk fails or, among unshown chunks, gives up that list.
void check_cut(DumpRun* run, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
// After the last child of list h (whose line is at depth), once the walk
// has left it: the position is at h's header again.
void check_list_end(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
// A header that the detailed dump reads past the end of the file (the
// stream type of a strh), before the walk stops.
void check_decode_cut(DumpRun* run, const ChunkHeader& h, int depth);
