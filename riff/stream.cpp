#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// Waits until the source has input (or has ended), after telling the
// driver that it is about to wait.
void wait_for_input(Stream* s)
{
    pollfd p{s->fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r != 0) return;
    if (s->on_wait) s->on_wait(s->wait_arg);
    do {
        r = poll(&p, 1, -1);
    } while (r < 0 && errno == EINTR);
}

// One read from a forward source: the bytes read, 0 at its end, -1 on an
// error.  The first read does not poll: a FIFO that no writer has opened
// reads as empty (poll() would wait for a writer), like a pipe whose writer
// has closed.
ssize_t source_read(Stream* s, unsigned char* dst, std::size_t n)
{
    if (s->fd < 0) {
        std::size_t take = std::min(n, s->src_len - s->src_pos);
        if (s->src_step) take = std::min(take, s->src_step);
        if (take) std::memcpy(dst, s->src + s->src_pos, take);
        s->src_pos += take;
        return static_cast<ssize_t>(take);
    }
    for (;;) {
        if (s->drained) wait_for_input(s);
        ssize_t got = read(s->fd, dst, n);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            s->drained = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        s->drained = got >= 0 && static_cast<std::size_t>(got) < n;
        return got;
    }
}

// A forward window lets go of its first bytes by moving its start over the
// block it lives in, and is moved back to the block's start only when too
// little room is left after it for a read: a check that asks one small
// chunk further ahead at a time would otherwise move the whole window once
// a chunk.  The block grows by a quarter of the window once the moves back
// would have moved eight windows' worth, so that after that every byte is
// moved a few times at most; a window that moves on by itself (the walk's
// reads keep little of it) or only now and then keeps the window's size.  The reads fill all the room after the window;
// what it cannot take yet waits there for the next fill.
void forward_let_go(Stream* s, std::int64_t from)
{
    const auto gone = static_cast<std::size_t>(from - s->buf_start);
    s->buf += gone;
    s->buf_len -= gone;
    s->buf_start = from;
}

// Adds to the window what waits after it, or else what one read of the
// source gives: the bytes added, 0 at the source's end, -1 on an error.
ssize_t forward_fill(Stream* s)
{
    const std::size_t room = s->buf_cap - s->buf_len;
    if (s->staged == 0) {
        const std::size_t least = std::max(room, s->buf_cap / 16);
        auto off = static_cast<std::size_t>(s->buf - s->owned);
        if (off > 0 && s->held_cap - off - s->buf_len < least) {
            if (s->held_cap == s->buf_cap && s->moved + s->buf_len > 8 * s->buf_cap) {
                const std::size_t grown = s->buf_cap + s->buf_cap / 4;
                if (auto* block = static_cast<unsigned char*>(std::realloc(s->owned, grown))) {
                    s->owned = block;
                    s->held_cap = grown;
                    s->buf = block + off;
                }
            }
            if (s->held_cap - off - s->buf_len < least) {
                if (s->buf_len) std::memmove(s->owned, s->buf, s->buf_len);
                s->moved += s->buf_len;
                s->buf = s->owned;
                off = 0;
            }
        }
        const ssize_t got = source_read(s, s->owned + off + s->buf_len, s->held_cap - off - s->buf_len);
        if (got <= 0) return got;
        s->staged = static_cast<std::size_t>(got);
    }
    const std::size_t take = std::min(room, s->staged);
    s->buf_len += take;
    s->staged -= take;
    return static_cast<ssize_t>(take);
}

// Reads on until the window reaches upto (exclusive) or the source ends.
// The window keeps all it has read until it is full; then it lets go of
// the bytes before the mark or the position, whichever comes first, and
// when that frees nothing, of those before the position (or of all but the
// last window's worth before upto): a jump far ahead reads and discards.
// Returns whether upto was reached.
bool forward_reach(Stream* s, std::int64_t upto)
{
    const auto cap = static_cast<std::int64_t>(s->buf_cap);
    while (buf_end(s) < upto) {
        if (s->ended || s->error) return false;
        const std::int64_t end = buf_end(s);
        if (s->buf_len == s->buf_cap) {
            // No room: let go of what lies before the mark, and when that
            // frees nothing, of what the window cannot keep on the way to
            // upto.  The end may turn up first: until the window is full
            // nothing is let go.
            std::int64_t from = std::max(s->buf_start, std::min(s->keep, s->pos));
            if (from == s->buf_start) from = std::max(upto - cap, s->pos);
            from = std::min(from, end);
            if (from > s->buf_start) forward_let_go(s, from);
        }
        const ssize_t got = forward_fill(s);
        if (got < 0) {
            if (!s->error) s->error_code = errno;
            s->error = true;
            return false;
        }
        if (got == 0) {
            s->ended = true;
            s->limit = end;
            return false;
        }
    }
    return true;
}

// The forward stream's refill: a position behind the window is no longer
// held, and fails without an end-of-file or error state.
bool refill_forward(Stream* s)
{
    if (s->pos < s->buf_start) return false;
    if (forward_reach(s, s->pos + 1)) return true;
    if (!s->error) s->eof = true;
    return false;
}

// Fills the buffer with a window that holds the current position.  Returns
// false at the end of the file or on an error, with the matching flag set.
bool refill(Stream* s)
{
    if (s->forward && !s->error && s->pos >= 0 && s->pos < s->limit) return refill_forward(s);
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

namespace {

// The buffer of the file stream closed last, for the next one to open: a
// run over thousands of small files allocates it once.
unsigned char* spare_buffer;

int open_window(Stream* s, std::size_t size)
{
    if (size == kBufferSize && spare_buffer) {
        s->owned = spare_buffer;
        spare_buffer = nullptr;
    } else {
        s->owned = static_cast<unsigned char*>(std::malloc(size));
    }
    if (!s->owned) return -1;
    s->buf = s->owned;
    s->buf_cap = s->held_cap = size;
    s->next_fill = kFirstFill;
    s->limit = INT64_MAX;
    return 0;
}

}  // namespace

int stream_open_fd(Stream* s, int fd)
{
    *s = Stream{};
    s->fd = fd;
    s->forward = lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
#ifdef F_SETPIPE_SZ
    // A larger pipe lets the writer hand over more at a time: fewer reads,
    // fewer switches between the two processes.  Not every pipe allows it.
    if (s->forward) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    return open_window(s, s->forward ? kForwardWindow : kBufferSize);
}

int stream_open_regular(Stream* s, int fd, std::int64_t length)
{
    *s = Stream{};
    s->fd = fd;
    s->length = length;
    return open_window(s, kBufferSize);
}

int stream_open_memory_forward(Stream* s, const void* data, std::size_t n, std::size_t step, std::size_t window)
{
    *s = Stream{};
    s->fd = -1;
    s->forward = true;
    s->src = static_cast<const unsigned char*>(data);
    s->src_len = data ? n : 0;
    s->src_step = step;
    return open_window(s, window);
}

std::int64_t stream_length_to_slow(Stream* s, std::int64_t p, bool force)
{
    // Without force, read on only as far as the window goes from the mark:
    // the end may turn up before p.
    const std::int64_t from = std::max(s->buf_start, std::min(s->keep, s->pos));
    const std::int64_t reach = force || p - from <= static_cast<std::int64_t>(s->buf_cap)
                                   ? p
                                   : from + static_cast<std::int64_t>(s->buf_cap);
    if (forward_reach(s, reach) && reach == p) return p;
    return s->ended ? std::min(p, s->limit) : -1;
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
    if (buf_end(s) > s->limit) {
        s->buf_len = s->limit > s->buf_start ? static_cast<std::size_t>(s->limit - s->buf_start) : 0;
        s->staged = 0;
    }
}

void stream_close(Stream* s)
{
    if (s->owned && s->buf_cap == kBufferSize && !spare_buffer)
        spare_buffer = s->owned;
    else
        std::free(s->owned);
    // A closed stream holds no bytes and reaches no file: a read meets its
    // end.  The rest of it is set again by the next open.
    s->owned = nullptr;
    s->buf = nullptr;
    s->buf_cap = s->held_cap = s->buf_len = s->staged = 0;
    s->buf_start = s->pos = s->limit = 0;
    s->fd = -1;
    s->forward = false;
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
    if (s->forward) {
        // Only what the window holds: nothing ahead of it can be had
        // without letting go of what the walk still reads.
        const std::int64_t off = pos - s->buf_start;
        if (off < 0 || off + static_cast<std::int64_t>(n) > static_cast<std::int64_t>(s->buf_len)) return 0;
        std::memcpy(out, s->buf + off, n);
        return n;
    }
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
    if (s->forward) {
        if (s->pos < s->buf_start || s->pos > s->limit - static_cast<std::int64_t>(n) ||
            !forward_reach(s, s->pos + static_cast<std::int64_t>(n)))
            return nullptr;
        return s->buf + (s->pos - s->buf_start);
    }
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
        if (s->forward) {
            // The end of a forward stream is known once it has been met.
            if (!s->ended) return -1;
            base = s->limit;
        } else if (s->fd < 0) {
            base = s->limit;
        } else if (s->length >= 0) {
            base = s->length;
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
