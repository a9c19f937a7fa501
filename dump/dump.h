// The walk over a RIFF file, and what a run asks of it.
//
// One walk serves every mode: it reads each chunk header through the
// cursor, hands the chunk, its decoded fields and any problems found to the
// writer of the run (text or JSON, see emit.h) and formats nothing itself.
// It keeps its nesting levels in the ChunkStack, not on the call stack, so
// any depth that fits in memory is walked.
#pragma once

#include <cstdint>

#include "chunk.h"

struct CheckState;

// One run of the program: its options, and what lasts from one file to the
// next.  The driver owns it.
struct DumpRun {
    bool standard;            // every chunk, movi lists included
    bool verbose;             // every decoder, not only the AVI and WAVE headers
    bool check;               // report problems
    bool json;                // JSON Lines instead of text
    FourCC last_stream_type;  // type of the stream header met last (0 before the first)
    const char* file;         // the file being dumped, named as on the command line
    std::int64_t chunks;      // chunk events of this file so far
    long errors;              // problems of the run so far, by severity
    long warnings;
    CheckState* check_state;  // the check's per-file state, while a file is dumped
};

// Walks the whole file from position 0, the root entry innermost.  Returns
// 0 when the walk came to its end, -1 when a header was cut short by the end
// of the file, a read failed (s->error) or a write failed (out_failed()).
int dump_walk(Stream* s, ChunkStack* st, DumpRun* run);

// Decodes the header of the plain chunk h, whose line is written: the
// fields its id (and the list type of the innermost entry of st) has a
// layout for, in the detailed dump (or every layout when verbose).  The
// position is left at h's header.  -1 on a failed read, or for a stream
// header with fewer than four data bytes in the detailed walk.
int dump_decode(Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, DumpRun* run);
