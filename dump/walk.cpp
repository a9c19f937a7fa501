#include <algorithm>
#include <array>
#include <climits>
#include <type_traits>

#include "derive.h"
#include "dump.h"
#include "emit.h"
#include "out.h"

namespace {

constexpr FourCC kMovi = make_fourcc("movi");
constexpr FourCC kAnmf = make_fourcc("ANMF");

// A WebP animation frame: its chunks follow a 16-byte frame header.
constexpr std::int64_t kAnmfHeader = 16;

constexpr int kAllShown = INT_MAX;

constexpr int kMostPassed = 63;

// The lines made in place and the check's plain hook take the chunks of
// forms of four-byte ids and sizes.
template <ContainerKind kind>
inline constexpr bool kFourByteForm = kContainers[kind].id_width == 4 && kContainers[kind].size_width == 4;

// The header of the chunk that holds the chunks of the innermost entry; -1
// at the top level.
std::int64_t parent_of(const ChunkStack* st) { return st->top > 1 ? st->entries[st->top - 1].offset : -1; }

// Whether the walk goes into list h: when its span leaves room for a child
// after the type, and its children are shown or an observer walks them.
bool enters(const ChunkHeader& h, const RunPolicy& p)
{
    if (!h.list) return p.anmf_children && h.id == kAnmf && chunk_span(h) > kAnmfHeader;
    if (chunk_span(h) <= chunk_container(h).id_width) return false;
    return !p.hide_movi || h.type != kMovi || p.walk_hidden;
}

// How a run of plain siblings ended: at a header (or an ANMF frame) the
// general read must take, at a step it must take (h is then the chunk
// read last), or in a failure.
enum class RunEnd { header, step, failed };

// The line of a plain chunk that emit_plain_line leaves to emit_chunk:
// out of the loops, which keep their registers.
template <ContainerKind kind, typename Lines>
[[gnu::noinline]] Lines slow_line(DumpRun* run, const ChunkStack* st, const PlainRun r, const PlainHeaderOf<kind> ph,
                                  ChunkHeader* h, int depth, bool in_place, Lines lines)
{
    chunk_plain_fill<kind>(r, ph, h);
    if (in_place) emit_plain_end(run, &lines);
    emit_chunk(run, *h, depth, parent_of(st));
    if (in_place) emit_plain_resume(run, &lines);
    return lines;
}

// Whether the lines of the run of plain chunks at depth go in place: the
// text writer's (PlainLines) or the JSON writer's (JsonLines).
inline bool lines_begin(const DumpRun* run, const ChunkStack*, int depth, PlainLines* l)
{
    return emit_plain_begin(run, depth, l);
}
inline bool lines_begin(const DumpRun* run, const ChunkStack* st, int depth, JsonLines* l)
{
    json_plain_begin(run, parent_of(st), depth, l);
    return true;
}

// What the observer expects of the plain chunks of a run (PlainExpect),
// in the terms of the run: positions less the buffer's start.
struct RunExpect {
    const std::uint32_t* stops;  // of chunks other than frames (null: frames)
    FourCC counted0, counted1, passed;
    std::uint64_t limit_at;  // a sibling passed here begins before this: the
                             // chunk ends inside the bound, and the next
                             // one begins inside the entry
    std::int64_t shift;      // from a position less the start to an entry's offset
    std::int64_t last;
    const IndexEntry* wait;
    std::int64_t count;
};

inline RunExpect run_expect(const PlainExpect& e, const PlainRun& r)
{
    const auto start = static_cast<std::uint64_t>(r.start);
    // An odd size's pad byte is in a buffer below 4 GiB only when the size
    // is not the placeholder's; in a larger one no chunk passes.
    const std::uint64_t bound_at = e.bound > start && r.held <= UINT32_MAX ? e.bound - start : 0;
    return {e.stops, e.counted[0], e.counted[1], e.passed, bound_at ? std::min(bound_at + 1, r.end_at) : 0,
            r.start - e.base, e.last, e.wait, e.count};
}

// Whether the plain chunk ph at the run's position is one the observer
// expects (as its plain hook would pass it), and its next sibling lies
// inside the entry; if so, counted and answered, and next is where that
// sibling is.
// The same of a chunk of id at at whose next sibling is known to lie
// inside the entry, its pad byte, if any, zero.
[[gnu::always_inline]] inline bool expected_entry(RunExpect* x, std::uint64_t at, FourCC id)
{
    const IndexEntry* w = x->wait;
    const std::int64_t pos = static_cast<std::int64_t>(at) + x->shift, offset = w->offset;
    if (pos == offset) {
        if (id != w->id) return false;
        w++;
    } else if (pos > offset || offset > x->last) {
        return false;
    }
    // The first video stream's "NNdc" frames are most, then those of the
    // stream met last.
    if (id == x->counted0) {
        x->count++;
    } else if (id != x->passed) {
        if (id != x->counted1) return false;
        x->count++;
    }
    x->wait = w;
    return true;
}

// By their ids (PlainExpect::stops), for the chunks that are no frames.
template <ContainerKind kind, bool by_ids = false>
[[gnu::always_inline]] inline bool expected(RunExpect* x, const PlainRun& r, const PlainHeader& ph,
                                            std::uint64_t* next)
{
    const std::uint64_t data_end = chunk_plain_data_end<kind>(r, ph);
    *next = chunk_plain_padded<kind>(data_end, ph);
    if (*next >= x->limit_at || !chunk_plain_pad_zero(r, ph, data_end)) return false;
    if constexpr (by_ids)
        return plain_expected_id(x->stops, ph.id);
    else
        return expected_entry(x, r.at, ph.id);
}

// The plain chunks at depth, one after the other, as the general loop of
// dump_walk takes them (their lines, the observer's hook, the step to the
// next sibling), for as long as the cursor's quick reads apply and there
// is nothing to decode.
// Watched with the plain hook first (plain_first): what it is done with
// goes no further.
// With placed false the lines are not in place (their writer makes them,
// or they are not shown): a loop without them, whose registers are the
// writer's.
template <ContainerKind kind, bool watched, typename Lines, bool plain_first = false, bool placed = true>
[[gnu::noinline]] RunEnd plain_siblings(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth,
                                        bool shown, PlainRun r)
{
    const bool anmf = run->policy.anmf_children;
    // The JSON writer's records go in place only in runs that are shown.
    if constexpr (std::is_same_v<Lines, JsonLines>) shown = true;
    const bool decodes = shown && run->policy.decode;
    const auto hook = run->observer ? run->observer->chunk : nullptr;
    const auto plain = plain_first ? run->observer->plain : nullptr;
    Lines lines{};
    // A Wave64 line, with its GUIDs and 16-digit sizes, goes to the writer.
    const bool in_place = placed && kFourByteForm<kind> && shown && lines_begin(run, st, depth, &lines);
    // The writer or the hook sees the chunks as chunk_read_header leaves
    // them; what is the same for all is set once.
    const bool events = shown && !in_place;
    const std::int64_t parent = parent_of(st);
    if (watched || events) chunk_plain_fill_run<kind>(h);
    // What the observer expects, while it does (watch_plain).
    RunExpect x{};
    bool expects = plain_first;
    if constexpr (plain_first) x = run_expect(run->plain_expect, r);
    RunEnd end = RunEnd::header;
    for (;;) {
        const PlainHeaderOf<kind> ph = chunk_plain_header<kind>(r);
        if (!ph.plain || (anmf && ph.id == kAnmf) || (decodes && dump_may_decode_id(ph.id, run->policy))) break;
        // Whatever else writes or reads may fail: the walk then stops
        // after the step, as the general loop does.
        // (A chunk the plain hook is done with was neither written nor read.)
        bool may_fail = (watched && !plain_first) || events;
        if (events) {
            chunk_plain_fill_chunk<kind>(r, ph, h);
            emit_chunk(run, *h, depth, parent);
        } else if constexpr (kFourByteForm<kind>) {
            if (in_place && !emit_plain_line(&lines, chunk_plain_pos(r), ph.id, ph.size, depth)) {
                lines = slow_line<kind, Lines>(run, st, r, ph, h, depth, in_place, lines);
                may_fail = true;
            }
        }
        if constexpr (watched) {
            bool done = false;
            if constexpr (plain_first) {
                std::uint64_t next;
                done = expects && expected<kind>(&x, r, ph, &next);
                if (!done) {
                    if (expects) {
                        run->plain_expect.wait = x.wait;
                        run->plain_expect.count = x.count;
                    }
                    done = plain(run, chunk_plain_pos(r), ph.id, ph.size, depth);
                    if (expects) x = run_expect(run->plain_expect, r);
                }
            }
            if (!done) {
                may_fail = true;
                if (!events) chunk_plain_fill_chunk<kind>(r, ph, h);
                if (in_place) emit_plain_end(run, &lines);
                chunk_plain_leave(s, r);
                hook(run, s, st, *h, depth, shown);
                chunk_plain_recheck(s, &r, h->offset);
                if (in_place) emit_plain_resume(run, &lines);
                if constexpr (plain_first) {
                    expects = run->watch_plain == depth && !run->plain_expect.stops;
                    if (expects) x = run_expect(run->plain_expect, r);
                }
            }
        }
        if (!chunk_plain_next<kind>(&r, ph)) {
            chunk_plain_fill<kind>(r, ph, h);
            end = RunEnd::step;
            break;
        }
        if (may_fail && (run->out.failed() || stream_failed(s))) {
            end = RunEnd::failed;
            break;
        }
    }
    if (expects) {
        run->plain_expect.wait = x.wait;
        run->plain_expect.count = x.count;
    }
    if (in_place) emit_plain_end(run, &lines);
    chunk_plain_leave(s, r);
    return end;
}

// A plain chunk that the observer's plain hook is not done with: its chunk
// hook, as the general loop calls it, ends the run (the reader's buffer
// may have moved, and the observer's ways changed).
template <ContainerKind kind, typename Lines, bool shown>
[[gnu::noinline]] RunEnd unexpected(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth,
                                    const PlainRun r, FourCC id, std::uint32_t size, Lines lines)
{
    chunk_plain_fill<kind>(r, {id, size, true}, h);
    if constexpr (shown) emit_plain_end(run, &lines);
    chunk_plain_leave(s, r);
    run->observer->chunk(run, s, st, *h, depth, shown);
    return RunEnd::step;
}

// The quick loop of plain_lines' text lines, apart, so that the registers
// are all its own: the chunks whose lines fit, from the one at at (whose
// line fits) up to a chunk the general read may have to take (true, at
// that chunk, its line not made) or a step that chunk_plain_step cannot
// take below the run's bound in the buffer (false, at the chunk whose line
// was made last).  Under -v the stop is the decoders' table's: a list or
// a chunk that may decode, which plain_lines then tells apart.  Checked
// (the chunks the observer expects by their ids, whose first one passed
// plain_expected_id), the stop is a chunk that does not pass it, and an
// odd chunk's step takes a pad byte of zero only.
struct QuickLines {
    const unsigned char* buf;  // the reader's buffer, from the run
    std::uint64_t at;          // the position less the buffer's start
    std::uint64_t in_buffer;   // chunk_plain_bound of the run (checked: and
                               // the observer's bound)
    char* next;                // where the next line goes
    std::uintptr_t last;       // where a line may start at most
    std::uint32_t start;       // the buffer's start, below 4 GiB
    const std::uint32_t* expect_stops = nullptr;  // checked: PlainExpect::stops
};

// Below the bound returned the next header is in the buffer and a line
// fits: the steps move on 8 bytes at least, so lines made since the room
// was known number fewer than the lines that fit then while the run stays
// below its position then plus 8 bytes a line.
[[gnu::always_inline]] inline std::uint64_t quick_room(std::uint64_t at, const char* next, std::uintptr_t last,
                                                       std::size_t length, std::uint64_t in_buffer)
{
    const std::size_t fit = (last - reinterpret_cast<std::uintptr_t>(next)) / length + 1;
    const std::uint64_t bound = at + 8 * static_cast<std::uint64_t>(fit);
    return bound < in_buffer ? bound : in_buffer;
}

template <ContainerKind kind, bool looks, int known_depth, bool checked = false>
[[gnu::noinline]] bool quick_lines(QuickLines* q, int depth, unsigned decodes)
{
    // A depth known here makes every store of a line one at a constant
    // offset.
    if constexpr (known_depth >= 0) depth = known_depth;
    // Local copies: the lines' stores may not move them.  The loop walks
    // the headers' addresses; a header's position is its address plus
    // to_position, and its low 32 bits are the line's.
    const auto buf = reinterpret_cast<std::uintptr_t>(q->buf);
    const std::uint64_t in_buffer = q->in_buffer;
    const std::uintptr_t last = q->last;
    const std::uintptr_t to_position = q->start - buf;
    const std::size_t length = chunk_line_length(depth);
    [[maybe_unused]] const unsigned stops = decodes | kDecodePairList;
    [[maybe_unused]] const std::uint32_t* const expect_stops = checked ? q->expect_stops : nullptr;
    std::uintptr_t p = buf + q->at;
    PlainLines lines{};
    lines.next = q->next;
    // (Below bound the next header is in the buffer and a line fits.
    // quick_room's sums hold for addresses as for positions.)
    const std::uintptr_t in_buffer_at = buf + in_buffer;
    const auto room = [&] { return quick_room(p, lines.next, last, length, in_buffer_at); };
    const auto header = [](std::uintptr_t a) { return reinterpret_cast<const unsigned char*>(a); };
    std::uintptr_t bound = room();
    FourCC id = fourcc_at(header(p));
    // (Held in 64 bits where the step adds it so; a big-endian one comes
    // from a swap, whose result would be widened twice.)
    std::conditional_t<kContainers[kind].order == ByteOrder::little, std::uint64_t, std::uint32_t> size =
        get32(header(p) + 4, kContainers[kind].order);
    bool taken = true;
    for (;;) {
        emit_plain_line_fitted(&lines, static_cast<std::uint32_t>(p + to_position), id, static_cast<std::uint32_t>(size),
                               depth);
        p = chunk_plain_quick_advance<kind>(p, size);
        if (p >= bound || chunk_plain_quick_suspect<checked>(p, size)) [[unlikely]] {
            // Where the room alone was the bound, it is known again.
            if (p >= in_buffer_at || reinterpret_cast<std::uintptr_t>(lines.next) > last ||
                chunk_plain_quick_suspect<checked>(p, size)) {
                p = chunk_plain_quick_back<kind>(p, size);
                taken = false;
                break;
            }
            bound = room();
        }
        id = fourcc_at(header(p));
        size = get32(header(p) + 4, kContainers[kind].order);
        if (checked ? !plain_expected_id(expect_stops, id) || (looks && dump_may_decode_pair(id, stops))
            : looks ? dump_may_decode_pair(id, stops)
                    : chunk_plain_list<kind>(id)) [[unlikely]]
            break;
    }
    q->at = p - buf;
    q->next = lines.next;
    return taken;
}

// The text lines' quick loop for the run's depth.
template <ContainerKind kind, bool looks, bool checked = false>
bool (*quick_lines_at(int depth))(QuickLines*, int, unsigned)
{
    // (Checked, the chunks straight in a form, and any other depth.)
    if constexpr (checked) return depth == 1 ? quick_lines<kind, looks, 1, true> : quick_lines<kind, looks, -1, true>;
    switch (depth) {
    case 0: return quick_lines<kind, looks, 0, checked>;
    case 1: return quick_lines<kind, looks, 1, checked>;
    case 2: return quick_lines<kind, looks, 2, checked>;
    case 3: return quick_lines<kind, looks, 3, checked>;
    default: return quick_lines<kind, looks, -1, checked>;
    }
}

// The quick loop of the frames the observer expects (plain_lines_in
// watched), apart for the same reason: from the chunk at at (plain, its
// line fitting when shown) on, the chunks that expected passes, with their
// lines when shown, up to a chunk that is a list or whose header may not
// be in the buffer, or a line that may not fit (true, at that chunk,
// nothing done for it), or a chunk that expected does not pass (false, at
// it, nothing done: plain_lines_in's slow way then takes it).
constexpr std::uint64_t kQuickLimit = (std::uint64_t{1} << 32) + 8;

struct QuickExpected {
    QuickLines lines;  // next and last: only with the lines shown
    PlainRun r;
    RunExpect x;
};

// A stretch of frames for one of quick_frames' loops, which are apart so
// that each has the registers to itself: from the chunk at at (its header
// read, below bound), up to the one it stops at, not passed (its header
// read, below bound).
struct FrameLoop {
    const unsigned char* buf;
    std::uint64_t at;
    std::uint64_t bound;   // a chunk passed ends before this, which is at
    std::uint64_t limit;   // most this (where the room of the lines does
                           // not bound it)
    std::uintptr_t last;   // where a line may start at most
    const IndexEntry* wait;
    std::int64_t count;
    FourCC counted0, passed, counted1;
    std::int64_t shift;    // from a position less the buffer's start to an
                           // entry's offset
    char* next;            // where the next line goes
    std::uint32_t start;   // the buffer's start, in 32 bits
};

// Whether a frame of id passes as one the observer expects, counted when
// it is a counted one (as expected_entry counts it): f a FrameLoop or a
// RunExpect.
template <typename Expect>
[[gnu::always_inline]] inline bool frame_class(const Expect* f, FourCC id, std::int64_t* count)
{
    if (id == f->counted0) [[likely]] {
        ++*count;
    } else if (id != f->passed) {
        if (id != f->counted1) return false;
        ++*count;
    }
    return true;
}

// The step from the frame at here (less start) of size to at: true when
// the frame ends below bound, which is worked out again where the room of
// the lines alone was the bound; false, at put back, when it does not, or
// its pad byte is not zero.  (The position before the step is worked out
// from here, which the line takes, instead of kept in a register.)
template <bool shown>
[[gnu::always_inline]] inline bool frame_step(std::uint64_t* at, std::uint64_t size, std::uint32_t here,
                                              std::uint32_t start, const unsigned char* buf, std::uint64_t* bound,
                                              const FrameLoop* f, const PlainLines& lines, int depth)
{
    *at += chunk_plain_span(size);
    if (*at >= *bound) [[unlikely]] {
        const std::uint64_t from = here - start;
        if (!shown || *bound >= f->limit || reinterpret_cast<std::uintptr_t>(lines.next) > f->last) {
            *at = from;
            return false;
        }
        *bound = std::min(quick_room(from, lines.next, f->last, chunk_line_length(depth), f->limit), f->limit);
        if (*at >= *bound) {
            *at = from;
            return false;
        }
    }
    if ((size & 1) && buf[*at - 1]) [[unlikely]] {
        *at = here - start;
        return false;
    }
    return true;
}

// The frames before the waiting entry's position (when it lies at most at
// last), which answer none, where the bound holds that position.
template <ContainerKind kind, bool shown, int known_depth>
[[gnu::noinline]] void frames_loop(FrameLoop* f, int depth)
{
    if constexpr (known_depth >= 0) depth = known_depth;
    const unsigned char* const buf = f->buf;
    std::uint64_t bound = f->bound;
    const std::uint32_t start = f->start;
    std::uint64_t at = f->at;
    FourCC id = fourcc_at(buf + at);
    // (In 64 bits, which the sums take it as.)
    std::uint64_t size = get32(buf + at + 4, kContainers[kind].order);
    std::int64_t count = f->count;
    PlainLines lines{};
    lines.next = f->next;
    for (;;) {
        std::uint32_t here = start + static_cast<std::uint32_t>(at);
        asm("" : "+r"(here));
        if (!frame_step<shown>(&at, size, here, start, buf, &bound, f, lines, depth)) [[unlikely]]
            break;
        if (!frame_class(f, id, &count)) [[unlikely]] {
            at = here - start;
            break;
        }
        if constexpr (shown) emit_plain_line_fitted(&lines, here, id, static_cast<std::uint32_t>(size), depth);
        id = fourcc_at(buf + at);
        size = get32(buf + at + 4, kContainers[kind].order);
    }
    f->at = at;
    f->bound = bound;
    f->count = count;
    f->next = lines.next;
}

// The frames each at the waiting entry's position, each answering it: the
// next entry's position is the next sibling's when the two agree in 32
// bits, as positions count up from this one, below 4 GiB.  The loop goes
// by the entries' offsets themselves (a position less the buffer's start,
// plus shift), the buffer seen from where they count: the test of the next
// entry is then one comparison with the sum of the step, and the line's
// position one sum.
template <ContainerKind kind, bool shown, int known_depth, bool odd>
[[gnu::noinline]] void frames_at_entries(FrameLoop* f, int depth)
{
    if constexpr (known_depth >= 0) depth = known_depth;
    // (Sums modulo 2^64, where the shift may be negative: the offsets
    // themselves lie below 4 GiB.)
    const auto shift = static_cast<std::uint64_t>(f->shift);
    const auto* const from_offsets =
        reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(f->buf) - shift);
    const auto header = [from_offsets](std::uint64_t o) { return from_offsets + o; };
    std::uintptr_t o = f->at + shift;
    std::uint64_t bound = f->bound + shift;
    const std::uint64_t limit = f->limit + shift;
    const std::uint32_t to_line = f->start - static_cast<std::uint32_t>(shift);
    FourCC id = fourcc_at(header(o));
    std::uint64_t size = get32(header(o) + 4, kContainers[kind].order);
    const IndexEntry* w = f->wait;
    std::int64_t count = f->count;
    PlainLines lines{};
    lines.next = f->next;
    for (;;) {
        // (The offset before the step is worked out from here, which the
        // line takes, instead of kept in a register.)
        std::uint32_t here = to_line + static_cast<std::uint32_t>(o);
        asm("" : "+r"(here));
        o = chunk_plain_quick_advance_from<kind, odd>(o, size);
        if (o >= bound) [[unlikely]] {
            // Where the room of the lines alone was the bound, it is known
            // again.
            const std::uint64_t from = static_cast<std::uint32_t>(here - to_line);
            if (!shown || bound >= limit || reinterpret_cast<std::uintptr_t>(lines.next) > f->last) {
                o = from;
                break;
            }
            bound = std::min(quick_room(from - shift, lines.next, f->last, chunk_line_length(depth), f->limit),
                             f->limit) + shift;
            if (o >= bound) {
                o = from;
                break;
            }
        }
        if (((size & 1) && header(o)[-1]) || id != w->id || !frame_class(f, id, &count)) [[unlikely]] {
            o = static_cast<std::uint32_t>(here - to_line);
            break;
        }
        w++;
        if constexpr (shown) emit_plain_line_fitted(&lines, here, id, static_cast<std::uint32_t>(size), depth);
        id = fourcc_at(header(o));
        size = get32(header(o) + 4, kContainers[kind].order);
        if (static_cast<std::uint32_t>(o) != w->offset) break;
    }
    f->at = o - shift;
    f->bound = bound - shift;
    f->wait = w;
    f->count = count;
    f->next = lines.next;
}

// The frames' way for the text lines and for runs not shown, where
// most frames need less than expected_entry's tests: those before the
// waiting entry's position (when it lies at most at last) answer none,
// and pass in a loop whose one bound holds that position; those at the
// waiting entry's position, one after the other (an idx1 that lists every
// frame), pass in a loop that holds each to its entry.  In both the pad
// byte is looked at with the step, and the id's class stands for the test
// of a list's id (no id the observer passes is a list's).  What either
// leaves, at the chunk it stopped at, the general test of a chunk takes.
template <ContainerKind kind, bool shown, int known_depth>
[[gnu::noinline]] bool quick_frames(QuickExpected* q, int depth, JsonLines*)
{
    if constexpr (known_depth >= 0) depth = known_depth;
    const unsigned char* const buf = q->lines.buf;
    const std::uint64_t in_buffer = q->lines.in_buffer;
    [[maybe_unused]] const std::uintptr_t last = q->lines.last;
    [[maybe_unused]] const std::size_t length = chunk_line_length(depth);
    PlainRun r = q->r;
    RunExpect x = q->x;
    // A size that ds64 or the end of the file resolves steps past 4 GiB: it
    // never passes here.
    x.limit_at = std::min(x.limit_at, kQuickLimit);
    r.at = q->lines.at;
    FrameLoop f{buf, r.at, 0, 0, last, x.wait, x.count, x.counted0, x.passed, x.counted1,
                x.shift, q->lines.next, q->lines.start};
    const auto room = [&] {
        if constexpr (shown)
            return std::min(quick_room(f.at, f.next, last, length, in_buffer), x.limit_at);
        else
            return std::min(in_buffer, x.limit_at);
    };
    std::uint64_t bound = room();
    bool passed = true;
    for (;;) {
        const std::int64_t offset = f.wait->offset, pos = static_cast<std::int64_t>(f.at) + x.shift;
        f.bound = bound;
        f.limit = std::min(in_buffer, x.limit_at);
        if (pos == offset) {
            // (Positions below 4 GiB, where 32 bits tell them apart.)
            const auto below_4g = static_cast<std::uint64_t>((std::int64_t{1} << 32) - x.shift);
            f.bound = std::min(f.bound, below_4g);
            f.limit = std::min(f.limit, below_4g);
            if (pos & 1) [[unlikely]]
                frames_at_entries<kind, shown, known_depth, true>(&f, depth);
            else
                frames_at_entries<kind, shown, known_depth, false>(&f, depth);
        } else if (pos < offset && offset <= x.last) {
            const auto entry_at = static_cast<std::uint64_t>(offset - x.shift);
            f.bound = std::min(bound, entry_at);
            f.limit = std::min(f.limit, entry_at);
            frames_loop<kind, shown, known_depth>(&f, depth);
        }
        bound = std::max(bound, f.bound);
        r.at = f.at;
        const PlainHeader ph{fourcc_at(buf + r.at), get32(buf + r.at + 4, kContainers[kind].order), true};
        if (chunk_plain_list<kind>(ph.id)) [[unlikely]]
            break;
        // The chunk where the loops stopped, the general way.
        const std::uint64_t data_end = chunk_plain_data_end<kind>(r, ph);
        std::uint64_t next = chunk_plain_padded<kind>(data_end, ph);
        x.wait = f.wait;
        x.count = f.count;
        if (next < bound) [[likely]]
            passed = !((ph.size & 1) && buf[data_end]) && expected_entry(&x, r.at, ph.id);
        else
            passed = expected<kind>(&x, r, ph, &next);
        f.wait = x.wait;
        f.count = x.count;
        if (!passed) [[unlikely]]
            break;
        if constexpr (shown) {
            PlainLines lines{};
            lines.next = f.next;
            emit_plain_line_fitted(&lines, f.start + static_cast<std::uint32_t>(r.at), ph.id, ph.size, depth);
            f.next = lines.next;
        }
        f.at = next;
        if (f.at >= bound) [[unlikely]] {
            // Where the room alone was the bound, it is known again.
            if (!shown || f.at >= in_buffer || reinterpret_cast<std::uintptr_t>(f.next) > last) break;
            bound = room();
        }
        if (chunk_plain_list<kind>(fourcc_at(buf + f.at))) [[unlikely]]
            break;
    }
    q->lines.at = f.at;
    q->lines.next = f.next;
    q->x.wait = f.wait;
    q->x.count = f.count;
    return passed;
}

template <ContainerKind kind, bool shown>
bool (*quick_expected_at(int depth))(QuickExpected*, int, JsonLines*)
{
    if constexpr (!shown) {
        return quick_frames<kind, false, -1>;
    } else {
        switch (depth) {
        case 1: return quick_frames<kind, true, 1>;
        case 2: return quick_frames<kind, true, 2>;
        case 3: return quick_frames<kind, true, 3>;
        default: return quick_frames<kind, true, -1>;
        }
    }
}

// The JSON writer's records of the quick loops (json_line.h), with the
// lines' state in registers.  The first kJsonRecordMoves bytes of a
// record's text (the head, the position's digits, the place) are held in
// registers of W bytes and stored as they are, the digits and the id over
// them; a longer text (a long file name) copies the rest from the lines'.
// The position where the count of the digits changes is a bound of the
// loops' steps like the room and the buffer, so that it costs no test of
// its own.
// With escaped, the text is that of an id that needs escapes, in full (the
// id is not stored into it).
template <std::size_t W, bool longer, bool escaped = false>
struct QuickRecords {
    typedef char Move __attribute__((vector_size(W)));
    static constexpr std::size_t kMoves = kJsonRecordMoves / W;
    Move head[kMoves];
    char* next;
    const char* text;
    std::size_t length, digits_at;
    std::uint64_t zeros_bias, digits;
    std::int64_t made;

    [[gnu::always_inline]] QuickRecords(const JsonLines& l, const char* text, std::size_t length)
        : next(l.next), text(text), length(length), digits_at(l.digits_at), zeros_bias(l.zeros_bias),
          digits(l.digits), made(0)
    {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kMoves; i++) std::memcpy(&head[i], text + i * W, W);
    }
    // Back into the lines, the digits counted again if their count changed
    // (and given up when they are no longer counted).
    [[gnu::always_inline]] void put_back(JsonLines* l, bool given_up) const
    {
        l->next = next;
        l->digits = digits;
        l->made += made;
        if (given_up) json_plain_give_up(l);
        json_quick_done(l);
    }
    // The record of the chunk at *at of id, whose digits are the word's, in
    // room known, and the step to its next sibling (the header, the size
    // and the pad byte) taken; false, nothing made or taken, when its size
    // has nine digits or more.
    [[gnu::always_inline]] bool make(FourCC id, std::uint64_t size, std::uint64_t* at)
    {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kMoves; i++) std::memcpy(next + i * W, &head[i], W);
        if constexpr (longer) {
            for (std::size_t i = kJsonRecordMoves; i < length; i += 16) std::memcpy(next + i, text + i, 16);
        }
        json_store_le64(next + digits_at, json_digits_up(digits - zeros_bias));
        char* const sized = next + length;
        if constexpr (!escaped) std::memcpy(sized - kJsonAfterId, &id, 4);
        if (size < 100) [[likely]] {
            std::memcpy(sized, &kJsonSmall.text[size], 4);
            next = sized + kJsonSmall.length64[size];
            digits = json_rebias(digits + kJsonSmall.step[size]);
            *at += kJsonSmall.by[size];
        } else {
            if (size >= 100000000) return false;
            const std::uint64_t d = size < 10000 ? json_digits4(static_cast<std::uint32_t>(size))
                                                 : json_digits8(static_cast<std::uint32_t>(size));
            next = json_put_digits8(sized, d, false);
            std::memcpy(next, "}\n", 2);
            next += 2;
            digits = json_rebias(json_rebias(digits + json_digits_up(d) + chunk_plain_beyond(size)));
            *at += chunk_plain_span(size);
        }
        made++;
        return true;
    }
};

// Whether the id needs no escapes: one of the last two (kept apart from
// the records' state, so that this stays in registers), or found so.
[[gnu::always_inline]] inline bool quick_plain_id(FourCC id, FourCC& id0, FourCC& id1)
{
    if (id != id0) [[unlikely]] {
        // (Apart, so that the two tests stay two branches.)
        __asm__("" : "+m"(id1));
        if (id != id1) {
            if (!json_plain_id(id)) return false;
            id1 = id0;
            id0 = id;
        }
    }
    return true;
}

// The JSON writer's records the same way as quick_lines' text lines: from
// the chunk at at, whose record fits and whose digits are known, up to a
// chunk whose record json_plain_line must make or the general read take
// (true, its record not made) or a step that chunk_plain_quick_step cannot
// take below the bound (false, at the chunk whose record was made last).
// With escaped, the chunks of the id of the run's text that needs escapes
// (json_quick_escaped).  Checked, as quick_lines.
template <ContainerKind kind, bool looks, std::size_t W, bool longer, bool escaped = false, bool checked = false>
[[gnu::always_inline]] inline bool json_quick_body(QuickLines* q, JsonLines* l, unsigned decodes, const char* text,
                                                   std::size_t length)
{
    const unsigned char* const buf = q->buf;
    const std::uint64_t in_buffer = q->in_buffer;
    const std::uint32_t start = q->start;
    [[maybe_unused]] const unsigned stops = decodes | kDecodePairList;
    [[maybe_unused]] const std::uint32_t* const expect_stops = checked ? q->expect_stops : nullptr;
    constexpr const std::array<std::uint8_t, 256>& pad_stops = checked ? kNonZero : kPrintable;
    std::uint64_t at = q->at;
    const std::uintptr_t last = l->last;
    QuickRecords<W, longer, escaped> j(*l, text, length);
    FourCC id0 = l->ids[0], id1 = l->ids[1];
    // (The record made last counted up to the position at, below it.)
    const std::uint64_t counted_at = l->counted_to - start;
    // A record takes its text, up to eight digits of size and "}\n".
    const std::size_t most = j.length + 16;
    const auto room = [&] {
        const std::size_t fit = (last - reinterpret_cast<std::uintptr_t>(j.next)) / most + 1;
        const std::uint64_t bound = at + 8 * static_cast<std::uint64_t>(fit);
        return bound < in_buffer ? bound : in_buffer;
    };
    std::uint64_t room_bound = room();
    std::uint64_t bound = std::min(room_bound, counted_at);
    FourCC id = fourcc_at(buf + at);
    std::uint64_t size = get32(buf + at + 4, kContainers[kind].order);
    bool taken = true, given_up = false;
    for (;;) {
        if constexpr (escaped) {
            if (id != l->escaped) break;
        } else {
            if (!quick_plain_id(id, id0, id1)) break;
        }
        if (!j.make(id, size, &at)) break;
        if (at >= bound || (pad_stops[buf[at - 1]] & static_cast<std::uint8_t>(size))) [[unlikely]] {
            const std::uint64_t to = at;
            at -= chunk_plain_span(size);
            // Whether the step is a quick one below b (not the test above,
            // which then stays one instruction).
            const auto quick_below = [&](std::uint64_t b) {
                return to < b && !((size & 1) && pad_stops[buf[to - 1]]);
            };
            if (to >= counted_at) {
                // The next record's digits are of another count (made
                // again after the loop), or no longer counted: the loop
                // ends, at that chunk when the step is a quick one.
                given_up = start + to - l->base >= kJsonCountedBelow;
                if (quick_below(room_bound))
                    at = to;
                else
                    taken = false;
                break;
            }
            if (reinterpret_cast<std::uintptr_t>(j.next) > last || !quick_below(in_buffer)) {
                taken = false;
                break;
            }
            at = to;
            room_bound = room();
            bound = std::min(room_bound, counted_at);
        }
        id = fourcc_at(buf + at);
        size = get32(buf + at + 4, kContainers[kind].order);
        if (checked ? !plain_expected_id(expect_stops, id) || (looks && dump_may_decode_pair(id, stops))
            : looks ? dump_may_decode_pair(id, stops)
                    : chunk_plain_list<kind>(id)) [[unlikely]]
            break;
    }
    l->ids[0] = id0;
    l->ids[1] = id1;
    j.put_back(l, given_up);
    q->at = at;
    q->next = j.next;
    return taken;
}

// The same for the frames the observer expects, as quick_frames passes
// them (the check's tests are its: expected_entry and expected), with
// their records: from the chunk at at (plain, its record fitting), up to a
// chunk that is a list or whose header may not be in the buffer, a record
// that may not fit, or one whose digits change their count (true, at that
// chunk, nothing done for it), or a chunk that expected does not pass or
// whose record json_plain_line must make (false, at it, nothing done).
template <ContainerKind kind, std::size_t W, bool longer>
[[gnu::always_inline]] inline bool json_expected_body(QuickExpected* q, JsonLines* l)
{
    const unsigned char* const buf = q->lines.buf;
    const std::uint64_t in_buffer = q->lines.in_buffer;
    const std::uintptr_t last = q->lines.last;
    const std::uint32_t start = q->lines.start;
    PlainRun r = q->r;
    RunExpect x = q->x;
    // A size that ds64 or the end of the file resolves steps past 4 GiB: it
    // never passes here.
    x.limit_at = std::min(x.limit_at, kQuickLimit);
    r.at = q->lines.at;
    QuickRecords<W, longer> j(*l, l->text, l->length);
    FourCC id0 = l->ids[0], id1 = l->ids[1];
    const std::uint64_t counted_at = l->counted_to - start;
    // Below bound the pad byte is in the buffer, the sibling in the entry,
    // the next record fits and its digits are of the same count.
    const std::uint64_t limit = std::min(x.limit_at, counted_at);
    std::uint64_t bound = std::min(quick_room(r.at, j.next, last, j.length + 16, in_buffer), limit);
    PlainHeader ph{fourcc_at(buf + r.at), get32(buf + r.at + 4, kContainers[kind].order), true};
    bool passed = true, given_up = false;
    // The frames at the waiting entry's position one after the other, or
    // before it, as frames_at_entries and frames_loop pass them, with their
    // records, up to one it leaves to the general test below.
    const auto frames = [&](auto at_entries, std::uint64_t hard) {
        std::uint64_t at = r.at, size = ph.size, below = std::min(bound, hard);
        FourCC id = ph.id;
        const IndexEntry* w = x.wait;
        std::int64_t count = x.count;
        const auto shift = static_cast<std::uint32_t>(x.shift);
        for (;;) {
            if (!quick_plain_id(id, id0, id1)) [[unlikely]]
                break;
            const std::uint64_t next = at + chunk_plain_span(size);
            if (next >= below) [[unlikely]] {
                // Where the room alone was the bound, it is known again.
                if (below >= hard || reinterpret_cast<std::uintptr_t>(j.next) > last) break;
                below = std::min(quick_room(at, j.next, last, j.length + 16, in_buffer), hard);
                if (next >= below) break;
            }
            if ((size & 1) && buf[next - 1]) [[unlikely]]
                break;
            if ((at_entries && id != w->id) || !frame_class(&x, id, &count)) [[unlikely]]
                break;
            if constexpr (at_entries) w++;
            std::uint64_t stepped = at;
            j.make(id, size, &stepped);
            at = next;
            id = fourcc_at(buf + at);
            size = get32(buf + at + 4, kContainers[kind].order);
            if constexpr (at_entries) {
                if (static_cast<std::uint32_t>(at) + shift != w->offset) break;
            }
        }
        r.at = at;
        ph = {id, static_cast<std::uint32_t>(size), true};
        bound = std::max(bound, below);
        x.wait = w;
        x.count = count;
    };
    for (;;) {
        {
            const std::int64_t offset = x.wait->offset, pos = static_cast<std::int64_t>(r.at) + x.shift;
            if (pos == offset)
                // (Positions below 4 GiB, where 32 bits tell them apart.)
                frames(std::true_type{},
                       std::min(limit, static_cast<std::uint64_t>((std::int64_t{1} << 32) - x.shift)));
            else if (pos < offset && offset <= x.last)
                frames(std::false_type{}, std::min(limit, static_cast<std::uint64_t>(offset - x.shift)));
            if (chunk_plain_list<kind>(ph.id)) [[unlikely]]
                break;
        }
        if (!quick_plain_id(ph.id, id0, id1)) [[unlikely]] {
            passed = false;
            break;
        }
        std::uint64_t next = r.at + (ph.size < 100 ? kJsonSmall.by[ph.size] : chunk_plain_span(ph.size));
        bool again = false;
        if (next < bound) [[likely]] {
            passed = !((ph.size & 1) && buf[next - 1]) && expected_entry(&x, r.at, ph.id);
        } else {
            // (Sizes of nine digits or more step past the bound.)
            passed = ph.size < 100000000 && expected<kind>(&x, r, ph, &next);
            again = true;
        }
        if (!passed) [[unlikely]]
            break;
        // (Its step is to next: the forms of four-byte ids have one.)
        std::uint64_t stepped = r.at;
        j.make(ph.id, ph.size, &stepped);
        chunk_plain_step(&r, next);
        if (again) [[unlikely]] {
            if (next >= counted_at) {
                given_up = start + next - l->base >= kJsonCountedBelow;
                break;
            }
            if (r.at >= in_buffer || reinterpret_cast<std::uintptr_t>(j.next) > last) break;
            bound = std::min(quick_room(r.at, j.next, last, j.length + 16, in_buffer), limit);
        }
        ph.id = fourcc_at(buf + r.at);
        ph.size = get32(buf + r.at + 4, kContainers[kind].order);
        if (chunk_plain_list<kind>(ph.id)) [[unlikely]]
            break;
    }
    q->lines.at = r.at;
    l->ids[0] = id0;
    l->ids[1] = id1;
    j.put_back(l, given_up);
    q->x.wait = x.wait;
    q->x.count = x.count;
    return passed;
}

template <ContainerKind kind, bool looks, bool longer, bool escaped = false, bool checked = false>
[[gnu::noinline]] bool json_quick_narrow(QuickLines* q, JsonLines* l, unsigned decodes, const char* text,
                                         std::size_t length)
{
    return json_quick_body<kind, looks, 16, longer, escaped, checked>(q, l, decodes, text, length);
}
template <ContainerKind kind, bool longer>
[[gnu::noinline]] bool json_expected_narrow(QuickExpected* q, JsonLines* l)
{
    return json_expected_body<kind, 16, longer>(q, l);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RIFFTREE_WIDE_MOVES 1
template <ContainerKind kind, bool looks, bool longer, bool escaped = false, bool checked = false>
[[gnu::noinline, gnu::target("avx2,bmi,bmi2,movbe")]] bool json_quick_wide(QuickLines* q, JsonLines* l,
                                                                           unsigned decodes, const char* text,
                                                                           std::size_t length)
{
    return json_quick_body<kind, looks, 32, longer, escaped, checked>(q, l, decodes, text, length);
}
template <ContainerKind kind, bool longer>
[[gnu::noinline, gnu::target("avx2,bmi,bmi2,movbe")]] bool json_expected_wide(QuickExpected* q, JsonLines* l)
{
    return json_expected_body<kind, 32, longer>(q, l);
}
#endif

// The loops for the moves of this processor and the length of the run's
// record text.
// A run of chunks whose id needs escapes (a file of zeros): its records
// from a text of their own, the head, the digits' room and the place of
// that id, when it is the last such id's (whose place the writer made) and
// the text fits in the moves held in registers; else none made (true, at
// the chunk).
template <ContainerKind kind, bool looks>
[[gnu::noinline]] bool json_quick_escaped(QuickLines* q, JsonLines* l, unsigned decodes, FourCC id)
{
    const JsonEscapedPlace& p = l->members->escaped_place;
    const std::size_t digits_end = l->digits_at + 8, length = digits_end + p.length;
    if (!l->escaped_known || id != l->escaped || length > kJsonRecordMoves) return true;
    char text[kJsonRecordMoves + sizeof p.text];
    std::memcpy(text, l->text, digits_end);
    std::memcpy(text + digits_end, p.text, sizeof p.text);
#ifdef RIFFTREE_WIDE_MOVES
    if (json_moves_now() == JsonMoves::wide)
        return json_quick_wide<kind, looks, false, true>(q, l, decodes, text, length);
#endif
    return json_quick_narrow<kind, looks, false, true>(q, l, decodes, text, length);
}

template <ContainerKind kind, bool looks, bool checked = false>
bool json_quick_lines(QuickLines* q, JsonLines* l, unsigned decodes)
{
    const FourCC first = fourcc_at(q->buf + q->at);
    // (Checked, a record of an id that needs escapes, or of a long text,
    // is json_plain_line's.)
    if (!json_plain_id(first)) [[unlikely]]
        return checked || json_quick_escaped<kind, looks>(q, l, decodes, first);
    const bool longer = l->length > kJsonRecordMoves;
    if constexpr (checked) {
        if (longer) return true;
#ifdef RIFFTREE_WIDE_MOVES
        if (json_moves_now() == JsonMoves::wide)
            return json_quick_wide<kind, looks, false, false, true>(q, l, decodes, l->text, l->length);
#endif
        return json_quick_narrow<kind, looks, false, false, true>(q, l, decodes, l->text, l->length);
    }
#ifdef RIFFTREE_WIDE_MOVES
    if (json_moves_now() == JsonMoves::wide)
        return longer ? json_quick_wide<kind, looks, true, false, checked>(q, l, decodes, l->text, l->length)
                      : json_quick_wide<kind, looks, false, false, checked>(q, l, decodes, l->text, l->length);
#endif
    return longer ? json_quick_narrow<kind, looks, true, false, checked>(q, l, decodes, l->text, l->length)
                  : json_quick_narrow<kind, looks, false, false, checked>(q, l, decodes, l->text, l->length);
}
template <ContainerKind kind>
bool json_quick_expected(QuickExpected* q, JsonLines* l)
{
    const bool longer = l->length > kJsonRecordMoves;
#ifdef RIFFTREE_WIDE_MOVES
    if (json_moves_now() == JsonMoves::wide)
        return longer ? json_expected_wide<kind, true>(q, l) : json_expected_wide<kind, false>(q, l);
#endif
    return longer ? json_expected_narrow<kind, true>(q, l) : json_expected_narrow<kind, false>(q, l);
}

// Runs of one chunk (a small file's, a big chunk's) are made without the quick
// loop's setup.
constexpr int kLinesBeforeQuick = 1;

// The same for the commonest case, the whole of a dense file's time: the
// lines in place, every position in the buffer below 4 GiB.  Nothing but
// the run reads or writes, and the state of the reader and of the buffer
// stays in registers between chunks.
// (looks says whether a chunk may be decoded or walked into as an
// animation frame: -v.)
// Watched (the frames that the check walks): the chunks the observer
// expects pass here, the others go to its hooks; with shown false there
// are no lines (the hidden frames of the detailed dump).
// The text lines of a run that goes on past its first chunks go through
// quick_lines; what is not common there (a list, a size ds64 may resolve,
// a step out of the entry or the buffer, a pad byte that may be missing,
// a full buffer) comes back here.
template <ContainerKind kind, bool looks, typename Lines, bool watched, bool shown, bool by_ids = false>
[[gnu::always_inline]] inline RunEnd plain_lines_in(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h,
                                                    int depth, PlainRun& r)
{
    Lines lines;
    if constexpr (shown) lines_begin(run, st, depth, &lines);
    // What the decoders may take (0: nothing).  An animation frame, walked
    // into only where every layout is known, has a layout of its own: that
    // test stops at it too.
    const unsigned decodes = shown && looks && run->policy.decode ? dump_decode_mode_of(run->policy) : 0;
    RunExpect x{};
    if constexpr (watched) x = run_expect(run->plain_expect, r);
    // The text lines of a run that goes on go through quick_lines.
    constexpr bool quick = (std::is_same_v<Lines, PlainLines> || std::is_same_v<Lines, JsonLines>) && shown && !watched;
    [[maybe_unused]] int before_quick = kLinesBeforeQuick, quick_wait = 1;
    // The frames the observer expects go through quick_frames; the one it
    // stopped at, not passed there, the slow way.
    constexpr bool quick_watched = watched && !looks && kFourByteForm<kind> && !by_ids;
    // The chunks it expects by their ids go through the loop of the lines,
    // checked; one whose line was made there, its step not taken, the slow
    // way without its line.
    constexpr bool quick_checked = by_ids && watched && kFourByteForm<kind> && shown &&
                                   (std::is_same_v<Lines, PlainLines> || std::is_same_v<Lines, JsonLines>);
    [[maybe_unused]] bool slow_once = false, made_once = false;
    RunEnd end = RunEnd::header;
    for (;;) {
        PlainHeader ph = chunk_plain_header<kind>(r);
        if (!ph.plain) [[unlikely]] {
            // A placeholder size steps past the bound: its line is the
            // general read's to make.
            if constexpr (quick_checked && std::is_same_v<Lines, PlainLines>)
                if (made_once) emit_plain_unmake(&lines);
            break;
        }
        if constexpr (shown) {
            if (looks && dump_may_decode(ph.id, decodes)) break;
        } else {
            if (looks && ph.id == kAnmf) break;
        }
        if constexpr (quick_checked) {
            if (!slow_once && reinterpret_cast<std::uintptr_t>(lines.next) <= lines.last &&
                plain_expected_id(x.stops, ph.id)) {
                QuickLines q{r.buf, r.at, std::min(chunk_plain_bound(r), x.limit_at), lines.next, lines.last,
                             static_cast<std::uint32_t>(r.start), x.stops};
                bool taken;
                if constexpr (std::is_same_v<Lines, PlainLines>) {
                    const char* const from = lines.next;
                    taken = quick_lines_at<kind, looks, true>(depth)(&q, depth, decodes);
                    lines.next = q.next;
                    emit_plain_made(&lines, from);
                } else {
                    taken = json_quick_lines<kind, looks, true>(&q, &lines, decodes);
                }
                r.at = q.at;
                // At a chunk it did not pass, nothing done for it, or at
                // the one whose step it could not take, its line made.
                slow_once = true;
                made_once = !taken;
                continue;
            }
            slow_once = false;
        }
        if constexpr (quick_watched) {
            if (!slow_once && (!shown || reinterpret_cast<std::uintptr_t>(lines.next) <= lines.last)) {
                QuickExpected q{{r.buf, r.at, chunk_plain_bound(r), lines.next, lines.last,
                                 static_cast<std::uint32_t>(r.start)},
                                r, x};
                const char* const from = lines.next;
                if constexpr (std::is_same_v<Lines, JsonLines>)
                    slow_once = !json_quick_expected<kind>(&q, &lines);
                else
                    slow_once = !quick_expected_at<kind, shown>(depth)(&q, depth, nullptr);
                r.at = q.lines.at;
                x.wait = q.x.wait;
                x.count = q.x.count;
                if constexpr (shown && std::is_same_v<Lines, PlainLines>) {
                    lines.next = q.lines.next;
                    emit_plain_made(&lines, from);
                }
                continue;
            }
            slow_once = false;
        }
        if constexpr (quick) {
            if (--before_quick < 0 && reinterpret_cast<std::uintptr_t>(lines.next) <= lines.last) {
                QuickLines q{r.buf, r.at, chunk_plain_bound(r), lines.next, lines.last,
                             static_cast<std::uint32_t>(r.start)};
                if constexpr (std::is_same_v<Lines, PlainLines>) {
                    const bool taken = quick_lines_at<kind, looks>(depth)(&q, depth, decodes);
                    const char* const from = lines.next;
                    r.at = q.at;
                    lines.next = q.next;
                    emit_plain_made(&lines, from);
                    if (taken) continue;
                } else {
                    // Its record, when not made there, is made here first;
                    // where the loop made none (ids that need escapes),
                    // the next tries wait for more chunks each time.
                    const bool taken = json_quick_lines<kind, looks>(&q, &lines, decodes);
                    const bool none = q.at == r.at;
                    r.at = q.at;
                    if (taken) {
                        quick_wait = none ? std::min(2 * quick_wait, kMostPassed) : 1;
                        before_quick = quick_wait;
                        continue;
                    }
                }
                // At the chunk whose step the quick one could not take, its
                // line made.  A placeholder size steps past 4 GiB, so past
                // the bound, and comes here: its line is the general read's
                // to make.
                const PlainHeader last = chunk_plain_header<kind>(r);
                if (!last.plain) {
                    // (A JSON record is made only for a chunk that is
                    // plain, of a size below 10^8.)
                    if constexpr (std::is_same_v<Lines, PlainLines>) emit_plain_unmake(&lines);
                    break;
                }
                if (!chunk_plain_next<kind>(&r, last)) {
                    chunk_plain_fill<kind>(r, last, h);
                    end = RunEnd::step;
                    break;
                }
                continue;
            }
        }
        bool wrote = true;
        if constexpr (shown) {
            const auto at = static_cast<std::uint32_t>(static_cast<std::uint64_t>(r.start) + r.at);
            if constexpr (quick_checked) {
                wrote = made_once || emit_plain_line32(&lines, at, ph.id, ph.size, depth);
                made_once = false;
            } else {
                wrote = emit_plain_line32(&lines, at, ph.id, ph.size, depth);
            }
            if (!wrote) [[unlikely]] {
                // Nothing of the chunk or of what the observer expects is
                // kept across the call: read again after it.
                if constexpr (watched) {
                    run->plain_expect.wait = x.wait;
                    run->plain_expect.count = x.count;
                }
                lines = slow_line<kind, Lines>(run, st, r, ph, h, depth, true, lines);
                if constexpr (watched) {
                    x = run_expect(run->plain_expect, r);
                    ph = chunk_plain_header<kind>(r);
                }
            }
        }
        if constexpr (watched) {
            std::uint64_t next;
            if (expected<kind, by_ids>(&x, r, ph, &next)) [[likely]] {
                chunk_plain_step(&r, next);
            } else {
                // The plain hook decides it as if the walk had passed none.
                // Nothing of the chunk or of the lines is kept across the
                // call: the lines are counted, and the header read again.
                run->plain_expect.wait = x.wait;
                run->plain_expect.count = x.count;
                if constexpr (shown) emit_plain_end(run, &lines);
                if (!run->observer->plain(run, chunk_plain_pos(r), ph.id, ph.size, depth))
                    return unexpected<kind, Lines, shown>(s, st, run, h, depth, r, ph.id, ph.size, lines);
                if constexpr (shown) emit_plain_resume(run, &lines);
                x = run_expect(run->plain_expect, r);
                ph = chunk_plain_header<kind>(r);
                if (!chunk_plain_next<kind>(&r, ph)) {
                    chunk_plain_fill<kind>(r, ph, h);
                    end = RunEnd::step;
                    break;
                }
                // The hook neither reads nor writes: only the line's slow
                // way may have failed.
                if (run->out.failed() || stream_failed(s)) {
                    end = RunEnd::failed;
                    break;
                }
                continue;
            }
        } else if (!chunk_plain_next<kind>(&r, ph)) [[unlikely]] {
            chunk_plain_fill<kind>(r, ph, h);
            end = RunEnd::step;
            break;
        }
        // (Watched, whether the line went the slow way is not kept across
        // the observer's test, which wants every register.)
        const bool slow = watched && shown ? emit_plain_resumed(lines) : !wrote;
        if (slow && (run->out.failed() || stream_failed(s))) [[unlikely]] {
            end = RunEnd::failed;
            break;
        }
    }
    if constexpr (watched) {
        run->plain_expect.wait = x.wait;
        run->plain_expect.count = x.count;
    }
    if constexpr (shown) emit_plain_end(run, &lines);
    chunk_plain_leave(s, r);
    return end;
}

template <ContainerKind kind, bool looks, typename Lines, bool watched = false, bool shown = true, bool by_ids = false>
[[gnu::noinline]] RunEnd plain_lines(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth,
                                     PlainRun r)
{
    return plain_lines_in<kind, looks, Lines, watched, shown, by_ids>(s, st, run, h, depth, r);
}

// The text lines' run, the caller's own (which it leaves behind): a copy
// passed on the stack is copied once more at the start of each run, much
// of the cost of a run of one chunk.
template <ContainerKind kind, bool looks>
[[gnu::noinline]] RunEnd text_lines(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth,
                                    PlainRun& r)
{
    return plain_lines_in<kind, looks, PlainLines, false, true>(s, st, run, h, depth, r);
}

// Whether the observer's chunk hook watches the run of plain chunks at
// depth, and whether its plain hook comes first there.
inline bool watched_at(const DumpRun* run, int depth)
{
    const WalkObserver* o = run->observer;
    return o && o->chunk && !(o->plain && depth >= run->watch_none);
}
inline bool plain_first_at(const DumpRun* run, int depth) { return run->observer->plain && depth == run->watch_plain; }

// The run of plain chunks at the depth where the observer expects them:
// its frames passed in the loop of the lines where that may be.
template <ContainerKind kind, typename Lines>
[[gnu::noinline]] RunEnd expected_siblings(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth,
                                           bool shown, const PlainRun& r)
{
    const RunPolicy& p = run->policy;
    // The chunks expected by their ids in every form, in the loop of the
    // lines where nothing is decoded or walked into; elsewhere (another
    // writer, decoded headers) they go to the hooks.
    if (run->plain_expect.stops) {
        Lines lines;
        if (shown && !p.decode && !p.anmf_children && lines_begin(run, st, depth, &lines) &&
            static_cast<std::uint64_t>(r.start) + r.held <= 0x100000000)
            return plain_lines<kind, false, Lines, true, true, true>(s, st, run, h, depth, r);
        return plain_siblings<kind, true, Lines>(s, st, run, h, depth, shown, r);
    }
    // The frames of AVI forms in RIFF files, where nothing is decoded or
    // walked into; the others (and -v) the way of every writer.
    if constexpr (kind == CONTAINER_RIFF) {
        Lines lines;
        if (shown && !p.decode && !p.anmf_children && lines_begin(run, st, depth, &lines) &&
            static_cast<std::uint64_t>(r.start) + r.held <= 0x100000000)
            return plain_lines<kind, false, Lines, true>(s, st, run, h, depth, r);
        if constexpr (std::is_same_v<Lines, PlainLines>) {
            if (!shown && !p.anmf_children) return plain_lines<kind, false, Lines, true, false>(s, st, run, h, depth, r);
        }
    }
    return plain_siblings<kind, true, Lines, true>(s, st, run, h, depth, shown, r);
}

// The run of plain chunks with the lines of Lines.
template <ContainerKind kind, typename Lines>
[[gnu::always_inline]] inline RunEnd plain_siblings_with(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth, bool shown,
                           PlainRun& r)
{
    if (watched_at(run, depth)) {
        // The plain hook takes the frames of a movi list, in four-byte ids.
        if constexpr (kFourByteForm<kind>)
            if (plain_first_at(run, depth)) return expected_siblings<kind, Lines>(s, st, run, h, depth, shown, r);
        return plain_siblings<kind, true, Lines>(s, st, run, h, depth, shown, r);
    }
    if constexpr (kFourByteForm<kind>) {
        Lines lines;
        if (!shown || !lines_begin(run, st, depth, &lines))
            return plain_siblings<kind, false, Lines, false, false>(s, st, run, h, depth, shown, r);
        if (static_cast<std::uint64_t>(r.start) + r.held <= 0x100000000) {
            const bool looks = run->policy.decode || run->policy.anmf_children;
            if constexpr (std::is_same_v<Lines, PlainLines>)
                return looks ? text_lines<kind, true>(s, st, run, h, depth, r)
                             : text_lines<kind, false>(s, st, run, h, depth, r);
            return looks ? plain_lines<kind, true, Lines>(s, st, run, h, depth, r)
                         : plain_lines<kind, false, Lines>(s, st, run, h, depth, r);
        }
    }
    return plain_siblings<kind, false, Lines>(s, st, run, h, depth, shown, r);
}

// The JSON writer's records of a run of plain chunks, in place (forms of
// four-byte ids and sizes: Wave64's records go to the writer one by one);
// apart, so that the text lines' way stays as small as it was.
template <ContainerKind kind>
[[gnu::noinline]] RunEnd json_siblings(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth,
                                       PlainRun& r)
{
    return plain_siblings_with<kind, JsonLines>(s, st, run, h, depth, true, r);
}

template <ContainerKind kind>
[[gnu::always_inline]] inline RunEnd plain_siblings_of(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h, int depth, bool shown)
{
    PlainRun r;
    if (!chunk_plain_enter(s, st, &r) || (shown && run->policy.decode && dump_may_decode_all(st, run->policy)))
        return RunEnd::header;
    // A run at the top level that cannot take its first chunk (a file's
    // form) ends at that header's look, which the general read makes
    // again: nothing moved.
    if (st->top == 1 && !chunk_plain_header<kind>(r).plain) return RunEnd::header;
    if constexpr (kFourByteForm<kind>) {
        if (shown && json_plain_writer(run)) [[unlikely]]
            return json_siblings<kind>(s, st, run, h, depth, r);
    }
    return plain_siblings_with<kind, PlainLines>(s, st, run, h, depth, shown, r);
}

// Inlined in the walk's loop, as it was before the JSON writer's records
// came in beside the text lines.
[[gnu::always_inline]] inline RunEnd plain_siblings_in(Stream* s, const ChunkStack* st, DumpRun* run, ChunkHeader* h,
                                                       int depth, bool shown)
{
    switch (static_cast<ContainerKind>(st->container)) {
    case CONTAINER_RIFF: return plain_siblings_of<CONTAINER_RIFF>(s, st, run, h, depth, shown);
    case CONTAINER_RIFX: return plain_siblings_of<CONTAINER_RIFX>(s, st, run, h, depth, shown);
    case CONTAINER_IFF: return plain_siblings_of<CONTAINER_IFF>(s, st, run, h, depth, shown);
    case CONTAINER_W64: return plain_siblings_of<CONTAINER_W64>(s, st, run, h, depth, shown);
    default: return RunEnd::header;
    }
}

}  // namespace

int dump_walk(Stream* s, ChunkStack* st, DumpRun* run)
{
    derive_begin(run);
    int depth = 0;
    // Lines at this depth and deeper are not shown: the children of a movi
    // list that only the check walks.
    int hidden = kAllShown;
    const RunPolicy policy = run->policy;
    const WalkObserver* o = run->observer;
    const bool quick = !run->general_walk;
    // After a run of the quick steps that could not take its first chunk,
    // the next tries wait for as many chunks as such runs came in a row
    // (at most kMostPassed): a form whose chunks all want decoding (in the
    // verbose dump) then costs them next to nothing.
    int refused = 0, passed = 0;
    ChunkHeader h;
    const Out& out = run->out;
    for (;;) {
        // A failed read, by the walk, a decoder or the check, ends the
        // file: nothing more is known of it.
        if (out.failed() || stream_failed(s)) return -1;
        const bool shown = depth < hidden;
        // Most chunks are plain ones in a row, with nothing to decode.
        if (quick && --passed < 0) {
            const std::int64_t at = stream_tell(s);
            const RunEnd end = plain_siblings_in(s, st, run, &h, depth, shown);
            if (end == RunEnd::failed) return -1;
            if (end == RunEnd::step) goto step;
            if (stream_tell(s) == at) {
                refused = refused < kMostPassed ? 2 * refused + 1 : kMostPassed;
                passed = refused;
            } else {
                refused = 0;
            }
        }
        if (chunk_read_header(s, st, &h) == 0) {
            if (shown) {
                emit_chunk(run, h, depth, parent_of(st));
                if (!h.list && policy.decode && dump_decode(s, st, h, depth, run)) {
                    if (o && o->field_cut && !stream_failed(s) && !out.failed()) o->field_cut(run, h, depth);
                    return -1;
                }
            }
            if (o) o->chunk(run, s, st, h, depth, shown);
            if (enters(h, policy)) {
                if (h.list ? chunk_descend(s, st, &h) : chunk_descend_at(s, st, &h, h.data + kAnmfHeader))
                    return -1;
                depth++;
                if (policy.hide_movi && h.type == kMovi && hidden == kAllShown) hidden = depth;
                continue;
            }
        } else {
            if (shown && chunk_sized(h)) emit_chunk(run, h, depth, parent_of(st));
            // A failed read is no cut: nothing is known of the bytes after it.
            if (o && !stream_failed(s)) o->cut(run, st, h, depth, shown);
            if (shown || stream_failed(s)) return -1;
            // Among the chunks only the check reads, a cut header ends the
            // movi list, as passing over it would have.
            while (depth >= hidden) {
                if (chunk_ascend(s, st, &h)) return -1;
                depth--;
                if (o) o->list_end(run, s, st, h, depth, depth < hidden);
            }
            hidden = kAllShown;
        }
        // The chunk is done: step to its next sibling.  A level that has
        // none finishes the list that holds it the same way.
    step:
        while (chunk_next(s, st, &h)) {
            if (stream_failed(s)) return -1;
            if (depth == 0) return 0;
            if (chunk_ascend(s, st, &h)) return -1;
            depth--;
            if (o) o->list_end(run, s, st, h, depth, depth < hidden);
            if (depth < hidden) hidden = kAllShown;
        }
    }
}
