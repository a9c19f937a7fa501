// Header layouts and the field printer.
#pragma once

#include <cstdint>

#include "dump.h"

enum FieldKind { FIELD_DEC = 0, FIELD_HEX = 1, FIELD_FOURCC = 2, FIELD_U64 = 3 };

// One row of a header layout; a table ends with a row whose size is 0.
struct FieldDesc {
    int kind;
    int size;  // bytes in the file: 1 to 4, or 8 for FIELD_U64
    const char* name;
};

#include "tables.h"

// Emits one field per row of table, reading the fields from the position
// on, without regard to the chunk's size.  A byte past the end of the file
// adds -1 in its place.  -1 when a read fails: the fields before it stay
// emitted.
int dump_fields(DumpRun* run, Stream* s, std::int64_t chunk_offset, const FieldDesc* table, int depth);
