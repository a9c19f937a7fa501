// The check's hooks and the structure checks that hold for every form:
// sizes against the lists that hold them and the file's end, pad bytes,
// ids, and what lies after the first form.
#include "check.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "check_parts.h"
#include "json_line.h"
#include "guid.h"
#include "out.h"

namespace {

constexpr FourCC kMovi = make_fourcc("movi");
constexpr FourCC kAviForm = make_fourcc("AVI ");
constexpr FourCC kAvix = make_fourcc("AVIX");
constexpr FourCC kAnmf = make_fourcc("ANMF");

bool printable(FourCC v) { return fourcc_printable(v); }

// The code's bytes in file order: as they are when printable, else in hex.
std::size_t code_text(char* dst, FourCC v)
{
    if (printable(v)) {
        for (int n = 1; n <= 4; n++) dst[n - 1] = static_cast<char>(fourcc_char(v, n));
        return 4;
    }
    std::size_t k = 0;
    dst[k++] = '[';
    for (int n = 1; n <= 4; n++) {
        if (n > 1) dst[k++] = ' ';
        k += format_hex(dst + k, fourcc_char(v, n), 2);
    }
    dst[k++] = ']';
    return k;
}

// The pending summaries of unshown chunks, on the movi list.
void flush_hidden(DumpRun* run, CheckState* cs)
{
    if (!cs->summary_open) return;
    cs->summary_open = false;
    if (!cs->hidden) return;
    for (int c = 0; c < CODE_COUNT; c++) {
        HiddenProblems& p = cs->hidden[c];
        if (!p.count) continue;
        char text[300];
        if (p.count == 1)
            std::snprintf(text, sizeof text, "%s", p.text);
        else
            std::snprintf(text, sizeof text, "%s (and in %ld more %s inside, not shown)", p.text, p.count - 1,
                          p.count == 2 ? "chunk" : "chunks");
        check_emit(run, cs->summary_at, cs->summary_depth, p.severity, static_cast<CheckCode>(c), text);
        p.count = 0;
    }
}

// The problems that a walk out of step makes of the bytes it misreads.
bool structure_code(CheckCode c)
{
    return c == CODE_OVERRUN || c == CODE_TRUNCATED || c == CODE_PAD || c == CODE_BAD_ID;
}

// The one line for the further problems of the list that lost step, on
// that list (its line at depth).
void flush_lost(DumpRun* run, CheckState* cs, int depth, bool shown)
{
    LostStep& l = cs->lost;
    if (!l.active) return;
    l.active = false;
    if (!l.count) return;
    char name[24];
    std::size_t k = code_text(name, l.id);
    name[k++] = ' ';
    name[k++] = '\'';
    k += code_text(name + k, l.type);
    name[k++] = '\'';
    name[k] = '\0';
    check_report(run, shown, l.at, depth, l.worst, CODE_BAD_ID, "and %ld more %s in %s after it", l.count,
                 l.count == 1 ? "problem" : "problems", name);
}

// A missing pad byte is told once, on the innermost chunk that lacks it: a
// list whose odd size comes from a chunk inside it told so already is not.
void report_eof_pad(DumpRun* run, bool shown, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    char name[kCheckName];
    if (h.list && cs->pad_missing_at >= h.offset) return;
    cs->pad_missing_at = h.offset;
    // Wave64 writers (libsndfile, and sox through it) leave out the bytes
    // that would align the last chunk, and its readers do not want them:
    // worth knowing, not a fault of the file.
    if (chunk_container(h).align > 2) {
        check_report(run, shown, h.offset, depth, SEVERITY_NOTE, CODE_PAD,
                     "the alignment bytes of %s are left out at the end of the file", check_header_name(name, h, true));
        return;
    }
    check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_PAD,
                 "the pad byte of %s is missing at the end of the file", check_header_name(name, h, true));
}

// Whether h lacks the pad byte that would come at the end of the file.
bool pad_at_eof(const CheckState* cs, const ChunkHeader& h)
{
    if (!h.pad || h.end != chunk_declared_end(h)) return false;
    // A forward stream reads on past the end to see: the walk has left h.
    const std::int64_t end = chunk_pos64(h.end);
    const std::int64_t known = stream_length_to(cs->stream, end < INT64_MAX ? end + 1 : end, true);
    return known == end && h.end == static_cast<ChunkPos>(known);
}

const char* bytes_word(std::uint64_t n) { return n == 1 ? "byte" : "bytes"; }

// A count of bytes between two ends; past 2^64 (only ds64 sizes reach that
// far) it stands at the largest.
std::uint64_t byte_count(ChunkPos n) { return n > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(n); }

bool byte_at(Stream* s, std::int64_t pos, unsigned char* c) { return chunk_byte(s, pos, c); }

constexpr std::int64_t kUndecided = -2;

// What a top-level chunk after the first form is not, by the file's container.
constexpr const char* kFormOf[] = {"a RIFF form", "a RIFX form", "an IFF group", "a Wave64 riff chunk"};
static_assert(std::size(kFormOf) == CONTAINER_COUNT, "every container names its forms");

// How far a decision about chunk h must know the length: past its end,
// where its pad byte lies.
std::int64_t end_need(const ChunkHeader& h)
{
    const std::int64_t end = chunk_pos64(h.end);
    return end < INT64_MAX ? end + 1 : end;
}

// The end of a chunk as the check judges it: its header, its line's
// depth, whether the line is shown, the end of the list that holds it,
// and how far the length must be known to decide it.
struct ChunkEnd {
    const ChunkHeader& h;
    int depth;
    bool shown;
    ChunkPos in_end;
    std::int64_t need;
};

// What the end of chunk p.h says, with length the length as far as its
// need (the exact length when that is shorter).
void check_end_of(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkEnd& p, std::int64_t length)
{
    const ChunkHeader& h = p.h;
    char name[kCheckName];
    const bool short_of = length < p.need;
    if (short_of && h.end > static_cast<ChunkPos>(length)) {
        const std::uint64_t short_by = byte_count(h.end - static_cast<ChunkPos>(length));
        check_report(run, p.shown, h.offset, p.depth, SEVERITY_ERROR, CODE_TRUNCATED,
                     "the file ends at %08lX, %llu %s before the end of %s", static_cast<unsigned long>(length),
                     static_cast<unsigned long long>(short_by), bytes_word(short_by),
                     check_header_name(name, h, true));
        return;
    }
    // The pad byte, when it belongs to the list that holds the chunk.
    // Here the chunk ends inside the file.
    CheckState* cs = run->check_state;
    const ChunkPos declared = chunk_declared_end(h);
    const std::int64_t end = chunk_pos64(h.end);
    const bool at_end = short_of && end == length;
    if (h.pad && h.end == declared && (p.depth == 0 || h.end < p.in_end || at_end)) {
        unsigned char pad = 0;
        if (at_end) {
            // A list that holds chunks is told at its end, when its chunks
            // have had their say.
            if (!h.list || chunk_span(h) <= 4) report_eof_pad(run, p.shown, h, p.depth);
        } else if (byte_at(s, end, &pad) && pad != 0) {
            if (chunk_pad_missing(s, st, &h)) {
                cs->pad_missing_at = h.offset;
                check_report(run, p.shown, h.offset, p.depth, SEVERITY_WARNING, CODE_PAD,
                             "pad byte missing: the next chunk starts at %08lX", static_cast<unsigned long>(end));
            } else {
                check_report(run, p.shown, h.offset, p.depth, SEVERITY_WARNING, CODE_PAD,
                             "the pad byte at %08lX is %02X, not 0", static_cast<unsigned long>(end), pad);
            }
        }
    }
}

void check_structure(DumpRun* run, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    char name[kCheckName], outer[kCheckName];
    // A GUID is any 16 bytes.
    if (!chunk_guid_ids(h) && (!printable(h.id) || (h.list && !printable(h.type)))) {
        char id[24];
        id[code_text(id, h.list && printable(h.id) ? h.type : h.id)] = '\0';
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_BAD_ID,
                     "%s %s of the chunk at %08lX has bytes outside 0x20..0x7E",
                     h.list && printable(h.id) ? "list type" : "id", id, static_cast<unsigned long>(h.offset));
    }
    const bool placeholder = h.size == kPlaceholderSize && h.step == kPlaceholderSize && !chunk_wide_sizes(h);
    if (placeholder || (depth == 0 && h.size == 0 && h.list)) {
        check_report(run, shown, h.offset, depth, SEVERITY_NOTE, CODE_PLACEHOLDER,
                     "size %08lX of %s was never filled in: written to a pipe", static_cast<unsigned long>(h.size),
                     check_header_name(name, h, true));
        return;
    }
    const ChunkEntry& in = st->entries[st->top - 1];
    const ChunkPos in_end = chunk_inner_end(st);
    const ChunkPos declared = chunk_declared_end(h);
    if (depth > 0 && declared > in_end) {
        const std::uint64_t over = byte_count(declared - in_end);
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_OVERRUN, "runs %llu %s past the end of %s",
                     static_cast<unsigned long long>(over), bytes_word(over),
                     check_name(outer, in.id, st->marks[st->top - 1].list, in.type, in.offset));
    }
    const ChunkEnd end{h, depth, shown, in_end, end_need(h)};
    // Where the length is known as far as that (a file that is not read
    // forward), it is decided now.
    const std::int64_t length = stream_length_to(run->check_state->stream, end.need, false);
    if (length >= 0) {
        check_end_of(run, run->check_state->stream, st, end, length);
        return;
    }
    Pending p{};
    p.kind = PENDING_END;
    p.need = end.need;
    // A list is decided when the walk leaves it, a plain chunk once the
    // check is done with its bytes.
    p.settle_depth = depth;
    p.h = h;
    p.depth = depth;
    p.shown = shown;
    p.in_end = in_end;
    check_pend(run, p);
}

void decide(DumpRun* run, const Pending& p, std::int64_t length)
{
    CheckState* cs = run->check_state;
    char name[kCheckName];
    switch (p.kind) {
    case PENDING_END:
        check_end_of(run, cs->stream, cs->chunks, ChunkEnd{p.h, p.depth, p.shown, p.in_end, p.need}, length);
        break;
    case PENDING_TRAILING:
        check_report(run, true, p.h.offset, 0, SEVERITY_WARNING, CODE_TRAILING,
                     "%lld bytes after the end of %s are not %s", static_cast<long long>(length - p.h.offset),
                     check_name(name, p.form_id, true, p.form_type, p.form_offset), kFormOf[p.h.container]);
        break;
    default:
        check_ds64_decide(run, p, length);
        break;
    }
}

// Decides p into its slot; a length below 0 (a read failed) decides nothing.
void settle(DumpRun* run, const Pending& p, std::int64_t length)
{
    LostStep& lost = run->check_state->lost;
    // Counted into a list that lost step only if it had when p was met, as
    // where the file's length is known at once.
    const bool active = lost.active;
    lost.active = active && lost.at == p.lost_at;
    if (p.slot >= 0) run->out.slot_fill(p.slot);
    if (length >= 0) decide(run, p, length);
    lost.active = active;
    if (p.slot >= 0) run->out.slot_done(p.slot);
}

// Settles the pending decisions that pick says to, the others kept in order.
template <typename Pick>
void settle_where(DumpRun* run, Pick pick)
{
    PendingList& l = run->check_state->pending;
    int kept = 0;
    for (int i = 0; i < l.n; i++) {
        const Pending p = l.items[i];
        const std::int64_t length = pick(p);
        if (length == kUndecided)
            l.items[kept++] = p;
        else
            settle(run, p, length);
    }
    l.n = kept;
}

// The first top-level chunk, or one after it: a further RIFF form is
// sound (the AVIX parts of a large AVI), anything else is left over.
// Returns false when the chunk is not to be checked further.
bool check_top(DumpRun* run, const ChunkHeader& h)
{
    CheckState* cs = run->check_state;
    if (cs->not_riff) return false;
    // The state is as check_begin left it until the first form.
    const bool fresh = !cs->first_done;
    const bool form = is_form_in(static_cast<ContainerKind>(h.container), h.id, h.id_rest);
    if (!cs->first_done) {
        cs->first_done = true;
        if (!form) {
            check_emit(run, 0, 0, SEVERITY_ERROR, CODE_NOT_RIFF, check_sniff(cs->head, cs->head_n));
            cs->quiet = cs->not_riff = true;
            return false;
        }
    } else if (!form) {
        if (!cs->quiet) {
            // How many bytes are left over is known at the end of the file.
            Pending p{};
            p.kind = PENDING_TRAILING;
            p.need = INT64_MAX;
            p.settle_depth = -1;
            p.h = h;
            p.shown = true;
            p.form_id = cs->form_id;
            p.form_type = cs->form_type;
            p.form_offset = cs->form_offset;
            p.form_data = cs->form_data;
            check_pend(run, p);
        }
        cs->quiet = true;
        return false;
    }
    // A form: the AVIX parts carry on the AVI before them.
    const bool avix = h.type == kAvix && cs->form_type == kAviForm;
    if (!avix && !fresh) {
        // What is the file's is kept, the rest cleared.
        idx1_ahead_free(&cs->idx1);
        Stream* const stream = cs->stream;
        const std::int64_t length = cs->length;
        const ChunkStack* const chunks = cs->chunks;
        const PendingList pending = cs->pending;
        unsigned char head[sizeof cs->head];
        std::memcpy(head, cs->head, sizeof head);
        const std::size_t head_n = cs->head_n;
        HiddenProblems* const hidden = cs->hidden;
        *cs = CheckState{};
        cs->run = run;
        cs->stream = stream;
        cs->length = length;
        cs->chunks = chunks;
        cs->pending = pending;
        cs->first_done = true;
        std::memcpy(cs->head, head, sizeof head);
        cs->head_n = head_n;
        idx1_ahead_init(&cs->idx1);
        cs->hidden = hidden;
        if (hidden)
            for (int c = 0; c < CODE_COUNT; c++) hidden[c].count = 0;
    }
    if (!avix) {
        cs->form_type = h.type;
        cs->video_stream = -1;
        cs->pad_missing_at = -1;
        cs->streamed = (h.size == kPlaceholderSize && h.step == kPlaceholderSize && !chunk_wide_sizes(h)) ||
                       h.size == 0;
    }
    cs->quiet = false;
    cs->form_offset = h.offset;
    cs->form_data = h.data;
    cs->form_id = h.id;
    cs->form_children = 0;
    cs->frames_form = 0;
    cs->movi_seen = false;
    return true;
}

}  // namespace

namespace {

// The name of the chunk at at, from the k bytes of it in dst: " at " and
// the position added.
const char* name_at(char* dst, std::size_t k, std::int64_t at)
{
    std::memcpy(dst + k, " at ", 4);
    k += 4;
    k += format_hex(dst + k, static_cast<std::uint64_t>(at), 8);
    dst[k] = '\0';
    return dst;
}

std::size_t quoted(char* dst, std::size_t k)
{
    std::memmove(dst + 2, dst, k);
    dst[0] = ' ';
    dst[1] = '\'';
    dst[k + 2] = '\'';
    return k + 3;
}

}  // namespace

const char* check_name(char* dst, FourCC id, bool list, FourCC type, std::int64_t at)
{
    std::size_t k = code_text(dst, id);
    if (list) k += quoted(dst + k, code_text(dst + k, type));
    return name_at(dst, k, at);
}

const char* check_header_name(char* dst, const ChunkHeader& h, bool with_type)
{
    if (!chunk_guid_ids(h)) return check_name(dst, h.id, with_type && h.list, h.type, h.offset);
    // A GUID is named as the chunk line names it.
    std::size_t k = w64_name(h.id, h.id_rest, dst);
    if (with_type && h.list) k += quoted(dst + k, w64_name(h.type, h.type_rest, dst + k));
    return name_at(dst, k, h.offset);
}

void check_emit(DumpRun* run, std::int64_t at, int depth, Severity severity, CheckCode code, const char* text)
{
    emit_problem(run, at, depth, severity, kCodeNames[code], text);
}

bool check_short(DumpRun* run, const ChunkHeader& h, int depth, bool shown, std::uint32_t fixed)
{
    if (h.step >= fixed) return false;
    char name[kCheckName];
    check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_SHORT, "%s holds %u %s, fewer than the %u of its fixed part",
                 check_header_name(name, h, true), static_cast<unsigned>(h.step), bytes_word(h.step), fixed);
    return true;
}

void check_report(DumpRun* run, bool shown, std::int64_t at, int depth, Severity severity, CheckCode code,
                  const char* format, ...)
{
    CheckState* cs = run->check_state;
    char text[200];
    // What a failed read left unread is not a problem of the file: the file
    // ends as a read error instead.
    if (cs->stream->error) return;
    if (cs->lost.active && depth >= cs->lost.depth && structure_code(code)) {
        cs->lost.count++;
        if (severity < cs->lost.worst) cs->lost.worst = severity;
        return;
    }
    if (!shown && !cs->hidden) {
        // Kept apart, and only once needed: a file with none costs nothing.
        cs->hidden = static_cast<HiddenProblems*>(std::calloc(CODE_COUNT, sizeof(HiddenProblems)));
        if (!cs->hidden) return;
    }
    HiddenProblems* p = shown ? nullptr : &cs->hidden[code];
    if (p && p->count++) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(p ? p->text : text, sizeof text, format, args);
    va_end(args);
    if (p)
        p->severity = severity;
    else
        check_emit(run, at, depth, severity, code, text);
}

void check_pend(DumpRun* run, Pending p)
{
    CheckState* cs = run->check_state;
    const std::int64_t length = stream_length_to(cs->stream, p.need, false);
    if (length >= 0) {
        decide(run, p, length);
        return;
    }
    // After a failed read the walk ends with it, and nothing is decided.
    if (stream_failed(cs->stream)) return;
    PendingList& l = cs->pending;
    if (l.n == l.cap) {
        const int cap = l.cap ? 2 * l.cap : 8;
        void* more = std::realloc(l.items, sizeof(Pending) * static_cast<std::size_t>(cap));
        if (!more) return;
        l.items = static_cast<Pending*>(more);
        l.cap = cap;
    }
    p.slot = p.shown ? run->out.slot() : -1;
    p.lost_at = cs->lost.active ? cs->lost.at : -1;
    l.items[l.n++] = p;
}

void check_settle(DumpRun* run, int depth)
{
    CheckState* cs = run->check_state;
    if (!cs->pending.n) return;
    // What the walk has left behind is read on to; the rest only when the
    // length is known far enough already.
    settle_where(run, [&](const Pending& p) {
        const bool left = p.settle_depth >= 0 && p.settle_depth >= depth;
        const std::int64_t length = stream_length_to(cs->stream, p.need, left);
        return length >= 0 ? length : left || stream_failed(cs->stream) ? -1 : kUndecided;
    });
}

void check_settle_chunk(DumpRun* run, const ChunkHeader& h)
{
    CheckState* cs = run->check_state;
    // An animation frame's chunks are walked: it is settled when they are.
    if (!cs->pending.n || h.id == kAnmf) return;
    settle_where(run, [&](const Pending& p) {
        if (p.kind != PENDING_END || p.h.offset != h.offset) return kUndecided;
        return stream_length_to(cs->stream, p.need, true);
    });
}

void check_settle_all(DumpRun* run)
{
    CheckState* cs = run->check_state;
    if (!cs->pending.n) return;
    settle_where(run, [&](const Pending& p) { return stream_length_to(cs->stream, p.need, false); });
}

namespace {

void check_free(DumpRun* run)
{
    // Without a state the hooks do nothing: every chunk may go to them.
    run->watch_plain = -1;
    run->watch_none = INT_MAX;
    CheckState* cs = run->check_state;
    if (!cs) return;
    idx1_ahead_free(&cs->idx1);
    std::free(cs->pending.items);
    std::free(cs->hidden);
    delete cs;
    run->check_state = nullptr;
}

// What the walk's quick steps may pass of the frames themselves: what
// on_plain would pass with no change to the state but the count and the
// waiting idx1 entry.  Said after every hook, taken back before each,
// while the quick steps have frames to pass (watch_plain).
// Or of the other chunks there: as on_plain would pass them (plain_passes).
void expect_frames(CheckState* cs)
{
    if (cs->run->watch_plain < 0) return;
    PlainExpect& e = cs->run->plain_expect;
    e.stops = cs->plain_stops;
    e.counted[0] = cs->frame_ids[0];
    e.counted[1] = cs->frame_ids[1];
    // A "rec " header never answers an entry on the short way: it passes
    // only on_plain.  (The ids of the frames are never that.)
    e.passed = cs->other_frame_id == kIdx1Rec ? cs->frame_ids[0] : cs->other_frame_id;
    e.bound = e.stops ? cs->plain_bound : std::min(cs->plain_end, static_cast<std::uint64_t>(cs->length));
    e.base = cs->idx1.base;
    e.last = cs->idx1.span_hi;
    e.wait = cs->idx1.wait;
    e.count = 0;
}

// The frames the walk's quick steps passed since expect_frames.
inline void take_frames(CheckState* cs)
{
    if (cs->run->watch_plain < 0) return;
    PlainExpect& e = cs->run->plain_expect;
    cs->frames_form += e.count;
    cs->frames_all += e.count;
    cs->idx1.wait = e.wait;
    e.count = 0;
}

// A quiet check passes over every chunk inside a form (and, in a file
// that is not RIFF, every chunk), as long as no decision waits.
int idle_depth_of(const CheckState* cs) { return !cs->quiet || cs->pending.n ? INT_MAX : cs->not_riff ? 0 : 1; }

// Outside the frames, the next siblings of the chunk met last, where the
// check decides nothing but by its own tests of each and no decision
// waits, may pass in the walk's quick steps once the hooks have met a few
// of them: a small form's few chunks go to the hooks as they did.  Not in
// an AVI form (whose frames have their own way), a Wave64 one (whose GUIDs
// have no table), where the length is not known, nor for a walk that
// would not pass them: those are never.
constexpr int kPlainAfter = 3;
[[gnu::noinline]] void plain_ways(CheckState* cs)
{
    const auto kind = static_cast<ContainerKind>(cs->chunks->container);
    // The walk passes them only in the loops of the text lines and the JSON
    // records, where nothing is decoded.
    const DumpRun* run = cs->run;
    const bool placed = run->writer == &kTextWriter || json_plain_writer(run);
    cs->plain_never = cs->form_type == kAviForm || kind == CONTAINER_W64 || stream_forward(cs->stream) || !placed ||
                      run->policy.decode || run->policy.anmf_children;
    cs->plain_rules = cs->plain_never || cs->quiet || cs->pending.n ? -1 : check_form_plain_rules(cs, cs->plain_depth);
    cs->plain_stops = nullptr;
    if (cs->plain_rules < 0) return;
    cs->plain_stops = check_form_plain_stops(cs->plain_rules, kind);
    const ChunkPos end = chunk_inner_end(cs->chunks);
    const std::uint64_t in_end = end > static_cast<ChunkPos>(UINT64_MAX) ? UINT64_MAX : static_cast<std::uint64_t>(end);
    cs->plain_bound = std::min(in_end, static_cast<std::uint64_t>(cs->length));
    cs->run->watch_plain = cs->plain_depth;
    expect_frames(cs);
}

// Where the next chunks may go the short ways: what check_chunk would
// find of them follows from the state, so it is worked out once, here,
// after every hook that may have changed it.
void check_ways(CheckState* cs)
{
    if (!cs) return;
    cs->frame_depth = cs->frames_depth && !cs->quiet && !stream_forward(cs->stream) ? cs->frames_depth : -1;
    cs->idle_depth = idle_depth_of(cs);
    // The walk's quick steps: frames larger than the reader's buffer have
    // their pad bytes read on the long way, one run each.
    cs->run->watch_plain = cs->large_frames ? -1 : cs->frame_depth;
    cs->run->watch_none = cs->idle_depth;
    expect_frames(cs);
    // (Below that, plain_stops may be left over from a run before: the walk
    // asks on_plain nothing while watch_plain is the frames', -1 there.)
    if (!cs->plain_never && cs->plain_met >= kPlainAfter) [[unlikely]]
        plain_ways(cs);
}

}  // namespace

void check_begin(DumpRun* run, Stream* s, const ChunkStack* st)
{
    check_free(run);
    CheckState* cs = run->check_state = new (std::nothrow) CheckState{};
    if (!cs) return;
    cs->run = run;
    idx1_ahead_init(&cs->idx1);
    cs->length = st->length;
    cs->stream = s;
    cs->video_stream = -1;
    cs->chunks = st;
    cs->pad_missing_at = -1;
    const std::int64_t head = stream_length_to(s, std::min<std::int64_t>(st->length, 16), false);
    cs->head_n = head > 0 ? static_cast<std::size_t>(head) : 0;
    if (!check_read(s, 0, cs->head, cs->head_n)) cs->head_n = 0;
}

void check_end(DumpRun* run, Stream*, const ChunkStack*, bool ok)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    take_frames(cs);
    check_settle_all(run);
    flush_hidden(run, cs);
    flush_lost(run, cs, cs->lost.depth - 1, true);
    if (ok && !cs->not_riff) check_form_file_end(run);
    check_free(run);
}

void check_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    // Its next siblings are at its depth: one more of the run there.
    if (!cs->plain_never) {
        cs->plain_met = depth == cs->plain_depth ? cs->plain_met + 1 : 1;
        cs->plain_depth = depth;
    }
    check_settle(run, depth);
    if (depth == 0 && !check_top(run, h)) return;
    if (cs->quiet) return;
    check_structure(run, st, h, depth, shown);
    // A bad id is where the walk most likely lost step: what the list's
    // further chunks make of the bytes is one line, when the list ends.
    if (depth > 0 && !cs->lost.active && (!printable(h.id) || (h.list && !printable(h.type)))) {
        const ChunkEntry& in = st->entries[st->top - 1];
        cs->lost = LostStep{true, depth, in.offset, in.id, in.type, 0, SEVERITY_NOTE};
    }
    // A form whose size was left at 0 ends at once: what follows is its own data.
    if (depth == 0 && h.size == 0) {
        cs->quiet = true;
        return;
    }
    if (shown && h.list && h.type == kMovi && run->policy.hide_movi) {
        flush_hidden(run, cs);
        cs->summary_open = true;
        cs->summary_at = h.offset;
        cs->summary_depth = depth;
    }
    if (depth > 0) {
        idx1_ahead_feed(cs, s, h.offset, h.id);
        check_form_chunk(run, s, st, h, depth, shown);
    }
    if (h.list && h.type == kMovi && cs->form_type == kAviForm && !cs->frames_depth) {
        // The walk stays inside this list while frames_depth holds: its end
        // is that of every frame's list, for the quick steps.
        cs->frames_depth = depth + 1;
        cs->plain_end = h.end > static_cast<ChunkPos>(UINT64_MAX) ? UINT64_MAX : static_cast<std::uint64_t>(h.end);
        cs->plain_header = chunk_container(h).header;
    }
    if (!h.list) check_settle_chunk(run, h);
    // A form too short to hold a chunk is never entered, yet it has ended.
    if (depth == 0 && h.list && chunk_span(h) <= 4) check_form_list_end(run, h, depth);
}

void check_cut(DumpRun* run, const ChunkStack*, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    cs->plain_depth = -1;
    // The header was cut by the end of the file: its length is known.
    cs->length = stream_known_length(cs->stream);
    check_settle(run, depth);
    if (cs->quiet) return;
    char name[kCheckName];
    if (depth == 0 && cs->first_done) {
        check_report(run, true, h.offset, 0, SEVERITY_WARNING, CODE_TRAILING,
                     "%lld %s after the end of %s %s too few for a chunk header",
                     static_cast<long long>(cs->length - h.offset), bytes_word(cs->length - h.offset),
                     check_name(name, cs->form_id, true, cs->form_type, cs->form_offset),
                     cs->length - h.offset == 1 ? "is" : "are");
        return;
    }
    if (depth == 0 &&
        (h.got < chunk_container(h).id_width || !is_form_in(static_cast<ContainerKind>(h.container), h.id, h.id_rest))) {
        check_emit(run, 0, 0, SEVERITY_ERROR, CODE_NOT_RIFF, check_sniff(cs->head, cs->head_n));
        cs->quiet = cs->not_riff = true;
        return;
    }
    // A header that would begin at the end of the file: the lists that
    // hold it are cut short, and say so.
    if (h.offset >= cs->length) return;
    if (chunk_sized(h))
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                     "the file ends at %08lX, before the list type of %s", static_cast<unsigned long>(cs->length),
                     check_header_name(name, h, false));
    else
        check_report(run, shown, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                     "the file ends at %08lX, %lld %s into the chunk header at %08lX",
                     static_cast<unsigned long>(cs->length), static_cast<long long>(cs->length - h.offset),
                     bytes_word(cs->length - h.offset), static_cast<unsigned long>(h.offset));
}

void check_decode_cut(DumpRun* run, const ChunkHeader& h, int depth)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    // The decoder met the end of the file: its length is known.
    cs->length = stream_known_length(cs->stream);
    char name[kCheckName];
    check_report(run, true, h.offset, depth, SEVERITY_ERROR, CODE_TRUNCATED,
                 "the file ends at %08lX, inside the stream type of %s", static_cast<unsigned long>(cs->length),
                 check_header_name(name, h, false));
}

void check_list_end(DumpRun* run, Stream*, const ChunkStack*, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    // The list's next siblings are at its depth.
    cs->plain_depth = depth;
    cs->plain_met = 1;
    check_settle(run, depth);
    if (cs->quiet) return;
    if (h.list && h.type == kMovi && depth + 1 == cs->frames_depth) cs->frames_depth = 0;
    // The headers of the first movi list have all been met.
    if (h.list && h.type == kMovi && h.offset == cs->movi_at) idx1_ahead_stop(&cs->idx1);
    if (shown && cs->summary_open && h.offset == cs->summary_at) flush_hidden(run, cs);
    if (cs->lost.active && h.offset == cs->lost.at && depth + 1 == cs->lost.depth) flush_lost(run, cs, depth, shown);
    if (pad_at_eof(cs, h) && chunk_span(h) > 4) report_eof_pad(run, shown, h, depth);
    if (shown) check_form_list_end(run, h, depth);
}

namespace {

// The long way of a chunk: a forward stream's frame may still take the
// short way that reads.
[[gnu::noinline]] void chunk_long_way(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth,
                                      bool shown)
{
    CheckState* cs = run->check_state;
    take_frames(cs);
    if (!(depth == cs->frames_depth && depth > 0 && !cs->quiet && stream_forward(s) &&
          check_frame<true>(cs, s, st, h) == FRAME_PASSED))
        check_chunk(run, s, st, h, depth, shown);
    check_ways(run->check_state);
}

// The ways on from a frame's short way, which is left with the frame at
// the frames' depth: what the walk handed the hook but the run and the
// depth, which the state holds, so that the short way keeps fewer values.
[[gnu::noinline]] void frame_long_way(CheckState* cs, Stream* s, const ChunkStack* st, const ChunkHeader& h, bool shown)
{
    chunk_long_way(cs->run, s, st, h, cs->frame_depth, shown);
}

// A frame whose pad byte is read from the file.
constexpr std::uint64_t kLargeFrame = 1 << 14;
[[gnu::noinline]] void frame_read_pad(CheckState* cs, Stream* s, const ChunkStack* st, const ChunkHeader& h, bool shown)
{
    unsigned char pad;
    // A frame this large leaves its pad byte past the reader's buffer
    // most of the time: the next are likely to do so too.
    if (h.step >= kLargeFrame) {
        cs->large_frames = true;
        cs->run->watch_plain = -1;
    }
    if (chunk_byte(s, static_cast<std::int64_t>(chunk_pos64(h.end)), &pad) && pad == 0)
        check_frame_passed(cs, s, h);
    else
        frame_long_way(cs, s, st, h, shown);
}

// A frame at the frames' depth while the walk's quick steps pass frames
// (not large ones): what they passed taken first, what they may pass said
// again after.
[[gnu::noinline]] void frame_expecting(CheckState* cs, Stream* s, const ChunkStack* st, const ChunkHeader& h,
                                       bool shown)
{
    take_frames(cs);
    const FrameWay way = check_frame<false>(cs, s, st, h);
    if (way == FRAME_READ_PAD)
        frame_read_pad(cs, s, st, h, shown);
    else if (way == FRAME_LONG)
        frame_long_way(cs, s, st, h, shown);
    expect_frames(cs);
}

// A small frame after large ones: the next go to the quick steps' short
// way again, unless this one's pad byte makes it large.
[[gnu::noinline]] void frame_small_again(CheckState* cs, Stream* s, const ChunkStack* st, const ChunkHeader& h,
                                         bool shown)
{
    cs->large_frames = false;
    const FrameWay way = check_frame<false>(cs, s, st, h);
    if (way == FRAME_READ_PAD)
        frame_read_pad(cs, s, st, h, shown);
    else if (way == FRAME_LONG)
        frame_long_way(cs, s, st, h, shown);
    if (!cs->large_frames) {
        cs->run->watch_plain = cs->frame_depth;
        expect_frames(cs);
    }
}

// A frame while large ones go the long way: a small one sends the next to
// the quick steps' short way again.
[[gnu::noinline]] void frame_after_large(CheckState* cs, Stream* s, const ChunkStack* st, const ChunkHeader& h,
                                         bool shown)
{
    if (h.step < kLargeFrame) return frame_small_again(cs, s, st, h, shown);
    const FrameWay way = check_frame<false>(cs, s, st, h);
    if (way == FRAME_READ_PAD) return frame_read_pad(cs, s, st, h, shown);
    if (way == FRAME_LONG) return frame_long_way(cs, s, st, h, shown);
}

// Every chunk: the frames of a movi list take the short way, and so does
// a chunk that has nothing to be checked.  Kept small, and all of it in
// line, so that its cost does not hang on what the compiler makes of the
// long way.
// (The frames the walk's quick steps pass themselves are not large ones:
// the others come here seldom, at the end of the reader's buffer or after
// the plain hook, and take its count first.)
void on_chunk(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs) return;
    if (depth == cs->frame_depth) {
        if (cs->large_frames) return frame_after_large(cs, s, st, h, shown);
        return frame_expecting(cs, s, st, h, shown);
    }
    if (depth >= cs->idle_depth) {
        return;
    }
    chunk_long_way(run, s, st, h, depth, shown);
}

// A plain chunk on the walk's quick steps at the frames' depth (where
// check_ways sends them), done here when on_chunk would do no more than
// take its short way: the tests of check_frame on what the quick steps know.
// Outside the frames, a chunk of no rule that check_chunk would find
// nothing wrong with: its id printable, its end inside the list and the
// file, an odd one's pad byte zero (inside both).  The rest go to it.
bool plain_passes(const CheckState* cs, std::int64_t offset, FourCC id, std::uint32_t size, int depth)
{
    const auto kind = static_cast<ContainerKind>(cs->chunks->container);
    if (depth != cs->plain_depth || size >= kPlaceholderSize || !fourcc_printable(id) ||
        check_form_rule_id(cs->plain_rules, kind, id))
        return false;
    // Below 2^63 and a 32-bit size: the sum is exact.
    const std::uint64_t declared = static_cast<std::uint64_t>(offset) + kContainers[kind].header + size;
    if (declared > cs->plain_bound) return false;
    if (size & 1) {
        unsigned char pad;
        if (declared >= cs->plain_bound ||
            !(stream_buffered_byte(cs->stream, static_cast<std::int64_t>(declared), &pad) && pad == 0))
            return false;
    }
    return true;
}

bool on_plain(DumpRun* run, std::int64_t offset, FourCC id, std::uint32_t size, int depth)
{
    CheckState* cs = run->check_state;
    if (cs->plain_stops) return plain_passes(cs, offset, id, size, depth);
    if (depth != cs->frame_depth) return false;
    take_frames(cs);
    if (size >= kPlaceholderSize) return false;
    if (id != cs->frame_ids[0] && id != cs->frame_ids[1] && id != cs->other_frame_id) {
        if (!fourcc_printable(id)) return false;
        cs->other_frame_id = id;
    }
    // Below 2^63 and a 32-bit size: the sum is exact, and below the
    // largest end (a clamped frame takes the full check).
    const std::uint64_t declared = static_cast<std::uint64_t>(offset) + cs->plain_header + size;
    const auto length = static_cast<std::uint64_t>(cs->length);
    if (declared > cs->plain_end || declared > length) return false;
    if (size & 1) {
        if (declared == length) return false;
        unsigned char pad;
        if (!(stream_buffered_byte(cs->stream, static_cast<std::int64_t>(declared), &pad) && pad == 0) &&
            declared < cs->plain_end)
            return false;
    }
    if (id == cs->frame_ids[0] || id == cs->frame_ids[1]) {
        cs->frames_form++;
        cs->frames_all++;
    }
    idx1_ahead_feed(cs, cs->stream, offset, id);
    expect_frames(cs);
    return true;
}

void take_frames_of(DumpRun* run)
{
    if (run->check_state) take_frames(run->check_state);
}

void on_begin(DumpRun* run, Stream* s, const ChunkStack* st)
{
    check_begin(run, s, st);
    check_ways(run->check_state);
}

void on_decode_cut(DumpRun* run, const ChunkHeader& h, int depth)
{
    take_frames_of(run);
    check_decode_cut(run, h, depth);
    check_ways(run->check_state);
}

void on_cut(DumpRun* run, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    take_frames_of(run);
    check_cut(run, st, h, depth, shown);
    check_ways(run->check_state);
}

void on_list_end(DumpRun* run, Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, bool shown)
{
    take_frames_of(run);
    check_list_end(run, s, st, h, depth, shown);
    check_ways(run->check_state);
}

}  // namespace

const WalkObserver kCheckObserver = {
    on_begin, check_end, on_chunk, on_decode_cut, on_cut, on_list_end, on_plain,
};
