#include <cstdio>

#include "dump.h"
#include "line.h"
#include "out.h"

FourCC last_stream_type = 0;

namespace {

const FourCC kMovi = make_fourcc('m', 'o', 'v', 'i');
const FourCC kAvih = make_fourcc('a', 'v', 'i', 'h');
const FourCC kStrh = make_fourcc('s', 't', 'r', 'h');
const FourCC kStrf = make_fourcc('s', 't', 'r', 'f');
const FourCC kVids = make_fourcc('v', 'i', 'd', 's');
const FourCC kAuds = make_fourcc('a', 'u', 'd', 's');
const FourCC kFmt = make_fourcc('f', 'm', 't', ' ');

const FieldDesc* wave_table(std::uint32_t size)
{
    return size <= 16 ? wave_format_fields : wave_format_ex_fields;
}

// The layout that decodes a chunk of this id and declared size, or null.
const FieldDesc* table_for(FourCC id, std::uint32_t size)
{
    if (id == kAvih) return avih_fields;
    if (id == kStrh) return strh_fields;
    if (id == kFmt) return wave_table(size);
    if (id == kStrf && last_stream_type == kVids) return strf_vids_fields;
    if (id == kStrf && last_stream_type == kAuds) return wave_table(size);
    return nullptr;
}

// Remembers the type of the stream header whose data is at the position.
int note_stream_type(Stream* s)
{
    FourCC type;
    if (stream_read(s, &type, 4) != 4 || stream_seek(s, -4, SEEK_CUR)) return -1;
    last_stream_type = type;
    return 0;
}

// Enters the chunk whose line (and its children's) is printed, decodes its
// header when its id has a layout, and leaves it again.
int decode_chunk(Stream* s, ChunkStack* st, FourCC id, std::uint32_t size, int depth)
{
    if (chunk_descend(s, st)) return -1;
    if (id == kStrh && note_stream_type(s)) return -1;
    if (const FieldDesc* table = table_for(id, size)) dump_fields(s, table, depth);
    return chunk_ascend(s, st);
}

}  // namespace

int dump_detailed(Stream* s, ChunkStack* st, int depth)
{
    const int base = depth;
    for (;;) {
        FourCC id, type;
        std::uint32_t size;
        if (out_failed() || dump_chunk_line(s, depth, &id, &size, &type)) return -1;
        // A movi list keeps its own line; chunk_next seeks past it whole.
        if (is_list_id(id) && type != kMovi && size > 4) {
            if (chunk_descend(s, st)) return -1;
            depth++;
            continue;
        }
        // The chunk is done: decode it, then step on.  A level that has no
        // further sibling finishes the list that holds it the same way.
        for (;;) {
            if (decode_chunk(s, st, id, size, depth)) return -1;
            if (chunk_next(s, st) == 0) break;
            if (depth == base) return 0;
            const ChunkEntry& list = st->entries[st->top - 1];
            id = list.id;
            size = static_cast<std::uint32_t>(list.size);
            if (chunk_ascend(s, st)) return -1;
            depth--;
        }
    }
}
