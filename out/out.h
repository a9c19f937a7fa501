// Buffered text output for the dumps and the driver's messages.
//
// Everything of a run goes through one buffer, the run's Out, so lines and
// messages keep the order in which they were produced.  A full buffer goes to standard output with one
// write(2) (to a stdio stream instead when a test points it there).  The
// formatters write exactly what the matching printf conversions would
// ("%08lX", "%ld", "%c"), without printf's cost.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The same conversions into dst, which must hold 20 characters; each
// returns the number written (no terminating NUL).
std::size_t format_hex(char* dst, std::uint64_t v, int min_digits);
std::size_t format_dec(char* dst, std::int64_t v);
std::size_t format_udec(char* dst, std::uint64_t v);

// Length of the valid UTF-8 sequence at p (at most n bytes); 0 if there is
// none, with *bad the length of the maximal part of a sequence that is
// there (at least 1), the bytes that one U+FFFD stands for.  For the text
// of fields and the JSON writer's strings.
std::size_t utf8_length(const unsigned char* p, std::size_t n, std::size_t* bad);

// Exactly 8 upper-case hexadecimal digits of v into dst: "%08lX" of a value
// below 2^32, with no length to work out.
inline void format_hex8(char* dst, std::uint32_t v)
{
    // One nibble to a byte, the most significant in the first byte.
    std::uint64_t x = v >> 16 | static_cast<std::uint64_t>(v & 0xFFFF) << 32;
    x = (x >> 8 & 0x000000FF000000FF) | (x & 0x000000FF000000FF) << 16;
    x = (x >> 4 & 0x000F000F000F000F) | (x & 0x000F000F000F000F) << 8;
    // Each byte to its digit: '0' + n, and 7 more from 10 on, so 'A' + n - 10
    // (n + 6 carries into bit 4 exactly when n >= 10).
    const std::uint64_t letters = (x + 0x0606060606060606) >> 4 & 0x0101010101010101;
    x += 0x3030303030303030 + 7 * letters;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, &x, 8);
    } else {
        for (int i = 0; i < 8; i++) dst[i] = static_cast<char>(x >> 8 * i);
    }
}

#if defined(__SSE2__)
// The sixteen digits of format_hex8 of a and then of b, a's in the low
// half: the position and the size of a chunk line, made at once.
inline __m128i format_hex8_pair_digits(std::uint32_t a, std::uint32_t b)
{
    // Most significant byte first, a's bytes then b's: one swap of b:a.
    const auto both = static_cast<long long>(__builtin_bswap64(b | static_cast<std::uint64_t>(a) << 32));
    // Each byte v to a 16-bit lane, then its high nibble to the lane's
    // first byte and its low one to the second: v * 0x1001 puts the low
    // nibble at bits 12 to 15, clear of v, and >> 4 lands both.
    // (The multiplier held in a register: one multiply, not the shift
    // and add that the compiler would make of a known constant.)
    __m128i spread = _mm_set1_epi16(0x1001);
    __asm__("" : "+x"(spread));
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi64_si128(both), _mm_setzero_si128());
    const __m128i n = _mm_srli_epi16(_mm_mullo_epi16(v, spread), 4);
    // '0' + n, and 7 more from 10 on: 'A' + n - 10.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
}
#endif

// format_hex8 of a into da and of b into db: the position and the size of
// a chunk line.  With SSE2 the sixteen digits are made at once, about a
// quarter of the instructions of two SWAR conversions.
inline void format_hex8_pair(char* da, std::uint32_t a, char* db, std::uint32_t b)
{
#if defined(__SSE2__)
    const __m128i digits = format_hex8_pair_digits(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(da), digits);
    _mm_storeh_pi(reinterpret_cast<__m64*>(db), _mm_castsi128_ps(digits));
#else
    format_hex8(da, a);
    format_hex8(db, b);
#endif
}

// A whole line (or record) goes out in one write(2) with what is pending
// before it, as long as the two fit in PIPE_BUF bytes; else what was
// pending goes first.  Parallel runs that write to one pipe then never
// interleave inside a line.  Out::mark() before the line, Out::whole(mark)
// after it.
struct OutMark {
    std::size_t at;        // pending bytes before the line
    unsigned long drains;  // drains of the buffer so far
};

// The output of one run.  The driver makes one and hands it to the dump
// through the run record; a test makes its own over a stream it reads back.
class Out {
public:
    // Null sends the output to standard output, through write(2).
    explicit Out(std::FILE* f = nullptr);
    ~Out();
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    // Flushes what is pending and sends further output to f; null means
    // standard output.
    void set_file(std::FILE* f);

    // Inline while the bytes fit, so that a piece of known length is a few
    // moves; else through the drain.
    void write(const char* p, std::size_t n)
    {
        if (n > free_bytes()) {
            write_past_end(p, n);
            return;
        }
        char* const at = next;
        next = at + n;
        std::memcpy(at, p, n);
    }
    void put(char c)
    {
        if (next == end) drain();
        *next++ = c;
    }
    void str(const char* s) { write(s, std::strlen(s)); }
    // Upper-case hexadecimal, at least min_digits digits (at most 16) with
    // leading zeros.
    void hex(std::uint64_t v, int min_digits);
    void dec(std::int64_t v);
    void spaces(std::size_t n);

    // The free part of the buffer, for writers that format a whole line in
    // place: room(n) is where n bytes can go, or null when fewer are free
    // (the buffer is not drained for it; the caller then writes piece by
    // piece).  commit(end) then keeps the bytes written up to end.  The
    // chunk line asks free_bytes() and takes free_start(), which is never
    // null: one test a line fewer.
    char* room(std::size_t n) { return free_bytes() >= n ? next : nullptr; }
    std::size_t free_bytes() const { return static_cast<std::size_t>(end - next); }
    char* free_start() { return next; }
    void commit(char* to) { next = to; }
    // Sends what is pending on, so that the whole buffer is free: for a
    // writer that makes its lines in place, before one that may not fit.
    void make_room() { drain(); }

    OutMark mark() const { return {static_cast<std::size_t>(next - buffer.get()), drains}; }
    void whole(OutMark mark);

    // Output held back while a decision about it is pending: a check that
    // needs the length of a file read from a pipe before it can say whether
    // a chunk was cut short.  slot() marks the point where that decision's
    // lines will go and returns its number; from there on output is held
    // (in memory up to a bound, past it in an unlinked temporary file) until
    // every slot before it is filled.  slot_fill() sends what follows, up to
    // slot_done(), into the slot; then what the filled slots release goes
    // out in order.  With no slot open, output flows as before.
    int slot();
    void slot_fill(int slot);
    void slot_done(int slot);
    // Held output goes out in whole lines of at most PIPE_BUF bytes a write
    // (a longer line alone), as whole() sends lines, when on: for the
    // writers of problems only.
    void keep_lines_whole(bool on) { lines_whole = on; }
    // Bytes held back now: for tests.
    std::uint64_t held() const { return held_size - held_sent; }

    // True once a write has failed since the last set_file: the walks then
    // stop, since nothing more they print can reach the reader.
    bool failed() const { return write_failed; }
    // The errno of the first failed write, 0 when there was none or none
    // was set.
    int error() const { return failure; }

    // Writes out the buffer and flushes the stream.  Returns -1 when any
    // write since the last set_file has failed, else 0.
    int flush();

private:
    struct Slot {
        int id;
        std::uint64_t at;  // held bytes before it
        bool done;
        std::string text;
    };

    // Out of line: a drain is rare, and the inline part stays small.
    [[gnu::noinline]] void write_past_end(const char* p, std::size_t n);
    void fail(int code);
    void send(const char* p, std::size_t n);
    std::size_t send_held(const char* p, std::size_t n, bool last);
    void hold(const char* p, std::size_t n);
    void release_to(std::uint64_t to);
    void release();
    void route(const char* p, std::size_t n);
    void drain();
    Slot* find_slot(int id);

    // The buffer's free part first: the chunk line reads and moves it.
    char* next;  // first free byte
    char* end;   // end of the buffer
    std::unique_ptr<char[]> buffer;
    unsigned long drains = 0;
    std::FILE* target;  // null: standard output, through write(2)
    bool write_failed = false;
    int failure = 0;  // errno of the first failed write
    bool lines_whole = false;

    // Held output: bytes from held_sent on, counted from the start of the
    // hold; in memory up to a bound, then in a temporary file.
    std::deque<Slot> slots;
    int next_slot = 0;
    Slot* filling = nullptr;
    std::string held_memory;       // held bytes from held_sent on, while not spilled
    std::FILE* spill = nullptr;    // the held bytes from spill_base on
    std::uint64_t spill_base = 0;  // the held position of the file's first byte
    std::uint64_t held_size = 0, held_sent = 0;
    std::unique_ptr<char[]> spill_read;  // what release_to reads the spill into
};
