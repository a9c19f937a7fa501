// The chunk cursor: four-character codes, little-endian reads, and the stack
// of open chunks through which the walks move over a RIFF file.
//
// Every operation that can fail returns 0 for success and -1 for failure, and
// hands any value it reads back through a pointer, so that a value whose four
// bytes are all 0xFF (a streamed file's placeholder size) is an ordinary value.
// The cursor prints nothing.
#pragma once

#include <cstdint>

#include "stream.h"

using FourCC = std::uint32_t;

// The host's byte order, decided by looking at the first byte of a 1 in memory.
bool host_is_little_endian();

// The code of four characters in file order, as a raw four-byte read of
// them lands in memory.
FourCC make_fourcc(char a, char b, char c, char d);
// The n-th character (1 to 4) of v in file order.
unsigned char fourcc_char(FourCC v, int n);

struct ChunkEntry {
    std::int64_t offset;  // first byte of the chunk's header
    FourCC id;
    std::int64_t size;    // declared size; for the root entry, file length - 8
};

// The chunk's end: just past its data, not counting a pad byte.
inline std::int64_t chunk_end(const ChunkEntry& e) { return e.offset + 8 + e.size; }

struct ChunkStack {
    int top;              // entries in use; 1 when only the root is open
    int capacity;         // entries allocated
    ChunkEntry* entries;  // [0] is the root, [top - 1] the innermost chunk
};

// Reads four bytes, least significant first.  On a short read *value is
// untouched and the bytes read stay consumed.
int read_le32(std::uint32_t* value, Stream* s);

// Each peek reads at the position and, on success, leaves the position where
// it was.  On failure the position is wherever the failing read left it.
int chunk_peek_id(Stream* s, FourCC* id);
int chunk_peek_size(Stream* s, std::uint32_t* size);
// Succeeds only when the id at the position is RIFF or LIST.
int chunk_peek_type(Stream* s, FourCC* type);

// A new stack whose root entry spans the whole file, the position at 0;
// null when the file's length cannot be found or memory runs out.
ChunkStack* chunk_open(Stream* s);
int chunk_free(ChunkStack* st);

// Enters the chunk whose header is at the position; the position is then at
// its data (12 bytes on for RIFF and LIST, 8 for any other chunk).
int chunk_descend(Stream* s, ChunkStack* st);
// Leaves the innermost chunk; the position is then at its header.
int chunk_ascend(Stream* s, ChunkStack* st);
// Moves from the chunk at the position to the next sibling inside the
// innermost entry.  -1 when there is none or a read or seek failed; the
// position is then back at the chunk's header.
int chunk_next(Stream* s, ChunkStack* st);
