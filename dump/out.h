// Buffered text output for the dumps and the driver's messages.
//
// Everything goes through one buffer, so lines and messages keep the order in
// which they were produced.  A full buffer goes to standard output with one
// write(2) (to a stdio stream instead when a test points it there).  The
// formatters write exactly what the matching printf conversions would
// ("%08lX", "%ld", "%c"), without printf's cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Flushes what is pending and sends further output to f; null means
// standard output.
void out_set_file(std::FILE* f);

void out_write(const char* p, std::size_t n);
void out_char(char c);
void out_str(const char* s);
// Upper-case hexadecimal, at least min_digits digits (at most 16) with
// leading zeros.
void out_hex(std::uint64_t v, int min_digits);
void out_dec(std::int64_t v);
void out_spaces(std::size_t n);

// The free part of the buffer, for writers that format a whole line in
// place: out_room(n) is where n bytes can go, or null when fewer are free
// (the buffer is not drained for it; the caller then writes piece by piece).
// out_commit(end) then keeps the bytes written up to end.
struct OutSpace {
    char* next;  // first free byte
    char* end;   // end of the buffer
};
extern OutSpace out_space;

inline char* out_room(std::size_t n)
{
    return static_cast<std::size_t>(out_space.end - out_space.next) >= n ? out_space.next : nullptr;
}

inline void out_commit(char* end) { out_space.next = end; }

// The same conversions into dst, which must hold 20 characters; each
// returns the number written (no terminating NUL).
std::size_t format_hex(char* dst, std::uint64_t v, int min_digits);
std::size_t format_dec(char* dst, std::int64_t v);
std::size_t format_udec(char* dst, std::uint64_t v);

// Exactly 8 upper-case hexadecimal digits of v into dst: "%08lX" of a value
// below 2^32, with no length to work out.
inline void format_hex8(char* dst, std::uint32_t v)
{
    // Two digits per table entry, the most significant byte first.
    static constexpr char kPairs[] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
                                     "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
                                     "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
                                     "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
                                     "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
                                     "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
                                     "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
                                     "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";
    for (int i = 0; i < 4; i++) {
        const char* pair = kPairs + 2 * ((v >> (24 - 8 * i)) & 0xFF);
        dst[2 * i] = pair[0];
        dst[2 * i + 1] = pair[1];
    }
}

// True once a write has failed since the last out_set_file: the walks then
// stop, since nothing more they print can reach the reader.
bool out_failed();
// The errno of the first failed write, 0 when there was none or none was set.
int out_error();

// Writes out the buffer and flushes the stream.  Returns -1 when any write
// since the last out_set_file has failed, else 0.
int out_flush();
