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

// The decimal digits of v below 10^8, eight of them with leading zeros, as
// the bytes 0 to 9 of a word in the order of its bytes in memory on a
// little-endian machine (the most significant digit in the low byte).
// Each step splits every lane of the word in two with a multiply and a
// shift that divide exactly in its range (10^4 in two 32-bit lanes, 100
// in four 16-bit lanes, 10 in eight bytes): the quotient stays in the
// low half, the remainder goes to the high one.
[[gnu::always_inline]] inline std::uint64_t json_digits8(std::uint32_t v)
{
    const std::uint64_t high = v / 10000;
    // high + (v - 10000 high) << 32
    std::uint64_t x = (static_cast<std::uint64_t>(v) << 32) + high * (1 - (std::uint64_t{10000} << 32));
    std::uint64_t q = (x * 10486 >> 20) & 0x0000007F0000007F;  // x / 100 below 10^4
    x = (x << 16) + q * (1 - (std::uint64_t{100} << 16));
    q = (x * 103 >> 10) & 0x000F000F000F000F;  // x / 10 below 100
    return (x << 8) + q * (1 - (std::uint64_t{10} << 8));
}

// json_digits8 of a and of b at once: with SSE2 the same steps in 16-bit
// lanes, about two thirds of the instructions.
[[gnu::always_inline]] inline void json_digits8_pair(std::uint32_t a, std::uint32_t b, std::uint64_t* da, std::uint64_t* db)
{
#if defined(__SSE2__) && defined(__x86_64__)
    // The multipliers held in registers: one multiply each, not the
    // shifts and adds that the compiler would make of a known constant.
    __m128i ten_thousand = _mm_set1_epi32(10000), hundred = _mm_set1_epi16(100), ten = _mm_set1_epi16(10);
    __asm__("" : "+x"(ten_thousand), "+x"(hundred), "+x"(ten));
    __m128i x = _mm_set_epi64x(b, a);
    const __m128i high = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
    x = _mm_or_si128(high, _mm_slli_epi64(_mm_sub_epi32(x, _mm_mul_epu32(high, ten_thousand)), 32));
    // Each 32-bit lane is below 10^4, so its high 16 bits are 0 until the
    // remainder goes there.
    __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3);  // x / 100 below 10^4
    x = _mm_or_si128(q, _mm_slli_epi32(_mm_sub_epi16(x, _mm_mullo_epi16(q, hundred)), 16));
    q = _mm_mulhi_epu16(x, _mm_set1_epi16(6554));  // x / 10 below 100
    x = _mm_or_si128(q, _mm_slli_epi16(_mm_sub_epi16(x, _mm_mullo_epi16(q, ten)), 8));
    *da = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
    *db = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
#else
    *da = json_digits8(a);
    *db = json_digits8(b);
#endif
}

// Stores the digits of json_digits8 at at: all eight, or from the first
// that is not 0 (the last, for 0).  Returns the end of the digits.
[[gnu::always_inline]] inline char* json_put_digits8(char* at, std::uint64_t digits, bool all)
{
    constexpr std::uint64_t zeros = 0x3030303030303030;  // '0' in each byte
    // The leading zeros are the low bytes of the word that are 0.
    const int lead = all ? 0 : std::countr_zero(digits | std::uint64_t{1} << 56) & ~7;
    digits = (digits >> lead) + zeros;
    if constexpr (std::endian::native == std::endian::big) digits = __builtin_bswap64(digits);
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
