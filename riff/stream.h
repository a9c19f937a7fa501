// A small buffered reader over a file descriptor or a block of memory.
//
// It behaves like a C stdio input stream as far as the chunk cursor can see:
// positions are byte offsets from the start, a seek anywhere at or past the
// end succeeds, a read at the end fails and sets the end-of-file state, and
// every seek clears that state.  Unlike stdio it makes no system call for a
// seek, and a seek that lands inside the buffer keeps the buffer, so walking
// a file of many small chunks costs one read() per buffer, not one lseek()
// per chunk.
//
// A descriptor that cannot seek (a pipe, a FIFO, a socket, a terminal) is
// read forward through a window of kForwardWindow bytes: seeks are free,
// reads go back only as far as the window holds, a jump forward reads and
// discards, and the length is known only once the end has been met.
#pragma once

#include <cstddef>
#include <cstdint>

struct Stream {
    int fd;                  // -1 for a memory stream
    unsigned char* owned;    // read buffer of a file stream, null otherwise
    const unsigned char* buf;
    std::size_t buf_cap;     // the most the buffer holds: the window of a forward stream
    std::size_t held_cap;    // size of the owned block: buf_cap, or more for a
                             // forward window that slides over it
    std::size_t buf_len;     // valid bytes at buf
    std::int64_t buf_start;  // file offset of buf[0]
    std::size_t next_fill;   // how much the next refill asks for
    std::int64_t pos;        // logical position
    std::int64_t limit;      // reads stop here: the length measured at open;
                             // the buffer never holds bytes past it
    std::int64_t length = -1;  // the end for SEEK_END when known at open
    bool eof;
    bool error;              // a read failed (not the end of the file)
    int error_code;          // errno of the first failed read

    // Reading forward only (see stream_open_fd).  limit is then INT64_MAX
    // until the end has been met, and the length after.
    bool forward;
    bool ended;              // the end has been met: limit is the length
    bool drained;            // the last read emptied the source: the next may wait
    std::int64_t keep;       // the window keeps bytes from here while they fit
    std::size_t staged;      // bytes read from the source that wait at buf + buf_len
    std::uint64_t moved;     // bytes moved back to the block's start: what the window costs
    // Called before a read that would wait for input: the driver flushes
    // its output there, so that lines show while a writer is still writing.
    void (*on_wait)(void* arg);
    void* wait_arg;
    // A forward memory source for tests: src_step bytes a read at most.
    const unsigned char* src;
    std::size_t src_len, src_pos, src_step;
};

// The most a forward stream holds at once.
inline constexpr std::size_t kForwardWindow = 4 << 20;

// Wraps an open file descriptor; the stream never closes it.  One that
// cannot seek is read forward.  Fails (-1) only when the buffer cannot be
// allocated.
int stream_open_fd(Stream* s, int fd);
// The same for a regular file whose length the caller measured (fstat):
// no system call is made to find out how it reads or where it ends.
int stream_open_regular(Stream* s, int fd, std::int64_t length);
// Reads the n bytes at data forward, as from a pipe that delivers at most
// step bytes a read (0: all it asks for), through a window
// of the given size: for tests.
int stream_open_memory_forward(Stream* s, const void* data, std::size_t n, std::size_t step,
                               std::size_t window = kForwardWindow);
// Reads from the n bytes at data, which must outlive the stream.
void stream_open_memory(Stream* s, const void* data, std::size_t n);
// The same, except that every read of a byte at fail_at or later fails
// with EIO, as on a disk with a bad sector: for tests.
void stream_open_memory_failing(Stream* s, const void* data, std::size_t n, std::size_t fail_at);
void stream_close(Stream* s);

int stream_getc_slow(Stream* s);

// Makes the stream end at n bytes, whatever the file holds beyond: a file
// that grows while it is walked, or a device whose length reads as 0.
void stream_set_limit(Stream* s, std::int64_t n);

// The next byte, or -1 at the end of the file or on a read error.
inline int stream_getc(Stream* s)
{
    std::int64_t off = s->pos - s->buf_start;
    if (off >= 0 && off < static_cast<std::int64_t>(s->buf_len)) {
        s->pos++;
        return s->buf[off];
    }
    return stream_getc_slow(s);
}

// Reads up to n bytes; returns how many were read (fewer at the end).
std::size_t stream_read(Stream* s, void* dst, std::size_t n);

// Reads up to n bytes at pos straight into dst, past the buffer: for a
// look ahead at a block far from where the walk reads.  The buffer's
// window, the position and the end-of-file and error states stay as they
// are, so a look ahead that fails leaves the walk to meet the failure
// where it would have.  Returns the bytes read.
std::size_t stream_read_ahead(Stream* s, std::int64_t pos, void* dst, std::size_t n);
// The n bytes at the position (n at most 4096), straight from the buffer
// and without moving; null when fewer than n bytes are left before the end
// or a read fails.  A fast path for chunk headers.
const unsigned char* stream_peek(Stream* s, std::size_t n);

// The length as far as p: min(length, p), where p is not negative.  A
// forward stream reads on to find out; unless force is set it stops where
// it would have to let go of bytes from the mark (stream_keep) on, a window
// ahead.  -1 when it cannot tell: a read failed, or (without force) p lies
// further ahead than the window and the end did not turn up before.
std::int64_t stream_length_to_slow(Stream* s, std::int64_t p, bool force);
inline std::int64_t stream_length_to(Stream* s, std::int64_t p, bool force)
{
    if (p <= s->limit && (!s->forward || p <= s->buf_start + static_cast<std::int64_t>(s->buf_len))) return p;
    if (!s->forward || s->ended) return p < s->limit ? p : s->limit;
    return stream_length_to_slow(s, p, force);
}
// The bytes from pos on stay in a forward stream's window while they fit:
// the header of the chunk the walk is at.
inline void stream_keep(Stream* s, std::int64_t pos) { s->keep = pos; }
// What a stream's reader may ask of it without its fields.
inline bool stream_failed(const Stream* s) { return s->error; }
// Read forward (a pipe): bytes before the window cannot be read again.
inline bool stream_forward(const Stream* s) { return s->forward; }
// The length as far as it is known: all of it, for a file read forward
// only once its end has been met.
inline std::int64_t stream_known_length(const Stream* s) { return s->limit; }
// Whether the byte at pos has left a forward stream's window for good.
inline bool stream_gone(const Stream* s, std::int64_t pos) { return s->forward && pos < s->buf_start; }

// The n bytes at pos when the buffer holds them all, else null; nothing
// moves and nothing is read.
inline const unsigned char* stream_buffered(const Stream* s, std::int64_t pos, std::size_t n)
{
    const std::int64_t off = pos - s->buf_start;
    if (off < 0 || off > static_cast<std::int64_t>(s->buf_len) || n > s->buf_len - static_cast<std::size_t>(off))
        return nullptr;
    return s->buf + off;
}
// The byte at pos when the buffer holds it; false when it does not.
inline bool stream_buffered_byte(const Stream* s, std::int64_t pos, unsigned char* c)
{
    const auto off = static_cast<std::uint64_t>(pos - s->buf_start);
    if (off >= s->buf_len) return false;
    *c = s->buf[off];
    return true;
}

// whence is SEEK_SET, SEEK_CUR or SEEK_END.  Returns 0, or -1 when the target
// would be negative or the end of the file cannot be found; the position is
// then unchanged.
int stream_seek(Stream* s, std::int64_t off, int whence);

inline std::int64_t stream_tell(const Stream* s) { return s->pos; }

// stream_seek(s, pos, SEEK_SET) for a position known not to be negative:
// the walk's step from chunk to chunk, which cannot fail.
inline void stream_seek_to(Stream* s, std::int64_t pos)
{
    s->pos = pos;
    s->eof = false;
}
