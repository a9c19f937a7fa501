// The checks of the WAVE, AVI and WebP forms: what their headers say
// against what the form holds.
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "check_parts.h"
#include "headers.h"
#include "guid.h"

namespace {

constexpr FourCC kWave = make_fourcc("WAVE"), kAvi = make_fourcc("AVI "), kWebp = make_fourcc("WEBP"), kSfbk = make_fourcc("sfbk"), kAcon = make_fourcc("ACON");
constexpr FourCC kFmt = make_fourcc("fmt "), kData = make_fourcc("data"), kDs64 = make_fourcc("ds64"), kFact = make_fourcc("fact"), kBext = make_fourcc("bext");
constexpr FourCC kStrf = make_fourcc("strf"), kVids = make_fourcc("vids"), kAuds = make_fourcc("auds"), kVp8 = make_fourcc("VP8 ");
constexpr FourCC kHdrl = make_fourcc("hdrl"), kStrl = make_fourcc("strl"), kOdml = make_fourcc("odml"), kMovi = make_fourcc("movi"), kRec = make_fourcc("rec ");
constexpr FourCC kAvih = make_fourcc("avih"), kStrh = make_fourcc("strh"), kDmlh = make_fourcc("dmlh"), kIdx1 = make_fourcc("idx1");
constexpr FourCC kForm = make_fourcc("FORM"), kInfo = make_fourcc("INFO");
constexpr FourCC kVp8x = make_fourcc("VP8X"), kVp8l = make_fourcc("VP8L"), kIccp = make_fourcc("ICCP"), kAlph = make_fourcc("ALPH"), kExif = make_fourcc("EXIF");
constexpr FourCC kXmp = make_fourcc("XMP "), kAnim = make_fourcc("ANIM"), kAnmf = make_fourcc("ANMF");
constexpr FourCC kW64Wave = make_fourcc("wave");
constexpr FourCC kAiff = make_fourcc("AIFF"), kAifc = make_fourcc("AIFC"), kComm = make_fourcc("COMM"),
                 kSsnd = make_fourcc("SSND");

unsigned long ul(std::int64_t v) { return static_cast<unsigned long>(v); }

const char* form_name(char* dst, const CheckState* cs)
{
    return check_name(dst, cs->form_id, true, cs->form_type, cs->form_offset);
}

// Format tags whose Block Align and byte rate follow from the other fields:
// PCM and IEEE float by their bits, a-law and µ-law one byte a sample.
constexpr std::uint16_t kPcm = 1, kFloat = 3, kAlaw = 6, kMulaw = 7, kExtensible = 0xFFFE;

int popcount(std::uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1) n++;
    return n;
}

// The wave format of a fmt chunk or of an AVI audio strf: Block Align,
// the byte rate and the channel mask against the other fields.  Returns the
// format tag (that of the sub-format for an extensible one), 0 when the
// chunk holds too little to tell.
std::uint16_t check_wave_format(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown,
                                WaveFormat* out = nullptr)
{
    // A Wave64 size counts the header; RIFX numbers are big-endian.
    const std::uint64_t size = chunk_data_size(h);
    KeyHeader& k = key_read(&run->key, s, h, KEY_WAVE_FORMAT);
    const WaveFormat* format = key_wave_format(&k);
    if (size < 16 || !format) return 0;
    const WaveFormat& f = *format;
    // An extensible format's fields count when the chunk holds all 40 bytes.
    const bool sub = f.tag == kExtensible && size >= 40 && k.want >= 40 && k.has(0, 26);
    if (out) *out = f;
    std::uint16_t tag = f.tag;
    const std::uint32_t channels = f.channels, rate = f.sample_rate, avg = f.byte_rate;
    const std::uint32_t align = f.block_align, bits = f.bits;
    if (sub) {
        tag = f.sub_tag;
        const std::uint32_t mask = f.channel_mask;
        if (popcount(mask) > static_cast<int>(channels))
            check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_CHANNEL_MASK,
                         "Channel Mask %08Xh sets %d speaker bits for Channels %u", mask, popcount(mask), channels);
    }
    if (tag != kPcm && tag != kFloat && tag != kAlaw && tag != kMulaw) return tag;
    const std::uint32_t bytes = tag == kAlaw || tag == kMulaw ? 1 : (bits + 7) / 8;
    const std::uint32_t want = channels * bytes;
    if (align != want)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_BLOCK_ALIGN,
                     "Block Align is %u, not Channels %u x %u %s per sample = %u", align, channels, bytes,
                     bytes == 1 ? "byte" : "bytes", want);
    if (static_cast<std::uint64_t>(rate) * align != avg)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_BYTE_RATE,
                     "Avg Bytes Per Sec is %u, not Samples Per Sec %u x Block Align %u = %llu", avg, rate, align,
                     static_cast<unsigned long long>(rate) * align);
    return tag;
}

void wave_fmt(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    char name[kCheckName];
    if (cs->fmt_count++) {
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_FMT, "a second fmt chunk: the first is at %08lX",
                     ul(cs->fmt_at));
        return;
    }
    cs->fmt_at = h.offset;
    if (check_short(run, h, depth, shown, 14)) return;
    if (!key_read(&run->key, s, h, KEY_WAVE_FORMAT).has(0, 16)) {
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_FMT,
                     "%s holds fewer than the 16 bytes of a wave format", check_header_name(name, h, false));
        return;
    }
    WaveFormat f{};
    const std::uint16_t tag = check_wave_format(run, s, h, depth, shown, &f);
    if (tag != kPcm && tag != kFloat) return;
    cs->pcm = true;
    cs->align = f.block_align;
}

void wave_ds64(DumpRun* run, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    cs->ds64_seen = true;
    if (cs->form_children) {
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_DS64,
                     "ds64 at %08lX is not the first chunk of the form: its sizes are not used", ul(h.offset));
        return;
    }
    // The cursor decoded the first chunk of the form when it entered it; a
    // form without that record holds no whole ds64.
    const Ds64* d = chunk_ds64(st);
    const std::int64_t have = check_have(cs, h);
    if (check_short(run, h, depth, shown, 24) || have < 24 || !d) return;
    std::uint64_t riff = d->riff_size, data = d->data_size;
    // Each against the length, decided where the length is known.
    Pending p{};
    p.settle_depth = -1;
    p.h = h;
    p.depth = depth;
    p.shown = shown;
    p.form_offset = cs->form_offset;
    p.form_data = cs->form_data;
    if (riff) {
        p.kind = PENDING_RIFF_SIZE;
        p.need = INT64_MAX;
        p.value = riff;
        check_pend(run, p);
    }
    p.kind = PENDING_DATA_SIZE;
    const std::int64_t end = chunk_pos64(h.end);
    p.need = data > static_cast<std::uint64_t>(INT64_MAX - end) ? INT64_MAX : end + static_cast<std::int64_t>(data);
    p.value = data;
    check_pend(run, p);
    if (have < 28 || !d->has_table) return;
    std::uint32_t entries = d->table_length, room = (h.size - 28) / 12;
    std::int64_t table_end = h.data + 28 + 12 * static_cast<std::int64_t>(entries);
    if (entries > room) {
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_DS64,
                     "Table Length %u needs %lld bytes, the chunk holds %u", entries,
                     28 + 12 * static_cast<long long>(entries), static_cast<unsigned>(h.size));
        return;
    }
    p.kind = PENDING_TABLE;
    p.need = table_end;
    p.count = entries;
    check_pend(run, p);
}

}  // namespace

void check_ds64_decide(DumpRun* run, const Pending& p, std::int64_t length)
{
    const ChunkHeader& h = p.h;
    switch (p.kind) {
    case PENDING_RIFF_SIZE: {
        const std::int64_t want = length - p.form_data;
        if (p.value != static_cast<std::uint64_t>(want))
            check_report(run, p.shown, h.offset, p.depth, SEVERITY_WARNING, CODE_DS64,
                         "RIFF Size is %llu, not the file's length less 8: %lld",
                         static_cast<unsigned long long>(p.value), static_cast<long long>(want));
        break;
    }
    case PENDING_DATA_SIZE:
        // Only a length short of the need is exact; a chunk cut short
        // leaves nothing to compare (the difference wraps round).
        if ((length < p.need || p.need == INT64_MAX) &&
            p.value > static_cast<std::uint64_t>(length - chunk_pos64(h.end)))
            check_report(run, p.shown, h.offset, p.depth, SEVERITY_WARNING, CODE_DS64,
                         "Data Size %llu runs past the end of the file at %08lX",
                         static_cast<unsigned long long>(p.value), ul(length));
        break;
    case PENDING_TABLE:
        if (length < p.need)
            check_report(run, p.shown, h.offset, p.depth, SEVERITY_WARNING, CODE_DS64,
                         "the table of %u entries runs past the end of the file at %08lX", p.count, ul(length));
        break;
    default:
        break;
    }
}

namespace {

void wave_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (h.id == kDs64 && is_rf64_id(cs->form_id)) wave_ds64(run, st, h, depth, shown);
    if (h.id == kFmt) wave_fmt(run, s, h, depth, shown);
    if (h.id == kBext) check_short(run, h, depth, shown, 602);
    if (h.id == kFact && !cs->fact_seen && !check_short(run, h, depth, shown, 4)) {
        unsigned char b[4];
        if (check_have(cs, h) >= 4 && check_read(s, h.data, b, 4)) {
            cs->fact_seen = true;
            cs->fact_at = h.offset;
            cs->fact_count = get32(b, chunk_container(h).order);
        }
    }
    if (h.id != kData || cs->data_at) return;
    cs->data_at = h.offset;
    cs->data_size = h.step;
    if (!cs->fmt_count) cs->data_before_fmt = true;
    if (cs->pcm && cs->align && h.step != kPlaceholderSize && h.step % cs->align)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_PARTIAL_FRAME,
                     "the data size %llu is not a multiple of Block Align %u (%llu left over)",
                     static_cast<unsigned long long>(h.step), cs->align,
                     static_cast<unsigned long long>(h.step % cs->align));
}

void wave_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    char name[kCheckName];
    if (is_rf64_id(cs->form_id) && !cs->ds64_seen)
        check_emit(run, h.offset, depth, SEVERITY_ERROR, CODE_DS64, "no ds64 chunk: the 64-bit sizes are missing");
    if (!cs->fmt_count) {
        char text[100];
        std::snprintf(text, sizeof text, "no fmt chunk in %s", form_name(name, cs));
        check_emit(run, h.offset, depth, SEVERITY_ERROR, CODE_FMT, text);
    } else if (cs->data_before_fmt) {
        char text[100];
        std::snprintf(text, sizeof text, "fmt at %08lX comes after data at %08lX", ul(cs->fmt_at), ul(cs->data_at));
        check_emit(run, h.offset, depth, SEVERITY_ERROR, CODE_FMT, text);
    }
    if (!cs->data_at) {
        char text[100];
        std::snprintf(text, sizeof text, "no data chunk in %s", form_name(name, cs));
        check_emit(run, h.offset, depth, SEVERITY_ERROR, CODE_DATA, text);
    }
    // A placeholder count (RF64 keeps the real one in ds64) is no count.
    if (cs->fact_seen && cs->pcm && cs->align && cs->data_at && cs->data_size != kPlaceholderSize &&
        cs->fact_count != kPlaceholderSize && cs->fact_count != cs->data_size / cs->align)
        check_report(run, true, h.offset, depth, SEVERITY_WARNING, CODE_FACT,
                     "Sample Length in fact at %08lX is %u, not data size %llu / Block Align %u = %llu",
                     ul(cs->fact_at), cs->fact_count, static_cast<unsigned long long>(cs->data_size), cs->align,
                     static_cast<unsigned long long>(cs->data_size / cs->align));
}

// A WAVE form, or a Wave64 'wave' form: its GUIDs begin with the RIFF ids
// in lower case, and its chunks are checked as theirs.
bool is_wave(const CheckState* cs, const ChunkHeader& h)
{
    return cs->form_type == kWave || (chunk_guid_ids(h) && cs->form_type == kW64Wave);
}

// AIFF-C compression types whose samples are stored whole, Sample Size
// bits each: their bytes can be counted.
bool plain_samples(FourCC type)
{
    for (const char* t : {"NONE", "twos", "sowt", "raw ", "in24", "in32", "fl32", "FL32", "fl64", "FL64"})
        if (type == make_fourcc(t[0], t[1], t[2], t[3])) return true;
    return false;
}

bool aiff_form(FourCC id, FourCC type) { return id == kForm && (type == kAiff || type == kAifc); }

// The COMM and SSND of another form are not this one's.
void aiff_begin(CheckState* cs, std::int64_t at, FourCC type, int depth)
{
    cs->aiff_depth = depth;
    cs->aiff_at = at;
    cs->aiff_type = type;
    cs->comm_count = 0;
    cs->ssnd_seen = false;
}

void aiff_chunk(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (h.id == kComm) {
        if (cs->comm_count++) {
            check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_COMM,
                         "a second COMM chunk: the first is at %08lX", ul(cs->comm_at));
            return;
        }
        cs->comm_at = h.offset;
        unsigned char b[22];
        const bool aifc = cs->aiff_type == kAifc;
        if (h.size < (aifc ? 22u : 18u) || !check_read(s, h.data, b, aifc ? 22 : 18)) {
            char name[kCheckName];
            check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_COMM,
                         "%s holds fewer than the %d bytes of a%s common chunk", check_header_name(name, h, false),
                         aifc ? 22 : 18, aifc ? "n AIFF-C" : "n AIFF");
            return;
        }
        cs->comm_channels = be16_at(b);
        cs->comm_frames = be32_at(b + 2);
        cs->comm_bits = be16_at(b + 6);
        cs->comm_plain = !aifc || plain_samples(fourcc_at(b + 18));
    }
    if (h.id == kSsnd && !cs->ssnd_seen) {
        cs->ssnd_seen = true;
        cs->ssnd_at = h.offset;
        unsigned char b[4];
        // What follows the offset and block size fields, and the offset.
        if (h.size < 8 || !check_read(s, h.data, b, 4)) return;
        const std::uint64_t after = h.size - 8, offset = be32_at(b);
        cs->ssnd_bytes = after > offset ? after - offset : 0;
    }
}

void aiff_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    char name[kCheckName], text[200];
    if (!cs->comm_count) {
        std::snprintf(text, sizeof text, "no COMM chunk in %s", check_name(name, kForm, true, cs->aiff_type, cs->aiff_at));
        check_emit(run, h.offset, depth, SEVERITY_ERROR, CODE_COMM, text);
        return;
    }
    if (!cs->ssnd_seen || !cs->comm_plain || cs->comm_count > 1) return;
    const unsigned bytes = (cs->comm_bits + 7) / 8;
    const std::uint64_t want = static_cast<std::uint64_t>(cs->comm_frames) * cs->comm_channels * bytes;
    if (want == cs->ssnd_bytes) return;
    std::snprintf(text, sizeof text,
                  "SSND at %08lX holds %llu bytes of samples, not Sample Frames %u x Channels %u x %u bytes per "
                  "sample = %llu",
                  ul(cs->ssnd_at), static_cast<unsigned long long>(cs->ssnd_bytes), cs->comm_frames,
                  cs->comm_channels, bytes, static_cast<unsigned long long>(want));
    check_emit(run, h.offset, depth, SEVERITY_WARNING, CODE_SSND, text);
}

// The first video stream, and the ids its frames have in the movi list.
void set_video_stream(CheckState* cs, int n)
{
    cs->video_stream = n;
    if (n < 0 || n >= 100) return;
    const char tens = static_cast<char>('0' + n / 10), ones = static_cast<char>('0' + n % 10);
    cs->frame_ids[0] = make_fourcc(tens, ones, 'd', 'c');
    cs->frame_ids[1] = make_fourcc(tens, ones, 'd', 'b');
    cs->frame_ids_set = true;
}

// A Total Frames that is not the count of the video frames; a count of 0
// in a form written to a pipe was never filled in, like its size.
void frames_problem(DumpRun* run, std::int64_t at, const char* header, std::int64_t header_at, std::uint32_t said,
                    long counted)
{
    char text[160];
    if (said == 0 && run->check_state->streamed) {
        std::snprintf(text, sizeof text, "Total Frames in %s at %08lX is 0, never filled in: written to a pipe", header,
                      ul(header_at));
        check_emit(run, at, 0, SEVERITY_NOTE, CODE_PLACEHOLDER, text);
        return;
    }
    std::snprintf(text, sizeof text, "Total Frames in %s at %08lX is %u, not the number of video frames in movi: %ld",
                  header, ul(header_at), said, counted);
    check_emit(run, at, 0, SEVERITY_WARNING, CODE_FRAMES, text);
}

// The strf of a stream: a BITMAPINFOHEADER for video, a wave format for
// audio, by the type of the strh before it.
void avi_strf(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (cs->strl_type == kAuds) {
        if (!check_short(run, h, depth, shown, 14)) check_wave_format(run, s, h, depth, shown);
        return;
    }
    if (cs->strl_type != kVids || check_short(run, h, depth, shown, 40)) return;
    // The first video stream's picture is the one avih describes.
    if (cs->video_stream != cs->strl_count - 1 || !cs->avih_size) return;
    const BitmapInfo* info = key_bitmap(&key_read(&run->key, s, h, KEY_BITMAP));
    if (!info) return;
    const BitmapInfo& bi = *info;
    const std::uint32_t width = bi.width;
    const std::int32_t height = bi.height;
    // A negative height is a picture stored top down.
    const std::uint32_t rows = height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    if (width != cs->avih_width || rows != cs->avih_height)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_DIMENSIONS,
                     "avih at %08lX says %ux%u, the strf of the first video stream %ux%u", ul(cs->avih_at),
                     cs->avih_width, cs->avih_height, width, rows);
}

void avi_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    const ChunkEntry& in = st->entries[st->top - 1];
    if (!h.list && (in.type == kMovi || (in.type == kRec && st->top > 2 && st->entries[st->top - 2].type == kMovi))) {
        check_count_frame(cs, h.id);
        return;
    }
    unsigned char b[28];
    if (depth == 1) {
        if (h.list && h.type == kMovi && !cs->movi_seen) {
            cs->movi_seen = true;
            cs->movi_at = h.offset;
            cs->movi_end = chunk_pos64(h.end);
            cs->movi_data = h.data;
            cs->movi_first = chunk_children(h);
            cs->movi_last = cs->movi_end - chunk_container(h).header;
            // The idx1 of the form points into this list.
            if (cs->form_type == kAvi && in.type == kAvi) idx1_ahead_start(cs, s, h);
        }
        if (h.id == kIdx1 && cs->form_type == kAvi && in.type == kAvi) check_idx1(run, s, h, depth, shown);
    } else if (depth == 2 && in.type == kHdrl) {
        if (h.list && h.type == kStrl) {
            cs->strl_count++;
            cs->strl_type = 0;
        }
        KeyHeader* k;
        if (h.id == kAvih && !cs->avih_seen && !check_short(run, h, depth, shown, 56) &&
            (k = &key_read(&run->key, s, h, KEY_AVI_MAIN))->has(0, 28)) {
            const AviMainHeader& a = *key_avi_main(k);
            cs->avih_seen = true;
            cs->avih_at = h.offset;
            cs->avih_frames = a.total_frames;
            cs->avih_streams = a.streams;
            if (a.has_size) {
                cs->avih_size = true;
                cs->avih_width = a.width;
                cs->avih_height = a.height;
            }
        }
    } else if (depth == 3 && in.type == kStrl && h.id == kStrh) {
        const StreamHeader* header;
        if (!check_short(run, h, depth, shown, 48) && (header = key_stream(&key_read(&run->key, s, h, KEY_STREAM)))) {
            const StreamHeader& sh = *header;
            cs->strl_type = sh.type;
            if (cs->video_stream < 0 && cs->strl_type == kVids) {
                set_video_stream(cs, cs->strl_count - 1);
                if (sh.has_length) {
                    cs->length_seen = true;
                    cs->length_at = h.offset;
                    cs->video_length = sh.length;
                }
            }
        }
    } else if (depth == 3 && in.type == kStrl && h.id == kStrf) {
        avi_strf(run, s, h, depth, shown);
    } else if (depth == 3 && in.type == kOdml && h.id == kDmlh && !cs->dmlh_seen && check_have(cs, h) >= 4 &&
               check_read(s, h.data, b, 4)) {
        cs->dmlh_seen = true;
        cs->dmlh_at = h.offset;
        cs->dmlh_frames = get32(b, chunk_container(h).order);
    }
}

void avi_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    char text[160];
    if (h.type == kHdrl && depth == 1 && cs->avih_seen &&
        cs->avih_streams != static_cast<std::uint32_t>(cs->strl_count)) {
        std::snprintf(text, sizeof text, "Streams in avih at %08lX is %u, not the number of strl lists: %d",
                      ul(cs->avih_at), cs->avih_streams, cs->strl_count);
        check_emit(run, h.offset, depth, SEVERITY_WARNING, CODE_STREAMS, text);
    }
    if (depth == 0 && h.type == kAvi && !cs->dmlh_seen && cs->avih_seen && cs->video_stream >= 0 &&
        cs->avih_frames != static_cast<std::uint64_t>(cs->frames_form))
        frames_problem(run, h.offset, "avih", cs->avih_at, cs->avih_frames, cs->frames_form);
}

struct WebpFlag {
    unsigned bit;
    const char* flag;
    const char* chunk;
    bool CheckState::*present;
};

const WebpFlag kWebpFlags[] = {
    {0x20, "ICC profile", "ICCP", &CheckState::iccp}, {0x10, "alpha", "ALPH", &CheckState::alph},
    {0x08, "EXIF", "EXIF", &CheckState::exif},        {0x04, "XMP", "XMP ", &CheckState::xmp},
    {0x02, "animation", "ANIM", &CheckState::anim},
};

// The image size of a VP8 or VP8L bitstream and whether VP8L says it uses
// alpha; false when the chunk holds too little or is no such bitstream.
bool webp_image(const CheckState* cs, Stream* s, const ChunkHeader& h, std::uint32_t* w, std::uint32_t* ht, bool* alpha)
{
    unsigned char b[10];
    if (h.id == kVp8) {
        // A frame tag, the start code 9D 01 2A, then 14-bit width and height.
        if (check_have(cs, h) < 10 || !check_read(s, h.data, b, 10) || b[3] != 0x9D || b[4] != 0x01 || b[5] != 0x2A)
            return false;
        *w = le16_at(b + 6) & 0x3FFF;
        *ht = le16_at(b + 8) & 0x3FFF;
        *alpha = false;
        return true;
    }
    // The signature 2F, then width - 1 and height - 1 in 14 bits each and
    // the alpha bit.
    if (check_have(cs, h) < 5 || !check_read(s, h.data, b, 5) || b[0] != 0x2F) return false;
    const std::uint32_t bits = le32_at(b + 1);
    *w = (bits & 0x3FFF) + 1;
    *ht = (bits >> 14 & 0x3FFF) + 1;
    *alpha = bits >> 28 & 1;
    return true;
}

void webp_vp8x(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    cs->vp8x_seen = true;
    cs->vp8x_at = h.offset;
    if (cs->form_children)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_ORDER,
                     "VP8X at %08lX is not the first chunk of the form", ul(h.offset));
    unsigned char flags = 0;
    if (check_have(cs, h) >= 1 && check_read(s, h.data, &flags, 1)) cs->vp8x_flags = flags;
    unsigned char b[6];
    if (check_short(run, h, depth, shown, 10) || check_have(cs, h) < 10 || !check_read(s, h.data + 4, b, 6)) return;
    cs->canvas_seen = true;
    cs->canvas_w = le24_at(b) + 1;
    cs->canvas_h = le24_at(b + 3) + 1;
}

// A frame of an animation: where it lies against the canvas.
void webp_anmf(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    unsigned char b[12];
    if (check_short(run, h, depth, shown, 16) || !cs->canvas_seen || check_have(cs, h) < 16 ||
        !check_read(s, h.data, b, 12))
        return;
    const std::uint64_t x = 2ull * le24_at(b), y = 2ull * le24_at(b + 3), w = le24_at(b + 6) + 1ull, ht = le24_at(b + 9) + 1ull;
    if (x + w > cs->canvas_w || y + ht > cs->canvas_h)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_CANVAS,
                     "the frame of %llux%llu at (%llu, %llu) reaches outside the %ux%u canvas of VP8X at %08lX",
                     static_cast<unsigned long long>(w), static_cast<unsigned long long>(ht),
                     static_cast<unsigned long long>(x), static_cast<unsigned long long>(y), cs->canvas_w, cs->canvas_h,
                     ul(cs->vp8x_at));
}

// The image of a still WebP against the VP8X canvas and alpha flag.
void webp_bitstream(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    std::uint32_t w, ht;
    bool alpha;
    if (!cs->vp8x_seen || !webp_image(cs, s, h, &w, &ht, &alpha)) return;
    if (alpha && !(cs->vp8x_flags & 0x10))
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_ALPHA,
                     "VP8L at %08lX uses alpha, but VP8X at %08lX does not set the alpha flag", ul(h.offset),
                     ul(cs->vp8x_at));
    if (cs->canvas_seen && !(cs->vp8x_flags & 0x02) && (w != cs->canvas_w || ht != cs->canvas_h))
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_CANVAS,
                     "VP8X at %08lX says a %ux%u canvas, the image is %ux%u", ul(cs->vp8x_at), cs->canvas_w,
                     cs->canvas_h, w, ht);
}

// (Out of line: inlined, it would leave check_form_chunk, which every chunk
// of a form passes, too big to be inlined itself.)
[[gnu::noinline]] void webp_chunk(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (h.id == kVp8x && !cs->vp8x_seen) webp_vp8x(run, s, h, depth, shown);
    if (h.id == kAnmf && !cs->anim && !cs->anmf)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_ORDER,
                     "ANMF at %08lX comes before any ANIM chunk", ul(h.offset));
    if (h.id == kAnim) check_short(run, h, depth, shown, 6);
    if (h.id == kAnmf) webp_anmf(run, s, h, depth, shown);
    if (h.id == kVp8 || h.id == kVp8l) webp_bitstream(run, s, h, depth, shown);
    if (h.id == kAlph && cs->vp8x_seen && !(cs->vp8x_flags & 0x10))
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_ALPHA,
                     "ALPH chunk at %08lX, but VP8X at %08lX does not set the alpha flag", ul(h.offset),
                     ul(cs->vp8x_at));
    if (h.id == kIccp) cs->iccp = true;
    if (h.id == kAlph) cs->alph = true;
    if (h.id == kExif) cs->exif = true;
    if (h.id == kXmp) cs->xmp = true;
    if (h.id == kAnim) cs->anim = true;
    if (h.id == kAnmf) cs->anmf = true;
    if (h.id == kVp8l) cs->vp8l = true;
}

void webp_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    char text[160];
    for (const WebpFlag& f : kWebpFlags) {
        bool has = cs->*f.present || (f.bit == 0x02 && cs->anmf);
        bool flag = cs->vp8x_seen && (cs->vp8x_flags & f.bit);
        // Lossless and animated images carry their alpha in the frames;
        // an ALPH chunk without the flag is an alpha problem.
        if (f.bit == 0x10 && (cs->vp8l || cs->anmf || (cs->vp8x_seen && !flag))) has = flag;
        if (has == flag) continue;
        if (!cs->vp8x_seen)
            std::snprintf(text, sizeof text, "%s chunk without a VP8X chunk to flag it", f.chunk);
        else if (flag)
            std::snprintf(text, sizeof text, "VP8X at %08lX sets the %s flag, but there is no %s chunk",
                          ul(cs->vp8x_at), f.flag, f.chunk);
        else
            std::snprintf(text, sizeof text, "%s chunk, but VP8X at %08lX does not set the %s flag", f.chunk,
                          ul(cs->vp8x_at), f.flag);
        check_emit(run, h.offset, depth, SEVERITY_WARNING, CODE_VP8X, text);
    }
}

}  // namespace

void check_form_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    // A Wave64 chunk of an unknown GUID means nothing to the form.
    if (chunk_guid_ids(h) && w64_lookup(h.id, h.id_rest) < 0) {
        if (depth == 1) cs->form_children++;
        return;
    }
    const bool iff = h.container == CONTAINER_IFF;
    if (iff && depth == 1 && !cs->aiff_depth && aiff_form(cs->form_id, cs->form_type))
        aiff_begin(cs, cs->form_offset, cs->form_type, 1);
    if (depth == 1) {
        if (is_wave(cs, h) && !iff) wave_chunk(run, s, st, h, depth, shown);
        if (cs->form_type == kWebp && !iff) webp_chunk(run, s, h, depth, shown);
    }
    if (iff && depth == cs->aiff_depth) aiff_chunk(run, s, h, depth, shown);
    // A CAT or LIST holds forms of its own, each checked as a file's.
    if (iff && h.list && !cs->aiff_depth && aiff_form(h.id, h.type)) aiff_begin(cs, h.offset, h.type, depth + 1);
    if (cs->form_type == kAvi) avi_chunk(run, s, st, h, depth, shown);
    if (cs->form_type == kSfbk) check_sf2_chunk(run, s, st, h, depth, shown);
    if (cs->form_type == kAcon) check_ani_chunk(run, s, st, h, depth, shown);
    if (depth == 1) cs->form_children++;
}

void check_form_list_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    if (cs->form_type == kAvi) avi_end(run, h, depth);
    if (cs->form_type == kSfbk) check_sf2_list_end(run, h, depth);
    const bool iff = h.container == CONTAINER_IFF;
    // A form without chunks has opened none.
    if (iff && depth == 0 && !cs->aiff_depth && aiff_form(cs->form_id, cs->form_type))
        aiff_begin(cs, cs->form_offset, cs->form_type, 1);
    if (iff && cs->aiff_depth == depth + 1 && h.offset == cs->aiff_at) {
        aiff_end(run, h, depth);
        cs->aiff_depth = 0;
    }
    if (depth != 0) return;
    if (cs->form_type == kAcon) check_ani_end(run, h, depth);
    if (is_wave(cs, h) && !iff) wave_end(run, h, depth);
    if (cs->form_type == kWebp) webp_end(run, h, depth);
}

void check_form_file_end(DumpRun* run)
{
    CheckState* cs = run->check_state;
    if (cs->form_type != kAvi || cs->video_stream < 0) return;
    if (cs->dmlh_seen && cs->dmlh_frames != static_cast<std::uint64_t>(cs->frames_all))
        frames_problem(run, 0, "dmlh", cs->dmlh_at, cs->dmlh_frames, cs->frames_all);
    // A writer to a pipe cannot go back to fill in the Length: what it
    // wrote first stands there (ffmpeg's is 2^30).
    if (cs->length_seen && !cs->streamed && cs->video_length != static_cast<std::uint64_t>(cs->frames_all))
        check_report(run, true, 0, 0, SEVERITY_WARNING, CODE_LENGTH,
                     "Length in strh at %08lX is %u, not the number of frames of its stream: %ld", ul(cs->length_at),
                     cs->video_length, cs->frames_all);
}

namespace {

// The ids the forms' checks have rules for outside a movi list, by the
// form; AIFF's (COMM, SSND) hold in every IFF form.  A chunk of another id
// (printable, inside its list and the file, its pad byte zero) is one the
// check says nothing of: the walk may pass it.
constexpr std::string_view kRuleIds[PLAIN_RULES_COUNT][9] = {
    {},
    {"fmt ", "data", "fact", "bext", "ds64"},
    {"VP8X", "ANMF", "ANIM", "VP8 ", "VP8L", "ALPH", "ICCP", "EXIF", "XMP "},
    {"anih", "seq ", "icon"},
    {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"},
};
constexpr std::string_view kIffRuleIds[] = {"COMM", "SSND"};

constexpr FourCC fourcc_of(std::string_view id) { return make_fourcc(id[0], id[1], id[2], id[3]); }

// For each rule set, the first bytes that send a chunk to the plain hook:
// those of the rules' ids, of the container's list ids, and the bytes
// that are not printable.
template <ContainerKind kind>
constexpr auto kPlainStops = [] {
    std::array<std::array<std::uint32_t, 256>, PLAIN_RULES_COUNT> stops{};
    for (auto& t : stops) {
        for (int c = 0; c < 256; c++)
            if (c < 0x20 || c > 0x7E || kListFirstBytes<kind>[c]) t[c] = kPlainStop;
        if (kind == CONTAINER_IFF)
            for (const std::string_view& id : kIffRuleIds) t[static_cast<unsigned char>(id[0])] = kPlainStop;
    }
    for (int rules = 0; rules < PLAIN_RULES_COUNT; rules++)
        for (const std::string_view& id : kRuleIds[rules])
            if (!id.empty()) stops[static_cast<std::size_t>(rules)][static_cast<unsigned char>(id[0])] = kPlainStop;
    return stops;
}();

}  // namespace

int check_form_plain_rules(const CheckState* cs, int depth)
{
    const ChunkStack* st = cs->chunks;
    if (depth < 1 || st->top != depth + 1) return -1;
    const auto kind = static_cast<ContainerKind>(st->container);
    if (kind == CONTAINER_W64) return -1;
    // The first chunk of an AIFF form opens its COMM and SSND.
    if (kind == CONTAINER_IFF && depth == 1 && !cs->aiff_depth && aiff_form(cs->form_id, cs->form_type)) return -1;
    const FourCC type = cs->form_type;
    // The frames of an AVI's movi list have their own way; the other
    // chunks of an AVI form, and a SoundFont's INFO strings, all have rules.
    if (type == kAvi) return -1;
    if (type == kSfbk) return depth >= 2 && st->entries[st->top - 1].type == kInfo ? -1 : PLAIN_RULES_SF2;
    if (type == kAcon) return PLAIN_RULES_ACON;
    if (type == kWebp) return PLAIN_RULES_WEBP;
    if (type == kWave) return PLAIN_RULES_WAVE;
    return PLAIN_RULES_NONE;
}

const std::uint32_t* check_form_plain_stops(int rules, ContainerKind kind)
{
    switch (kind) {
    case CONTAINER_RIFF: return kPlainStops<CONTAINER_RIFF>[rules].data();
    case CONTAINER_RIFX: return kPlainStops<CONTAINER_RIFX>[rules].data();
    default: return kPlainStops<CONTAINER_IFF>[rules].data();
    }
}

bool check_form_rule_id(int rules, ContainerKind kind, FourCC id)
{
    for (std::string_view rule : kRuleIds[rules])
        if (!rule.empty() && fourcc_of(rule) == id) return true;
    if (kind == CONTAINER_IFF)
        for (std::string_view rule : kIffRuleIds)
            if (fourcc_of(rule) == id) return true;
    return false;
}
