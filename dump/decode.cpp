// Which layout decodes which chunk, and the decoding of one chunk's header.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "derive.h"
#include "dump.h"
#include "fields.h"
#include "guid.h"
#include "layouts.h"

namespace {

enum Match {
    MATCH_ID,      // the id
    MATCH_PREFIX,  // the first two characters of the id (ix##)
    MATCH_ANY,     // any id (inside the list type given)
};

struct LayoutEntry {
    Match match;
    FourCC id;
    FourCC holder;      // list type of the holding list; 0: any
    FourCC not_holder;  // a list type in which the id means something else
    FourCC stream;      // strf: the type of the stream header before it; 0: any
    bool detailed;      // decoded by the detailed dump too (else -v only)
    const Row* rows;
};

// The one table of layouts, first match wins: entries tied to a list type
// stand before the general ones.
constexpr LayoutEntry kLayouts[] = {
    // The detailed dump's five headers and ds64.
    {MATCH_ID, make_fourcc("avih"), 0, 0, 0, true, avih_rows},
    {MATCH_ID, make_fourcc("strh"), 0, 0, 0, true, strh_rows},
    {MATCH_ID, make_fourcc("strf"), 0, 0, make_fourcc("vids"), true, strf_vids_rows},
    {MATCH_ID, make_fourcc("strf"), 0, 0, make_fourcc("auds"), true, wave_format_rows},
    // A CD track file's fmt is no wave format.
    {MATCH_ID, make_fourcc("fmt "), 0, make_fourcc("CDDA"), 0, true, wave_format_rows},
    {MATCH_ID, make_fourcc("ds64"), 0, 0, 0, true, ds64_rows},
    // SoundFont: versions in its INFO list, record tables in pdta.
    {MATCH_ID, make_fourcc("ifil"), make_fourcc("INFO"), 0, 0, false, sf_version_rows},
    {MATCH_ID, make_fourcc("iver"), make_fourcc("INFO"), 0, 0, false, sf_version_rows},
    {MATCH_ID, make_fourcc("phdr"), make_fourcc("pdta"), 0, 0, false, phdr_rows},
    {MATCH_ID, make_fourcc("pbag"), make_fourcc("pdta"), 0, 0, false, bag_rows},
    {MATCH_ID, make_fourcc("pmod"), make_fourcc("pdta"), 0, 0, false, mod_rows},
    {MATCH_ID, make_fourcc("pgen"), make_fourcc("pdta"), 0, 0, false, bag_rows},
    {MATCH_ID, make_fourcc("inst"), make_fourcc("pdta"), 0, 0, false, sf_inst_rows},
    {MATCH_ID, make_fourcc("ibag"), make_fourcc("pdta"), 0, 0, false, bag_rows},
    {MATCH_ID, make_fourcc("imod"), make_fourcc("pdta"), 0, 0, false, mod_rows},
    {MATCH_ID, make_fourcc("igen"), make_fourcc("pdta"), 0, 0, false, bag_rows},
    {MATCH_ID, make_fourcc("shdr"), make_fourcc("pdta"), 0, 0, false, shdr_rows},
    // Every entry of an INFO list is text.
    {MATCH_ANY, 0, make_fourcc("INFO"), 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("labl"), make_fourcc("adtl"), 0, 0, false, labl_rows},
    {MATCH_ID, make_fourcc("note"), make_fourcc("adtl"), 0, 0, false, labl_rows},
    {MATCH_ID, make_fourcc("ltxt"), make_fourcc("adtl"), 0, 0, false, ltxt_rows},
    // WAVE.
    {MATCH_ID, make_fourcc("fmt "), make_fourcc("CDDA"), 0, 0, false, cd_track_rows},
    {MATCH_ID, make_fourcc("fact"), 0, 0, 0, false, fact_rows},
    {MATCH_ID, make_fourcc("cue "), 0, 0, 0, false, cue_rows},
    {MATCH_ID, make_fourcc("smpl"), 0, make_fourcc("sdta"), 0, false, smpl_rows},
    {MATCH_ID, make_fourcc("inst"), 0, 0, 0, false, inst_rows},
    {MATCH_ID, make_fourcc("acid"), 0, 0, 0, false, acid_rows},
    {MATCH_ID, make_fourcc("bext"), 0, 0, 0, false, bext_rows},
    {MATCH_ID, make_fourcc("iXML"), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("axml"), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("_PMX"), 0, 0, 0, false, text_rows},
    // Text wherever it stands.
    {MATCH_ID, make_fourcc("strn"), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("IDIT"), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("ISFT"), 0, 0, 0, false, text_rows},
    // AVI and OpenDML.
    {MATCH_ID, make_fourcc("dmlh"), 0, 0, 0, false, dmlh_rows},
    {MATCH_ID, make_fourcc("vprp"), 0, 0, 0, false, vprp_rows},
    {MATCH_ID, make_fourcc("indx"), 0, 0, 0, false, indx_rows},
    {MATCH_PREFIX, make_fourcc("ix\0\0"), 0, 0, 0, false, std_index_rows},
    // WebP.
    {MATCH_ID, make_fourcc("VP8X"), 0, 0, 0, false, vp8x_rows},
    {MATCH_ID, make_fourcc("ANIM"), 0, 0, 0, false, anim_rows},
    {MATCH_ID, make_fourcc("ANMF"), 0, 0, 0, false, anmf_rows},
    {MATCH_ID, make_fourcc("VP8 "), 0, 0, 0, false, vp8_rows},
    {MATCH_ID, make_fourcc("VP8L"), 0, 0, 0, false, vp8l_rows},
    {MATCH_ID, make_fourcc("ALPH"), 0, 0, 0, false, alph_rows},
    {MATCH_ID, make_fourcc("XMP "), 0, 0, 0, false, text_rows},
    // Animated cursors.
    {MATCH_ID, make_fourcc("anih"), 0, 0, 0, false, anih_rows},
};

constexpr std::size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

// The entries that can match an id, by its first character, in table
// order: most chunks of a big file (the frames of a movi list, "00dc") are
// passed over on one look-up, and the others try a few entries, not all.
// Made by the compiler: built at every start, it cost a dump of one small
// file more than the dump.
struct ByFirstChar {
    std::uint8_t entries[256][kLayoutCount] = {};
    std::uint8_t count[256] = {};
    constexpr ByFirstChar()
    {
        for (unsigned c = 0; c < 256; c++)
            for (std::size_t i = 0; i < kLayoutCount; i++)
                if (kLayouts[i].match == MATCH_ANY || fourcc_char(kLayouts[i].id, 1) == c)
                    entries[c][count[c]++] = static_cast<std::uint8_t>(i);
    }
};
static_assert(kLayoutCount < 256, "entry numbers fit a byte");

constexpr ByFirstChar by_first;

const LayoutEntry* layout_for(FourCC id, FourCC holder, FourCC stream_type, bool verbose)
{
    const unsigned c = fourcc_char(id, 1);
    for (std::uint8_t k = 0; k < by_first.count[c]; k++) {
        const LayoutEntry& e = kLayouts[by_first.entries[c][k]];
        if (!verbose && !e.detailed) break;  // the detailed ones come first
        bool hit = e.match == MATCH_ANY || (e.match == MATCH_ID && e.id == id) ||
                   (e.match == MATCH_PREFIX && fourcc_char(e.id, 1) == fourcc_char(id, 1) &&
                    fourcc_char(e.id, 2) == fourcc_char(id, 2));
        if (!hit || (e.holder && e.holder != holder) || (e.not_holder && e.not_holder == holder)) continue;
        if (e.stream && e.stream != stream_type) continue;
        return &e;
    }
    return nullptr;
}

// The layouts of IFF forms (AIFF and AIFF-C): ids of their own, so they
// are looked up apart from the RIFF ones.
constexpr LayoutEntry kIffLayouts[] = {
    {MATCH_ID, make_fourcc("COMM"), make_fourcc("AIFF"), 0, 0, true, aiff_comm_rows},
    {MATCH_ID, make_fourcc("COMM"), make_fourcc("AIFC"), 0, 0, true, aifc_comm_rows},
    {MATCH_ID, make_fourcc("SSND"), 0, 0, 0, true, ssnd_rows},
    {MATCH_ID, make_fourcc("FVER"), 0, 0, 0, true, fver_rows},
    {MATCH_ID, make_fourcc("MARK"), 0, 0, 0, false, mark_rows},
    {MATCH_ID, make_fourcc("INST"), 0, 0, 0, false, aiff_inst_rows},
    {MATCH_ID, make_fourcc("COMT"), 0, 0, 0, false, comt_rows},
    {MATCH_ID, make_fourcc("NAME"), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("AUTH"), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("(c) "), 0, 0, 0, false, text_rows},
    {MATCH_ID, make_fourcc("ANNO"), 0, 0, 0, false, text_rows},
};

constexpr FourCC kStrh = make_fourcc("strh");

const LayoutEntry* iff_layout_for(FourCC id, FourCC holder, bool verbose)
{
    for (const LayoutEntry& e : kIffLayouts)
        if (e.id == id && (!e.holder || e.holder == holder) && (verbose || e.detailed)) return &e;
    return nullptr;
}

// The layout of chunk h in its container: a Wave64 chunk decodes as the
// WAVE chunk its GUID names, and one of an unknown GUID not at all.
const LayoutEntry* layout_in(const ChunkHeader& h, FourCC holder, const DumpRun* run)
{
    if (h.container == CONTAINER_IFF) return iff_layout_for(h.id, holder, run->policy.every_layout);
    if (chunk_guid_ids(h) && w64_lookup(h.id, h.id_rest) < 0) return nullptr;
    return layout_for(h.id, holder, run->last_stream_type, run->policy.every_layout);
}

// Remembers the type of the stream header h, from its fixed part as read
// once.  The detailed dump reads it whatever the size says; the verbose
// dump only from inside the chunk.
int note_stream_type(Stream* s, const ChunkHeader& h, DumpRun* run)
{
    KeyHeader& k = key_read(&run->key, s, h, KEY_STREAM);
    if (const StreamHeader* sh = key_stream(&k)) {
        run->last_stream_type = sh->type;
        return 0;
    }
    if (k.failed()) return -1;
    if (run->policy.bounded && chunk_span(h) < 4) {
        run->last_stream_type = 0;
        return 0;
    }
    // Fewer than four bytes in the span: the rest from past it.
    unsigned char b[4];
    std::memcpy(b, k.bytes, k.got);
    const std::size_t rest = 4 - k.got;
    if (stream_seek(s, h.data + static_cast<std::int64_t>(k.got), SEEK_SET) || stream_read(s, b + k.got, rest) != rest)
        return -1;
    run->last_stream_type = decode_stream_header(b, 4, k.order).type;
    return 0;
}

// The key header a layout prints: its fixed part is read once, for the
// printer, the derived values and the check.
int key_kind_of(const Row* rows)
{
    if (rows == wave_format_rows) return KEY_WAVE_FORMAT;
    if (rows == avih_rows) return KEY_AVI_MAIN;
    if (rows == strh_rows) return KEY_STREAM;
    if (rows == strf_vids_rows) return KEY_BITMAP;
    if (rows == ds64_rows) return KEY_DS64;
    return -1;
}

// The ids that may have something to decode, by their first character:
// bit 0 of an id's modes in the detailed dump (its layouts, and the stream
// type a strh gives), bit 1 in the verbose one (every layout and derived
// value).  A chunk is passed over on one byte (kDecodePairs) when no such id
// starts with its first two characters, as for most chunks of a big file.
constexpr int kMaxCandidates = 12;

}  // namespace

// Called only where an id would not fit, so that compiling fails there:
// neither defined nor constexpr.
void more_candidates_than_kMaxCandidates();

namespace {

struct Candidates {
    std::uint8_t count[256] = {};
    struct Id {
        FourCC id = 0, mask = 0;  // an id matches when (id & mask) == this id
        std::uint8_t modes = 0;
    } ids[256][kMaxCandidates] = {};

    constexpr Candidates()
    {
        constexpr FourCC kWhole = 0xFFFFFFFF, kFirstTwo = make_fourcc('\xFF', '\xFF', 0, 0);
        for (const LayoutEntry& e : kLayouts)
            if (e.match != MATCH_ANY) add(e.id, e.match == MATCH_PREFIX ? kFirstTwo : kWhole, e.detailed ? 3 : 2);
        for (const LayoutEntry& e : kIffLayouts) add(e.id, kWhole, e.detailed ? 3 : 2);
        add(kStrh, kWhole, 3);
        for (FourCC id : kDerivedIds) add(id, kWhole, 2);
    }
    constexpr void add(FourCC id, FourCC mask, std::uint8_t m)
    {
        const unsigned c = fourcc_char(id, 1);
        for (int k = 0; k < count[c]; k++)
            if (ids[c][k].id == id && ids[c][k].mask == mask) {
                ids[c][k].modes |= m;
                return;
            }
        if (count[c] == kMaxCandidates) more_candidates_than_kMaxCandidates();
        ids[c][count[c]++] = {id, mask, m};
    }
};

// Made by the compiler, as the table below: nothing is built at start.
constexpr Candidates kCandidates;

}  // namespace

constexpr DecodePairs::DecodePairs()
{
    for (std::uint8_t& m : modes) m = 4;
    for (unsigned c = 0; c < 256; c++)
        for (int k = 0; k < kCandidates.count[c]; k++) {
            const auto& e = kCandidates.ids[c][k];
            modes[fourcc_char(e.id, 1) | fourcc_char(e.id, 2) << 8] |= e.modes;
        }
    constexpr FourCC kLists[] = {make_fourcc("RIFF"), make_fourcc("LIST"), make_fourcc("RF64"), make_fourcc("BW64"),
                                 make_fourcc("RIFX"), make_fourcc("FORM"), make_fourcc("CAT "), make_fourcc("PROP")};
    for (FourCC id : kLists) {
        static_assert(kDecodePairList > 4);
        if (is_list_in_4cc<CONTAINER_RIFF>(id) || is_list_in_4cc<CONTAINER_RIFX>(id) || is_list_in_4cc<CONTAINER_IFF>(id))
            modes[fourcc_char(id, 1) | fourcc_char(id, 2) << 8] |= kDecodePairList;
    }
}

constinit const DecodePairs kDecodePairs;

bool dump_decodes_id(FourCC id, unsigned m)
{
    if (m == 4) return true;
    const unsigned c = fourcc_char(id, 1);
    for (int k = 0; k < kCandidates.count[c]; k++) {
        const auto& e = kCandidates.ids[c][k];
        if ((id & e.mask) == e.id && (e.modes & m)) return true;
    }
    return false;
}

const Row* dump_layout_of(FourCC id, FourCC holder, FourCC stream_type, bool verbose)
{
    const LayoutEntry* e = layout_for(id, holder, stream_type, verbose);
    return e ? e->rows : nullptr;
}

int dump_decode(Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, DumpRun* run)
{
    const unsigned mode = dump_decode_mode(st, run->policy);
    if (!mode || !dump_may_decode(h.id, mode)) return 0;
    const FourCC id = h.id;
    const FourCC holder = dump_holder(st);
    if (id == kStrh && h.container != CONTAINER_IFF && note_stream_type(s, h, run)) return -1;
    int status = 0;
    if (const LayoutEntry* e = layout_in(h, holder, run)) {
        // As far as the file holds the chunk's span; a forward stream looks
        // as far as its window goes.
        const std::int64_t held = stream_length_to(s, chunk_read_end(h, INT64_MAX), false);
        const std::int64_t length = held < 0 ? INT64_MAX : held;
        LayoutRead r{};
        r.chunk_offset = h.offset;
        r.chunk_id = h.id;
        r.data = h.data;
        r.verbose = run->policy.bounded;
        r.order = chunk_container(h).order;
        r.chunk_size = r.verbose ? chunk_span(h) : static_cast<std::int64_t>(std::min<std::uint64_t>(chunk_data_size(h), INT64_MAX));
        // Either way repeated entries (a ds64 table) end with the chunk's
        // span, clamped to its form: tables shown never share bytes, and
        // the output stays linear in the file.
        r.limit = chunk_read_end(h, length);
        const int kind = key_kind_of(e->rows);
        if (kind == KEY_DS64) {
            // The cursor read the fixed part of its form's ds64 when it
            // entered the form.
            const Ds64* d = chunk_ds64(st);
            const bool first = d && d->present && d->table - 28 == h.data;
            r.key = &key_read(&run->key, s, h, KEY_DS64, first ? d->fixed : nullptr, first ? d->fixed_n : 0);
        } else if (kind >= 0) {
            r.key = &key_read(&run->key, s, h, static_cast<KeyKind>(kind));
        }
        status = dump_layout(run, s, r, e->rows, depth);
    }
    if (status == 0 && run->policy.every_layout) status = derive_values(s, h, holder, depth, run);
    if (stream_seek(s, h.offset, SEEK_SET)) return -1;
    return status;
}
