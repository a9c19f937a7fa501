// The two walks over a RIFF file and the text they print.
//
// Both walks start at the header of the first chunk of a level, with the
// chunk that encloses the level as the innermost entry of the stack (the
// root at depth 0), print one chunk line per chunk and return 0 when the
// level is walked to its end, -1 when a read or seek failed (the driver then
// reports the failure after the lines already printed).  They keep their
// nesting levels in the ChunkStack, not on the call stack, so any depth that
// fits in memory is walked.
#pragma once

#include "chunk.h"

enum FieldKind { FIELD_DEC = 0, FIELD_HEX = 1, FIELD_FOURCC = 2 };

// One row of a header layout; a table ends with a row whose size is 0.
struct FieldDesc {
    int kind;
    int size;  // bytes in the file, 1 to 4
    const char* name;
};

#include "tables.h"

// The type of the stream header met last in this run (0 before the first).
// It chooses how a strf chunk is decoded, and carries over from one file to
// the next.
extern FourCC last_stream_type;

// Every chunk, movi lists included; decodes nothing.
int dump_standard(Stream* s, ChunkStack* st, int depth);
// The chunk tree without the children of movi lists, with the avih, strh,
// strf and fmt  headers decoded field by field.
int dump_detailed(Stream* s, ChunkStack* st, int depth);
// Prints one line per row of table, reading the fields from the position on.
// A byte past the end of the file counts as -1 in its place; nothing fails.
void dump_fields(Stream* s, const FieldDesc* table, int depth);
