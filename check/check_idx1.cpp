// The idx1 check of an AVI form: does every entry point at a header of its
// id inside the movi list, with its offset counted from the movi list type
// or from the start of the file?
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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

// The log of a forward stream's movi headers: 12 bytes each (position,
// id), in the order met, which is increasing.
constexpr std::size_t kLogInMemory = 1 << 20;
constexpr std::size_t kLogBlock = 4096;  // entries read back at a time

}  // namespace

struct HeaderLog {
    std::string memory;  // the entries from in_file on
    std::FILE* spill = nullptr;
    std::int64_t n = 0, in_file = 0;
    bool failed = false;
    // Reading back from the file: entries block_first to block_first +
    // block_n, and the entry the last lookup stopped at.
    std::string block;
    std::int64_t block_first = 0, block_n = 0, cursor = 0;
};

namespace {

void log_put(HeaderLog* l, const unsigned char* e)
{
    l->memory.append(reinterpret_cast<const char*>(e), 12);
    l->n++;
    if (l->memory.size() < kLogInMemory) return;
    // Full: the entries so far go to a file that no name points to, in one
    // write, and the memory is used again.
    if (!l->spill) l->spill = std::tmpfile();
    if (!l->spill || std::fwrite(l->memory.data(), 1, l->memory.size(), l->spill) != l->memory.size())
        l->failed = true;
    l->in_file += static_cast<std::int64_t>(l->memory.size() / 12);
    l->memory.clear();
}

// Entry i's position and id; false when it cannot be read back.
bool log_at(HeaderLog* l, std::int64_t i, std::int64_t* pos, FourCC* id)
{
    const unsigned char* e;
    if (i >= l->in_file) {
        e = reinterpret_cast<const unsigned char*>(l->memory.data()) + 12 * (i - l->in_file);
    } else {
        if (i < l->block_first || i >= l->block_first + l->block_n) {
            l->block_first = i - i % static_cast<std::int64_t>(kLogBlock);
            l->block_n = std::min<std::int64_t>(kLogBlock, l->in_file - l->block_first);
            l->block.resize(12 * static_cast<std::size_t>(l->block_n));
            if (std::fflush(l->spill) != 0 || std::fseek(l->spill, static_cast<long>(12 * l->block_first), SEEK_SET) ||
                std::fread(l->block.data(), 12, static_cast<std::size_t>(l->block_n), l->spill) !=
                    static_cast<std::size_t>(l->block_n)) {
                l->block_n = 0;
                return false;
            }
        }
        e = reinterpret_cast<const unsigned char*>(l->block.data()) + 12 * (i - l->block_first);
    }
    *pos = static_cast<std::int64_t>(le64_at(e));
    std::memcpy(id, e + 8, 4);
    return true;
}

// The id of the header logged at pos: 1 found, 0 none there, -1 the log
// cannot tell.  idx1 lists the headers in order, so most lookups step on
// from the last one; the others search.
int log_find(HeaderLog* l, std::int64_t pos, FourCC* id)
{
    if (l->failed) return -1;
    std::int64_t at;
    FourCC got;
    std::int64_t k = l->cursor;
    if (k >= l->n || !log_at(l, k, &at, &got)) return -1;
    for (int step = 0; at < pos && step < 64 && k + 1 < l->n; step++) {
        if (!log_at(l, ++k, &at, &got)) return -1;
    }
    if (at != pos) {
        std::int64_t lo = 0, hi = l->n;  // the first entry at or after pos
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (!log_at(l, mid, &at, &got)) return -1;
            if (at < pos)
                lo = mid + 1;
            else
                hi = mid;
        }
        k = lo;
        if (k >= l->n || !log_at(l, k, &at, &got)) return 0;
    }
    l->cursor = k;
    if (at != pos) return 0;
    *id = got;
    return 1;
}

// The entries that stand for none: nothing left to match (every header
// of the list is before it, as long as span_hi stands at INT64_MAX), and
// the long way (every header is after it).  A header may match one by
// chance (at 4 GiB and more from the base, or at the base with an id of
// zeros), which steps to the next; the walk meets each position once, so
// one more is all it can step to.  The same two follow every batch.
constexpr Idx1Entry kIdx1None[2] = {{0, 0, UINT32_MAX, 0}, {0, 0, UINT32_MAX, 0}};
constexpr Idx1Entry kIdx1Slow[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};

std::int64_t waiting(const Idx1Ahead& a) { return a.batch_first + std::min(a.wait - a.batch, a.batch_n); }

void wait_for_none(Idx1Ahead* a)
{
    a->wait = a->logging ? kIdx1Slow : kIdx1None;
    a->span_hi = INT64_MAX;
}

// Where the match ends: next is the entry that waited.
void stop(Idx1Ahead* a, std::int64_t next, bool usable)
{
    a->next = next;
    a->active = false;
    a->usable = a->usable && usable;
    wait_for_none(a);
}

bool leave_open(Idx1Ahead* a)
{
    if (a->open_n == kOpenMax) {
        stop(a, waiting(*a), false);
        return false;
    }
    a->open[a->open_n++] = waiting(*a);
    return true;
}

// Makes the waiting entry one that points into the movi list, reading the
// next batch where one ends.  Entries that point outside the movi list can
// meet no header there, and are left open.  False when no entry waits any
// more.
bool load(Idx1Ahead* a, Stream* s)
{
    for (;;) {
        if (a->wait >= a->batch + a->batch_n) {
            const std::int64_t next = a->batch_first + a->batch_n;
            if (next >= a->count) {
                stop(a, next, true);
                return false;
            }
            const std::int64_t n = std::min(kAheadBatch, a->count - next);
            const auto want = static_cast<std::size_t>(16 * n);
            if (stream_read_ahead(s, a->first + 16 * next, a->batch, want) != want) {
                stop(a, next, false);
                return false;
            }
            // The offsets in the host's order: turned round only where the
            // form's is the other.
            if (!is_host_order(a->order))
                for (std::int64_t i = 0; i < n; i++) a->batch[i].offset = host32(a->batch[i].offset, a->order);
            a->batch[n] = a->batch[n + 1] = kIdx1Slow[0];
            a->batch_first = next;
            a->batch_n = n;
            a->wait = a->batch;
        }
        const std::int64_t offset = a->wait->offset;
        if (offset >= a->span_lo && offset <= a->span_hi) return true;
        if (!leave_open(a)) return false;
        a->wait++;
    }
}

enum Answer { ANSWER_BAD, ANSWER_OK, ANSWER_GONE };

// The answer of the check for one entry, read from the file: the way every
// entry is answered that the match did not.  A forward stream may no
// longer hold the bytes it points at (ANSWER_GONE).
Answer entry_ok(Stream* s, const CheckState* cs, const unsigned char* e, ByteOrder o)
{
    const FourCC id = fourcc_at(e);
    const FourCC want = id == kRec ? kList : id;
    const std::int64_t off = get32(e + 8, o);
    bool gone = false;
    for (std::int64_t pos : {cs->movi_data + off, off}) {
        FourCC at;
        if (pos < cs->movi_first || pos > cs->movi_last) continue;
        if (stream_gone(s, pos)) {
            // Behind the window: the log of the headers met says which id
            // stands there, when a header does.
            FourCC logged;
            const int found = cs->idx1.log ? log_find(cs->idx1.log, pos, &logged) : -1;
            if (found == 1 && logged == want) return ANSWER_OK;
            // Another header there is an answer; no header, bytes unknown.
            if (found != 1) gone = true;
            continue;
        }
        if (check_read(s, pos, &at, 4) && at == want) return ANSWER_OK;
    }
    return gone ? ANSWER_GONE : ANSWER_BAD;
}

}  // namespace

void idx1_ahead_init(Idx1Ahead* a) { wait_for_none(a); }

void idx1_ahead_free(Idx1Ahead* a)
{
    std::free(a->batch);
    std::free(a->open);
    if (a->log && a->log->spill) std::fclose(a->log->spill);
    delete a->log;
    *a = Idx1Ahead{};
    wait_for_none(a);
}

void idx1_ahead_stop(Idx1Ahead* a)
{
    if (a->active) stop(a, waiting(*a), true);
    a->logging = false;
    wait_for_none(a);
}

std::int64_t idx1_ahead_next(const Idx1Ahead& a) { return a.active ? waiting(a) : a.next; }

void idx1_log(Idx1Ahead* a, std::int64_t pos, FourCC id)
{
    unsigned char e[12];
    for (int i = 0; i < 8; i++) e[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(pos) >> (8 * i));
    std::memcpy(e + 8, &id, 4);
    log_put(a->log, e);
}

void idx1_ahead_start(CheckState* cs, Stream* s, const ChunkHeader& h)
{
    Idx1Ahead& a = cs->idx1;
    idx1_ahead_free(&a);
    // Where the walk will look for the chunk after the movi list.
    const std::int64_t at = chunk_pos64(chunk_after(h));
    ChunkHeader idx1;
    // A forward stream cannot look ahead: its idx1 is read when the walk
    // gets there, against the log of the headers met.
    if (stream_forward(s)) {
        a.log = new (std::nothrow) HeaderLog;
        a.logging = a.log != nullptr;
        if (a.logging) wait_for_none(&a);
        return;
    }
    if (chunk_look_ahead(s, h, at, &idx1) || idx1.id != kIdx1) return;
    const std::int64_t count = std::min<std::int64_t>(idx1.size / 16, (cs->length - idx1.data) / 16);
    if (count == 0) return;
    a.batch = static_cast<Idx1Entry*>(std::malloc(sizeof(Idx1Entry) * (kAheadBatch + 2)));
    a.open = static_cast<std::int64_t*>(std::malloc(sizeof(std::int64_t) * kOpenMax));
    if (!a.batch || !a.open) {
        idx1_ahead_free(&a);
        return;
    }
    a.at = at;
    a.order = chunk_container(h).order;
    a.first = idx1.data;
    a.count = count;
    a.lo = cs->movi_first;
    a.last = cs->movi_last;
    a.active = a.usable = true;
    // Offsets count from the movi list type when the first one is smaller
    // than that list's position: the way nearly every writer counts.
    unsigned char e[16];
    if (stream_read_ahead(s, a.first, e, 16) != 16) {
        idx1_ahead_free(&a);
        return;
    }
    a.base = get32(e + 8, a.order) < static_cast<std::uint64_t>(cs->movi_data) ? cs->movi_data : 0;
    a.span_lo = a.lo - a.base;
    a.span_hi = a.last - a.base;
    // The first batch is read when the walk meets the first header.
    a.batch[0] = a.batch[1] = kIdx1Slow[0];
    a.wait = a.batch;
}

void idx1_ahead_feed_slow(CheckState* cs, Stream* s, std::int64_t pos, FourCC id)
{
    Idx1Ahead& a = cs->idx1;
    if (!a.active) {
        wait_for_none(&a);
        // A forward stream logs the headers instead, for idx1 to be
        // checked against when the walk gets there.
        if (a.logging) idx1_log(&a, pos, id);
        return;
    }
    if (!load(&a, s)) return;
    for (;;) {
        const std::int64_t target = a.base + a.wait->offset;
        if (target > pos) return;
        // An entry that points where the walk has gone past without
        // meeting a header of its id is left for the reading.
        if (!(target == pos && id == idx1_wanted(a.wait->id)) && !leave_open(&a)) return;
        a.wait++;
        if (!load(&a, s)) return;
    }
}

void check_idx1(DumpRun* run, Stream* s, const ChunkHeader& h, int depth, bool shown)
{
    CheckState* cs = run->check_state;
    if (!cs->movi_seen) return;
    const std::int64_t entries = chunk_span(h) / 16, first = h.data;
    const ByteOrder o = chunk_container(h).order;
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
        from = std::min(idx1_ahead_next(a), checked);
        for (std::size_t k = 0; k < a.open_n && a.open[k] < from; k++) {
            unsigned char e[16];
            if (!check_read(s, first + 16 * a.open[k], e, 16)) {
                from = checked;
                break;
            }
            answer(a.open[k], entry_ok(s, cs, e, o));
        }
    }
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
        for (std::int64_t k = 0; k < n; k++) answer(i + k, entry_ok(s, cs, entries_at + 16 * k, o));
    }
    std::free(batch);
    idx1_ahead_free(&a);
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
