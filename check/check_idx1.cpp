// The idx1 check of an AVI form: does every entry point at a header of its
// id inside the movi list, with its offset counted from the movi list type
// or from the start of the file?
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "check_parts.h"

namespace {

constexpr FourCC kRec = make_fourcc("rec "), kList = make_fourcc("LIST"), kIdx1 = make_fourcc("idx1");

// Entries read at a time while the walk is in the movi list, and most
// entries the match may leave open before it gives up.
constexpr std::int64_t kAheadBatch = 4096;
constexpr std::size_t kOpenMax = 4096;

// idx1 entries read when the walk reaches idx1, a batch at a time; a large
// batch keeps the reader from moving between the index and the movi list
// too often.
constexpr std::int64_t kBatch = 1 << 14;
// Without the memory for one, a few entries at a time.
constexpr std::int64_t kSmallBatch = 256;

bool leave_open(Idx1Ahead* a)
{
    if (a->open_n == kOpenMax) {
        a->active = a->usable = false;
        return false;
    }
    a->open[a->open_n++] = a->next;
    return true;
}

// Makes entry next the waiting one, reading its batch when it is not there
// yet.  Entries that point outside the movi list can meet no header there,
// and are left open at once.  False when no entry waits any more.
bool load(Idx1Ahead* a, Stream* s)
{
    for (;;) {
        if (a->next >= a->count) {
            a->target = INT64_MAX;
            return false;
        }
        if (a->next >= a->batch_first + a->batch_n) {
            const std::int64_t n = std::min(kAheadBatch, a->count - a->next);
            const auto want = static_cast<std::size_t>(16 * n);
            if (stream_read_ahead(s, a->first + 16 * a->next, a->batch, want) != want) {
                a->active = a->usable = false;
                return false;
            }
            a->batch_first = a->next;
            a->batch_n = n;
        }
        if (idx1_ahead_entry(*a, a->batch + 16 * (a->next - a->batch_first), &a->want, &a->target)) return true;
        if (!leave_open(a)) return false;
        a->next++;
    }
}

enum Answer { ANSWER_BAD, ANSWER_OK, ANSWER_GONE };

// The answer of the check for one entry, read from the file: the way every
// entry is answered that the match did not.  A forward stream may no
// longer hold the bytes it points at (ANSWER_GONE).
Answer entry_ok(Stream* s, const CheckState* cs, const unsigned char* e)
{
    const FourCC id = fourcc_at(e);
    const FourCC want = id == kRec ? kList : id;
    const std::int64_t off = le32_at(e + 8);
    bool gone = false;
    for (std::int64_t pos : {cs->movi_data + off, off}) {
        FourCC at;
        if (pos < cs->movi_first || pos > cs->movi_last) continue;
        if (stream_gone(s, pos)) {
            gone = true;
            continue;
        }
        if (check_read(s, pos, &at, 4) && at == want) return ANSWER_OK;
    }
    return gone ? ANSWER_GONE : ANSWER_BAD;
}

}  // namespace

void idx1_ahead_free(Idx1Ahead* a)
{
    std::free(a->batch);
    std::free(a->open);
    *a = Idx1Ahead{};
}

void idx1_ahead_start(CheckState* cs, Stream* s, const ChunkHeader& h)
{
    Idx1Ahead& a = cs->idx1;
    idx1_ahead_free(&a);
    // Where the walk will look for the chunk after the movi list.
    const std::int64_t at = chunk_pos64(chunk_after(h));
    ChunkHeader idx1;
    // A forward stream cannot look ahead: its idx1 is read when the walk
    // gets there.
    if (stream_forward(s) || chunk_look_ahead(s, h, at, &idx1) || idx1.id != kIdx1) return;
    const std::int64_t count = std::min<std::int64_t>(idx1.size / 16, (cs->length - idx1.data) / 16);
    if (count == 0) return;
    a.batch = static_cast<unsigned char*>(std::malloc(16 * kAheadBatch));
    a.open = static_cast<std::int64_t*>(std::malloc(sizeof(std::int64_t) * kOpenMax));
    if (!a.batch || !a.open) {
        idx1_ahead_free(&a);
        return;
    }
    a.at = at;
    a.first = idx1.data;
    a.count = count;
    a.lo = cs->movi_first;
    a.last = cs->movi_last;
    a.rec = kRec;
    a.list = kList;
    a.active = a.usable = true;
    // Offsets count from the movi list type when the first one is smaller
    // than that list's position: the way nearly every writer counts.
    unsigned char e[16];
    if (stream_read_ahead(s, a.first, e, 16) != 16) {
        idx1_ahead_free(&a);
        return;
    }
    a.base = le32_at(e + 8) < static_cast<std::uint64_t>(cs->movi_data) ? cs->movi_data : 0;
    load(&a, s);
}

void idx1_ahead_feed_slow(CheckState* cs, Stream* s, std::int64_t pos, FourCC id)
{
    Idx1Ahead& a = cs->idx1;
    while (a.active && a.target <= pos) {
        // An entry that points where the walk has gone past without
        // meeting a header of its id is left for the reading.
        if (!(a.target == pos && id == a.want && pos <= a.last) && !leave_open(&a)) return;
        a.next++;
        if (!load(&a, s)) return;
    }
}

void check_idx1(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs->movi_seen) return;
    const std::int64_t entries = chunk_span(h) / 16, first = h.data;
    // A ds64 size may give idx1 a span as far as the largest position, so
    // that its end is worked out in entries first: no sum runs past it.
    const std::int64_t room = (INT64_MAX - first) / 16;
    const std::int64_t end = entries > room ? INT64_MAX : first + 16 * entries;
    // Every entry that lies in the file is checked, up to the cut one.
    std::int64_t checked = std::min(entries, room);
    const std::int64_t length = stream_length_to(s, end, false);
    if (length >= 0 && end > length) checked = std::max<std::int64_t>(0, length - first) / 16;
    std::int64_t bad = 0, first_bad = 0, gone = 0;
    auto answer = [&](std::int64_t index, Answer a) {
        if (a == ANSWER_GONE) gone++;
        if (a == ANSWER_BAD && !bad++) first_bad = first + 16 * index;
    };
    std::int64_t from = 0;
    Idx1Ahead& a = cs->idx1;
    if (a.usable && a.at == h.offset) {
        // The match answered the entries up to next, except the open ones.
        from = std::min(a.next, checked);
        for (std::size_t k = 0; k < a.open_n && a.open[k] < from; k++) {
            unsigned char e[16];
            if (!check_read(s, first + 16 * a.open[k], e, 16)) {
                from = checked;
                break;
            }
            answer(a.open[k], entry_ok(s, cs, e));
        }
    }
    idx1_ahead_free(&a);
    // Past the window a forward stream reads on batch by batch; one cut
    // by the end of the file ends the check, as above.
    unsigned char small[16 * kSmallBatch];
    auto* batch = from < checked ? static_cast<unsigned char*>(std::malloc(16 * kBatch)) : nullptr;
    const std::int64_t step = batch ? kBatch : kSmallBatch;
    unsigned char* const entries_at = batch ? batch : small;
    for (std::int64_t i = from; i < checked; i += step) {
        std::int64_t n = std::min(step, checked - i);
        if (!check_read(s, first + 16 * i, entries_at, static_cast<std::size_t>(16 * n))) {
            // The end of a forward stream, met in this batch: the entries
            // before it are checked all the same.
            const std::int64_t known = stream_failed(s) ? -1 : stream_length_to(s, first + 16 * (i + n), true);
            n = known > first + 16 * i ? (known - first - 16 * i) / 16 : 0;
            if (!n || !check_read(s, first + 16 * i, entries_at, static_cast<std::size_t>(16 * n))) break;
            checked = i + n;
        }
        for (std::int64_t k = 0; k < n; k++) answer(i + k, entry_ok(s, cs, entries_at + 16 * k));
    }
    std::free(batch);
    if (gone)
        check_report(run, shown, h.offset, depth, SEVERITY_NOTE, CODE_IDX1,
                     "%lld of %lld entries point back into LIST 'movi' at %08lX, further than a pipe is held: "
                     "not checked",
                     static_cast<long long>(gone), static_cast<long long>(entries),
                     static_cast<unsigned long>(cs->movi_at));
    if (bad)
        check_report(run, shown, h.offset, depth, SEVERITY_WARNING, CODE_IDX1,
                     "%lld of %lld entries point at no chunk of their id in LIST 'movi' at %08lX: the first at %08lX",
                     static_cast<long long>(bad), static_cast<long long>(entries),
                     static_cast<unsigned long>(cs->movi_at), static_cast<unsigned long>(first_bad));
}
