// Which layout decodes which chunk, and the decoding of one chunk's header.
#include <algorithm>
#include <cstdio>

#include "dump.h"
#include "fields.h"

namespace {

const FourCC kAvih = make_fourcc('a', 'v', 'i', 'h');
const FourCC kStrh = make_fourcc('s', 't', 'r', 'h');
const FourCC kStrf = make_fourcc('s', 't', 'r', 'f');
const FourCC kVids = make_fourcc('v', 'i', 'd', 's');
const FourCC kAuds = make_fourcc('a', 'u', 'd', 's');
const FourCC kFmt = make_fourcc('f', 'm', 't', ' ');
const FourCC kDs64 = make_fourcc('d', 's', '6', '4');

const FieldDesc* wave_table(std::uint32_t size)
{
    return size <= 16 ? wave_format_fields : wave_format_ex_fields;
}

// The layout that decodes a chunk of this id and declared size, or null.
const FieldDesc* table_for(FourCC id, std::uint32_t size, FourCC stream_type)
{
    if (id == kAvih) return avih_fields;
    if (id == kStrh) return strh_fields;
    if (id == kFmt) return wave_table(size);
    if (id == kStrf && stream_type == kVids) return strf_vids_fields;
    if (id == kStrf && stream_type == kAuds) return wave_table(size);
    if (id == kDs64) return ds64_fields;
    return nullptr;
}

// Remembers the type of the stream header whose data is at the position.
int note_stream_type(Stream* s, DumpRun* run)
{
    FourCC type;
    if (stream_read(s, &type, 4) != 4 || stream_seek(s, -4, SEEK_CUR)) return -1;
    run->last_stream_type = type;
    return 0;
}

// The table of a ds64 chunk: the entries that lie inside its span and in
// the file, at most as many as it says it has.
int ds64_entries(Stream* s, const ChunkHeader& h, int depth, DumpRun* run, std::uint32_t declared)
{
    const std::int64_t table = h.offset + 8 + 28;
    // Inside the chunk's span, clamped to the form that holds it, so that
    // the tables shown never share bytes and the output stays linear.
    std::int64_t room = chunk_span(h) >= 28 ? (chunk_span(h) - 28) / 12 : 0;
    std::int64_t length = s->limit;
    std::int64_t in_file = length > table ? (length - table) / 12 : 0;
    std::int64_t n = std::min<std::int64_t>({declared, room, in_file});
    for (std::int64_t i = 0; i < n; i++)
        if (dump_fields(run, s, h.offset, ds64_entry_fields, depth)) return -1;
    return 0;
}

}  // namespace

int dump_decode(Stream* s, const ChunkHeader& h, int depth, DumpRun* run)
{
    if (stream_seek(s, h.offset + 8, SEEK_SET)) return -1;
    if (h.id == kStrh && note_stream_type(s, run)) return -1;
    int status = 0;
    if (const FieldDesc* table = table_for(h.id, h.size, run->last_stream_type)) {
        status = dump_fields(run, s, h.offset, table, depth);
        if (status == 0 && h.id == kDs64) {
            std::uint32_t declared = 0;
            if (stream_seek(s, h.offset + 8 + 24, SEEK_SET) || read_le32(&declared, s)) declared = 0;
            status = s->error ? -1 : ds64_entries(s, h, depth, run, declared);
        }
    }
    if (stream_seek(s, h.offset, SEEK_SET)) return -1;
    return status;
}
