// The chunk cursor: four-character codes, little-endian reads, and the stack
// of open chunks through which the walks move over a RIFF file.
//
// Every operation that can fail returns 0 for success and -1 for failure, and
// hands any value it reads back through a pointer, so that a value whose four
// bytes are all 0xFF (a streamed file's placeholder size) is an ordinary value.
// The cursor prints nothing.
#pragma once

#include <climits>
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

// Whether each of the four bytes is in 0x20..0x7E, a byte at a time at
// once: the top bit clear, the low seven bits at least 0x20 and not 0x7F
// (no sum carries from one byte into the next).
inline bool fourcc_printable(FourCC v)
{
    const std::uint32_t low = v & 0x7F7F7F7Fu;
    const std::uint32_t from_space = (low + 0x60606060u) & 0x80808080u;
    const std::uint32_t del = (low + 0x01010101u) & 0x80808080u;
    return ((v & 0x80808080u) | (~from_space & 0x80808080u) | del) == 0;
}

// RIFF, LIST, RF64 and BW64: the ids whose data is a list type and chunks.
bool is_list_id(FourCC id);
// RF64 and BW64: forms whose 0xFFFFFFFF sizes a ds64 chunk resolves.
bool is_rf64_id(FourCC id);

inline constexpr std::uint32_t kPlaceholderSize = 0xFFFFFFFF;

// One entry of a ds64 table.
struct Ds64Size {
    FourCC id;
    std::uint64_t size;
};

// The ds64 chunk of an RF64 or BW64 form: 64-bit sizes for the 32-bit ones
// that say 0xFFFFFFFF.  A value of 0 was not written.
struct Ds64 {
    bool present;            // first in the form, 24 data bytes in the file
    std::uint64_t riff_size;
    std::uint64_t data_size;
    std::uint64_t sample_count;
    std::int64_t table;      // file position of the first table entry
    std::uint32_t entries;   // table entries that lie in the chunk and the file
    Ds64Size* by_id;         // the first entry of each id, sorted by id: built
                             // when the form is entered, owned by the stack
    std::uint32_t ids;       // entries at by_id
};

// Where a chunk ends, exactly: a 64-bit size from ds64 may put the end of
// a chunk past 2^63, and which of two such ends comes first still decides
// whether the walk steps on (and fails past the end of the file) or ends
// the list.
__extension__ typedef unsigned __int128 ChunkPos;

// A position as a file offset; ends past the largest one stand at it.
inline std::int64_t chunk_pos64(ChunkPos p)
{
    return p > static_cast<ChunkPos>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(p);
}

// One chunk header as read at a position, with what the walk makes of it.
struct ChunkHeader {
    std::int64_t offset;   // first byte of the header
    FourCC id;
    std::uint32_t size;    // the declared size, as the file holds it
    std::uint64_t step;    // the size the walk steps by: size, or what ds64 says
    ChunkPos end;          // end of the data: offset + 8 + step, clamped to the
                           // enclosing list's end below the top level
    FourCC type;           // list type (list ids only)
    bool list;             // is_list_id(id)
    int got;               // bytes of the header read: 0, 4, 8, or 12 for a list
};

// Data bytes inside the chunk's span: at most the clamped size, never < 0.
inline std::int64_t chunk_span(const ChunkHeader& h)
{
    const ChunkPos data = static_cast<ChunkPos>(h.offset) + 8;
    return h.end > data ? chunk_pos64(h.end - data) : 0;
}

// Where a read inside chunk h must stop: at the end of its span or of the
// file (length), whichever comes first, and never before its data.
inline std::int64_t chunk_read_end(const ChunkHeader& h, std::int64_t length)
{
    const std::int64_t data = h.offset + 8;
    const std::int64_t span = chunk_span(h);
    if (length <= data) return data;
    return span > length - data ? length : data + span;
}

// One open chunk.  Deep nesting costs one entry a level, so an entry stays
// small: what only a form needs (its ds64) lives in the stack's forms.
struct ChunkEntry {
    std::int64_t offset;   // first byte of the chunk's header
    FourCC id;
    FourCC type;
    ChunkPos end;          // where its children must begin before
    std::uint64_t step;    // size the walk steps by; for the root, length - 8
    std::uint32_t size;    // declared size; for the root entry 0
    bool holds_chunks = false;  // a plain chunk entered by chunk_descend_at
    bool has_ds64 = false;      // an RF64 or BW64 form whose ds64 is in forms
    std::uint16_t spare = 0;    // free: room for a small index of its own
};
static_assert(sizeof(ChunkEntry) <= 48, "an entry is the memory of one nesting level");

struct ChunkStack {
    int top;              // entries in use; 1 when only the root is open
    int capacity;         // entries allocated
    ChunkEntry* entries;  // [0] is the root, [top - 1] the innermost chunk
    std::int64_t length;  // the file's length, measured at open
    int forms;            // ds64 records in use: one per open entry with has_ds64
    int forms_capacity;
    Ds64* ds64;           // [forms - 1] belongs to the innermost such entry
};

// The ds64 of the innermost entry when it is a form that has one, else null.
const Ds64* chunk_ds64(const ChunkStack* st);

// Reads four bytes, least significant first.  On a short read *value is
// untouched and the bytes read stay consumed.
int read_le32(std::uint32_t* value, Stream* s);

// Reads the chunk header at the position into *h, inside the innermost
// entry of st, and resolves its size: 0 when the whole header (with the
// list type of a list) was read, else -1 with h->got saying how far the
// read came; s->error then tells a failed read from the end of the file.
// The position is left where it was.
int chunk_read_header(Stream* s, const ChunkStack* st, ChunkHeader* h);

// Each peek reads at the position and leaves the position where it was.
int chunk_peek_id(Stream* s, FourCC* id);
int chunk_peek_size(Stream* s, std::uint32_t* size);
// Succeeds only when the id at the position is a list id.
int chunk_peek_type(Stream* s, FourCC* type);

// The ds64 chunk of the form whose header is at offset, read from the file.
// -1 only on a read error; a missing or short ds64 gives present = false.
// It reads the fixed part only: by_id stays null.
int chunk_read_ds64(Stream* s, std::int64_t form_offset, std::int64_t length, Ds64* d);

// A new stack whose root entry spans the whole file, the position at 0;
// null when the file's length cannot be found or memory runs out.  Reads
// stop at the length found here.
ChunkStack* chunk_open(Stream* s);
int chunk_free(ChunkStack* st);

// Enters the chunk h read at the position; the position is then at its
// data (12 bytes on for a list, 8 for any other chunk).
int chunk_descend(Stream* s, ChunkStack* st, const ChunkHeader* h);
// Enters the plain chunk h read at the position, whose children begin at
// data (inside its span, after a header of its own); the position is then
// at data.  They end where h ends, as in any list.
int chunk_descend_at(Stream* s, ChunkStack* st, const ChunkHeader* h, std::int64_t data);
// Leaves the innermost chunk; the position is then at its header, and *left
// (when not null) is that chunk's header as it was entered.
int chunk_ascend(Stream* s, ChunkStack* st, ChunkHeader* left);
// Moves from the chunk h at the position to the next sibling inside the
// innermost entry, from the size already read.  -1 when there is none; the
// position is then at h's header.  After a chunk of odd size the sibling is
// at the padded position, unless that holds no good header and the one a
// byte earlier does (see chunk_pad_missing): the walk then goes on from
// there.  A read that fails while it decides leaves the padded position,
// where the walk meets the failure.
int chunk_next(Stream* s, ChunkStack* st, const ChunkHeader* h);
// Whether h, odd and read at the position inside the innermost entry, lacks
// its pad byte: the padded position holds no good header and the unpadded
// one does.  A good header has its 8 bytes inside the entry's span and the
// file, a printable id, a span inside the entry's, and after it the end of
// that span (pad byte or not), the end of the file, or a printable id.
bool chunk_pad_missing(Stream* s, const ChunkStack* st, const ChunkHeader* h);
