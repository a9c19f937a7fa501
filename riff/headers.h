// The key headers of WAVE and AVI forms as small records, each decoded by
// one function from the bytes of its chunk, in the chunk's byte order: what
// the check and the values the verbose dump works out read of them.  A
// KeyHeader holds one chunk's fixed part as read once, for the field
// printer, the derived values and the check alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "chunk.h"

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

// Which key header a chunk's data holds.
enum KeyKind : std::uint8_t {
    KEY_WAVE_FORMAT,  // fmt, the strf of an audio stream
    KEY_AVI_MAIN,     // avih
    KEY_STREAM,       // strh
    KEY_BITMAP,       // the strf of a video stream
    KEY_DS64,
    KEY_KINDS,
};

// The bytes of each kind's fixed part: the rows the field printer shows
// before any table or extension (a wave format's extensible fields
// included), and all that the check and the derived values read.
inline constexpr std::size_t kKeyWidth[KEY_KINDS] = {40, 40, 56, 40, 28};
inline constexpr std::size_t kKeyBytes = 56;

// The fixed part of one chunk's key header, read once from the file
// (inside the chunk's clamped span and the file) and decoded once into
// its record, on the first ask for that record.
struct KeyHeader {
    std::int64_t offset = -1;  // header of the chunk these bytes are of; -1: none
    std::int64_t data = 0;     // where the bytes start: the chunk's data
    std::size_t width = 0;     // the fixed part's bytes, by the kind read for
    std::size_t want = 0;      // bytes the span and the file hold of the fixed part
    std::size_t got = 0;       // of them, read: fewer at the end of the file
                               // or where a read failed
    bool lost = false;         // a read failed: nothing from got on can be read
    ByteOrder order = ByteOrder::little;
    std::uint8_t decoded = 0;  // a bit for each kind whose record is made
    unsigned char bytes[kKeyBytes];
    WaveFormat wave_format;
    AviMainHeader avi_main;
    StreamHeader stream;
    BitmapInfo bitmap;
    Ds64Header ds64;

    // Whether the n bytes from the data's byte from on were read.
    bool has(std::size_t from, std::size_t n) const { return from + n <= got; }
    bool failed() const { return lost; }
};

// Forgets the chunk held: positions mean nothing in the next file.
inline void key_forget(KeyHeader* k) { k->offset = -1; }

// The fixed part of chunk h's key header, of the kind's width, read into k
// unless k holds h's already: as far as the chunk's clamped span and the
// file go.  k->failed() tells a failed read (the stream tells it too).
// Bytes of h's data read already (n of them, from its first on) are taken
// from read when they cover it.
// (The read apart, out of line: a few a file, and the callers stay small
// enough to be inlined where they are called.)
[[gnu::noinline]] inline KeyHeader& key_read_anew(KeyHeader* k, Stream* s, const ChunkHeader& h, KeyKind kind,
                                                  const unsigned char* read, std::size_t n)
{
    k->offset = h.offset;
    k->data = h.data;
    k->width = kKeyWidth[kind];
    k->order = chunk_container(h).order;
    k->decoded = 0;
    k->want = k->got = 0;
    k->lost = false;
    // A forward stream reads on to see whether it holds them.
    const std::int64_t known = stream_length_to(s, chunk_read_end(h, h.data + static_cast<std::int64_t>(k->width)), false);
    if (known < 0) {
        k->lost = stream_failed(s);
        return *k;
    }
    k->want = static_cast<std::size_t>(chunk_read_end(h, known) - h.data);
    if (k->want == 0) return *k;
    const unsigned char* p = n >= k->want ? read : stream_buffered(s, h.data, k->want);
    if (p) {
        std::memcpy(k->bytes, p, k->want);
        k->got = k->want;
        return *k;
    }
    const std::int64_t at = stream_tell(s);
    if (stream_seek(s, h.data, SEEK_SET) == 0) k->got = stream_read(s, k->bytes, k->want);
    stream_seek(s, at, SEEK_SET);
    k->lost = k->got < k->want && stream_failed(s);
    return *k;
}
inline KeyHeader& key_read(KeyHeader* k, Stream* s, const ChunkHeader& h, KeyKind kind,
                           const unsigned char* read = nullptr, std::size_t n = 0)
{
    if (k->offset == h.offset && k->width >= kKeyWidth[kind]) return *k;
    return key_read_anew(k, s, h, kind, read, n);
}

// The record of kind in k, decoded on the first ask; null when fewer than
// least bytes were read for it.
template <typename Record>
const Record* key_record(KeyHeader* k, KeyKind kind, std::size_t least, Record KeyHeader::*record,
                         Record (*decode)(const unsigned char*, std::size_t, ByteOrder))
{
    if (k->got < least) return nullptr;
    if (!(k->decoded & 1u << kind)) k->*record = decode(k->bytes, k->got, k->order);
    k->decoded |= static_cast<std::uint8_t>(1u << kind);
    return &(k->*record);
}

inline const WaveFormat* key_wave_format(KeyHeader* k)
{
    return key_record(k, KEY_WAVE_FORMAT, 16, &KeyHeader::wave_format, decode_wave_format);
}
inline const AviMainHeader* key_avi_main(KeyHeader* k)
{
    return key_record(k, KEY_AVI_MAIN, 20, &KeyHeader::avi_main, decode_avi_main_header);
}
inline const StreamHeader* key_stream(KeyHeader* k)
{
    return key_record(k, KEY_STREAM, 4, &KeyHeader::stream, decode_stream_header);
}
inline const BitmapInfo* key_bitmap(KeyHeader* k)
{
    return key_record(k, KEY_BITMAP, 12, &KeyHeader::bitmap, decode_bitmap_info);
}
inline const Ds64Header* key_ds64(KeyHeader* k) { return key_record(k, KEY_DS64, 24, &KeyHeader::ds64, decode_ds64_header); }
