#include <climits>

#include "check.h"
#include "check_state.h"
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
// after the type.  The detailed dump passes over movi lists, except that
// the check walks them without showing them.
bool enters(const ChunkHeader& h, const DumpRun* run)
{
    // The verbose dump shows the chunks of an animation frame too.
    if (!h.list) return run->verbose && h.id == kAnmf && chunk_span(h) > kAnmfHeader;
    if (chunk_span(h) <= 4) return false;
    return run->standard || h.type != kMovi || run->check;
}

}  // namespace

int dump_walk(Stream* s, ChunkStack* st, DumpRun* run)
{
    int depth = 0;
    // Lines at this depth and deeper are not shown: the children of a movi
    // list that only the check walks.
    int hidden = kAllShown;
    ChunkHeader h;
    for (;;) {
        // A failed read, by the walk, a decoder or the check, ends the
        // file: nothing more is known of it.
        if (out_failed() || s->error) return -1;
        const bool shown = depth < hidden;
        if (chunk_read_header(s, st, &h) == 0) {
            if (shown) {
                emit_chunk(run, h, depth, parent_of(st));
                if (!h.list && (!run->standard || run->verbose) && dump_decode(s, st, h, depth, run)) {
                    if (run->check && !s->error && !out_failed()) check_decode_cut(run, h, depth);
                    return -1;
                }
            }
            if (run->check && !(run->check_state && check_frame(run->check_state, s, st, h, depth)))
                check_chunk(run, s, st, h, depth, shown);
            if (enters(h, run)) {
                if (h.list ? chunk_descend(s, st, &h) : chunk_descend_at(s, st, &h, h.data + kAnmfHeader))
                    return -1;
                depth++;
                if (!run->standard && h.type == kMovi && hidden == kAllShown) hidden = depth;
                continue;
            }
        } else {
            if (shown && h.got >= 8) emit_chunk(run, h, depth, parent_of(st));
            // A failed read is no cut: nothing is known of the bytes after it.
            if (run->check && !s->error) check_cut(run, st, h, depth, shown);
            if (shown || s->error) return -1;
            // Among the chunks only the check reads, a cut header ends the
            // movi list, as passing over it would have.
            while (depth >= hidden) {
                if (chunk_ascend(s, st, &h)) return -1;
                depth--;
                if (run->check) check_list_end(run, s, st, h, depth, depth < hidden);
            }
            hidden = kAllShown;
        }
        // The chunk is done: step to its next sibling.  A level that has
        // none finishes the list that holds it the same way.
        while (chunk_next(s, st, &h)) {
            if (s->error) return -1;
            if (depth == 0) return 0;
            if (chunk_ascend(s, st, &h)) return -1;
            depth--;
            if (run->check) check_list_end(run, s, st, h, depth, depth < hidden);
            if (depth < hidden) hidden = kAllShown;
        }
    }
}
