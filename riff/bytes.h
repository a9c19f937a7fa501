// Numbers and four-character codes from the bytes a file holds, whatever
// the host's byte order: the one place that decodes them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The order of a container's numbers: RIFF, RF64 and Wave64 are little-
// endian, RIFX and IFF big-endian.
enum class ByteOrder : std::uint8_t { little, big };

inline std::uint16_t le16_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le24_at(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16;
}
inline std::uint32_t le32_at(const unsigned char* p) { return le24_at(p) | static_cast<std::uint32_t>(p[3]) << 24; }
inline std::uint64_t le64_at(const unsigned char* p) { return le32_at(p) | static_cast<std::uint64_t>(le32_at(p + 4)) << 32; }

inline std::uint16_t be16_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t be24_at(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]);
}
inline std::uint32_t be32_at(const unsigned char* p) { return be24_at(p) << 8 | static_cast<std::uint32_t>(p[3]); }
inline std::uint64_t be64_at(const unsigned char* p) { return static_cast<std::uint64_t>(be32_at(p)) << 32 | be32_at(p + 4); }

inline std::uint16_t get16(const unsigned char* p, ByteOrder o) { return o == ByteOrder::little ? le16_at(p) : be16_at(p); }
inline std::uint32_t get24(const unsigned char* p, ByteOrder o) { return o == ByteOrder::little ? le24_at(p) : be24_at(p); }
inline std::uint32_t get32(const unsigned char* p, ByteOrder o) { return o == ByteOrder::little ? le32_at(p) : be32_at(p); }
inline std::uint64_t get64(const unsigned char* p, ByteOrder o) { return o == ByteOrder::little ? le64_at(p) : be64_at(p); }

// Whether numbers in order o lie in memory as the host's own: words copied
// raw from the file are then their values.
constexpr bool is_host_order(ByteOrder o) { return (o == ByteOrder::little) == (std::endian::native == std::endian::little); }
// The value of a 32-bit word copied raw from a file whose order is o.
inline std::uint32_t host32(std::uint32_t raw, ByteOrder o) { return is_host_order(o) ? raw : __builtin_bswap32(raw); }

// An unsigned number of n bytes (0 to 8).
inline std::uint64_t get_n(const unsigned char* p, int n, ByteOrder o)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; i++) {
        const int shift = o == ByteOrder::little ? 8 * i : 8 * (n - 1 - i);
        v |= static_cast<std::uint64_t>(p[i]) << shift;
    }
    return v;
}

// A four-character code holds its bytes in file order, as a raw four-byte
// read of them lands in memory: it compares with one instruction and
// prints with a copy.
using FourCC = std::uint32_t;

constexpr FourCC make_fourcc(char a, char b, char c, char d)
{
    const FourCC ua = static_cast<unsigned char>(a), ub = static_cast<unsigned char>(b);
    const FourCC uc = static_cast<unsigned char>(c), ud = static_cast<unsigned char>(d);
    if constexpr (std::endian::native == std::endian::little) return ua | ub << 8 | uc << 16 | ud << 24;
    return ua << 24 | ub << 16 | uc << 8 | ud;
}
constexpr FourCC make_fourcc(const char (&s)[5]) { return make_fourcc(s[0], s[1], s[2], s[3]); }

// The n-th character (1 to 4) of v in file order.
constexpr unsigned char fourcc_char(FourCC v, int n)
{
    const int shift = std::endian::native == std::endian::little ? 8 * (n - 1) : 8 * (4 - n);
    return static_cast<unsigned char>(v >> shift);
}

// The code of the four bytes at p.
inline FourCC fourcc_at(const unsigned char* p)
{
    FourCC v;
    std::memcpy(&v, p, 4);
    return v;
}

// Every byte of v in 0x20..0x7E, tested four at once: the top bit clear,
// the low seven bits at least 0x20 and not 0x7F (no sum carries from one
// byte into the next).
constexpr bool fourcc_printable(FourCC v)
{
    const std::uint32_t low = v & 0x7F7F7F7Fu;
    const std::uint32_t from_space = (low + 0x60606060u) & 0x80808080u;
    const std::uint32_t del = (low + 0x01010101u) & 0x80808080u;
    return ((v & 0x80808080u) | (~from_space & 0x80808080u) | del) == 0;
}
