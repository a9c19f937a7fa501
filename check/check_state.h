// What the check keeps of one file while it is walked, shared by the files
// of the check.  Only counters and a few positions: nothing grows with the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chunk.h"
#include "run.h"
#include "emit.h"

// The codes that can be summarised for chunks whose lines are not shown.
enum CheckCode {
    CODE_OVERRUN,
    CODE_TRUNCATED,
    CODE_TRAILING,
    CODE_PAD,
    CODE_BAD_ID,
    CODE_NOT_RIFF,
    CODE_PLACEHOLDER,
    CODE_FMT,
    CODE_DATA,
    CODE_BLOCK_ALIGN,
    CODE_BYTE_RATE,
    CODE_PARTIAL_FRAME,
    CODE_DS64,
    CODE_FRAMES,
    CODE_STREAMS,
    CODE_IDX1,
    CODE_VP8X,
    CODE_ORDER,
    CODE_COUNT
};

// Problems met among the chunks that the detailed dump walks only for the
// check: the first one's text and how many there were, per code.
struct HiddenProblems {
    long count;
    Severity severity;
    char text[200];
};

// An idx1 chunk right after the first movi list of an AVI form, matched
// with the headers of that list as the walk meets them: idx1 lists them in
// the order they stand, so that most entries are answered without reading
// the movi list a second time.  What the match leaves open (an entry that
// points where the walk met no header of its id, or past where it got) is
// read when the walk reaches idx1, as it would be without the match, so
// the answers are the same either way.
struct Idx1Ahead {
    bool active;            // the walk is feeding the movi list's headers
    bool usable;            // what was matched stands: no entry was lost
    std::int64_t at;        // the idx1 chunk's header
    std::int64_t first;     // its first entry
    std::int64_t count;     // entries to match: those in the chunk and the file
    std::int64_t next;      // the entry waiting for its header
    std::int64_t target;    // where it points; INT64_MAX when none waits
    FourCC want;            // the id it wants there
    std::int64_t base;      // what its offsets count from
    std::int64_t lo, last;  // where the movi list's chunks begin, and the last
                            // position where a whole header fits inside it
    FourCC rec, list;       // an entry for a "rec " list wants a LIST header
    unsigned char* batch;   // entries batch_first to batch_first + batch_n
    std::int64_t batch_first, batch_n;
    std::int64_t* open;     // entries the match left open, increasing
    std::size_t open_n;
};

// The list in which the walk lost step (a bad id): its further structure
// problems are counted, and told in one line when it ends.
struct LostStep {
    bool active;
    int depth;            // of the chunks inside the list
    std::int64_t at;      // the list's header
    FourCC id, type;
    long count;
    Severity worst;
};

// A decision that needs the length of a file read forward (from a pipe)
// further than is known yet: the problem lines it may give go into an out
// slot at the point where a regular file's check prints them.
enum PendingKind {
    PENDING_END,       // truncated, and the pad byte: the chunk's end
    PENDING_TRAILING,  // bytes after the forms: the whole length
    PENDING_RIFF_SIZE, // ds64's RIFF Size against the whole length
    PENDING_DATA_SIZE, // ds64's Data Size against the length after the chunk
    PENDING_TABLE,     // ds64's table against the length
};

struct Pending {
    PendingKind kind;
    std::int64_t need;  // decided once the length is known as far as here
    int settle_depth;   // read on to decide when the walk is back at this
                        // depth; -1: only when the end has been met
    int slot;           // out slot; -1 when nothing is shown
    ChunkHeader h;
    int depth;
    bool shown;
    ChunkPos in_end;    // end of the list that holds h
    std::uint64_t value;
    std::uint32_t count;
    FourCC form_id, form_type;
    std::int64_t form_offset;
    std::int64_t form_data;  // where the form's size counts from
};

struct PendingList {
    Pending* items;
    int n, cap;
};

struct CheckState {
    std::int64_t length;   // INT64_MAX for a forward stream until its end
    Stream* stream;
    const ChunkStack* chunks;  // the walk's, for decisions made later
    PendingList pending;   // oldest first; kept across the forms of a file
    unsigned char head[16];  // the file's first bytes
    std::size_t head_n;
    bool not_riff;
    bool quiet;       // not a RIFF file, or in bytes after the forms: report nothing more
    bool first_done;  // the first top-level chunk was met
    std::int64_t form_offset;
    std::int64_t form_data;  // where the form's size counts from
    FourCC form_id, form_type;
    int form_children;  // chunks met directly inside the current form
    bool streamed;      // the form's size was never filled in (a writer to
                        // a pipe), and nor were its counts

    // Where the problems of unshown chunks are summarised: the movi list.
    bool summary_open;
    std::int64_t summary_at;
    int summary_depth;
    HiddenProblems hidden[CODE_COUNT];
    LostStep lost;
    std::int64_t pad_missing_at;  // the last chunk told to lack its pad byte; -1: none

    // WAVE
    int fmt_count;
    std::int64_t fmt_at, data_at;
    bool data_before_fmt, pcm;
    std::uint16_t align;
    bool ds64_seen;

    // AVI: the first form and its AVIX parts
    bool avih_seen;
    std::int64_t avih_at;
    std::uint32_t avih_frames, avih_streams;
    int strl_count;
    int video_stream;  // number of the first video stream, -1 before it
    bool frame_ids_set;  // its frames' ids are known: a number below 100
    FourCC frame_ids[2];  // "NNdc" and "NNdb"
    bool dmlh_seen;
    std::int64_t dmlh_at;
    std::uint32_t dmlh_frames;
    long frames_form, frames_all;
    bool movi_seen;
    std::int64_t movi_at, movi_end;
    std::int64_t movi_data;  // its list type, where idx1 offsets count from
    std::int64_t movi_first, movi_last;  // where its first chunk begins, and the
                                         // last position a header fits in it
    Idx1Ahead idx1;
    int frames_depth;  // depth of the chunks of the movi list being walked; 0: none

    // WebP
    bool vp8x_seen;
    std::int64_t vp8x_at;
    unsigned vp8x_flags;
    bool iccp, alph, exif, xmp, anim, anmf, vp8l;
};

// Emits a problem of the chunk at `at` (line at depth) when its line is
// shown, else counts it for the summary on the movi list.
void check_report(DumpRun* run, bool shown, std::int64_t at, int depth, Severity severity, CheckCode code,
                  const char* format, ...) __attribute__((format(printf, 7, 8), cold));

// "ID" or "ID 'TYPE'" followed by " at XXXXXXXX", into dst (64 bytes).
[[gnu::cold]] const char* check_name(char* dst, FourCC id, bool list, FourCC type, std::int64_t at);

// The n bytes at pos, the position put back; false when they are not all there.
inline bool check_read(Stream* s, std::int64_t pos, void* dst, std::size_t n) { return chunk_bytes(s, pos, dst, n); }

// What the first bytes of a file that is not RIFF look like.
const char* check_sniff(const unsigned char* p, std::size_t n);

// The checks of WAVE, AVI and WebP forms, for a chunk directly or further
// inside the current form, and when a list of the form has been walked.
void check_form_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
void check_form_list_end(DumpRun* run, const ChunkHeader& h, int depth);
// Looks for an idx1 chunk right after movi list h and starts the match.
void idx1_ahead_start(CheckState* cs, Stream* s, const ChunkHeader& h);
void idx1_ahead_free(Idx1Ahead* a);
void idx1_ahead_feed_slow(CheckState* cs, Stream* s, std::int64_t pos, FourCC id);
// The id an entry wants and where it points; false when that is outside
// the movi list, where the walk meets no header.
inline bool idx1_ahead_entry(const Idx1Ahead& a, const unsigned char* e, FourCC* want, std::int64_t* target)
{
    std::memcpy(want, e, 4);
    if (*want == a.rec) *want = a.list;
    *target = a.base + static_cast<std::int64_t>(le32_at(e + 8));
    return *target >= a.lo && *target <= a.last;
}
// Matches a header of the first movi list with the waiting idx1 entry:
// most headers are one entry's, and take the short way.
inline void idx1_ahead_feed(CheckState* cs, Stream* s, std::int64_t pos, FourCC id)
{
    Idx1Ahead& a = cs->idx1;
    if (!a.active || pos < a.target) return;
    if (pos == a.target && id == a.want && pos <= a.last && a.next + 1 < a.batch_first + a.batch_n) {
        // The next entry is in the batch already.
        FourCC want;
        std::int64_t target;
        if (idx1_ahead_entry(a, a.batch + 16 * (a.next + 1 - a.batch_first), &want, &target)) {
            a.next++;
            a.want = want;
            a.target = target;
            return;
        }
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

// The frames of an AVI's movi list, most of the chunks of a large file,
// take the short way when nothing is wrong with them: the tests that can
// fail for a plain chunk, and the count.  False when the full check must
// look at the chunk.
inline bool check_frame(CheckState* cs, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth)
{
    if (depth == 0 || depth != cs->frames_depth || h.list || cs->quiet) return false;
    // A frame's size is its declared one: ds64 sizes are only for the chunks
    // directly inside a form.  Below 2^32 the sums fit in 64 bits.
    if (h.step >= kPlaceholderSize || !fourcc_printable(h.id)) return false;
    const std::uint64_t declared = static_cast<std::uint64_t>(h.data) + h.step;
    // A forward stream reads past the frame's end (and pad byte) to see
    // that the file holds it: nothing reads the frame's bytes again.
    if (s->forward && !s->ended) stream_length_to(s, static_cast<std::int64_t>(declared) + 1, true);
    if (s->forward) cs->length = s->limit;
    // Clamped to its list (overrun), or past the end of the file.
    if (h.end != declared || declared > static_cast<std::uint64_t>(cs->length)) return false;
    if (h.pad) {
        // The pad byte is this chunk's when it lies inside the list; it
        // must be there and be zero.
        if (declared == static_cast<std::uint64_t>(cs->length)) return false;
        unsigned char pad;
        if (h.end < st->entries[st->top - 1].end &&
            (!check_read(s, static_cast<std::int64_t>(declared), &pad, 1) || pad != 0))
            return false;
    }
    check_count_frame(cs, h.id);
    idx1_ahead_feed(cs, s, h.offset, h.id);
    return true;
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

// The counts of the whole file, once it has been walked to its end.
void check_form_file_end(DumpRun* run);
