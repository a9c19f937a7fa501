// The command line and the per-file driver: the only place that prints
// messages and decides the exit status.
#pragma once

#include "chunk.h"

enum DumpResult { DUMP_DONE = 0, DUMP_OPEN_FAILED, DUMP_WALK_FAILED };

// Dumps one open stream from position 0 with the walk of the mode: sets up
// the chunk stack, runs the walk at depth 0 and releases the stack.
DumpResult dump_stream(Stream* s, bool standard_mode);

// The whole program; returns the exit status (0, or -1 after a failure).
int rifftree_main(int argc, char** argv);
