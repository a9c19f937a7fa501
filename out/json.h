// Escaping for the JSON Lines writer, kept apart so that tests can reach it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "out.h"

// Bytes as a JSON string body (no quotes), one character per byte: 0x20 to
// 0x7E other than '"' and '\' stand for themselves, every other byte is
// \u00xx, so the code points of the decoded string are the bytes.  Used for
// ids, list types, codes and text values.  dst must hold 6 * n characters;
// returns the number written.
std::size_t json_escape_bytes(char* dst, const unsigned char* p, std::size_t n);

// Whether the n bytes at p are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool json_valid_utf8(const char* p, std::size_t n);

// Text as a JSON string body: valid UTF-8 sequences pass through, '"', '\'
// and the control characters are escaped (\n, \t ... or \u00xx, DEL too),
// and bytes that are not valid UTF-8 become U+FFFD, one for each maximal
// part of a sequence (as Python's "replace" and the WHATWG decoder do).
// Used for file names and the driver's messages.
void json_append_text(std::string* dst, const char* p, std::size_t n);

// Length of the valid UTF-8 sequence at p (at most n bytes); 0 if there is
// none, with *bad the length of the maximal part of a sequence that is
// there (at least 1), the bytes that one U+FFFD stands for.
std::size_t utf8_length(const unsigned char* p, std::size_t n, std::size_t* bad);

// The decimal digits of v below 10^8, eight of them with leading zeros, as
// the bytes 0 to 9 of a word, the least significant digit in its lowest
// byte.  Each step splits every lane of the word in two with a multiply
// and a shift that divide exactly in its range (10^4 in two 32-bit
// lanes, 100 in four 16-bit lanes, 10 in eight bytes), and adds the
// quotient times (lane - divisor): the remainder stays in the low half,
// the quotient moves to the high one.
[[gnu::always_inline]] inline std::uint64_t json_digits8(std::uint32_t v)
{
    const std::uint64_t high = v / 10000;
    std::uint64_t x = v + high * ((std::uint64_t{1} << 32) - 10000);
    std::uint64_t q = (x * 10486 >> 20) & 0x0000007F0000007F;  // x / 100 below 10^4
    x += q * ((1 << 16) - 100);
    q = (x * 103 >> 10) & 0x000F000F000F000F;  // x / 10 below 100
    return x + q * ((1 << 8) - 10);
}

// Stores the digits of json_digits8 at at, the most significant first:
// all eight, or from the first that is not 0 (from the last, for 0).
// Returns the end of the digits.
[[gnu::always_inline]] inline char* json_put_digits8(char* at, std::uint64_t digits, bool all)
{
    constexpr std::uint64_t zeros = 0x3030303030303030;  // '0' in each byte
    // The leading zeros are the top bytes of the word that are 0.
    const int lead = all ? 0 : std::countl_zero(digits | 1) & ~7;
    digits = (digits << lead) + zeros;
    if constexpr (std::endian::native == std::endian::little) digits = __builtin_bswap64(digits);
    std::memcpy(at, &digits, 8);
    return at + 8 - (lead >> 3);
}

// "%lu" of v at at, which must have 24 bytes of room (past the digits it
// may leave bytes that the caller overwrites); returns the end of the digits.
[[gnu::always_inline]] inline char* json_put_udec(char* at, std::uint64_t v)
{
    if (v < 100000000) [[likely]]
        return json_put_digits8(at, json_digits8(static_cast<std::uint32_t>(v)), false);
    if (v >= 10000000000000000) return at + format_udec(at, v);
    const std::uint64_t high = v / 100000000;
    at = json_put_digits8(at, json_digits8(static_cast<std::uint32_t>(high)), false);
    return json_put_digits8(at, json_digits8(static_cast<std::uint32_t>(v - high * 100000000)), true);
}
