#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// After a jump, read little: the walk may only want one chunk header here.
constexpr std::size_t kFirstFill = 4096;
constexpr std::int64_t kBlock = 4096;

std::int64_t buf_end(const Stream* s)
{
    return s->buf_start + static_cast<std::int64_t>(s->buf_len);
}

// Reads at pos with one system call; falls back to lseek()+read() for
// descriptors that cannot pread (character devices and the like).
ssize_t read_at(int fd, unsigned char* dst, std::size_t n, std::int64_t pos)
{
    for (;;) {
        ssize_t got = pread(fd, dst, n, static_cast<off_t>(pos));
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != ESPIPE) return -1;
        if (lseek(fd, static_cast<off_t>(pos), SEEK_SET) < 0) return -1;
        do {
            got = read(fd, dst, n);
        } while (got < 0 && errno == EINTR);
        return got;
    }
}

// Fills the buffer with a window that holds the current position.  Returns
// false at the end of the file or on an error, with the matching flag set.
bool refill(Stream* s)
{
    // A failed read stays failed: a disk that gave an error once is not
    // trusted for the rest of the walk.
    if (s->error) return false;
    if (s->fd < 0 || s->pos < 0 || s->pos >= s->limit) {
        // Past the bytes held, a memory stream with a failure point fails
        // the way a disk would.
        if (s->fd < 0 && s->pos >= 0 && s->pos < s->limit) {
            s->error = true;
            s->error_code = EIO;
        } else {
            s->eof = true;
        }
        return false;
    }
    // Reads that carry on from the buffer, within a block forwards or
    // backwards (the way the walk climbs out of deep nesting), grow up to the
    // buffer's size; a jump starts small again, so hopping over chunks larger
    // than a block reads one block per chunk, not the data between them.
    // Windows start on a block boundary; a backward one ends at the position.
    std::int64_t end = buf_end(s);
    bool forward = s->pos >= end && s->pos - end < kBlock;
    bool backward = s->pos < s->buf_start && s->buf_start - s->pos <= kBlock;
    s->next_fill = forward || backward ? std::min(s->buf_cap, s->next_fill * 2) : kFirstFill;
    const std::int64_t fill = static_cast<std::int64_t>(s->next_fill);
    std::int64_t from = backward ? std::max<std::int64_t>(0, s->pos - fill + kBlock) : s->pos;
    from -= from % kBlock;
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(fill, s->limit - from));
    ssize_t got = read_at(s->fd, s->owned, want, from);
    s->buf_start = from;
    s->buf_len = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (s->pos - from < static_cast<std::int64_t>(s->buf_len)) return true;
    if (got < 0) {
        if (!s->error) s->error_code = errno;
        s->error = true;
    } else {
        s->eof = true;
    }
    return false;
}

}  // namespace

int stream_open_fd(Stream* s, int fd)
{
    *s = Stream{};
    s->owned = static_cast<unsigned char*>(std::malloc(kBufferSize));
    if (!s->owned) return -1;
    s->fd = fd;
    s->buf = s->owned;
    s->buf_cap = kBufferSize;
    s->next_fill = kFirstFill;
    s->limit = INT64_MAX;
    return 0;
}

void stream_open_memory(Stream* s, const void* data, std::size_t n)
{
    *s = Stream{};
    s->fd = -1;
    s->buf = static_cast<const unsigned char*>(data);
    s->buf_len = data ? n : 0;
    s->limit = static_cast<std::int64_t>(s->buf_len);
}

void stream_open_memory_failing(Stream* s, const void* data, std::size_t n, std::size_t fail_at)
{
    stream_open_memory(s, data, n);
    if (fail_at < s->buf_len) s->buf_len = fail_at;
}

void stream_set_limit(Stream* s, std::int64_t n)
{
    s->limit = std::max<std::int64_t>(0, n);
    // Forget what the buffer holds past the new end.
    if (buf_end(s) > s->limit)
        s->buf_len = s->limit > s->buf_start ? static_cast<std::size_t>(s->limit - s->buf_start) : 0;
}

void stream_close(Stream* s)
{
    std::free(s->owned);
    *s = Stream{};
    s->fd = -1;
}

int stream_getc_slow(Stream* s)
{
    if (s->pos >= s->limit) {
        s->eof = true;
        return -1;
    }
    std::int64_t off = s->pos - s->buf_start;
    if (off < 0 || off >= static_cast<std::int64_t>(s->buf_len)) {
        if (!refill(s)) return -1;
        off = s->pos - s->buf_start;
    }
    s->pos++;
    return s->buf[off];
}

std::size_t stream_read(Stream* s, void* dst, std::size_t n)
{
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        std::int64_t off = s->pos - s->buf_start;
        if (off < 0 || off >= static_cast<std::int64_t>(s->buf_len)) {
            if (!refill(s)) break;
            off = s->pos - s->buf_start;
        }
        std::size_t take = std::min(n - done, s->buf_len - static_cast<std::size_t>(off));
        std::memcpy(out + done, s->buf + off, take);
        done += take;
        s->pos += static_cast<std::int64_t>(take);
    }
    return done;
}

std::size_t stream_read_ahead(Stream* s, std::int64_t pos, void* dst, std::size_t n)
{
    if (s->error || pos < 0 || pos >= s->limit) return 0;
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), s->limit - pos));
    auto* out = static_cast<unsigned char*>(dst);
    if (s->fd < 0) {
        const std::size_t held =
            static_cast<std::size_t>(pos) < s->buf_len ? s->buf_len - static_cast<std::size_t>(pos) : 0;
        const std::size_t take = std::min(n, held);
        if (take) std::memcpy(out, s->buf + pos, take);
        return take;
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = read_at(s->fd, out + done, n - done, pos + static_cast<std::int64_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

const unsigned char* stream_peek(Stream* s, std::size_t n)
{
    std::int64_t off = s->pos - s->buf_start;
    if (s->pos >= 0 && s->pos <= s->limit - static_cast<std::int64_t>(n) && off >= 0 &&
        off + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(s->buf_len))
        return s->buf + off;
    // Refill only when the bytes are there to be had: past the end this
    // must fail without touching the end-of-file state.
    if (s->fd < 0 || s->pos < 0 || s->pos > s->limit - static_cast<std::int64_t>(n)) return nullptr;
    std::int64_t pos = s->pos;
    unsigned char first;
    if (stream_read(s, &first, 1) != 1) return nullptr;
    s->pos = pos;
    off = pos - s->buf_start;
    if (off + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(s->buf_len)) return s->buf + off;
    return nullptr;
}

int stream_seek(Stream* s, std::int64_t off, int whence)
{
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = s->pos;
    } else if (whence == SEEK_END) {
        if (s->fd < 0) {
            base = s->limit;
        } else {
            off_t end = lseek(s->fd, 0, SEEK_END);
            if (end < 0) return -1;
            base = end;
        }
    } else if (whence != SEEK_SET) {
        return -1;
    }
    // Overflow-safe: refuse targets below 0 or beyond the largest offset.
    if ((off < 0 && base + off < 0) || (off > 0 && base > INT64_MAX - off)) return -1;
    s->pos = base + off;
    s->eof = false;
    return 0;
}
