#include <climits>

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
    ChunkHeader h;
    for (;;) {
        // A failed read, by the walk, a decoder or the check, ends the
        // file: nothing more is known of it.
        if (out_failed() || stream_failed(s)) return -1;
        const bool shown = depth < hidden;
        if (chunk_read_header(s, st, &h) == 0) {
            if (shown) {
                emit_chunk(run, h, depth, parent_of(st));
                if (!h.list && policy.decode && dump_decode(s, st, h, depth, run)) {
                    if (o && o->field_cut && !stream_failed(s) && !out_failed()) o->field_cut(run, h, depth);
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
            if (shown && h.got >= 8) emit_chunk(run, h, depth, parent_of(st));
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
