#include "chunk.h"

#include "guid.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headers.h"

namespace {

constexpr FourCC kList = make_fourcc("LIST");
constexpr FourCC kRf64 = make_fourcc("RF64");
constexpr FourCC kBw64 = make_fourcc("BW64");
constexpr FourCC kDs64 = make_fourcc("ds64");
constexpr FourCC kData = make_fourcc("data");
constexpr FourCC kRifx = make_fourcc("RIFX");
constexpr FourCC kForm = make_fourcc("FORM");
constexpr FourCC kCat = make_fourcc("CAT ");
constexpr FourCC kProp = make_fourcc("PROP");

// A Wave64 GUID as its first four bytes and the other twelve.
bool guid_is(const Guid& g, FourCC id, const unsigned char* rest)
{
    return fourcc_at(g.b) == id && std::memcmp(g.b + 4, rest, 12) == 0;
}
const Guid& kW64RiffGuid = kW64Ids[kW64Riff].guid;
const Guid& kW64ListGuid = kW64Ids[kW64List].guid;

// The longest header: a 16-byte id, an 8-byte size and a 16-byte list type.
constexpr std::size_t kMaxHeader = 40;

// Reads n bytes at pos into dst and puts the position back; -1 when fewer
// were there.
int read_at(Stream* s, std::int64_t pos, unsigned char* dst, std::size_t n)
{
    // The pad byte after an odd chunk, looked at once per chunk, is
    // nearly always in the buffer already.
    // (The buffer holds nothing past the limit.)
    if (const unsigned char* held = stream_buffered(s, pos, n)) {
        std::memcpy(dst, held, n);
        s->eof = false;
        return 0;
    }
    std::int64_t was = stream_tell(s);
    bool ok = stream_seek(s, pos, SEEK_SET) == 0 && stream_read(s, dst, n) == n;
    stream_seek(s, was, SEEK_SET);
    return ok ? 0 : -1;
}

// Frees the ds64 tables of the open forms.
void free_owned(ChunkStack* st)
{
    for (int i = 0; i < st->forms; i++) std::free(st->ds64[i].by_id);
    std::free(st->ds64);
    st->ds64 = nullptr;
    st->forms = st->forms_capacity = 0;
}

// The entries a stack starts with: enough for most files.
constexpr int kFirstEntries = 16;

// The stack of the file dumped last, for the next one: a run over
// thousands of small files allocates one.
ChunkStack* spare_stack;

// Makes room for one more entry.  When memory runs out the stack is left
// empty, so that only chunk_free may follow.
int grow(ChunkStack* st)
{
    if (st->top < st->capacity) return 0;
    if (st->capacity > INT_MAX / 2) return -1;
    int want = st->capacity ? st->capacity * 2 : kFirstEntries;
    // The marks follow the entries in one block: a deep stack then grows
    // in place, where two blocks would leave copies behind in the heap.
    const auto n = static_cast<std::size_t>(want);
    void* bigger = std::realloc(st->entries, (sizeof(ChunkEntry) + sizeof(ChunkMarks)) * n);
    if (!bigger) {
        free_owned(st);
        std::free(st->entries);
        st->entries = nullptr;
        st->marks = nullptr;
        st->top = st->capacity = 0;
        return -1;
    }
    auto* entries = static_cast<ChunkEntry*>(bigger);
    auto* marks = reinterpret_cast<ChunkMarks*>(entries + n);
    std::memmove(marks, entries + st->capacity, sizeof(ChunkMarks) * static_cast<std::size_t>(st->capacity));
    st->entries = entries;
    st->marks = marks;
    st->capacity = want;
    return 0;
}

// Makes room for one more ds64 record; on failure the stack is unchanged.
int grow_forms(ChunkStack* st)
{
    if (st->forms < st->forms_capacity) return 0;
    if (st->forms_capacity > INT_MAX / 2) return -1;
    int want = st->forms_capacity ? st->forms_capacity * 2 : 4;
    void* bigger = std::realloc(st->ds64, sizeof(Ds64) * static_cast<std::size_t>(want));
    if (!bigger) return -1;
    st->ds64 = static_cast<Ds64*>(bigger);
    st->forms_capacity = want;
    return 0;
}

// Whether the innermost entry has chunks inside: the root, a list, or a
// plain chunk entered as one that holds chunks.
bool can_hold_chunks(const ChunkStack* st)
{
    const ChunkMarks& in = st->marks[st->top - 1];
    return st->top == 1 || in.list || in.holds_chunks;
}

template <ContainerKind kind>
[[gnu::always_inline]] inline bool list_at(const unsigned char* p)
{
    const FourCC id = fourcc_at(p);
    if constexpr (kind == CONTAINER_W64)
        return guid_is(kW64RiffGuid, id, p + 4) || guid_is(kW64ListGuid, id, p + 4);
    else
        return is_list_in_4cc<kind>(id);
}

// The header bytes at the position in container c, with room for a list
// type, straight from the reader's buffer when they are there; else read
// piece by piece, as far as the file goes.  Returns how many of the bytes
// a header needs were read.
std::size_t header_bytes(Stream* s, ContainerKind kind, unsigned char* copy, const unsigned char** bytes)
{
    const Container& c = kContainers[kind];
    const std::size_t whole = static_cast<std::size_t>(c.header) + c.id_width;
    // Most headers are in the buffer already; stream_peek refills it.
    const unsigned char* in = stream_buffered(s, stream_tell(s), whole);
    if (in || (in = stream_peek(s, whole))) {
        *bytes = in;
        return whole;
    }
    *bytes = copy;
    std::int64_t at = stream_tell(s);
    std::size_t n = stream_read(s, copy, c.header);
    if (n == c.header && is_list_in(kind, fourcc_at(copy), copy + 4))
        n += stream_read(s, copy + c.header, c.id_width);
    stream_seek(s, at, SEEK_SET);
    return n;
}

// The size the walk steps by: the data bytes that the declared size says.
std::uint64_t data_size(const Container& c, const unsigned char* size)
{
    const std::uint64_t declared = c.size_width == 4 ? get32(size, c.order) : get64(size, c.order);
    if (!c.size_counts_header) return declared;
    return declared > c.header ? declared - c.header : 0;
}

// The bytes that pad data of step bytes to the container's alignment.
std::uint8_t pad_of(const Container& c, std::uint64_t step)
{
    return static_cast<std::uint8_t>((0 - step) & (c.align - 1u));
}

// The id, size, pad and data position of the header in container kind at
// p, of which n bytes are there; got says how far they reach.  Returns
// false when they do not reach the end of the size.
// One copy for each container, so that in the walk's hot path every width
// and order is a constant.
template <ContainerKind kind>
[[gnu::always_inline]] inline bool parse_plain(const unsigned char* p, std::size_t n, ChunkHeader* h)
{
    constexpr Container c = kContainers[kind];
    h->container = kind;
    // A header read at the largest offset (a step past 2^63) fails, but
    // its data position still says where it would be.
    h->data = h->offset > INT64_MAX - c.header ? INT64_MAX : h->offset + c.header;
    if (n < c.id_width) return false;
    h->id = fourcc_at(p);
    if (c.id_width == 16) std::memcpy(h->id_rest, p + 4, 12);
    h->got = c.id_width;
    if (n < c.header) return false;
    h->size = c.size_width == 4 ? get32(p + c.id_width, c.order) : get64(p + c.id_width, c.order);
    h->step = data_size(c, p + c.id_width);
    h->pad = pad_of(c, h->step);
    h->list = list_at<kind>(p);
    h->got = c.header;
    return true;
}

bool id_less(const Ds64Size& a, const Ds64Size& b) { return a.id < b.id; }

// Reads the table of d once, so that a lookup costs a search and not a
// pass over the table: a form of many chunks and a long table would
// otherwise take time that grows with their product.
// Real tables hold a few entries; a hostile one may claim millions, and
// what it may cost is bounded here, not by the file.
constexpr std::uint32_t kMaxIndexed = 1 << 16;

int index_table(Stream* s, Ds64* d)
{
    const std::uint32_t n = std::min(d->entries, kMaxIndexed);
    if (n == 0) return 0;
    auto* t = static_cast<Ds64Size*>(std::malloc(sizeof(Ds64Size) * n));
    if (!t) return -1;
    std::int64_t was = stream_tell(s);
    bool ok = stream_seek(s, d->table, SEEK_SET) == 0;
    for (std::uint32_t i = 0; ok && i < n; i++) {
        unsigned char e[12];
        ok = stream_read(s, e, 12) == 12;
        t[i] = Ds64Size{fourcc_at(e), le64_at(e + 4)};
    }
    stream_seek(s, was, SEEK_SET);
    if (!ok) {
        std::free(t);
        return -1;
    }
    // The first entry of an id is the one that counts.
    std::stable_sort(t, t + n, id_less);
    d->ids = static_cast<std::uint32_t>(std::unique(t, t + n, [](const Ds64Size& a, const Ds64Size& b) {
                                            return a.id == b.id;
                                        }) - t);
    d->by_id = t;
    return 0;
}

// A 0xFFFFFFFF size of a chunk directly inside an RF64 form, from ds64.
std::uint64_t resolve_in_form(const Ds64& form, FourCC id)
{
    if (id == kData) return form.data_size;
    const Ds64Size* begin = form.by_id;
    const Ds64Size* end = begin ? begin + form.ids : begin;
    const Ds64Size* at = std::lower_bound(begin, end, Ds64Size{id, 0}, id_less);
    return at != end && at->id == id ? at->size : 0;
}

// What the walk steps by for a declared size of 0xFFFFFFFF: what ds64 says
// when it says anything, else the placeholder itself.
int resolve_size(Stream* s, const ChunkStack* st, ChunkHeader* h)
{
    std::uint64_t size = 0;
    if (is_rf64_id(h->id)) {
        Ds64 d;
        if (chunk_read_ds64(s, h->offset, st->length, &d)) return -1;
        if (d.present) size = d.riff_size;
    } else if (st->top > 1 && st->marks[st->top - 1].has_ds64 && h->id != kDs64) {
        // Not the ds64 chunk itself: it holds the table, and the table must
        // lie inside it (see chunk_descend).
        size = resolve_in_form(st->ds64[st->forms - 1], h->id);
    }
    if (size) h->step = size;
    return 0;
}

// Whether a chunk header the walk can trust stands at q, inside the
// innermost entry: its 8 bytes inside the entry's span and the file, an id
// of printable bytes, a span inside the entry's, and after it the end of
// that span (pad byte or not), the end of the file, or four printable bytes.
// A printable id alone proves nothing: sizes read one byte out of step run
// far past the list or into garbage.
bool good_header(Stream* s, const ChunkStack* st, ChunkPos q)
{
    const Container& c = kContainers[st->container];
    ChunkPos span_end = chunk_inner_end(st);
    auto length = static_cast<ChunkPos>(static_cast<std::uint64_t>(st->length));
    unsigned char b[8];
    // Only the 8-byte headers of RIFF, RIFX and IFF lose a pad byte this way.
    if (c.header != 8 || q + 8 > span_end || q + 8 > length || read_at(s, static_cast<std::int64_t>(q), b, 8)) return false;
    ChunkHeader g{};
    g.offset = static_cast<std::int64_t>(q);
    g.id = fourcc_at(b);
    g.size = get32(b + 4, c.order);
    g.step = g.size;
    if (!fourcc_printable(g.id) || (g.size == kPlaceholderSize && resolve_size(s, st, &g))) return false;
    const ChunkPos end = q + 8 + g.step;
    if (s->forward) {
        // The length as far as the header reaches (and the root's end with
        // it), which a forward stream finds by reading on inside its window.
        const std::int64_t at = chunk_pos64(end);
        const std::int64_t want = at < INT64_MAX - 2 ? at + 2 : INT64_MAX;
        const std::int64_t known = stream_length_to(s, want, false);
        if (known >= 0 && known < want) {
            length = static_cast<ChunkPos>(known);
            if (st->top == 1) span_end = length;
        }
    }
    if (end > span_end) return false;
    if (end + 1 >= span_end) return true;
    const ChunkPos after = end + (g.step & 1);
    if (after >= length) return true;
    unsigned char id[4];
    if (after + 4 > span_end || after + 4 > length || read_at(s, static_cast<std::int64_t>(after), id, 4)) return false;
    return fourcc_printable(fourcc_at(id));
}

// Whether the walk goes on one byte early after odd chunk h, whose data
// ends at data_end: the padded position holds no good header and the one
// before it does, as when a writer left the pad byte out.
bool pad_missing(Stream* s, const ChunkStack* st, ChunkPos data_end)
{
    // The byte the pad would be opens the header there: most pad bytes are
    // 0, in the reader's buffer, and answer at once.
    unsigned char first;
    if (!chunk_bytes(s, static_cast<std::int64_t>(data_end), &first, 1) || first < 0x20 || first > 0x7E) return false;
    return !good_header(s, st, data_end + 1) && good_header(s, st, data_end);
}

}  // namespace

bool is_list_id(FourCC id) { return is_list_in_4cc<CONTAINER_RIFF>(id); }

bool is_rf64_id(FourCC id) { return id == kRf64 || id == kBw64; }

bool is_list_in(ContainerKind kind, FourCC id, const unsigned char* rest)
{
    switch (kind) {
    case CONTAINER_RIFX: return is_list_in_4cc<CONTAINER_RIFX>(id);
    case CONTAINER_IFF: return is_list_in_4cc<CONTAINER_IFF>(id);
    case CONTAINER_W64: return guid_is(kW64RiffGuid, id, rest) || guid_is(kW64ListGuid, id, rest);
    default: return is_list_id(id);
    }
}

bool is_form_in(ContainerKind kind, FourCC id, const unsigned char* rest)
{
    switch (kind) {
    case CONTAINER_RIFX: return id == kRifx;
    case CONTAINER_IFF: return id == kForm || id == kList || id == kCat;
    case CONTAINER_W64: return guid_is(kW64RiffGuid, id, rest);
    default: return is_list_id(id) && id != kList;
    }
}

ContainerKind container_of_form(const unsigned char* p, std::size_t n)
{
    if (n < 4) return CONTAINER_RIFF;
    const FourCC id = fourcc_at(p);
    if (id == kRifx) return CONTAINER_RIFX;
    if (id == kForm || id == kCat || id == kList) {
        // A RIFF LIST at the start is no form; an IFF LIST holds forms, and
        // its size is big-endian: less than the file when read that way.
        if (id != kList || n < 12) return id == kList ? CONTAINER_RIFF : CONTAINER_IFF;
        return fourcc_at(p + 12) == kForm || fourcc_at(p + 12) == kProp ? CONTAINER_IFF : CONTAINER_RIFF;
    }
    if (n >= 16 && guid_is(kW64RiffGuid, id, p + 4)) return CONTAINER_W64;
    return CONTAINER_RIFF;
}

int chunk_read_ds64(Stream* s, std::int64_t form_offset, std::int64_t length, Ds64* d)
{
    *d = Ds64{};
    unsigned char b[36];
    const std::int64_t data = form_offset + 20;
    const std::int64_t whole = length;
    // As much of the length as the fixed part needs: a forward stream
    // reads on to see whether it holds them.
    length = stream_length_to(s, std::min(whole, data + 28), false);
    if (length < 0) return s->error ? -1 : 0;
    if (length - data < 24) return 0;
    // The header and the three sizes, and the table length when the file
    // holds it: 24 data bytes are enough for the sizes.
    const bool has_length = length - data >= 28;
    if (read_at(s, form_offset + 12, b, has_length ? 36 : 32)) return s->error ? -1 : 0;
    std::uint32_t size = le32_at(b + 4);
    if (fourcc_at(b) != kDs64 || size < 24) return 0;
    const Ds64Header x = decode_ds64_header(b + 8, has_length ? 28 : 24, ByteOrder::little);
    d->present = true;
    d->fixed_n = has_length ? 28 : 24;
    std::memcpy(d->fixed, b + 8, d->fixed_n);
    d->riff_size = x.riff_size;
    d->data_size = x.data_size;
    d->sample_count = x.sample_count;
    d->table = data + 28;
    if (size < 28 || !x.has_table) return 0;
    std::uint32_t in_chunk = (size - 28) / 12;
    std::uint32_t declared = x.table_length;
    d->has_table = true;
    d->table_length = declared;
    // The entries the file holds, as far as the table reaches; a forward
    // stream looks no further than the entries that are indexed.
    std::int64_t reach = std::min<std::int64_t>(declared, in_chunk);
    if (s->forward) reach = std::min<std::int64_t>(reach, kMaxIndexed);
    length = stream_length_to(s, std::min(whole, d->table + 12 * reach), false);
    if (length < 0) return s->error ? -1 : 0;
    std::int64_t in_file = (length - d->table) / 12;
    d->entries = static_cast<std::uint32_t>(std::min<std::int64_t>({declared, in_chunk, in_file}));
    return 0;
}

namespace {

template <ContainerKind kind>
int read_header_in(Stream* s, const ChunkStack* st, ChunkHeader* h)
{
    constexpr Container c = kContainers[kind];
    unsigned char copy[kMaxHeader];
    const unsigned char* p;
    const std::size_t n = header_bytes(s, kind, copy, &p);
    if (!parse_plain<kind>(p, n, h)) return -1;
    if (h->list) {
        if (n < static_cast<std::size_t>(c.header) + c.id_width) return -1;
        h->type = fourcc_at(p + c.header);
        if constexpr (c.id_width == 16) std::memcpy(h->type_rest, p + c.header + 4, 12);
        h->got = c.header + c.id_width;
    }
    // Only RIFF has ds64 chunks to resolve a placeholder.
    if (kind == CONTAINER_RIFF && h->size == kPlaceholderSize) {
        if (resolve_size(s, st, h)) return -1;
        h->pad = pad_of(c, h->step);
    }
    h->end = chunk_declared_end(*h);
    // Below the top level nothing reaches past the list that holds it, so
    // no byte is walked twice, whatever the sizes claim.
    if (st->top > 1) h->end = std::min(h->end, chunk_inner_end(st));
    return 0;
}

// Which container the file is, from its first bytes at the position.
ContainerKind top_container(Stream* s)
{
    unsigned char copy[16];
    const unsigned char* p = stream_peek(s, sizeof copy);
    std::size_t n = sizeof copy;
    if (!p) {
        const std::int64_t at = stream_tell(s);
        n = stream_read(s, copy, sizeof copy);
        stream_seek(s, at, SEEK_SET);
        p = copy;
    }
    return container_of_form(p, n);
}

}  // namespace

int chunk_read_header(Stream* s, const ChunkStack* st, ChunkHeader* h)
{
    h->offset = stream_tell(s);
    // What the walk, the decoders and the check read of this chunk lies
    // from here on.
    stream_keep(s, h->offset);
    h->id = h->type = 0;
    h->size = 0;
    h->step = 0;
    h->end = 0;
    h->list = false;
    h->pad = 0;
    h->got = 0;
    h->data = h->offset;
    h->container = CONTAINER_RIFF;
    if (!st || st->top < 1) return -1;
    // One case for each container (a new one is a new case here and in
    // chunk_look_ahead): its widths become constants.
    switch (static_cast<ContainerKind>(st->container)) {
    case CONTAINER_RIFX: return read_header_in<CONTAINER_RIFX>(s, st, h);
    case CONTAINER_IFF: return read_header_in<CONTAINER_IFF>(s, st, h);
    case CONTAINER_W64: return read_header_in<CONTAINER_W64>(s, st, h);
    case CONTAINER_RIFF:
    default: return read_header_in<CONTAINER_RIFF>(s, st, h);
    }
}

int chunk_peek_id(Stream* s, FourCC* id)
{
    unsigned char b[4];
    std::int64_t at = stream_tell(s);
    bool ok = stream_read(s, b, 4) == 4;
    stream_seek(s, at, SEEK_SET);
    if (!ok) return -1;
    *id = fourcc_at(b);
    return 0;
}

int chunk_peek_size(Stream* s, std::uint32_t* size)
{
    unsigned char b[8];
    if (read_at(s, stream_tell(s), b, 8)) return -1;
    *size = le32_at(b + 4);
    return 0;
}

int chunk_peek_type(Stream* s, FourCC* type)
{
    unsigned char b[12];
    if (read_at(s, stream_tell(s), b, 12) || !is_list_id(fourcc_at(b))) return -1;
    *type = fourcc_at(b + 8);
    return 0;
}

ChunkStack* chunk_open(Stream* s)
{
    // A forward stream's length is found when its end is met: until then
    // the root reaches as far as any offset.
    std::int64_t length = INT64_MAX;
    if (!s->forward) {
        if (stream_seek(s, 0, SEEK_END)) return nullptr;
        length = stream_tell(s);
        if (length < 0 || stream_seek(s, 0, SEEK_SET)) return nullptr;
    }
    ChunkStack* st = spare_stack;
    spare_stack = nullptr;
    if (!st) {
        st = static_cast<ChunkStack*>(std::calloc(1, sizeof(ChunkStack)));
        if (!st) return nullptr;
        if (grow(st)) {
            std::free(st);
            return nullptr;
        }
    }
    if (!s->forward) stream_set_limit(s, length);
    // The file starts the form: its first bytes decide how every chunk of
    // it is read.
    st->container = top_container(s);
    st->entries[0] = ChunkEntry{0, length > 8 ? static_cast<std::uint64_t>(length - 8) : 0,
                                static_cast<std::uint64_t>(length), 0, 0};
    st->marks[0] = ChunkMarks{};
    st->inner_end = static_cast<ChunkPos>(length);
    st->length = length;
    st->top = 1;
    return st;
}

const Ds64* chunk_ds64(const ChunkStack* st)
{
    return st->top > 0 && st->marks[st->top - 1].has_ds64 ? &st->ds64[st->forms - 1] : nullptr;
}

int chunk_free(ChunkStack* st)
{
    if (st) free_owned(st);
    // A stack of the size a shallow file needs waits for the next file; a
    // deep one gives its memory back.
    if (st && !spare_stack && st->capacity == kFirstEntries) {
        st->top = 0;
        spare_stack = st;
        return 0;
    }
    if (st) std::free(st->entries);
    std::free(st);
    return 0;
}

namespace {

// The marks of an entry for chunk h that its header decides.
ChunkMarks marks_of(const ChunkHeader& h, bool list)
{
    const bool placeholder =
        kContainers[h.container].size_width == 4 && static_cast<std::uint32_t>(h.size) == kPlaceholderSize;
    return ChunkMarks{h.end >> 64 != 0, list, false, false, placeholder};
}

// chunk_descend of an RF64 or BW64 form: with its ds64, read here.
int descend_form(Stream* s, ChunkStack* st, const ChunkHeader* h, const ChunkEntry& e, ChunkMarks m)
{
    Ds64 d{};
    if (chunk_read_ds64(s, h->offset, st->length, &d)) return -1;
    // The table ends with the form's clamped span as well as with its
    // ds64 chunk: the tables of forms nested in one another then never
    // share bytes, and indexing them all reads each byte once.
    const ChunkPos table = static_cast<ChunkPos>(d.table);
    const std::int64_t in_form = h->end > table ? chunk_pos64((h->end - table) / 12) : 0;
    if (d.entries > in_form) d.entries = static_cast<std::uint32_t>(in_form);
    // Only a form with a ds64 takes a record: nested forms without one
    // cost no more than lists.
    m.has_ds64 = d.present;
    if (m.has_ds64 && grow_forms(st)) return -1;
    if (index_table(s, &d)) return -1;
    if (stream_seek(s, h->list ? chunk_children(*h) : h->data, SEEK_SET)) {
        std::free(d.by_id);
        return -1;
    }
    if (m.has_ds64) st->ds64[st->forms++] = d;
    st->marks[st->top] = m;
    st->entries[st->top++] = e;
    st->inner_end = h->end;
    return 0;
}

}  // namespace

int chunk_descend(Stream* s, ChunkStack* st, const ChunkHeader* h)
{
    if (st->top < 1 || !chunk_whole(*h)) return -1;
    if (!can_hold_chunks(st)) return -1;
    if (grow(st)) return -1;
    const ChunkMarks m = marks_of(*h, h->list);
    const ChunkEntry e{h->offset, h->step, static_cast<std::uint64_t>(h->end), h->id, h->type};
    if (is_rf64_id(h->id)) [[unlikely]]
        return descend_form(s, st, h, e, m);
    if (stream_seek(s, h->list ? chunk_children(*h) : h->data, SEEK_SET)) return -1;
    st->marks[st->top] = m;
    st->entries[st->top++] = e;
    st->inner_end = h->end;
    return 0;
}

int chunk_descend_at(Stream* s, ChunkStack* st, const ChunkHeader* h, std::int64_t data)
{
    if (st->top < 1 || !chunk_whole(*h) || h->list || data < h->data || static_cast<ChunkPos>(data) > h->end)
        return -1;
    if (!can_hold_chunks(st)) return -1;
    if (grow(st)) return -1;
    if (stream_seek(s, data, SEEK_SET)) return -1;
    ChunkMarks m = marks_of(*h, false);
    m.holds_chunks = true;
    st->marks[st->top] = m;
    st->entries[st->top++] = ChunkEntry{h->offset, h->step, static_cast<std::uint64_t>(h->end), h->id, 0};
    st->inner_end = h->end;
    return 0;
}

[[gnu::noinline]] int chunk_ascend(Stream* s, ChunkStack* st, ChunkHeader* left)
{
    if (st->top <= 1) return -1;
    const int i = --st->top;
    // Read before *left is written, which could alias the stack's bytes.
    const ChunkEntry e = st->entries[i];
    const ChunkMarks m = st->marks[i];
    const auto kind = static_cast<ContainerKind>(st->container);
    if (m.has_ds64) std::free(st->ds64[--st->forms].by_id);
    st->inner_end = chunk_entry_end(st, i - 1);
    if (left) {
        const Container& c = kContainers[kind];
        const std::uint64_t size = c.size_width != 4 ? e.step + c.header : m.placeholder ? kPlaceholderSize : e.step;
        const ChunkPos end = static_cast<ChunkPos>(m.end_high) << 64 | e.end_low;
        const int got = c.header + (m.list ? c.id_width : 0);
        left->offset = e.offset;
        left->data = e.offset + c.header;
        left->id = e.id;
        left->size = size;
        left->step = e.step;
        left->end = end;
        left->type = e.type;
        left->list = m.list;
        left->pad = pad_of(c, e.step);
        left->container = kind;
        left->got = got;
        // The entry keeps no more of a 16-byte id than its first bytes.
        std::memset(left->id_rest, 0, sizeof left->id_rest);
        std::memset(left->type_rest, 0, sizeof left->type_rest);
    }
    return stream_seek(s, e.offset, SEEK_SET);
}

bool chunk_pad_missing(Stream* s, const ChunkStack* st, const ChunkHeader* h)
{
    if (st->top < 1 || !h->pad) return false;
    const ChunkPos data_end = chunk_declared_end(*h);
    if (data_end + 1 >= chunk_inner_end(st)) return false;
    return pad_missing(s, st, data_end);
}

int chunk_next(Stream* s, ChunkStack* st, const ChunkHeader* h)
{
    if (st->top < 1) return -1;
    const ChunkEntry& in = st->entries[st->top - 1];
    // Exact sums: no size, however large, wraps round to an earlier chunk.
    const ChunkPos data_end = chunk_declared_end(*h);
    const ChunkPos candidate = chunk_after(*h);
    // A list written to a pipe keeps its placeholder size; it ends where
    // the file does, pad byte or not.  A forward stream finds out whether
    // the file ends there (or, at the top level, before the next chunk) by
    // reading on: the walk is done with the bytes before.
    const bool streamed = st->top > 1 && in.step == kPlaceholderSize;
    bool ended = false;
    if (streamed || (st->top == 1 && s->forward)) {
        const std::int64_t at = chunk_pos64(candidate);
        const std::int64_t known = stream_length_to(s, at < INT64_MAX ? at + 1 : at, true);
        if (known >= 0) {
            const auto length = static_cast<ChunkPos>(static_cast<std::uint64_t>(known));
            const bool within = known < (at < INT64_MAX ? at + 1 : at);
            ended = streamed ? within && (data_end == length || candidate == length) : within || at == INT64_MAX;
        }
    }
    if (ended || candidate >= chunk_inner_end(st)) {
        stream_seek_to(s, h->offset);
        return -1;
    }
    // A sibling past the largest offset is past the end of the file all the
    // same: its header read fails there.
    std::int64_t next = chunk_pos64(candidate);
    if (h->pad) {
        // Most pad bytes are 0 and in the reader's buffer: they answer at once.
        const std::int64_t unpadded = chunk_pos64(data_end);
        const unsigned char* pad = stream_buffered(s, unpadded, 1);
        if ((!pad || (*pad >= 0x20 && *pad <= 0x7E)) && pad_missing(s, st, data_end)) next = unpadded;
    }
    stream_seek_to(s, next);
    return 0;
}

int chunk_look_ahead(Stream* s, const ChunkHeader& h, std::int64_t pos, ChunkHeader* next)
{
    const auto kind = static_cast<ContainerKind>(h.container);
    unsigned char b[kMaxHeader];
    *next = ChunkHeader{};
    next->offset = pos;
    const std::size_t want = kContainers[kind].header;
    if (pos < 0 || stream_read_ahead(s, pos, b, want) != want) return -1;
    bool whole;
    switch (kind) {
    case CONTAINER_RIFX: whole = parse_plain<CONTAINER_RIFX>(b, want, next); break;
    case CONTAINER_IFF: whole = parse_plain<CONTAINER_IFF>(b, want, next); break;
    case CONTAINER_W64: whole = parse_plain<CONTAINER_W64>(b, want, next); break;
    case CONTAINER_RIFF:
    default: whole = parse_plain<CONTAINER_RIFF>(b, want, next); break;
    }
    if (!whole) return -1;
    next->list = false;
    next->end = chunk_declared_end(*next);
    return 0;
}

bool chunk_bytes_slow(Stream* s, std::int64_t pos, void* dst, std::size_t n)
{
    std::int64_t was = stream_tell(s);
    bool ok = stream_seek(s, pos, SEEK_SET) == 0 && stream_read(s, dst, n) == n;
    stream_seek(s, was, SEEK_SET);
    return ok;
}
