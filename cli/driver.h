// The command line and the per-file driver: the only place that prints
// messages and decides the exit status.
#pragma once

#include "chunk.h"
#include "dump.h"

enum DumpResult { DUMP_DONE = 0, DUMP_OPEN_FAILED, DUMP_WALK_FAILED };

// What the options of run ask of the walk (run->policy), and who watches
// it (run->observer): decided here, once, and nowhere else.
void resolve_policy(DumpRun* run);

// Dumps one open stream from position 0 as the run asks: resolves its
// policy, sets up the chunk stack, walks the file and releases the stack.
// Emits no message.
DumpResult dump_stream(Stream* s, DumpRun* run);

// The exit statuses: every file dumped (with the check: every file sound);
// with the check, a file with an error or a warning; a command line that
// cannot be used; a file that could not be dumped, or output that could
// not be written.
constexpr int kStatusDone = 0, kStatusProblems = 1, kStatusMisuse = 2, kStatusFailed = 255;

// The whole program; returns the exit status.
int rifftree_main(int argc, char** argv);
