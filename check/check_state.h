// What the check keeps of one file while it is walked, and its codes:
// private to check/, where check_parts.h says how its parts call on one
// another.  Only counters and a few positions: nothing grows with the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chunk.h"
#include "run.h"
#include "emit.h"

// Every code the check reports, with the name the output gives it: a new
// code is one line here.  The severity goes with each report, since one
// code may be told as an error or a warning (a misplaced ds64, or sizes in
// it that do not add up).
#define CHECK_CODES(X)                 \
    X(OVERRUN, "overrun")              \
    X(TRUNCATED, "truncated")          \
    X(TRAILING, "trailing")            \
    X(PAD, "pad")                      \
    X(BAD_ID, "bad-id")                \
    X(NOT_RIFF, "not-riff")            \
    X(PLACEHOLDER, "placeholder")      \
    X(FMT, "fmt")                      \
    X(DATA, "data")                    \
    X(BLOCK_ALIGN, "block-align")      \
    X(BYTE_RATE, "byte-rate")          \
    X(PARTIAL_FRAME, "partial-frame")  \
    X(DS64, "ds64")                    \
    X(FRAMES, "frames")                \
    X(STREAMS, "streams")              \
    X(IDX1, "idx1")                    \
    X(VP8X, "vp8x")                    \
    X(ORDER, "order")                  \
    X(FACT, "fact")                    \
    X(CHANNEL_MASK, "channel-mask")    \
    X(SHORT, "short")                  \
    X(LENGTH, "length")                \
    X(DIMENSIONS, "dimensions")        \
    X(CANVAS, "canvas")                \
    X(ALPHA, "alpha")                  \
    X(SF2, "sf2")                      \
    X(ANI, "ani")                      \
    X(COMM, "comm")                    \
    X(SSND, "ssnd")

enum CheckCode {
#define CHECK_CODE_ENUM(code, name) CODE_##code,
    CHECK_CODES(CHECK_CODE_ENUM)
#undef CHECK_CODE_ENUM
    CODE_COUNT
};

inline constexpr const char* kCodeNames[CODE_COUNT] = {
#define CHECK_CODE_NAME(code, name) name,
    CHECK_CODES(CHECK_CODE_NAME)
#undef CHECK_CODE_NAME
};

// Problems met among the chunks that the detailed dump walks only for the
// check: the first one's text and how many there were, per code.
struct HiddenProblems {
    long count;
    Severity severity;
    char text[200];
};

// An idx1 entry as the file holds it: the walk's quick steps match the
// frames with the waiting one too (see PlainExpect).
using Idx1Entry = IndexEntry;

// An idx1 chunk right after the first movi list of an AVI form, matched
// with the headers of that list as the walk meets them: idx1 lists them in
// the order they stand, so that most entries are answered without reading
// the movi list a second time.  What the match leaves open (an entry that
// points where the walk met no header of its id, or past where it got) is
// read when the walk reaches idx1, as it would be without the match, so
// the answers are the same either way.
struct HeaderLog;

struct Idx1Ahead {
    // The entry waiting for its header, which every header of the movi
    // list is held against: in the batch, or one of two that stand for no
    // entry (kIdx1None: nothing to match; kIdx1Slow: the long way, which
    // reads the next batch, leaves open the entries that point outside
    // the movi list and logs a forward stream's headers).
    const Idx1Entry* wait;
    std::int64_t base;      // what its offsets count from
    std::int64_t span_lo, span_hi;  // the offsets of headers inside the movi
                                    // list; span_hi INT64_MAX when none waits
    bool active;            // the walk is feeding the movi list's headers
    bool usable;            // what was matched stands: no entry was lost
    std::int64_t at;        // the idx1 chunk's header
    std::int64_t first;     // its first entry
    std::int64_t count;     // entries to match: those in the chunk and the file
    std::int64_t next;      // once the match has stopped: the entry that waited
    ByteOrder order;        // the form's, that its numbers are read in
    std::int64_t lo, last;  // where the movi list's chunks begin, and the last
                            // position where a whole header fits inside it
    Idx1Entry* batch;       // entries batch_first to batch_first + batch_n,
    std::int64_t batch_first, batch_n;  // then one that sends the walk the long way
    std::int64_t* open;     // entries the match left open, increasing
    std::size_t open_n;
    // A forward stream cannot look ahead to idx1; instead the headers of the
    // movi list are logged as the walk meets them (in memory up to a bound,
    // then in an unlinked temporary file), for idx1 to be checked against.
    bool logging;
    HeaderLog* log;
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
    std::int64_t lost_at;  // the list that had lost step when it was met; -1: none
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
    // What the hook of every chunk reads first, worked out again after
    // each hook that takes the long way (check_ways): the depth of the
    // movi frames that may take the short way (-1: none), and the depth
    // from which chunks have nothing to be checked (INT_MAX: none).
    int frame_depth;
    int idle_depth;
    // Elsewhere, the depth of the chunk a hook met last, whose next
    // siblings may take the walk's quick steps, and what the form checks
    // have rules for there (PlainRules, and its stops; -1 and null: none
    // may); the end those siblings may reach (the list's and the file's).
    int plain_depth;
    int plain_met;  // chunks of the run there the hooks met
    int plain_rules;
    const std::uint32_t* plain_stops;  // null while none may pass
    std::uint64_t plain_bound;
    bool plain_never;  // the form's chunks never may
    DumpRun* run;  // whose state this is
    // For the frames of a run of the walk's quick steps: the end of the
    // list that holds them (at most 2^64 - 1), their header's length.
    std::uint64_t plain_end;
    int plain_header;
    bool large_frames;  // the last frame's pad byte was read from the file,
                        // and it was large: the next go the long way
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
    int form_children;  // chunks met directly inside the current form; the
                        // walk passes further ones only after a hook met
                        // one, so that its being 0 or not is exact
    bool streamed;      // the form's size was never filled in (a writer to
                        // a pipe), and nor were its counts

    // Where the problems of unshown chunks are summarised: the movi list.
    bool summary_open;
    std::int64_t summary_at;
    int summary_depth;
    HiddenProblems* hidden;  // CODE_COUNT of them, from the first one met; kept
                             // across the forms of a file, cleared with each
    LostStep lost;
    std::int64_t pad_missing_at;  // the last chunk told to lack its pad byte; -1: none

    // WAVE
    int fmt_count;
    std::int64_t fmt_at, data_at;
    bool data_before_fmt, pcm;
    std::uint16_t align;
    bool ds64_seen;
    bool fact_seen;
    std::int64_t fact_at;
    std::uint32_t fact_count;
    std::uint64_t data_size;  // what the walk steps by; kPlaceholderSize when unknown

    // AVI: the first form and its AVIX parts
    bool avih_seen;
    std::int64_t avih_at;
    std::uint32_t avih_frames, avih_streams;
    int strl_count;
    int video_stream;  // number of the first video stream, -1 before it
    bool frame_ids_set;  // its frames' ids are known: a number below 100
    FourCC frame_ids[2];  // "NNdc" and "NNdb"; 0 (no frame's id) until known
    FourCC other_frame_id;  // the last id of another frame, printable; 0 before one
    bool avih_size;       // avih held Width and Height
    std::uint32_t avih_width, avih_height;
    FourCC strl_type;     // the stream type of the strh of the strl being walked
    bool length_seen;     // strh Length of the first video stream
    std::int64_t length_at;
    std::uint32_t video_length;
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

    // AIFF and AIFF-C
    // The FORM 'AIFF' or 'AIFC' whose COMM and SSND are being met: the
    // form itself or one inside a CAT or LIST; aiff_depth is the depth of
    // its chunks, 0 while none is open.
    int aiff_depth;
    std::int64_t aiff_at;
    FourCC aiff_type;
    int comm_count;
    std::int64_t comm_at;
    std::uint32_t comm_frames, comm_channels, comm_bits;
    bool comm_plain;  // samples stored as they are: their bytes can be counted
    bool ssnd_seen;
    std::int64_t ssnd_at;
    std::uint64_t ssnd_bytes;  // after its offset and block size fields

    // WebP
    bool vp8x_seen;
    std::int64_t vp8x_at;
    unsigned vp8x_flags;
    bool iccp, alph, exif, xmp, anim, anmf, vp8l;
    bool canvas_seen;  // VP8X held the canvas size
    std::uint32_t canvas_w, canvas_h;

    // SoundFont: the INFO chunks that must be there
    bool info_seen, ifil, isng, inam;

    // ANI
    bool anih_seen, seq_seen, fram_seen;
    std::int64_t anih_at;
    std::uint32_t anih_frames, anih_steps, seq_entries;
    long icons;
};
