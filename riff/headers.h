// The key headers of WAVE and AVI forms as small records, each decoded by
// one function from the bytes of its chunk, in the chunk's byte order: what
// the check and the values the verbose dump works out read of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"

// A GUID whose first two bytes are a format tag: the sub formats of an
// extensible wave format.
inline constexpr unsigned char kTagGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// WAVEFORMATEX (fmt, and strf of an audio stream), as far as n bytes go:
// the first 16 always (n must be at least 16), the rest when there.
struct WaveFormat {
    std::uint16_t tag, channels;
    std::uint32_t sample_rate, byte_rate;
    std::uint16_t block_align, bits;
    bool has_size;          // the cbSize field is there (18 bytes)
    std::uint16_t size;     // cbSize: the extra bytes that follow
    // An extensible format's fields:
    bool has_sub;           // the channel mask and the sub format's first two
                            // bytes are there (26 bytes)
    std::uint32_t channel_mask;
    std::uint16_t sub_tag;
    bool sub_is_tag;        // the whole sub format (40 bytes) is the GUID of a format tag
};

inline WaveFormat decode_wave_format(const unsigned char* p, std::size_t n, ByteOrder o)
{
    WaveFormat f{};
    f.tag = get16(p, o);
    f.channels = get16(p + 2, o);
    f.sample_rate = get32(p + 4, o);
    f.byte_rate = get32(p + 8, o);
    f.block_align = get16(p + 12, o);
    f.bits = get16(p + 14, o);
    if (n >= 18) {
        f.has_size = true;
        f.size = get16(p + 16, o);
    }
    if (n >= 26) {
        f.has_sub = true;
        f.channel_mask = get32(p + 20, o);
        f.sub_tag = get16(p + 24, o);
    }
    f.sub_is_tag = n >= 40 && std::memcmp(p + 28, kTagGuidTail, sizeof kTagGuidTail) == 0;
    return f;
}

// AVIMAINHEADER (avih), as far as n bytes go (at least 20).
struct AviMainHeader {
    std::uint32_t usec_per_frame;
    std::uint32_t total_frames;
    bool has_streams;  // 28 bytes or more
    std::uint32_t streams;
    bool has_size;     // 40 bytes or more
    std::uint32_t width, height;
};

inline AviMainHeader decode_avi_main_header(const unsigned char* p, std::size_t n, ByteOrder o)
{
    AviMainHeader a{};
    a.usec_per_frame = get32(p, o);
    a.total_frames = get32(p + 16, o);
    if (n >= 28) {
        a.has_streams = true;
        a.streams = get32(p + 24, o);
    }
    if (n >= 40) {
        a.has_size = true;
        a.width = get32(p + 32, o);
        a.height = get32(p + 36, o);
    }
    return a;
}

// AVISTREAMHEADER (strh), as far as n bytes go (at least 4).
struct StreamHeader {
    FourCC type;
    bool has_rate;  // 28 bytes or more
    std::uint32_t scale, rate;
    bool has_length;  // 36 bytes or more
    std::uint32_t length;
};

inline StreamHeader decode_stream_header(const unsigned char* p, std::size_t n, ByteOrder o)
{
    StreamHeader h{};
    h.type = fourcc_at(p);
    if (n >= 28) {
        h.has_rate = true;
        h.scale = get32(p + 20, o);
        h.rate = get32(p + 24, o);
    }
    if (n >= 36) {
        h.has_length = true;
        h.length = get32(p + 32, o);
    }
    return h;
}

// BITMAPINFOHEADER (strf of a video stream), as far as n bytes go (at
// least 12).
struct BitmapInfo {
    std::uint32_t width;
    std::int32_t height;  // negative for a picture stored top down
    bool has_format;      // 20 bytes or more
    std::uint16_t planes, bit_count;
    FourCC compression;
};

inline BitmapInfo decode_bitmap_info(const unsigned char* p, std::size_t n, ByteOrder o)
{
    BitmapInfo b{};
    b.width = get32(p + 4, o);
    b.height = static_cast<std::int32_t>(get32(p + 8, o));
    if (n >= 20) {
        b.has_format = true;
        b.planes = get16(p + 12, o);
        b.bit_count = get16(p + 14, o);
        b.compression = fourcc_at(p + 16);
    }
    return b;
}

// The fixed part of ds64, as far as n bytes go (at least 24): the 64-bit
// sizes, and the length of the table that follows.
struct Ds64Header {
    std::uint64_t riff_size, data_size, sample_count;
    bool has_table;  // 28 bytes or more
    std::uint32_t table_length;
};

inline Ds64Header decode_ds64_header(const unsigned char* p, std::size_t n, ByteOrder o)
{
    Ds64Header d{};
    d.riff_size = get64(p, o);
    d.data_size = get64(p + 8, o);
    d.sample_count = get64(p + 16, o);
    if (n >= 28) {
        d.has_table = true;
        d.table_length = get32(p + 24, o);
    }
    return d;
}
