// The writers behind emit.h, each a table of functions: the driver picks
// one for the run (see writer_for), and emit.cpp calls it.  A new writer
// is a new file with its table, and one line in writer_for.
#pragma once

#include "emit.h"

struct Writer {
    // Null where the writer shows nothing of the kind.
    void (*begin)(const DumpRun* run);  // a file, before its walk
    void (*chunk)(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent);
    void (*field)(const DumpRun* run, std::int64_t chunk_offset, int depth, const FieldEvent& f);
    void (*problem)(const DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                    const char* text);
    void (*message)(const DumpRun* run, const char* text);
    void (*end)(const DumpRun* run, bool ok, Verdict verdict);
    void (*finish)(const DumpRun* run);  // after the last file
    // Problems, messages and end records each go out in one piece (see
    // Out::whole): the writers of problems only, whose lines parallel runs
    // may share a pipe with.
    bool whole;
    // The file's length is measured after its walk, into DumpRun::length
    // (the map draws the file to its length, which a file read forward
    // tells only at its end).
    bool measures_length;
};

extern const Writer kTextWriter;          // the chunk tree (text.cpp)
// Its chunk line, which emit_chunk calls without the table.
void text_chunk(const DumpRun* run, const ChunkHeader& h, int depth);
// The chunk tree for a terminal: ids and list types with each byte that is
// not printable ASCII as '?' (text.cpp).
extern const Writer kTerminalWriter;
extern const Writer kJsonWriter;          // JSON Lines (json.cpp)
extern const Writer kQuietWriter;         // problems only, a line each (quiet.cpp)
extern const Writer kJsonProblemsWriter;  // problems only, as JSON Lines (json.cpp)
extern const Writer kHtmlWriter;          // one HTML page that draws each file (html.cpp)
