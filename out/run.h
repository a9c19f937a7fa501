// One run of the program: its options, and what lasts from one file to the
// next.  The driver owns it; the walk, the decoders, the check and the
// writers read it.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "chunk.h"
#include "headers.h"
#include "out.h"

struct CheckState;
struct DumpRun;

// The middle of a chunk record, ,"parent":P,"depth":D,"id":"ID","size":
// (P left out at the top level), which the next records are likely to
// repeat; with padding for a block copy.
struct JsonPlace {
    std::int64_t parent = INT64_MIN;  // -1: none
    std::uint64_t key = 0;            // the depth, and the id in the high half
    std::uint8_t length = 0;
    char text[64] = {};
};

// The same for the records of a run of plain siblings, whose parent and
// depth are the same: ,"parent":P,"depth":D,"id":" then four bytes where
// each record's id goes, then ","size":, padded for a block copy.
struct JsonRunPlace {
    std::int64_t parent = INT64_MIN;
    int depth = -1;
    std::uint8_t length = 0;  // the whole, up to the size; 0 when the block
                              // cannot hold it
    char text[64] = {};
};

// The same with an id that needs escapes in it.
struct JsonEscapedPlace {
    std::int64_t parent = INT64_MIN;
    int depth = -1;
    FourCC id = 0;
    std::uint8_t length = 0;
    char text[96] = {};
};

// What one file's records carry in JSON Lines: the name, and when it is
// not UTF-8 its bytes, escaped once and rebuilt when the run moves to
// another file; and the last pieces of chunk records.
struct FileMembers {
    const char* at = nullptr;  // where the name was when these were made
    std::string name;     // the raw name these were made from
    bool made = false;
    // {"record":"chunk", the members ("file":"...", and ,"file_bytes":"..."
    // if needed), ,"offset": (the head, head_length bytes), then the rest of
    // a plain run's record text (json_plain_recount) and padding, so that
    // it is copied in blocks.
    std::string chunk;
    std::size_t head_length = 0;
    static constexpr std::size_t kMembersAt = 18;  // after {"record":"chunk",
    static constexpr std::size_t kHeadPadding = 200;
    std::size_t members_length = 0;
    std::string_view members() const { return {chunk.data() + kMembersAt, members_length}; }
    JsonPlace places[4];          // of the last chunks
    std::size_t place_next = 0;   // the one to give up for the next new one
    JsonRunPlace run_place;       // of the last run of plain chunks
    JsonEscapedPlace escaped_place;  // of its last id that needs escapes
    // What the record text after the head was made for: the changes below
    // then, the count of digits and those above 10^8.
    std::uint64_t record_made = 0;
    std::size_t record_count = 0;
    std::uint64_t record_high = 0;
    std::uint64_t changes = 1;      // of the head or the run's place
    // The last two ids of plain chunks that needed no escapes: an id equal to
    // one of them is stored as it is, so they start as one that needs none.
    FourCC plain_ids[2] = {make_fourcc("    "), make_fourcc("    ")};
};
// What the map writer keeps of its page: the page it is writing, the
// section of the current file, and the run of plain chunks it folds into
// one record once a file has many.
constexpr int kMapRunIds = 8;  // ids that one run counts by name; further
                               // ids are counted together
struct MapRun {
    bool active = false;
    int depth = 0;
    ChunkHeader first{};
    ChunkHeader last{};
    std::int64_t end_before_last = 0;  // end of the span of the chunk before last
    std::int64_t count = 0;
    int ids = 0;
    FourCC id[kMapRunIds]{};
    int known[kMapRunIds]{};  // a Wave64 id's entry in the known GUIDs
    std::int64_t of_id[kMapRunIds]{};
    std::int64_t others = 0;  // chunks of none of the ids named
};
struct MapPage {
    bool open = false;         // the head is written
    bool in_section = false;   // a file's records are being written
    const char* file = nullptr;
    std::int64_t records = 0;  // chunk records of the section
    MapRun run;
};

struct Writer;
extern const Writer kTextWriter;

// What a run shows and reads, resolved from the options once by the
// driver: the walk and the decoders ask this, not the options.
struct RunPolicy {
    bool decode;         // plain chunks get their headers decoded
    bool every_layout;   // every layout known, not only the AVI and WAVE headers
    bool bounded;        // decoders read nothing outside the chunk's span
    bool hide_movi;      // the children of a movi list are not shown
    bool walk_hidden;    // the walk goes through what is not shown (an
                         // observer looks at every chunk)
    bool anmf_children;  // a WebP animation frame's chunks are walked
    bool measure_length; // the writer's measures_length
};

// Those that watch the walk: hooks it calls as it goes, each with the
// walk's state.  shown is false for the chunks that the walk goes through
// only for the observer.  Null hooks are not called.
struct WalkObserver {
    // Before the first chunk of a file, and after its walk (ok when it ran
    // to its end).
    void (*file_begin)(DumpRun* run, Stream* s, const ChunkStack* st);
    void (*file_end)(DumpRun* run, Stream* s, const ChunkStack* st, bool ok);
    // After the line (and fields) of chunk h at depth.
    void (*chunk)(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
    // The fields of h could not all be read: the file ended inside them.
    void (*field_cut)(DumpRun* run, const ChunkHeader& h, int depth);
    // A header cut short by the end of the file (h.got says how far it
    // came), before the walk fails or, among unshown chunks, gives up that list.
    void (*cut)(DumpRun* run, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
    // After the last child of list h (whose line is at depth), once the
    // walk has left it: the position is at h's header again.
    void (*list_end)(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown);
    // For the walk's quick steps over plain chunks (null: chunk for each),
    // at the depth the run's watch_plain says: for one of them (its header
    // in the reader's buffer, the reader not yet moved to it), true when
    // the observer is done with it, false when chunk must see it.  It
    // writes nothing.
    bool (*plain)(DumpRun* run, std::int64_t offset, FourCC id, std::uint32_t size, int depth);
};

// An idx1 entry as the file holds it, its offset in the host's order.
struct IndexEntry {
    FourCC id;
    std::uint32_t flags;
    std::uint32_t offset;  // of the header it points at, from PlainExpect::base
    std::uint32_t size;
};
static_assert(sizeof(IndexEntry) == 16, "an entry is read as the file holds it");

// What an observer with a plain hook expects of the plain chunks at
// watch_plain, so that the walk's quick steps pass the common ones there
// themselves, with no call.  Of the frames of a movi list (stops null):
// one passes when its id is one of the three,
// its end (after an odd size, with its pad byte, which must be in the
// reader's buffer and zero) lies at most at bound, and it answers the
// waiting entry: it is the header of the entry's id that the entry points
// at (the next entry then waits), or it lies before where the entry points
// and that is at most last.  Of other chunks (stops set): one passes when
// its id is printable and stops holds 0 for its first byte (the observer
// has no rule for the ids that start so, and none is a list's), and its
// end, with an odd size's pad byte, zero, lies at most at bound; count and
// wait stay as they are.  Any other goes to the plain hook, which decides
// it as if the walk had passed none.  The observer says this again after
// each of its hooks; the walk hands back what it passed in wait and count
// before each.
struct PlainExpect {
    const std::uint32_t* stops;  // 256 words, each 0 or kPlainStop
    FourCC counted[2];          // ids that pass and are counted
    FourCC passed;              // an id that passes and is not counted
    std::uint64_t bound;        // the furthest a chunk may end
    std::int64_t base;          // what the entries' offsets count from
    std::int64_t last;          // the furthest offset that a chunk before it may wait for
    const IndexEntry* wait;     // the entry the next chunk answers
    std::int64_t count;         // chunks of a counted id passed since the observer said this
};

// In PlainExpect::stops: the chunks of ids that start with this byte go to
// the plain hook.
inline constexpr std::uint32_t kPlainStop = 0x80;

// Whether a chunk of id passes by stops (and its end): its first byte's
// entry, and the high bit of each byte of the id less 0x20 and of it plus
// 1, are all clear.  The lowest byte below 0x20 or above 0x7E sets one of
// those (no carry or borrow comes into it), and printable ones set none.
[[gnu::always_inline]] inline bool plain_expected_id(const std::uint32_t* stops, FourCC id)
{
    return !((stops[fourcc_char(id, 1)] | (id - 0x20202020u) | (id + 0x01010101u)) & 0x80808080u);
}

// What the verbose dump keeps of one file's headers, for the values it
// works out from several of them (a duration from data and fmt).  Cleared
// when a file's walk begins.
struct HeaderMemo {
    bool fmt;                 // a WAVE form's fmt was met: the values below
    bool plain;               //   PCM, float, A-law or mu-law (also as a sub format)
    std::uint32_t sample_rate, byte_rate;
    bool fact;                // a fact of a WAVE form was met
    bool ds64;                // a ds64 was met: its sample count
    std::uint64_t ds64_samples;
    bool time_pending;        // a bext before the fmt: its time reference waits
    std::uint64_t time_reference;
    bool avih;                // an avih was met: its time per frame
    std::uint32_t usec_per_frame;
};

// The run owns its output, made over a stream when the record is made
// (none: standard output); everything else starts empty (false, zero,
// null).  The output is a member, not a pointer, so that the walk reaches
// the buffer from the run with no load between.
struct DumpRun {
    explicit DumpRun(std::FILE* f = nullptr) : out(f) {}

    mutable Out out;                  // where everything of the run is written
    bool standard = false;            // every chunk, movi lists included
    bool verbose = false;             // every decoder, not only the AVI and WAVE headers
    bool check = false;               // report problems
    bool json = false;                // JSON Lines instead of text
    bool quiet = false;               // problems only (with check): no chunk or field output
    bool map = false;                 // one HTML page with the map of each file
    bool terminal = false;            // standard output is a terminal: the text goes
                                      // to the writer that shows id bytes that are
                                      // not printable ASCII as '?'
    FourCC last_stream_type = 0;      // type of the stream header met last (0 before the first)
    const char* file = nullptr;       // the file being dumped, named as on the command line
    std::int64_t chunks = 0;          // chunk events of this file so far
    std::int64_t length = 0;          // for a writer that measures_length, the file's length once its walk
                                      // is over (a pipe tells it only at its end);
                                      // -1 when it is not known
    long errors = 0;                  // problems of the run so far, by severity
    long warnings = 0;
    RunPolicy policy{};               // from the options, by the driver
    const Writer* writer = &kTextWriter;  // from the options, by the driver
    mutable FileMembers file_members;     // the JSON writer's, kept across records
    mutable MapPage map_page;             // the map writer's
    const WalkObserver* observer = nullptr;  // null when nothing watches the walk
    // How an observer with a plain hook watches the walk's quick steps, as
    // it last said (after each of its hooks): plain chunks at watch_plain
    // go to plain first (-1: none do), and from watch_none on no plain chunk
    // goes to it.
    int watch_plain = -1, watch_none = INT_MAX;
    PlainExpect plain_expect{};       // the observer's, for the chunks at watch_plain
    CheckState* check_state = nullptr;  // the check's per-file state, while a file is dumped
    HeaderMemo memo{};                // verbose: the current file's headers
    bool general_walk = false;  // every chunk through the walk's general
                                // steps, not its quick ones for runs of plain
                                // chunks: for tests that hold the two together
    KeyHeader key;            // the fixed part of the key header read last,
                              // for the printer, the derived values and the check
};

