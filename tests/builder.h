// Builds RIFF bytes from a compact description, for test fixtures:
//   riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), chunk("data", "abcd")})
// Sizes and pad bytes are worked out; sized() and patch_u32() plant the
// wrong ones on purpose.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::string;

inline Bytes le16(std::uint16_t v)
{
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

inline Bytes le32(std::uint32_t v)
{
    return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16));
}

inline Bytes le64(std::uint64_t v)
{
    return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out += p;
    return out;
}

inline Bytes cat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts) out += p;
    return out;
}

// A chunk with its true size, padded to an even length.
inline Bytes chunk(std::string_view id, const Bytes& data)
{
    Bytes out = Bytes(id) + le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() % 2) out += '\0';
    return out;
}

// A header that declares size, followed by data as it is (no pad).
inline Bytes sized(std::string_view id, std::uint32_t size, const Bytes& data = {})
{
    return Bytes(id) + le32(size) + data;
}

// A RIFF or LIST chunk of the given type holding children.
inline Bytes list(std::string_view id, std::string_view type, const std::vector<Bytes>& children)
{
    return chunk(id, Bytes(type) + cat(children));
}

inline Bytes riff(std::string_view type, const std::vector<Bytes>& children)
{
    return list("RIFF", type, children);
}

inline Bytes lst(std::string_view type, const std::vector<Bytes>& children)
{
    return list("LIST", type, children);
}

inline void patch_u32(Bytes& b, std::size_t offset, std::uint32_t v) { b.replace(offset, 4, le32(v)); }

// WAVEFORMAT(EX) of PCM audio; extra > 0 adds the cbSize field and that many bytes.
inline Bytes fmt_pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    std::uint16_t align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    return cat({le16(1), le16(channels), le32(rate), le32(rate * align), le16(align), le16(bits)});
}

// 56 bytes of AVISTREAMHEADER.
inline Bytes strh_data(std::string_view type, std::string_view handler, std::uint32_t scale,
                       std::uint32_t rate, std::uint32_t length)
{
    return cat({Bytes(type), Bytes(handler), le32(0), le16(0), le16(0), le32(0), le32(scale),
                le32(rate), le32(0), le32(length), le32(0), le32(0xFFFFFFFF), le32(0), le16(0),
                le16(0), le16(320), le16(240)});
}

// 40 bytes of BITMAPINFOHEADER.
inline Bytes bitmap_info(std::uint32_t width, std::uint32_t height, std::string_view compression)
{
    return cat({le32(40), le32(width), le32(height), le16(1), le16(24), Bytes(compression),
                le32(width * height * 3), le32(0), le32(0), le32(0), le32(0)});
}

// 56 bytes of AVIMAINHEADER: the ten fields and four reserved words.
inline Bytes avih_data(std::uint32_t usec_per_frame, std::uint32_t frames, std::uint32_t streams,
                       std::uint32_t width, std::uint32_t height)
{
    return cat({le32(usec_per_frame), le32(0), le32(0), le32(0x10), le32(frames), le32(0),
                le32(streams), le32(0), le32(width), le32(height), le32(0), le32(0), le32(0),
                le32(0)});
}

// A small AVI with one video stream, a movi list holding one empty frame
// chunk, and an index: 256 bytes.
inline Bytes small_avi()
{
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, 1, 1, 320, 240)),
                                       lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 1)),
                                                    chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})}),
                         lst("movi", {chunk("00db", "")}),
                         chunk("idx1", cat({Bytes("00db"), le32(0x10), le32(4), le32(0)}))});
}

// A 48-byte WAVE file: 16-bit stereo PCM at 44100, four bytes of samples.
inline Bytes small_wave()
{
    return riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), chunk("data", Bytes(4, '\0'))});
}

// n LIST chunks, each holding the next, around one plain chunk.
inline Bytes nested(int n)
{
    Bytes inner = chunk("JUNK", "ab");
    Bytes head, tail;
    head.reserve(12 * static_cast<std::size_t>(n));
    std::size_t total = inner.size();
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(n));
    for (int i = n - 1; i >= 0; i--) {
        sizes[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(total + 4);
        total += 12;
    }
    for (int i = 0; i < n; i++) head += Bytes("LIST") + le32(sizes[static_cast<std::size_t>(i)]) + "deep";
    return head + inner;
}

// A list whose child list reaches past it, so that the chunks after the
// child are met again one level up: 52 bytes.
inline Bytes overlapping_lists()
{
    return sized("RIFF", 0x24, "TEST") + sized("LIST", 0x10, "one ") + sized("LIST", 0x14, "two ") + sized("data", 0) +
           sized("tail", 0);
}

// n blocks in one RIFF 'AVI ', each a LIST of size 16 whose data is its
// type and the 12-byte header of a child LIST that declares a size running
// to the end of the file: 12 + 24 n bytes.
inline Bytes overlap_blocks(std::size_t n)
{
    const std::size_t total = 12 + 24 * n;
    Bytes out = sized("RIFF", static_cast<std::uint32_t>(total - 8), "AVI ");
    out.reserve(total);
    for (std::size_t i = 0; i < n; i++) {
        const std::size_t child = 12 + 24 * i + 12;
        out += sized("LIST", 16, "blk ") + sized("LIST", static_cast<std::uint32_t>(total - child - 8), "kid ");
    }
    return out;
}

// An AVI as an encoder writes it to a pipe: RIFF and movi keep the size
// 0xFFFFFFFF and the frames run to the end of the file.  The last frame has
// an odd size; its pad byte is written when pad is set.
inline Bytes streamed_avi(bool pad)
{
    Bytes head = lst("hdrl", {chunk("avih", avih_data(40000, 2, 1, 320, 240)),
                              lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1, 25, 2)),
                                           chunk("strf", bitmap_info(320, 240, "MJPG"))})});
    Bytes movi = sized("LIST", 0xFFFFFFFF, "movi") + chunk("00dc", "abcd") + sized("00dc", 3, "xyz");
    if (pad) movi += '\0';
    return sized("RIFF", 0xFFFFFFFF, "AVI ") + head + movi;
}

// One entry of a ds64 table: the 64-bit size of the chunk with that id.
struct Ds64Entry {
    std::string_view id;
    std::uint64_t size;
};

// The data of a ds64 chunk: riffSize, dataSize, sampleCount, tableLength
// (the number of entries given) and the entries.
inline Bytes ds64_data(std::uint64_t riff_size, std::uint64_t data_size, std::uint64_t samples,
                       const std::vector<Ds64Entry>& table = {})
{
    Bytes out = le64(riff_size) + le64(data_size) + le64(samples) + le32(static_cast<std::uint32_t>(table.size()));
    for (const Ds64Entry& e : table) out += Bytes(e.id) + le64(e.size);
    return out;
}

inline Bytes ds64(std::uint64_t riff_size, std::uint64_t data_size, std::uint64_t samples,
                  const std::vector<Ds64Entry>& table = {})
{
    return chunk("ds64", ds64_data(riff_size, data_size, samples, table));
}

// An RF64 or BW64 form as a recorder writes it: the 32-bit size says
// 0xFFFFFFFF, the real one is in the ds64 chunk among the children.
inline Bytes rf64(std::string_view id, std::string_view type, const std::vector<Bytes>& children)
{
    return sized(id, 0xFFFFFFFF, Bytes(type) + cat(children));
}

// An RF64 AVI whose ds64 table gives idx1 the largest 64-bit size: the
// check must count its entries without running past the largest position.
inline Bytes rf64_idx1()
{
    const std::uint64_t most = ~std::uint64_t{0};
    const Bytes ds = cat({le64(most), le64(0), le64(0), le32(1), Bytes("idx1"), le64(most)});
    return sized("RF64", 0xFFFFFFFF,
                 "AVI " + chunk("ds64", ds) + lst("movi", {chunk("00dc", "abcd")}) +
                     sized("idx1", 0xFFFFFFFF, cat({Bytes("00dc"), le32(16), le32(4), le32(4)})));
}

// Big-endian numbers, for RIFX and IFF.
inline Bytes be16(std::uint16_t v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
inline Bytes be32(std::uint32_t v)
{
    return be16(static_cast<std::uint16_t>(v >> 16)) + be16(static_cast<std::uint16_t>(v & 0xFFFF));
}
inline Bytes be64(std::uint64_t v)
{
    return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}

// A chunk of a big-endian form (RIFX, IFF): true size, padded to even.
inline Bytes sized_be(std::string_view id, std::uint32_t size, const Bytes& data = {})
{
    return Bytes(id) + be32(size) + data;
}

inline Bytes chunk_be(std::string_view id, const Bytes& data)
{
    return sized_be(id, static_cast<std::uint32_t>(data.size()), data) + Bytes(data.size() % 2, '\0');
}

// A group of a big-endian form: RIFX, FORM, LIST, CAT or PROP, its type,
// then the children.
inline Bytes group_be(std::string_view id, std::string_view type, const std::vector<Bytes>& children)
{
    return chunk_be(id, Bytes(type) + cat(children));
}

inline Bytes form(std::string_view type, const std::vector<Bytes>& children)
{
    return group_be("FORM", type, children);
}

// small_avi() as a RIFX form: every number big-endian.
inline Bytes rifx_small_avi()
{
    Bytes avih;
    for (std::uint32_t v : {40000u, 0u, 0u, 0x10u, 1u, 0u, 1u, 0u, 320u, 240u, 0u, 0u, 0u, 0u}) avih += be32(v);
    const Bytes strh = cat({Bytes("vidsDIB "), be32(0), be16(0), be16(0), be32(0), be32(1), be32(25), be32(0), be32(1),
                            be32(0), be32(0xFFFFFFFF), be32(0), be16(0), be16(0), be16(320), be16(240)});
    const Bytes strf = cat({be32(40), be32(320), be32(240), be16(1), be16(24), Bytes(4, '\0'), be32(320 * 240 * 3),
                            be32(0), be32(0), be32(0), be32(0)});
    return group_be("RIFX", "AVI ",
                    {group_be("LIST", "hdrl",
                              {chunk_be("avih", avih), group_be("LIST", "strl", {chunk_be("strh", strh), chunk_be("strf", strf)})}),
                     group_be("LIST", "movi", {chunk_be("00db", "")}),
                     chunk_be("idx1", cat({Bytes("00db"), be32(0x10), be32(4), be32(0)}))});
}

// WAVEFORMAT of PCM audio, big-endian as RIFX holds it.
inline Bytes fmt_pcm_be(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    std::uint16_t align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    return cat({be16(1), be16(channels), be32(rate), be32(rate * align), be16(align), be16(bits)});
}

// An 80-bit extended float of an integer rate, as AIFF's COMM holds it.
inline Bytes extended80(std::uint32_t rate)
{
    if (rate == 0) return Bytes(10, '\0');
    int shift = 0;
    while (!(rate & 0x80000000u)) {
        rate <<= 1;
        shift++;
    }
    return be16(static_cast<std::uint16_t>(16383 + 31 - shift)) + be64(static_cast<std::uint64_t>(rate) << 32);
}

// The data of an AIFF COMM chunk; an AIFC one when compression is given,
// with its name as a counted, even-padded text.
inline Bytes comm_data(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, std::uint32_t rate)
{
    return cat({be16(channels), be32(frames), be16(bits), extended80(rate)});
}
inline Bytes comm_data(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, std::uint32_t rate,
                       std::string_view compression, std::string_view name)
{
    Bytes p = Bytes(1, static_cast<char>(name.size())) + Bytes(name);
    if (p.size() % 2) p += '\0';
    return comm_data(channels, frames, bits, rate) + Bytes(compression) + p;
}

// SSND: offset, block size, then the sample bytes.
inline Bytes ssnd_data(const Bytes& samples, std::uint32_t offset = 0)
{
    return be32(offset) + be32(0) + Bytes(offset, '\0') + samples;
}

// A small AIFF: 16-bit stereo at 44100, two frames.
inline Bytes small_aiff()
{
    return form("AIFF", {chunk_be("COMM", comm_data(2, 2, 16, 44100)), chunk_be("SSND", ssnd_data(Bytes(8, '\0')))});
}

// Sony Wave64: GUID ids, 64-bit little-endian sizes that count the 24-byte
// header, chunks aligned to 8 bytes.  The GUID is given by its 16 bytes in
// file order; w64_id() makes the Wave64 GUID of a four-character name.
inline Bytes w64_id(std::string_view name)
{
    if (name == "riff") return Bytes("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
    if (name == "list") return Bytes("list\x2F\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
    return Bytes(name) + Bytes("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12);
}

inline Bytes w64_chunk(const Bytes& guid, const Bytes& data)
{
    Bytes out = guid + le64(24 + data.size()) + data;
    out.resize((out.size() + 7) / 8 * 8, '\0');
    return out;
}

inline Bytes w64_sized(const Bytes& guid, std::uint64_t size, const Bytes& data = {}) { return guid + le64(size) + data; }

// The 24-byte header of a Wave64 riff chunk whose data (form type and
// children) is n bytes long.
inline Bytes w64_riff_head(std::size_t n) { return w64_id("riff") + le64(24 + n); }

inline Bytes w64_riff(std::string_view type, const std::vector<Bytes>& children)
{
    return w64_chunk(w64_id("riff"), w64_id(type) + cat(children));
}

// A small Wave64: 16-bit stereo PCM at 44100, four bytes of samples.
inline Bytes small_w64()
{
    return w64_riff("wave", {w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16)), w64_chunk(w64_id("data"), Bytes(4, '\0'))});
}
