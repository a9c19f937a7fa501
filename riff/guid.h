// GUIDs: the 16-byte chunk ids of Sony Wave64, and their text form.
//
// A GUID lies in the file as its first three groups little-endian and the
// last two byte by byte, so that "66666972-912E-11CF-A5D6-28DB04C10000"
// starts with the bytes "riff": the chunk GUIDs of Wave64 begin with the
// RIFF id they stand for, in lower case.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct Guid {
    unsigned char b[16];
};

namespace guid_detail {
constexpr unsigned nibble(char c) { return c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10); }
constexpr unsigned char byte_at(const char* s, int i) { return static_cast<unsigned char>(nibble(s[i]) << 4 | nibble(s[i + 1])); }
}  // namespace guid_detail

// The GUID of the text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", at compile time.
constexpr Guid parse_guid(const char (&s)[37])
{
    using guid_detail::byte_at;
    return Guid{{byte_at(s, 6), byte_at(s, 4), byte_at(s, 2), byte_at(s, 0), byte_at(s, 11), byte_at(s, 9),
                 byte_at(s, 16), byte_at(s, 14), byte_at(s, 19), byte_at(s, 21), byte_at(s, 24), byte_at(s, 26),
                 byte_at(s, 28), byte_at(s, 30), byte_at(s, 32), byte_at(s, 34)}};
}

// The usual text form of the 16 bytes at g, upper case, without braces:
// 36 characters and a NUL into out.
inline constexpr std::size_t kGuidText = 37;

namespace guid_detail {
// Two hex digits of each byte value.
struct HexPairs {
    char d[256][2];
    constexpr HexPairs() : d{}
    {
        const char* hex = "0123456789ABCDEF";
        for (int i = 0; i < 256; i++) {
            d[i][0] = hex[i >> 4];
            d[i][1] = hex[i & 15];
        }
    }
};
inline constexpr HexPairs kHexPairs{};
inline void put_hex(char*& out, unsigned char b)
{
    std::memcpy(out, kHexPairs.d[b], 2);
    out += 2;
}
}  // namespace guid_detail

// guid_text of a GUID whose first four bytes are first (as loaded from
// memory) and the other twelve at rest.
inline void guid_text_of(std::uint32_t first, const unsigned char* rest, char* out)
{
#if defined(__SSE2__)
    // The bytes in the order their digits show (the first three groups
    // are numbers: most significant byte first; SSE2 means a little-endian
    // host), then all 32 digits at once.
    std::uint16_t b, c;
    std::int64_t tail;
    std::memcpy(&b, rest, 2);
    std::memcpy(&c, rest + 2, 2);
    std::memcpy(&tail, rest + 4, 8);
    const std::uint64_t head = __builtin_bswap32(first) | static_cast<std::uint64_t>(__builtin_bswap16(b)) << 32 |
                               static_cast<std::uint64_t>(__builtin_bswap16(c)) << 48;
    const __m128i x = _mm_set_epi64x(tail, static_cast<std::int64_t>(head));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi16(x, 4), low), low_nibbles = _mm_and_si128(x, low);
    // '0' + n, and 7 more from 10 on: 'A' + n - 10.
    const auto digits = [](__m128i n) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
        return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
    };
    char d[32];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), digits(_mm_unpacklo_epi8(high_nibbles, low_nibbles)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), digits(_mm_unpackhi_epi8(high_nibbles, low_nibbles)));
    std::memcpy(out, d, 8);
    out[8] = '-';
    std::memcpy(out + 9, d + 8, 4);
    out[13] = '-';
    std::memcpy(out + 14, d + 12, 4);
    out[18] = '-';
    std::memcpy(out + 19, d + 16, 4);
    out[23] = '-';
    std::memcpy(out + 24, d + 20, 12);
    out[36] = '\0';
#else
    unsigned char g[16];
    std::memcpy(g, &first, 4);
    std::memcpy(g + 4, rest, 12);
    using guid_detail::put_hex;
    // The first three groups are little-endian numbers.
    put_hex(out, g[3]), put_hex(out, g[2]), put_hex(out, g[1]), put_hex(out, g[0]);
    *out++ = '-';
    put_hex(out, g[5]), put_hex(out, g[4]);
    *out++ = '-';
    put_hex(out, g[7]), put_hex(out, g[6]);
    *out++ = '-';
    put_hex(out, g[8]), put_hex(out, g[9]);
    *out++ = '-';
    for (int i = 10; i < 16; i++) put_hex(out, g[i]);
    *out = '\0';
#endif
}

inline void guid_text(const unsigned char* g, char* out)
{
    std::uint32_t first;
    std::memcpy(&first, g, 4);
    guid_text_of(first, g + 4, out);
}

// The chunk ids Sony's description of Wave64 defines.
struct W64Id {
    const char* name;  // as a chunk line shows it
    Guid guid;
    bool list;         // holds a 16-byte form type, then chunks
};

inline constexpr W64Id kW64Ids[] = {
    {"riff", parse_guid("66666972-912E-11CF-A5D6-28DB04C10000"), true},
    {"list", parse_guid("7473696C-912F-11CF-A5D6-28DB04C10000"), true},
    {"wave", parse_guid("65766177-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"fmt ", parse_guid("20746D66-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"fact", parse_guid("74636166-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"data", parse_guid("61746164-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"levl", parse_guid("6C76656C-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"junk", parse_guid("6B6E756A-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"bext", parse_guid("74786562-ACF3-11D3-8CD1-00C04F8EDB8A"), false},
    {"marker", parse_guid("ABF76256-392D-11D2-86C7-00C04F8EDB8A"), false},
    {"summarylist", parse_guid("925F94BC-525A-11D2-86DC-00C04F8EDB8A"), false},
};
inline constexpr int kW64IdCount = static_cast<int>(sizeof kW64Ids / sizeof kW64Ids[0]);
inline constexpr int kW64Riff = 0, kW64List = 1;

// The entry of kW64Ids whose GUID is the four bytes of first, then the
// twelve at rest; -1 for none.  Most of the known GUIDs share their last
// twelve bytes, so a GUID of another tail costs a few comparisons.
namespace guid_detail {
// Twelve bytes as two numbers, for comparisons without a call.
struct Tail {
    std::uint64_t a;
    std::uint32_t b;
};
inline Tail tail_at(const unsigned char* p)
{
    Tail t;
    std::memcpy(&t.a, p, 8);
    std::memcpy(&t.b, p + 8, 4);
    return t;
}
}  // namespace guid_detail

namespace guid_detail {
// The first four bytes of a GUID as fourcc_at reads them.
constexpr std::uint32_t head_of(const Guid& g)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= static_cast<std::uint32_t>(g.b[i]) << (std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i));
    return v;
}
// The known GUIDs' first four bytes are all different: a multiplier that
// sends each to a slot of its own makes the lookup one comparison.
constexpr int kSlotBits = 5;
constexpr int slot_of(std::uint32_t head, std::uint32_t k) { return static_cast<int>(head * k >> (32 - kSlotBits)); }
constexpr std::uint32_t find_multiplier()
{
    for (std::uint32_t k = 0x9E3779B1u;; k += 2) {
        bool used[1 << kSlotBits] = {};
        bool clash = false;
        for (const W64Id& id : kW64Ids) {
            const int at = slot_of(head_of(id.guid), k);
            clash = clash || used[at];
            used[at] = true;
        }
        if (!clash) return k;
    }
}
constexpr std::uint32_t kMultiplier = find_multiplier();
struct Slots {
    signed char index[1 << kSlotBits];
    constexpr Slots() : index{}
    {
        for (auto& i : index) i = -1;
        for (int i = 0; i < kW64IdCount; i++) index[slot_of(head_of(kW64Ids[i].guid), kMultiplier)] = static_cast<signed char>(i);
    }
};
inline constexpr Slots kSlots{};
}  // namespace guid_detail

inline int w64_lookup(std::uint32_t first, const unsigned char* rest)
{
    using namespace guid_detail;
    const int i = kSlots.index[slot_of(first, kMultiplier)];
    if (i < 0) return -1;
    const unsigned char* g = kW64Ids[i].guid.b;
    std::uint32_t head;
    std::memcpy(&head, g, 4);
    const Tail k = tail_at(g + 4), t = tail_at(rest);
    return head == first && k.a == t.a && k.b == t.b ? i : -1;
}

// What a Wave64 chunk line shows for a GUID: its name when it is a known
// one, else its text form; into out (kGuidText bytes), returning the length.
inline std::size_t w64_name(std::uint32_t first, const unsigned char* rest, char* out)
{
    const int known = w64_lookup(first, rest);
    if (known >= 0) {
        const char* name = kW64Ids[known].name;
        std::size_t n = 0;
        while ((out[n] = name[n])) n++;
        return n;
    }
    guid_text_of(first, rest, out);
    return kGuidText - 1;
}
