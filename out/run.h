// One run of the program: its options, and what lasts from one file to the
// next.  The driver owns it; the walk, the decoders, the check and the
// writers read it.
#pragma once

#include <cstdint>

#include "chunk.h"

struct CheckState;

struct DumpRun {
    bool standard;            // every chunk, movi lists included
    bool verbose;             // every decoder, not only the AVI and WAVE headers
    bool check;               // report problems
    bool json;                // JSON Lines instead of text
    bool quiet;               // problems only (with check): no chunk or field output
    bool terminal;            // standard output is a terminal: id bytes that
                              // are not printable ASCII show as '?'
    FourCC last_stream_type;  // type of the stream header met last (0 before the first)
    const char* file;         // the file being dumped, named as on the command line
    std::int64_t chunks;      // chunk events of this file so far
    long errors;              // problems of the run so far, by severity
    long warnings;
    CheckState* check_state;  // the check's per-file state, while a file is dumped
};
