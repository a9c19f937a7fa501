// The chunk cursor: four-character codes, little-endian reads, and the stack
// of open chunks through which the walks move over a RIFF file.
//
// Every operation that can fail returns 0 for success and -1 for failure, and
// hands any value it reads back through a pointer, so that a value whose four
// bytes are all 0xFF (a streamed file's placeholder size) is an ordinary value.
// The cursor prints nothing.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bytes.h"
#include "stream.h"

// How the chunks of a form are shaped.  Each entry of the stack names its
// container, so that the header reads, the data positions and the steps
// from chunk to chunk are worked out here and nowhere else.
//
// A new container is an entry in ContainerKind and kContainers, a case in
// container_of_form (how its files start) and one in each of the two
// switches of chunk.cpp that read a header (chunk_read_header and
// chunk_look_ahead), which then read it with its widths as constants.
// Its list ids (is_list_id) and, for sizes of 8 bytes, a declared size
// wider than ChunkHeader::size holds today, are the rest of the work.
struct Container {
    ByteOrder order;          // of the sizes and of every number in the data
    std::uint8_t id_width;    // bytes of an id and of a list type: 4, or 16 for a GUID
    std::uint8_t size_width;  // bytes of a size: 4 or 8
    std::uint8_t header;      // id and size: the data starts this far into a chunk
    std::uint8_t align;       // a chunk's data is padded to a multiple of this: 2 or 8
    bool size_counts_header;  // the size includes the header
};

// The file's first bytes decide its container, and every chunk of the file
// is read in it: a top-level chunk of another container is left over.
enum ContainerKind : std::uint8_t {
    CONTAINER_RIFF,  // RIFF, RF64 and BW64, and any file that starts as none below
    CONTAINER_RIFX,  // RIFF with big-endian sizes and numbers
    CONTAINER_IFF,   // EA IFF 85: FORM, LIST, CAT and PROP groups (AIFF, AIFF-C, 8SVX...)
    CONTAINER_W64,   // Sony Wave64: GUID ids, 64-bit sizes that count the header
    CONTAINER_COUNT
};

inline constexpr Container kContainers[CONTAINER_COUNT] = {
    {ByteOrder::little, 4, 4, 8, 2, false},
    {ByteOrder::big, 4, 4, 8, 2, false},
    {ByteOrder::big, 4, 4, 8, 2, false},
    {ByteOrder::little, 16, 8, 24, 8, true},
};

// The container of a file whose first n bytes are at p.
ContainerKind container_of_form(const unsigned char* p, std::size_t n);

// RIFF, LIST, RF64 and BW64: the ids whose data is a list type and chunks.
bool is_list_id(FourCC id);
// The same for each container: RIFX and LIST; FORM, LIST, CAT and PROP;
// Wave64's riff and list GUIDs (rest: the id's bytes 5 to 16).
bool is_list_in(ContainerKind kind, FourCC id, const unsigned char* rest);
// The ids a form of the container starts with at the top level: RIFF,
// RF64, BW64; RIFX; FORM, LIST, CAT; Wave64's riff.
bool is_form_in(ContainerKind kind, FourCC id, const unsigned char* rest);
// RF64 and BW64: forms whose 0xFFFFFFFF sizes a ds64 chunk resolves.
bool is_rf64_id(FourCC id);

// is_list_in for the containers of four-byte ids, as one inline test.
template <ContainerKind kind>
[[gnu::always_inline]] constexpr bool is_list_in_4cc(FourCC id)
{
    static_assert(kind != CONTAINER_W64, "Wave64 ids are GUIDs");
    constexpr FourCC riff = make_fourcc("RIFF"), list = make_fourcc("LIST");
    if constexpr (kind == CONTAINER_RIFF)
        return id == riff || id == list || id == make_fourcc("RF64") || id == make_fourcc("BW64");
    if constexpr (kind == CONTAINER_RIFX) return id == make_fourcc("RIFX") || id == list;
    return id == make_fourcc("FORM") || id == list || id == make_fourcc("CAT ") || id == make_fourcc("PROP");
}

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
    bool has_table;          // the chunk and the file hold the table length
    std::uint32_t table_length;  // the entries it declares
    std::int64_t table;      // file position of the first table entry
    std::uint32_t entries;   // table entries that lie in the chunk and the file
    Ds64Size* by_id;         // the first entry of each id, sorted by id: built
                             // when the form is entered, owned by the stack
    std::uint32_t ids;       // entries at by_id
    // The data bytes of the fixed part as read (24, or 28 with the table
    // length), from table - 28 on: the printer's, not read again.
    std::uint8_t fixed_n;
    unsigned char fixed[28];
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
// An id or list type is a FourCC; a container of 16-byte ids keeps the
// first four bytes there, so that every comparison stays one instruction,
// and the other twelve in the header's id_rest.
struct ChunkHeader {
    std::int64_t offset;   // first byte of the header
    std::int64_t data;     // first byte of the data, which the size counts
                           // (a list's type is its first bytes)
    FourCC id;
    std::uint64_t size;    // the declared size, as the file holds it (4 or 8 bytes)
    std::uint64_t step;    // the data bytes the walk steps by: size, or what ds64 says
    ChunkPos end;          // end of the data: data + step, clamped to the
                           // enclosing list's end below the top level
    FourCC type;           // list type (list ids only)
    bool list;             // is_list_id(id)
    std::uint8_t pad;      // bytes after the data before the next chunk
    std::uint8_t container;  // ContainerKind of the list that holds the chunk
    int got;               // bytes of the header read: 0, 4, 8, or 12 for a list
    unsigned char id_rest[12];    // bytes 5 to 16 of a 16-byte id
    unsigned char type_rest[12];  // bytes 5 to 16 of a 16-byte list type
};

inline const Container& chunk_container(const ChunkHeader& h) { return kContainers[h.container]; }

// The one container where a property holds, found in the table: a test
// of it is one comparison of the kind.
template <typename Property>
constexpr int the_container_where(Property p)
{
    int found = -1, n = 0;
    for (int k = 0; k < CONTAINER_COUNT; k++)
        if (p(kContainers[k])) found = k, n++;
    return n == 1 ? found : -1;
}
inline constexpr int kGuidIds = the_container_where([](const Container& c) { return c.id_width == 16; });
inline constexpr int kWideSizes = the_container_where([](const Container& c) { return c.size_width == 8; });
static_assert(kGuidIds >= 0 && kWideSizes >= 0, "one container has GUIDs and 8-byte sizes: else test them by a bit each");

// Whether the ids and list types of h's container are 16-byte GUIDs
// (Wave64), shown by name or as GUID text.
inline bool chunk_guid_ids(const ChunkHeader& h) { return h.container == kGuidIds; }
// Whether its sizes take 8 bytes (Wave64): a size of 0xFFFFFFFF is then no
// placeholder.
inline bool chunk_wide_sizes(const ChunkHeader& h) { return h.container == kWideSizes; }

// Bytes of the whole header: id, size and, for a list, its type.
inline int chunk_header_length(const ChunkHeader& h)
{
    const Container& c = chunk_container(h);
    return c.header + (h.list ? c.id_width : 0);
}

// The data bytes the declared size says: the size itself, less the
// header where it counts the header.
inline std::uint64_t chunk_data_size(const ChunkHeader& h)
{
    const Container& c = kContainers[h.container];
    return !c.size_counts_header ? h.size : h.size > c.header ? h.size - c.header : 0;
}

// Whether the id and the size were read (a list's type may still be
// missing): the chunk has a line.
inline bool chunk_sized(const ChunkHeader& h) { return h.got >= chunk_container(h).header; }
// The same without the container, for a writer's row: a header read stops
// after the id, the size or the type, so got is 0, the id's width, the
// header's length or that and a type's, and one test tells them apart in
// every container (RIFF's 8 and 12, Wave64's 24 and 40, not its 16).
inline constexpr bool chunk_sized_by(int got) { return got >= 8 && got != 16; }
static_assert([] {
    for (const Container& c : kContainers)
        for (int got : {0, int{c.id_width}, int{c.header}, c.header + c.id_width})
            if (chunk_sized_by(got) != (got >= c.header)) return false;
    return true;
}(), "a header's length tells whether it was read as far as its size");

// Whether the whole header was read.
inline bool chunk_whole(const ChunkHeader& h) { return h.got >= chunk_header_length(h); }

// Where the first child of list h begins: after its type.
inline std::int64_t chunk_children(const ChunkHeader& h) { return h.data + chunk_container(h).id_width; }

// Where the data ends by the declared (or ds64) size, unclamped; exact
// however large the size.
inline ChunkPos chunk_declared_end(const ChunkHeader& h)
{
    return static_cast<ChunkPos>(static_cast<std::uint64_t>(h.data)) + h.step;
}

// Where the next sibling begins by the size: after the data and its pad.
inline ChunkPos chunk_after(const ChunkHeader& h) { return chunk_declared_end(h) + h.pad; }

// Data bytes inside the chunk's span: at most the clamped size, never < 0.
inline std::int64_t chunk_span(const ChunkHeader& h)
{
    const ChunkPos data = static_cast<ChunkPos>(h.data);
    return h.end > data ? chunk_pos64(h.end - data) : 0;
}

// Where a read inside chunk h must stop: at the end of its span or of the
// file (length), whichever comes first, and never before its data.
inline std::int64_t chunk_read_end(const ChunkHeader& h, std::int64_t length)
{
    const std::int64_t data = h.data;
    const std::int64_t span = chunk_span(h);
    if (length <= data) return data;
    return span > length - data ? length : data + span;
}

// One open chunk.  Deep nesting costs one entry a level, so an entry stays
// small: what only a form needs (its ds64) lives in the stack's forms, its
// flags in a byte of the stack's marks, and its end, which may lie past
// 2^64 (a ds64 or Wave64 size near 2^64 from a position near 2^63), keeps
// its 65th bit there too.
struct ChunkEntry {
    std::int64_t offset;   // first byte of the chunk's header
    std::uint64_t step;    // size the walk steps by; for the root, length - 8
    std::uint64_t end_low; // where its children must begin before, less 2^64
                           // when its mark says end_high
    FourCC id;
    FourCC type;
};
static_assert(sizeof(ChunkEntry) <= 32, "an entry is the memory of one nesting level");

// What else is known of an entry, a byte beside it.
struct ChunkMarks {
    bool end_high : 1;      // the end is end_low + 2^64
    bool list : 1;          // a list of the stack's container (the root: no)
    bool holds_chunks : 1;  // a plain chunk entered by chunk_descend_at
    bool has_ds64 : 1;      // an RF64 or BW64 form whose ds64 is in forms
    bool placeholder : 1;   // a declared size of 0xFFFFFFFF (that ds64 may
                            // resolve: the step then says another)
};
static_assert(sizeof(ChunkMarks) == 1);

struct ChunkStack {
    int top;              // entries in use; 1 when only the root is open
    int capacity;         // entries allocated
    ChunkEntry* entries;  // [0] is the root, [top - 1] the innermost chunk
    ChunkMarks* marks;    // one for each entry, in the block of entries
    std::int64_t length;  // the file's length, measured at open
    int forms;            // ds64 records in use: one per open entry with has_ds64
    int forms_capacity;
    Ds64* ds64;           // [forms - 1] belongs to the innermost such entry
    // ContainerKind of every entry's header and chunks: the file's first
    // bytes decide it, and a chunk of another container inside is data.
    std::uint8_t container;
    ChunkPos inner_end;   // chunk_entry_end of [top - 1], which every header
                          // read and every step compares with
};

// Where the children of entry i must begin before, exactly.
inline ChunkPos chunk_entry_end(const ChunkStack* st, int i)
{
    return static_cast<ChunkPos>(st->marks[i].end_high) << 64 | st->entries[i].end_low;
}
inline ChunkPos chunk_inner_end(const ChunkStack* st) { return st->inner_end; }

// The declared size of entry i > 0 as the file holds it (32-bit sizes; an
// 8-byte size is not kept: the step says it, but for a size too small for
// the header), as chunk_ascend hands it back.
inline std::uint64_t chunk_entry_size(const ChunkStack* st, int i)
{
    const Container& c = kContainers[st->container];
    const ChunkEntry& e = st->entries[i];
    return c.size_width != 4 ? e.step + c.header : st->marks[i].placeholder ? kPlaceholderSize : e.step;
}

// The ds64 of the innermost entry when it is a form that has one, else null.
const Ds64* chunk_ds64(const ChunkStack* st);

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
// first child (a list) or its data (any other chunk).
int chunk_descend(Stream* s, ChunkStack* st, const ChunkHeader* h);
// Enters the plain chunk h read at the position, whose children begin at
// data (inside its span, after a header of its own); the position is then
// at data.  They end where h ends, as in any list.
int chunk_descend_at(Stream* s, ChunkStack* st, const ChunkHeader* h, std::int64_t data);

// Reads the plain chunk header at pos, in the container of h's list, past
// the reader's buffer (stream_read_ahead): the position, the buffer and
// the stream's states stay as they are.  -1 when it is not all there.
int chunk_look_ahead(Stream* s, const ChunkHeader& h, std::int64_t pos, ChunkHeader* next);

// The n bytes at pos into dst, straight from the reader's buffer when they
// are there, else read and the position put back; false when they are not
// all in the file.  For checks that look at a few bytes of a chunk.
bool chunk_bytes_slow(Stream* s, std::int64_t pos, void* dst, std::size_t n);
[[gnu::always_inline]] inline bool chunk_bytes(Stream* s, std::int64_t pos, void* dst, std::size_t n)
{
    const unsigned char* p = stream_buffered(s, pos, n);
    if (!p) return chunk_bytes_slow(s, pos, dst, n);
    std::memcpy(dst, p, n);
    return true;
}
// The byte at pos, as chunk_bytes reads it: for a pad byte.
[[gnu::always_inline]] inline bool chunk_byte(Stream* s, std::int64_t pos, unsigned char* c)
{
    const unsigned char* p = stream_buffered(s, pos, 1);
    if (!p) return chunk_bytes_slow(s, pos, c, 1);
    *c = *p;
    return true;
}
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

// The walk's quick way through a run of plain siblings, most chunks of a
// big file (the frames of a movi list): each header straight from the
// reader's buffer and the step to the next sibling in 64-bit sums, with
// the same outcome as chunk_read_header and chunk_next.  Whatever is not
// common (a list, a header not all in the buffer, a size that ds64
// resolves, a step out of the entry, a pad byte that may be missing) is
// left to those.  The reader's state is kept here while the run goes on,
// so that it stays in registers, and is put back by chunk_plain_leave.
//
// The sums are exact: a header read from the buffer lies below the
// length, so below 2^63, and a 32-bit size adds less than 2^33.
struct PlainRun {
    const unsigned char* buf;  // the reader's buffer
    std::int64_t start;        // the file position of buf[0]
    std::uint64_t held;        // bytes at buf
    std::uint64_t headers;     // a header and a list type are all in buf at
                               // positions less start below this
    std::uint64_t at;          // the position less start (a position before
                               // the buffer wraps round past it)
    std::int64_t entered;      // the position the run was entered at
    std::uint64_t end;         // the innermost entry's end, at most 2^64 - 1,
                               // which no sibling reaches
    std::uint64_t end_at;      // the same less start, 0 when before it
    bool clamp;                // below the top level: a chunk ends with its entry
    std::uint8_t whole;        // bytes of a header and a list type
};

// The plain chunk header at the run's position.
struct PlainHeader {
    FourCC id;
    std::uint32_t size;
    bool plain;  // read, and plain: else the general read takes it
};
// The same in Wave64: a GUID and an 8-byte size.
struct PlainW64Header {
    FourCC id;
    const unsigned char* rest;  // the GUID's other twelve bytes, in the buffer
    std::uint64_t size;
    bool plain;
};
template <ContainerKind kind>
using PlainHeaderOf = std::conditional_t<kind == CONTAINER_W64, PlainW64Header, PlainHeader>;

// What the run knows of the reader's buffer, again: after code that may
// have read, with the position pos.
inline void chunk_plain_refill(const Stream* s, PlainRun* r, std::int64_t pos);
// The same when the buffer may have moved, at the run's position.
[[gnu::always_inline]] inline void chunk_plain_recheck(const Stream* s, PlainRun* r, std::int64_t pos)
{
    if (s->buf_start != r->start || s->buf_len != r->held || s->buf != r->buf) [[unlikely]]
        chunk_plain_refill(s, r, pos);
}
inline void chunk_plain_refill(const Stream* s, PlainRun* r, std::int64_t pos)
{
    r->buf = s->buf;
    r->start = s->buf_start;
    r->held = s->buf_len;
    r->headers = r->held >= r->whole ? r->held - (r->whole - 1u) : 0;
    r->at = static_cast<std::uint64_t>(pos) - static_cast<std::uint64_t>(r->start);
    const auto start = static_cast<std::uint64_t>(r->start);
    r->end_at = r->end > start ? r->end - start : 0;
}

// The run's position.
inline std::int64_t chunk_plain_pos(const PlainRun& r)
{
    const std::uint64_t pos = static_cast<std::uint64_t>(r.start) + r.at;
    return pos > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(pos);
}

// Enters a run of the chunks of the innermost entry of st when they may
// be read by chunk_plain_header and stepped over by chunk_plain_next:
// neither the top level of a file read forward nor a list streamed with
// its placeholder size (their ends are found by reading on).
inline bool chunk_plain_enter(const Stream* s, const ChunkStack* st, PlainRun* r)
{
    const ChunkEntry& in = st->entries[st->top - 1];
    const Container& c = kContainers[st->container];
    if (st->top == 1 ? s->forward : in.step == kPlaceholderSize) return false;
    r->whole = static_cast<std::uint8_t>(c.header + c.id_width);
    r->end = st->inner_end > static_cast<ChunkPos>(UINT64_MAX) ? UINT64_MAX : static_cast<std::uint64_t>(st->inner_end);
    r->clamp = st->top > 1;
    r->entered = s->pos;
    chunk_plain_refill(s, r, s->pos);
    return true;
}

// The first bytes of the container's list ids: one look-up passes over
// nearly every other id.
template <ContainerKind kind>
inline constexpr auto kListFirstBytes = [] {
    std::array<bool, 256> first{};
    constexpr FourCC ids[] = {make_fourcc("RIFF"), make_fourcc("LIST"), make_fourcc("RF64"), make_fourcc("BW64"),
                              make_fourcc("RIFX"), make_fourcc("FORM"), make_fourcc("CAT "), make_fourcc("PROP")};
    for (FourCC id : ids)
        if (is_list_in_4cc<kind>(id)) first[fourcc_char(id, 1)] = true;
    return first;
}();

// Whether id is a list's, which the general read takes.
template <ContainerKind kind>
[[gnu::always_inline]] inline bool chunk_plain_list(FourCC id)
{
    return kListFirstBytes<kind>[fourcc_char(id, 1)] && is_list_in_4cc<kind>(id);
}

// Whether size is one that ds64 or the end of the file resolves, which
// the general read takes.
template <ContainerKind kind>
[[gnu::always_inline]] constexpr bool chunk_plain_placeholder(std::uint32_t size)
{
    return kind == CONTAINER_RIFF && size == kPlaceholderSize;
}

// chunk_read_header's reading of a plain chunk at the run's position in a
// container of 8-byte headers, when its bytes (and those a list type would
// take) are in the buffer and its size needs nothing resolved.
template <ContainerKind kind>
    requires(kind != CONTAINER_W64)
[[gnu::always_inline]] inline PlainHeader chunk_plain_header(const PlainRun& r)
{
    constexpr Container c = kContainers[kind];
    static_assert(c.header == 8 && c.id_width == 4 && c.size_width == 4 && c.align == 2);
    if (r.at >= r.headers) return {0, 0, false};
    const unsigned char* p = r.buf + r.at;
    const FourCC id = fourcc_at(p);
    const std::uint32_t size = get32(p + 4, c.order);
    if (chunk_plain_list<kind>(id)) [[unlikely]]
        return {id, size, false};
    return {id, size, !chunk_plain_placeholder<kind>(size)};
}

// Wave64's: a GUID that does not start as the riff or list GUID does, and
// a size below 2^62, so that every sum of the steps stays below 2^64.
template <ContainerKind kind>
    requires(kind == CONTAINER_W64)
[[gnu::always_inline]] inline PlainW64Header chunk_plain_header(const PlainRun& r)
{
    constexpr Container c = kContainers[kind];
    static_assert(c.header == 24 && c.id_width == 16 && c.size_width == 8 && c.align == 8 && c.size_counts_header);
    if (r.at >= r.headers) return {0, nullptr, 0, false};
    const unsigned char* p = r.buf + r.at;
    const FourCC id = fourcc_at(p);
    const std::uint64_t size = get64(p + 16, c.order);
    constexpr FourCC riff = make_fourcc("riff"), list = make_fourcc("list");
    return {id, p + 4, size, id != riff && id != list && size < std::uint64_t{1} << 62};
}

// The data bytes of a plain chunk of the run: the size, less the header
// where it counts it.
template <ContainerKind kind, typename Header>
[[gnu::always_inline]] constexpr std::uint64_t chunk_plain_data_bytes(const Header& ph)
{
    constexpr Container c = kContainers[kind];
    if constexpr (c.size_counts_header)
        return ph.size > c.header ? ph.size - c.header : 0;
    else
        return ph.size;
}

// The fields of h that are the same for every plain chunk of a run.
template <ContainerKind kind>
[[gnu::always_inline]] inline void chunk_plain_fill_run(ChunkHeader* h)
{
    h->type = 0;
    h->list = false;
    h->got = kContainers[kind].header;
    h->container = kind;
}

// The others: with those, the header at the run's position as
// chunk_read_header leaves it.
template <ContainerKind kind>
[[gnu::always_inline]] inline void chunk_plain_fill_chunk(const PlainRun& r, const PlainHeaderOf<kind>& ph, ChunkHeader* h)
{
    constexpr Container c = kContainers[kind];
    const std::int64_t at = chunk_plain_pos(r);
    const std::uint64_t data = static_cast<std::uint64_t>(at) + c.header;
    const std::uint64_t step = chunk_plain_data_bytes<kind>(ph);
    const std::uint64_t end = data + step;
    h->offset = at;
    h->data = static_cast<std::int64_t>(data);
    h->id = ph.id;
    if constexpr (c.id_width == 16) std::memcpy(h->id_rest, ph.rest, 12);
    h->size = ph.size;
    h->step = step;
    h->pad = static_cast<std::uint8_t>((0 - step) & (c.align - 1u));
    h->end = r.clamp && end > r.end ? r.end : end;
}

template <ContainerKind kind>
[[gnu::always_inline]] inline void chunk_plain_fill(const PlainRun& r, const PlainHeaderOf<kind>& ph, ChunkHeader* h)
{
    chunk_plain_fill_run<kind>(h);
    chunk_plain_fill_chunk<kind>(r, ph, h);
}

// Where the data of the plain chunk that chunk_plain_header read ends, less
// the run's start.
template <ContainerKind kind>
[[gnu::always_inline]] inline std::uint64_t chunk_plain_data_end(const PlainRun& r, const PlainHeader& h)
{
    return r.at + kContainers[kind].header + h.size;
}

// Where its next sibling would be, after its pad byte.
template <ContainerKind kind>
[[gnu::always_inline]] inline std::uint64_t chunk_plain_padded(std::uint64_t data_end, const PlainHeader& h)
{
    static_assert(kContainers[kind].align == 2);
    return data_end + (h.size & 1);
}

// Whether that chunk's pad byte, when its size is odd, is in the buffer and
// zero: data_end from chunk_plain_data_end.
[[gnu::always_inline]] inline bool chunk_plain_pad_zero(const PlainRun& r, const PlainHeader& h, std::uint64_t data_end)
{
    return !(h.size & 1) || (data_end < r.held && r.buf[data_end] == 0);
}

// chunk_next from the plain chunk that chunk_plain_header read, when the
// sibling lies inside the entry and an odd chunk's pad byte is in the
// buffer and cannot open a header; false otherwise, nothing then moved.
template <ContainerKind kind>
    requires(kind != CONTAINER_W64)
[[gnu::always_inline]] inline bool chunk_plain_next(PlainRun* r, const PlainHeader& h)
{
    const std::uint64_t data_end = r->at + kContainers[kind].header + h.size;
    const std::uint64_t next = data_end + (h.size & 1);
    if (next >= r->end_at) return false;
    if ((h.size & 1) && (data_end >= r->held || (r->buf[data_end] >= 0x20 && r->buf[data_end] <= 0x7E))) return false;
    r->at = next;
    return true;
}

// chunk_plain_next where the caller knows that it steps: the sibling at
// next (chunk_plain_padded) lies inside the entry, and an odd chunk's pad
// byte is in the buffer and zero.
[[gnu::always_inline]] inline void chunk_plain_step(PlainRun* r, std::uint64_t next) { r->at = next; }

// Wave64's, where no pad byte is ever missing: the general step only looks
// at one (and reads it when it is not in the buffer).
template <ContainerKind kind>
    requires(kind == CONTAINER_W64)
[[gnu::always_inline]] inline bool chunk_plain_next(PlainRun* r, const PlainW64Header& h)
{
    constexpr Container c = kContainers[kind];
    const std::uint64_t step = chunk_plain_data_bytes<kind>(h);
    const std::uint64_t data_end = r->at + c.header + step;
    const auto pad = static_cast<std::uint8_t>((0 - step) & (c.align - 1u));
    const std::uint64_t next = data_end + pad;
    if (next >= r->end_at || (pad && data_end >= r->held)) return false;
    r->at = next;
    return true;
}

// For the quickest loops, which nothing else that reads interrupts: the
// position below which a sibling is surely in the entry and has its header
// (and room for a list type) in the buffer, constant for the run.
inline std::uint64_t chunk_plain_bound(const PlainRun& r) { return r.headers < r.end_at ? r.headers : r.end_at; }

// The bytes that may open a header: an odd chunk whose pad byte is one of
// them may lack it (chunk_pad_missing decides).
inline constexpr auto kPrintable = [] {
    std::array<std::uint8_t, 256> printable{};
    for (int c = 0x20; c <= 0x7E; c++) printable[c] = 1;
    return printable;
}();

// The bytes that are not zero: what a pad byte must not be where the
// check passes the chunk (they hold those that may open a header).
inline constexpr auto kNonZero = [] {
    std::array<std::uint8_t, 256> non_zero{};
    for (int c = 1; c <= 0xFF; c++) non_zero[c] = 1;
    return non_zero;
}();

// The step from a plain chunk of size to its next sibling in a container
// of four-byte ids and sizes (the quick loops' own sums): the header, the
// size and an odd size's pad byte; and what the step adds to the size.
inline constexpr std::uint64_t kPlainHeader = 8;
static_assert(kContainers[CONTAINER_RIFF].header == kPlainHeader && kContainers[CONTAINER_RIFF].align == 2 &&
              kContainers[CONTAINER_RIFX].header == kPlainHeader && kContainers[CONTAINER_RIFX].align == 2 &&
              kContainers[CONTAINER_IFF].header == kPlainHeader && kContainers[CONTAINER_IFF].align == 2);
[[gnu::always_inline]] constexpr std::uint64_t chunk_plain_span(std::uint64_t size)
{
    return kPlainHeader + ((size + 1) & ~std::uint64_t{1});
}
[[gnu::always_inline]] constexpr std::uint64_t chunk_plain_beyond(std::uint64_t size) { return kPlainHeader + (size & 1); }

// chunk_plain_next to a sibling below bound (chunk_plain_bound), from
// the position at and the size read there, in one comparison and one
// look-up: the byte before the sibling, in the buffer there, is an odd
// chunk's pad byte and a data or size byte of an even one.  False when
// chunk_plain_next must decide, nothing then moved.  With zero_pad, an
// odd chunk's pad byte must be zero too.
template <ContainerKind kind, bool zero_pad = false>
[[gnu::always_inline]] inline bool chunk_plain_quick_step(const unsigned char* buf, std::uint64_t* at, std::uint32_t size,
                                                    std::uint64_t bound)
{
    static_assert(kContainers[kind].header == 8 && kContainers[kind].align == 2);
    constexpr const std::array<std::uint8_t, 256>& pad_stops = zero_pad ? kNonZero : kPrintable;
    const std::uint64_t by = 8 + ((static_cast<std::uint64_t>(size) + 1) & ~std::uint64_t{1});
    *at += by;
    // (The size's low byte: the test is then one instruction with the
    // table's byte.)
    if (*at >= bound || (pad_stops[buf[*at - 1]] & static_cast<std::uint8_t>(size))) [[unlikely]] {
        *at -= by;
        return false;
    }
    return true;
}

// chunk_plain_quick_step in three parts, by the headers' addresses, for
// the quickest loop (dump/walk.cpp quick_lines), whose loads then need no
// index: the address where the header after the one at p, whose size was
// read, would be; whether the byte before it may be a missing pad byte
// (chunk_plain_next must then decide; with zero_pad, whether it is not
// zero); the way back.
template <ContainerKind kind>
[[gnu::always_inline]] inline std::uintptr_t chunk_plain_quick_advance(std::uintptr_t p, std::uint64_t size)
{
    static_assert(kContainers[kind].header == 8 && kContainers[kind].align == 2);
    std::uintptr_t next;
#if defined(__x86_64__)
    // A run of small chunks goes at the pace of the chain from one header's
    // size to the next header's address, and the compiler would lengthen
    // it (and split the last sum where the address is used again).  After
    // the load it is two steps of one cycle here: the size's low bit to
    // the carry, then the size and the carry added to the address past the
    // header, which is ready before the size is.  A big-endian size comes
    // from a swap, which the last sum waits for anyway: it is padded from
    // the widened copy that the line's digits use too.
    if constexpr (kContainers[kind].order == ByteOrder::big) {
        std::uint64_t padded;
        __asm__("lea 1(%[size]), %[padded]\n\t"
                "and $-2, %[padded]\n\t"
                "lea 8(%[p],%[padded]), %[next]"
                : [next] "=r"(next), [padded] "=&r"(padded)
                : [p] "r"(p), [size] "r"(size)
                : "cc");
    } else {
        __asm__("lea 8(%[p]), %[next]\n\t"
                "bt $0, %k[size]\n\t"
                "adc %[size], %[next]"
                : [next] "=&r"(next)
                : [p] "r"(p), [size] "r"(size)
                : "cc");
    }
#else
    next = p + 8 + size + (size & 1);
#endif
    return next;
}
// The same where the parity of p is known (it holds from one sibling to
// the next): the padded size then comes from one rounding of the sum, two
// instructions in place, with no carry to wait for and no second register.
template <ContainerKind kind, bool odd>
[[gnu::always_inline]] inline std::uintptr_t chunk_plain_quick_advance_from(std::uintptr_t p, std::uint64_t size)
{
    static_assert(kContainers[kind].header == 8 && kContainers[kind].align == 2);
    if constexpr (odd)
        return (p + 8 + size) | 1;
    else
        return (p + 9 + size) & ~std::uintptr_t{1};
}
// (p in the buffer.)
template <bool zero_pad = false>
[[gnu::always_inline]] inline bool chunk_plain_quick_suspect(std::uintptr_t p, std::uint64_t size)
{
    constexpr const std::array<std::uint8_t, 256>& pad_stops = zero_pad ? kNonZero : kPrintable;
    return pad_stops[*reinterpret_cast<const unsigned char*>(p - 1)] & static_cast<std::uint8_t>(size);
}
template <ContainerKind kind>
[[gnu::always_inline]] inline std::uintptr_t chunk_plain_quick_back(std::uintptr_t next, std::uint64_t size)
{
    return next - (8 + size + (size & 1));
}

// Puts the reader where the run came to, as the general steps would have
// left it: at the position, its header's bytes kept.
inline void chunk_plain_leave(Stream* s, const PlainRun& r)
{
    const std::int64_t pos = chunk_plain_pos(r);
    if (pos != r.entered) stream_seek_to(s, pos);
    stream_keep(s, pos);
}

// Whether h, odd and read at the position inside the innermost entry, lacks
// its pad byte: the padded position holds no good header and the unpadded
// one does.  A good header has its 8 bytes inside the entry's span and the
// file, a printable id, a span inside the entry's, and after it the end of
// that span (pad byte or not), the end of the file, or a printable id.
bool chunk_pad_missing(Stream* s, const ChunkStack* st, const ChunkHeader* h);
