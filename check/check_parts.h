// How the parts of the check call on one another: its hooks, its reports,
// the form checks, the idx1 match, the decisions that wait for the length,
// and the short ways that run for every frame.  Private to check/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check_state.h"

// The hooks of kCheckObserver (see WalkObserver).
void check_begin(DumpRun* run, Stream* s, const ChunkStack* st);
void check_end(DumpRun* run, Stream* s, const ChunkStack* st, bool ok);
void check_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_cut(DumpRun* run, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_list_end(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_decode_cut(DumpRun* run, const ChunkHeader& h, int depth);

// A problem of the chunk at `at` (line at depth), shown whatever the walk
// shows: for the problems told when a list or the file ends.
void check_emit(DumpRun* run, std::int64_t at, int depth, Severity severity, CheckCode code, const char* text);

// Emits a problem of the chunk at `at` (line at depth) when its line is
// shown, else counts it for the summary on the movi list.
void check_report(DumpRun* run, bool shown, std::int64_t at, int depth, Severity severity, CheckCode code,
                  const char* format, ...) __attribute__((format(printf, 7, 8), cold));

// "ID" or "ID 'TYPE'" followed by " at XXXXXXXX", into dst (64 bytes).
// A chunk's name in a message, "fmt  at 0000000C" or "LIST 'INFO' at
// 00000024": at most kCheckName bytes with the end, for two Wave64 GUIDs.
inline constexpr std::size_t kCheckName = 96;
[[gnu::cold]] const char* check_name(char* dst, FourCC id, bool list, FourCC type, std::int64_t at);
// The same for a header met, a Wave64 GUID as its chunk line shows it; the
// list type only when with_type is set.
[[gnu::cold]] const char* check_header_name(char* dst, const ChunkHeader& h, bool with_type);

// The n bytes at pos, the position put back; false when they are not all there.
inline bool check_read(Stream* s, std::int64_t pos, void* dst, std::size_t n) { return chunk_bytes(s, pos, dst, n); }

// The data bytes of h that may be judged: those inside its clamped span
// and the file.  A header whose declared size claims more is cut short,
// and the bytes after it belong to another chunk.
inline std::int64_t check_have(const CheckState* cs, const ChunkHeader& h)
{
    // A forward stream knows the length as far as its window goes.
    const std::int64_t known = stream_length_to(cs->stream, chunk_read_end(h, INT64_MAX), false);
    return chunk_read_end(h, known < 0 ? cs->length : known) - h.data;
}

// What the first bytes of a file that is not RIFF look like.
const char* check_sniff(const unsigned char* p, std::size_t n);

// The checks of WAVE, AVI and WebP forms, for a chunk directly or further
// inside the current form, and when a list of the form has been walked.
void check_form_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_form_list_end(DumpRun* run, const ChunkHeader& h, int depth);
// Looks for an idx1 chunk right after movi list h and starts the match.
void idx1_ahead_start(CheckState* cs, Stream* s, const ChunkHeader& h);
// The match of a state just cleared: nothing to match.
void idx1_ahead_init(Idx1Ahead* a);
void idx1_ahead_free(Idx1Ahead* a);
// The match is over: the walk has left the movi list.
void idx1_ahead_stop(Idx1Ahead* a);
// The entry that waits, and those before it answered by the match or left open.
std::int64_t idx1_ahead_next(const Idx1Ahead& a);
void idx1_log(Idx1Ahead* a, std::int64_t pos, FourCC id);
[[gnu::noinline]] void idx1_ahead_feed_slow(CheckState* cs, Stream* s, std::int64_t pos, FourCC id);
// The id of the header an entry wants: one for a "rec " list wants a LIST
// header (on the long way).
inline constexpr FourCC kIdx1Rec = make_fourcc("rec ");
constexpr FourCC idx1_wanted(FourCC entry) { return entry == kIdx1Rec ? make_fourcc("LIST") : entry; }
// Matches a header of the first movi list with the waiting idx1 entry:
// most headers are one entry's, and take the short way.
[[gnu::always_inline]] inline void idx1_ahead_feed(CheckState* cs, Stream* s, std::int64_t pos, FourCC id)
{
    Idx1Ahead& a = cs->idx1;
    const Idx1Entry* w = a.wait;
    const std::int64_t at = pos - a.base, offset = w->offset;
    if (at < offset) {
        // A header before the one the entry wants: it waits, unless it
        // wants one outside the list.
        if (offset <= a.span_hi) return;
    } else if (at == offset && id == w->id && id != kIdx1Rec) {
        a.wait = w + 1;
        return;
    }
    idx1_ahead_feed_slow(cs, s, pos, id);
}
// The idx1 check: every entry, from the match or read.
void check_idx1(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown);

// Counts a chunk of a movi list when it is a frame of the first video
// stream: "NNdc" or "NNdb" with NN its number.
inline void check_count_frame(CheckState* cs, FourCC id)
{
    if (cs->frame_ids_set && (id == cs->frame_ids[0] || id == cs->frame_ids[1])) {
        cs->frames_form++;
        cs->frames_all++;
    }
}

// A frame that has passed: counted, and matched with idx1.
[[gnu::always_inline]] inline void check_frame_passed(CheckState* cs, Stream* s, const ChunkHeader& h)
{
    // A printable id is never 0, the frame ids until they are known.
    if (h.id == cs->frame_ids[0] || h.id == cs->frame_ids[1]) {
        cs->frames_form++;
        cs->frames_all++;
    }
    idx1_ahead_feed(cs, s, h.offset, h.id);
}

enum FrameWay {
    FRAME_LONG,      // the full check must look at the frame
    FRAME_PASSED,    // nothing is wrong with it
    FRAME_READ_PAD,  // nothing, if its pad byte, which the reader's buffer
                     // does not hold (after a large frame), is zero
};

// The frames of an AVI's movi list, most of the chunks of a large file,
// take a short way when nothing is wrong with them: the tests that can
// fail for a plain chunk, and the count.  On the long way the full check
// looks at the frame as if there were no short way.  h is at the depth of
// the frames (cs->frames_depth), and the check is not quiet.  The way for
// every chunk (kReads false) reads nothing; a forward stream, which reads
// on to see each frame's end, takes the one that reads.
template <bool kReads>
[[gnu::always_inline]] inline FrameWay check_frame(CheckState* cs, Stream* s, const ChunkStack* st,
                                                   const ChunkHeader& h)
{
    // A frame's size is its declared one: ds64 sizes are only for the chunks
    // directly inside a form.  Below 2^32 the sums fit in 64 bits.
    if (h.list || h.step >= kPlaceholderSize) return FRAME_LONG;
    // The first video stream's frames, and the last other id met, are
    // printable: only a new id is tested.
    const FourCC id = h.id;
    if (id != cs->frame_ids[0] && id != cs->frame_ids[1] && id != cs->other_frame_id) {
        if (!fourcc_printable(id)) return FRAME_LONG;
        cs->other_frame_id = id;
    }
    const std::uint64_t declared = static_cast<std::uint64_t>(h.data) + h.step;
    // Clamped to its list (overrun): the full check.
    if (h.end != declared) return FRAME_LONG;
    // A forward stream reads past the frame's end (and pad byte) to see
    // that the file holds it: nothing reads the frame's bytes again.
    if (kReads && stream_forward(s)) {
        stream_length_to(s, static_cast<std::int64_t>(declared) + 1, true);
        cs->length = stream_known_length(s);
    }
    // Past the end of the file.
    const auto length = static_cast<std::uint64_t>(cs->length);
    if (declared > length) return FRAME_LONG;
    if (h.pad) {
        // The pad byte is this chunk's when it lies inside the list; it
        // must be there and be zero.  Most are, and then it does not
        // matter whose it is.
        if (declared == length) return FRAME_LONG;
        const auto at = static_cast<std::int64_t>(declared);
        unsigned char pad;
        const bool buffered = kReads ? chunk_byte(s, at, &pad) : stream_buffered_byte(s, at, &pad);
        if (!(buffered && pad == 0) && static_cast<ChunkPos>(declared) < chunk_inner_end(st))
            return kReads || buffered ? FRAME_LONG : FRAME_READ_PAD;
    }
    check_frame_passed(cs, s, h);
    return FRAME_PASSED;
}

// Decides p now when the length is known as far as p.need, reading on
// inside the window; else opens a slot for its lines and decides it later.
void check_pend(DumpRun* run, Pending p);
// Decides what can be decided: everything the length now known decides,
// and what the walk has left when it is back at depth (reading on for it).
void check_settle(DumpRun* run, int depth);
// At the end of the file: everything, as far as the length is known.
void check_settle_all(DumpRun* run);
// A plain chunk's end, of which nothing more is read.
void check_settle_chunk(DumpRun* run, const ChunkHeader& h);

// The ds64 decisions of a form, with the length as far as p needs it.
void check_ds64_decide(DumpRun* run, const Pending& p, std::int64_t length);

// The checks of SoundFont and ANI forms, for the chunks inside them and
// when one of their lists has been walked.
void check_sf2_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_sf2_list_end(DumpRun* run, const ChunkHeader& h, int depth);
void check_ani_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_ani_end(DumpRun* run, const ChunkHeader& h, int depth);

// A chunk of a known layout shorter than its fixed part: told, and true.
bool check_short(DumpRun* run, const ChunkHeader& h, int depth, bool shown, std::uint32_t fixed);

// The counts of the whole file, once it has been walked to its end.
void check_form_file_end(DumpRun* run);

// The sets of ids that the form checks have rules for, among the chunks
// outside a movi list.
enum PlainRules { PLAIN_RULES_NONE, PLAIN_RULES_WAVE, PLAIN_RULES_WEBP, PLAIN_RULES_ACON, PLAIN_RULES_SF2, PLAIN_RULES_COUNT };
// Those of the chunks at depth in the innermost list of the walk (cs->chunks):
// the others there are chunks the form checks say nothing of; -1 when that
// is not so (every chunk there has rules, or the first opens something).
int check_form_plain_rules(const CheckState* cs, int depth);
// Whether id is one of the set's, or of the container's forms (IFF's
// COMM and SSND).
bool check_form_rule_id(int rules, ContainerKind kind, FourCC id);
// The PlainExpect::stops of the set in the container: the first bytes of
// those ids, of the container's list ids, and those not printable.
const std::uint32_t* check_form_plain_stops(int rules, ContainerKind kind);
