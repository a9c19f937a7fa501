#include "chunk.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool host_is_little_endian()
{
    const unsigned one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first != 0;
}

FourCC make_fourcc(char a, char b, char c, char d)
{
    FourCC ua = static_cast<unsigned char>(a), ub = static_cast<unsigned char>(b);
    FourCC uc = static_cast<unsigned char>(c), ud = static_cast<unsigned char>(d);
    if (host_is_little_endian()) return ua | ub << 8 | uc << 16 | ud << 24;
    return ua << 24 | ub << 16 | uc << 8 | ud;
}

unsigned char fourcc_char(FourCC v, int n)
{
    int shift = host_is_little_endian() ? 8 * (n - 1) : 8 * (4 - n);
    return static_cast<unsigned char>(v >> shift);
}

namespace {

const FourCC kRiff = make_fourcc('R', 'I', 'F', 'F');
const FourCC kList = make_fourcc('L', 'I', 'S', 'T');

bool is_list(FourCC id) { return id == kRiff || id == kList; }

// A raw four-byte read: the bytes land in memory in file order.
int read_fourcc(FourCC* v, Stream* s)
{
    unsigned char b[4];
    if (stream_read(s, b, 4) != 4) return -1;
    std::memcpy(v, b, 4);
    return 0;
}

// Makes room for one more entry.  When memory runs out the stack is left
// empty, so that only chunk_free may follow.
int grow(ChunkStack* st)
{
    if (st->top < st->capacity) return 0;
    if (st->capacity > INT_MAX / 2) return -1;
    int want = st->capacity ? st->capacity * 2 : 16;
    void* bigger = std::realloc(st->entries, sizeof(ChunkEntry) * static_cast<std::size_t>(want));
    if (!bigger) {
        std::free(st->entries);
        st->entries = nullptr;
        st->top = st->capacity = 0;
        return -1;
    }
    st->entries = static_cast<ChunkEntry*>(bigger);
    st->capacity = want;
    return 0;
}

// Reads the header at the position into e; the position is left after it.
int read_header(ChunkEntry* e, Stream* s)
{
    std::uint32_t size;
    FourCC type;
    if (read_fourcc(&e->id, s) || read_le32(&size, s)) return -1;
    e->size = size;
    if (is_list(e->id) && read_fourcc(&type, s)) return -1;
    return 0;
}

}  // namespace

int read_le32(std::uint32_t* value, Stream* s)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int c = stream_getc(s);
        if (c < 0) return -1;
        v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    *value = v;
    return 0;
}

int chunk_peek_id(Stream* s, FourCC* id)
{
    FourCC v;
    if (read_fourcc(&v, s) || stream_seek(s, -4, SEEK_CUR)) return -1;
    *id = v;
    return 0;
}

int chunk_peek_size(Stream* s, std::uint32_t* size)
{
    std::uint32_t v;
    if (stream_seek(s, 4, SEEK_CUR) || read_le32(&v, s) || stream_seek(s, -8, SEEK_CUR)) return -1;
    *size = v;
    return 0;
}

int chunk_peek_type(Stream* s, FourCC* type)
{
    FourCC id, v;
    if (read_fourcc(&id, s) || stream_seek(s, 4, SEEK_CUR) || read_fourcc(&v, s) ||
        stream_seek(s, -12, SEEK_CUR) || !is_list(id))
        return -1;
    *type = v;
    return 0;
}

ChunkStack* chunk_open(Stream* s)
{
    if (stream_seek(s, 0, SEEK_END)) return nullptr;
    std::int64_t length = stream_tell(s);
    if (length < 0 || stream_seek(s, 0, SEEK_SET)) return nullptr;
    auto* st = static_cast<ChunkStack*>(std::calloc(1, sizeof(ChunkStack)));
    if (!st) return nullptr;
    if (grow(st)) {
        std::free(st);
        return nullptr;
    }
    st->entries[0] = ChunkEntry{0, 0, length - 8};
    st->top = 1;
    return st;
}

int chunk_free(ChunkStack* st)
{
    if (st) std::free(st->entries);
    std::free(st);
    return 0;
}

int chunk_descend(Stream* s, ChunkStack* st)
{
    if (st->top < 1) return -1;
    if (st->top > 1 && !is_list(st->entries[st->top - 1].id)) return -1;
    if (grow(st)) return -1;
    ChunkEntry e;
    e.offset = stream_tell(s);
    if (e.offset < 0) return -1;
    if (read_header(&e, s)) {
        stream_seek(s, e.offset, SEEK_SET);
        return -1;
    }
    st->entries[st->top++] = e;
    return 0;
}

int chunk_ascend(Stream* s, ChunkStack* st)
{
    if (st->top <= 1) return -1;
    st->top--;
    return stream_seek(s, st->entries[st->top].offset, SEEK_SET);
}

int chunk_next(Stream* s, ChunkStack* st)
{
    if (st->top < 1) return -1;
    std::int64_t p = stream_tell(s);
    if (p < 0) return -1;
    std::uint32_t size;
    if (stream_seek(s, 4, SEEK_CUR) == 0 && read_le32(&size, s) == 0) {
        // 64-bit sums: a size near 4 GiB cannot wrap round to an earlier chunk.
        std::int64_t candidate = p + 8 + ((static_cast<std::int64_t>(size) + 1) & ~std::int64_t{1});
        if (candidate < chunk_end(st->entries[st->top - 1]) &&
            stream_seek(s, candidate, SEEK_SET) == 0)
            return 0;
    }
    stream_seek(s, p, SEEK_SET);
    return -1;
}
