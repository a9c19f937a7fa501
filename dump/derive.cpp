// Values the verbose dump works out from the headers, each on a field line
// of its own in the chunk whose data completes it: a WAVE file's duration,
// an AVI stream's frame rate and the file's duration, a bext time
// reference in seconds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "derive.h"
#include "guid.h"
#include "emit.h"
#include "fields.h"
#include "out.h"

namespace {

// Numbers of the chunk's data, in its container's byte order.
std::uint32_t num(const unsigned char* p, int n, const ChunkHeader& h)
{
    return static_cast<std::uint32_t>(get_n(p, n, chunk_container(h).order));
}

// v with three decimals and then unit, as "%.3f" and unit print it.
void emit_value(DumpRun* run, const ChunkHeader& h, int depth, const char* name, double v, const char* unit)
{
    char text[400];
    std::size_t n = format_fixed3(text, v);
    const std::size_t u = std::strlen(unit);
    std::memcpy(text + n, unit, u);
    n += u;
    FieldEvent e{};
    e.name = name;
    e.chunk_id = h.id;
    e.index = -1;
    e.kind = VALUE_FLOAT;
    e.dval = v;
    e.text = text;
    e.ntext = n;
    emit_field(run, h.offset, depth, e);
}

bool plain_tag(std::uint32_t tag) { return tag == 1 || tag == 3 || tag == 6 || tag == 7; }

// What a handler is given: the chunk, its line's depth, and its first n
// data bytes (at least those it needs, at most those it wants).
struct At {
    DumpRun* run;
    const ChunkHeader& h;
    int depth;
    const unsigned char* b;
    std::int64_t n;
    KeyHeader* key;  // for a key header: its fixed part, and its record
};

void seconds(const At& at, const char* name, double v) { emit_value(at.run, at.h, at.depth, name, v, " s"); }

void on_fmt(const At& at)
{
    HeaderMemo& m = at.run->memo;
    const WaveFormat f = *key_wave_format(at.key);
    std::uint32_t tag = f.tag;
    if (tag == 0xFFFE && f.has_sub && f.size >= 22 && f.sub_is_tag) tag = f.sub_tag;
    m.fmt = true;
    m.plain = plain_tag(tag);
    m.sample_rate = f.sample_rate;
    m.byte_rate = f.byte_rate;
    if (m.time_pending && m.sample_rate) {
        seconds(at, "Time Reference Seconds", static_cast<double>(m.time_reference) / m.sample_rate);
        m.time_pending = false;
    }
}

void on_data(const At& at)
{
    const HeaderMemo& m = at.run->memo;
    // A compressed format's duration is the fact chunk's, when it has one.
    // A size a writer to a pipe never filled in (and no ds64 resolved) is
    // no length.
    if (m.fmt && m.byte_rate && (m.plain || !m.fact) && at.h.step != kPlaceholderSize)
        seconds(at, "Duration", static_cast<double>(at.h.step) / m.byte_rate);
}

void on_ds64(const At& at)
{
    HeaderMemo& m = at.run->memo;
    m.ds64 = true;
    m.ds64_samples = key_ds64(at.key)->sample_count;
}

void on_fact(const At& at)
{
    HeaderMemo& m = at.run->memo;
    m.fact = true;
    // In an RF64 form a count of 0xFFFFFFFF stands for ds64's; elsewhere it
    // was never filled in.
    std::uint64_t samples = num(at.b, 4, at.h);
    if (samples == 0xFFFFFFFF) {
        if (!m.ds64) return;
        samples = m.ds64_samples;
    }
    if (m.fmt && !m.plain && m.sample_rate)
        seconds(at, "Duration", static_cast<double>(samples) / m.sample_rate);
}

void on_bext(const At& at)
{
    HeaderMemo& m = at.run->memo;
    m.time_reference = get64(at.b + 338, chunk_container(at.h).order);
    if (m.fmt && m.sample_rate)
        seconds(at, "Time Reference Seconds", static_cast<double>(m.time_reference) / m.sample_rate);
    else
        m.time_pending = true;
}

void on_avih(const At& at)
{
    HeaderMemo& m = at.run->memo;
    const AviMainHeader& a = *key_avi_main(at.key);
    m.avih = true;
    m.usec_per_frame = a.usec_per_frame;
    seconds(at, "Duration", static_cast<double>(a.total_frames) * m.usec_per_frame / 1e6);
}

void on_dmlh(const At& at)
{
    const HeaderMemo& m = at.run->memo;
    if (m.avih) seconds(at, "Duration", static_cast<double>(num(at.b, 4, at.h)) * m.usec_per_frame / 1e6);
}

void on_strh(const At& at)
{
    const StreamHeader& h = *key_stream(at.key);
    if (h.type == make_fourcc("vids") && h.scale)
        emit_value(at.run, at.h, at.depth, "Frame Rate", static_cast<double>(h.rate) / h.scale, "");
}

constexpr int kNoKey = -1;

struct Deriver {
    FourCC id;
    bool wave;    // only directly in a WAVE form
    int need;     // data bytes it reads; fewer in the chunk: nothing done
    int wanted;   // more that it reads when they are there
    int key;      // the key header it reads (as read once), or kNoKey
    void (*fn)(const At&);
};

constexpr Deriver kDerivers[] = {
    {make_fourcc("strh"), false, 28, 28, KEY_STREAM, on_strh},
    {make_fourcc("avih"), false, 20, 20, KEY_AVI_MAIN, on_avih},
    {make_fourcc("dmlh"), false, 4, 4, kNoKey, on_dmlh},
    {make_fourcc("fmt "), true, 16, 40, KEY_WAVE_FORMAT, on_fmt},
    {make_fourcc("data"), true, 0, 0, kNoKey, on_data},
    {make_fourcc("ds64"), true, 24, 24, KEY_DS64, on_ds64},
    {make_fourcc("fact"), true, 4, 4, kNoKey, on_fact},
    {make_fourcc("bext"), true, 346, 346, kNoKey, on_bext},
};
static_assert([] {
    for (const Deriver& d : kDerivers)
        if (d.key != kNoKey && static_cast<std::size_t>(d.wanted) > kKeyWidth[d.key]) return false;
    return true;
}(), "a key header's fixed part holds what its deriver reads");
static_assert([] {
    if (std::size(kDerivers) != std::size(kDerivedIds)) return false;
    for (std::size_t i = 0; i < std::size(kDerivers); i++)
        if (kDerivers[i].id != kDerivedIds[i]) return false;
    return true;
}(), "the ids of derive.h are those of the derivers");

// The first characters of the ids above: most chunks of a big file (the
// frames of a movi list) are passed over on one look-up.
constexpr std::array<bool, 256> kDerivedFirst = [] {
    std::array<bool, 256> first{};
    for (const Deriver& d : kDerivers) first[fourcc_char(d.id, 1)] = true;
    return first;
}();

}  // namespace

std::size_t format_fixed3(char* dst, double v)
{
    // Exact in integers while v * 1000 is: the mantissa times 1000 fits 64
    // bits, and the bits shifted out decide the rounding, half to even.
    int exp;
    const double m = std::frexp(std::fabs(v), &exp);
    if (!std::isfinite(v) || exp > 40) return static_cast<std::size_t>(std::snprintf(dst, 320, "%.3f", v));
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));  // v = mantissa * 2^(exp - 53)
    const std::uint64_t scaled = mantissa * 1000;
    const int shift = 53 - exp;
    std::uint64_t q = 0;
    if (shift <= 0) {
        q = scaled << -shift;
    } else if (shift < 64) {
        q = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) q++;
    }
    std::size_t n = 0;
    if (std::signbit(v)) dst[n++] = '-';
    n += format_udec(dst + n, q / 1000);
    const auto frac = static_cast<unsigned>(q % 1000);
    dst[n++] = '.';
    dst[n++] = static_cast<char>('0' + frac / 100);
    dst[n++] = static_cast<char>('0' + frac / 10 % 10);
    dst[n++] = static_cast<char>('0' + frac % 10);
    return n;
}


void derive_begin(DumpRun* run)
{
    run->memo = HeaderMemo{};
    key_forget(&run->key);
}

int derive_values(Stream* s, const ChunkHeader& h, FourCC holder, int depth, DumpRun* run)
{
    constexpr FourCC kWave = make_fourcc("WAVE"), kW64Wave = make_fourcc("wave");
    if (!kDerivedFirst[fourcc_char(h.id, 1)]) return 0;
    // A Wave64 'wave' form is WAVE, its known GUIDs the RIFF ids; an IFF
    // form has ids of its own.
    const bool w64 = chunk_guid_ids(h);
    if (h.container == CONTAINER_IFF || (w64 && w64_lookup(h.id, h.id_rest) < 0)) return 0;
    for (const Deriver& d : kDerivers) {
        if (h.id != d.id || (d.wave && holder != (w64 ? kW64Wave : kWave))) continue;
        if (d.key != kNoKey) {
            // As far as the span and the file hold the bytes wanted.
            KeyHeader& k = key_read(&run->key, s, h, static_cast<KeyKind>(d.key));
            const std::size_t n = std::min(k.want, static_cast<std::size_t>(d.wanted));
            if (n < static_cast<std::size_t>(d.need)) return 0;
            if (k.got < n) return k.failed() ? -1 : 0;
            d.fn(At{run, h, depth, k.bytes, static_cast<std::int64_t>(n), &k});
            return 0;
        }
        // As far as the file holds the bytes wanted; a forward stream looks
        // as far as its window goes.
        const std::int64_t held = stream_length_to(s, chunk_read_end(h, h.data + d.wanted), false);
        if (held < 0) return stream_failed(s) ? -1 : 0;
        const std::int64_t n = chunk_read_end(h, held) - h.data;
        if (n < d.need) return 0;
        unsigned char b[346];
        const std::int64_t want = n < d.wanted ? n : d.wanted;
        if (want > 0) {
            if (stream_seek(s, h.data, SEEK_SET)) return -1;
            const auto n_want = static_cast<std::size_t>(want);
            if (stream_read(s, b, n_want) != n_want) return stream_failed(s) ? -1 : 0;
        }
        d.fn(At{run, h, depth, b, want, nullptr});
        return 0;
    }
    return 0;
}
