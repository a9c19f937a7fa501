// The checks of SoundFont (sfbk) and animated cursor (ACON) forms: the
// INFO strings and record tables of a SoundFont, the counts of an ANI's
// header against its icons and steps.
#include <cstring>

#include "check_parts.h"

namespace {

// Checks SoundFont and animated cursor forms in two stages: chunk by chunk as the walk meets them,
// then when a list or form ends. The chunk functions report what a single chunk can show and note
// the rest in the run's CheckState: ids seen, frame and step counts, icons counted. The end
// functions compare those notes, so they must run after the chunks they judge. A mismatch is
// reported as a warning.
constexpr FourCC kInfo = make_fourcc("INFO"), kPdta = make_fourcc("pdta"), kIfil = make_fourcc("ifil"), kIsng = make_fourcc("isng"), kInam = make_fourcc("INAM");
constexpr FourCC kIver = make_fourcc("iver"), kAnih = make_fourcc("anih"), kFram = make_fourcc("fram"), kIcon = make_fourcc("icon"), kSeq = make_fourcc("seq ");

// Gives an offset the type that the %08lX conversions below expect.
unsigned long ul(std::int64_t v) { return static_cast<unsigned long>(v); }

// The record chunks of pdta and the size of one record.
struct Records {
    FourCC id;
    std::uint32_t size;
};
constexpr Records kRecords[] = {{make_fourcc("phdr"), 38}, {make_fourcc("pbag"), 4},  {make_fourcc("pmod"), 10},
                                {make_fourcc("pgen"), 4},  {make_fourcc("inst"), 22}, {make_fourcc("ibag"), 4},
                                {make_fourcc("imod"), 10}, {make_fourcc("igen"), 4},  {make_fourcc("shdr"), 46}};

// An INFO string: its size even, its last byte NUL.
void info_string(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    char name[64];
    if (h.size & 1) {
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_SF2,
                     "%s holds %u bytes: an INFO string has an even size", check_name(name, h.id, false, 0, h.offset),
                     static_cast<unsigned>(h.size));
        return;
    }
    // A size of 0 has no last byte, so it is excluded before the subtraction. A string cut short
    // by its list or the file is not judged here, since its last byte would belong to something
    // else or not exist.
    unsigned char last;
    if (h.size && static_cast<std::uint64_t>(check_have(run->check_state, h)) >= h.size &&
        check_read(s, h.data + static_cast<std::int64_t>(h.size) - 1, &last, 1) && last != 0)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_SF2, "%s does not end in a NUL byte",
                     check_name(name, h.id, false, 0, h.offset));
}

}  // namespace

// Works by depth: 1 is a list directly in the form, 2 a chunk inside such a list, whose type comes
// from the top stack entry. The stack must therefore not be empty.
void check_sf2_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    const ChunkEntry& in = st->entries[st->top - 1];
    if (depth == 1 && h.list && h.type == kInfo) cs->info_seen = true;
    if (depth != 2 || h.list || !is_list_id(in.id)) return;
    char name[64];
    if (in.type == kInfo) {
        // The version chunks ifil and iver skip the string test; every other INFO chunk is taken
        // as a string.
        if (h.id == kIfil) {
            cs->ifil = true;
            check_short(run, h, depth, shown, 4);
        } else if (h.id != kIver) {
            if (h.id == kIsng) cs->isng = true;
            if (h.id == kInam) cs->inam = true;
            info_string(run, s, h, depth, shown);
        }
    } else if (in.type == kPdta) {
        // A remainder means a torn record: 76 bytes of phdr are two records of 38, while 80 leave
        // 4 over. An empty chunk passes.
        for (const Records& r : kRecords)
            if (h.id == r.id && h.size % r.size)
                check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_SF2,
                             "%s holds %u bytes, not a whole number of %u-byte records",
                             check_name(name, h.id, false, 0, h.offset), static_cast<unsigned>(h.size), r.size);
    }
}

void check_sf2_list_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    const bool info = depth == 1 && h.list && h.type == kInfo;
    // Goes on at the end of an INFO list, or at the end of the form if no such list was met.
    if (!info && !(depth == 0 && !cs->info_seen)) return;
    const char* missing[3];
    int n = 0;
    if (!cs->ifil) missing[n++] = "ifil";
    if (!cs->isng) missing[n++] = "isng";
    if (!cs->inam) missing[n++] = "INAM";
    if (!n) return;
    // The longest text, "ifil, isng, INAM", takes 17 bytes with its end.
    char name[64], list[20] = "";
    for (int i = 0; i < n; i++) {
        if (i) std::strcat(list, ", ");
        std::strcat(list, missing[i]);
    }
    check_report(run, true, h.offset, depth, SEVERITY_WARNING, CODE_SF2, "no %s chunk in %s", list,
                 info ? check_name(name, h.id, true, h.type, h.offset) : "the form: it has no LIST 'INFO'");
    // Told once, on the first INFO list.
    cs->ifil = cs->isng = cs->inam = cs->info_seen = true;
}

void check_ani_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    unsigned char b[8];
    // Only the first anih that can be read counts. The test for the id comes before check_short,
    // which would otherwise report other chunks as too short. The two counts lie at bytes 4 and 8,
    // hence the 12 bytes needed.
    if (depth == 1 && h.id == kAnih && !cs->anih_seen && !check_short(run, h, depth, shown, 36) &&
        check_have(cs, h) >= 12 && check_read(s, h.data + 4, b, 8)) {
        cs->anih_seen = true;
        cs->anih_at = h.offset;
        const ByteOrder order = chunk_container(h).order;
        cs->anih_frames = get32(b, order);
        cs->anih_steps = get32(b + 4, order);
    }
    if (depth == 1 && h.id == kSeq && !cs->seq_seen) {
        cs->seq_seen = true;
        // Entries are 4 bytes each and a partial one is dropped: 10 bytes give 2.
        cs->seq_entries = h.size / 4;
    }
    if (depth == 1 && h.list && h.type == kFram) cs->fram_seen = true;
    if (depth == 2 && h.id == kIcon && st->entries[st->top - 1].type == kFram &&
        is_list_id(st->entries[st->top - 1].id))
        cs->icons++;
}

void check_ani_end(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    // Without a readable anih there are no counts to compare; likewise each test below needs its
    // fram list or seq chunk to have been met.
    if (!cs->anih_seen) return;
    if (cs->fram_seen && cs->anih_frames != static_cast<std::uint64_t>(cs->icons))
        check_report(run, true, h.offset, depth, SEVERITY_WARNING, CODE_ANI,
                     "Frames in anih at %08lX is %u, not the number of icons in LIST 'fram': %ld", ul(cs->anih_at),
                     cs->anih_frames, cs->icons);
    if (cs->seq_seen && cs->anih_steps != cs->seq_entries)
        check_report(run, true, h.offset, depth, SEVERITY_WARNING, CODE_ANI,
                     "Steps in anih at %08lX is %u, not the number of seq entries: %u", ul(cs->anih_at), cs->anih_steps,
                     cs->seq_entries);
}
