// The command line and the per-file driver: the only place that prints
// messages and decides the exit status.
#pragma once

#include "chunk.h"
#include "dump.h"

enum DumpResult { DUMP_DONE = 0, DUMP_OPEN_FAILED, DUMP_WALK_FAILED };

// Dumps one open stream from position 0 as the run asks: sets up the chunk
// stack, walks the file and releases the stack.  Emits no message.
DumpResult dump_stream(Stream* s, DumpRun* run);

// The whole program; returns the exit status (0; 1 when a check found an
// error or a warning; -1 after a failure).
int rifftree_main(int argc, char** argv);
