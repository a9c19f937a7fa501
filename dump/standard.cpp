#include "dump.h"
#include "line.h"
#include "out.h"

int dump_standard(Stream* s, ChunkStack* st, int depth)
{
    const int base = depth;
    for (;;) {
        FourCC id;
        std::uint32_t size;
        if (out_failed() || chunk_peek_id(s, &id) || chunk_peek_size(s, &size)) return -1;
        dump_chunk_head(stream_tell(s), depth, id, size);
        if (is_list_id(id)) {
            FourCC type;
            if (chunk_peek_type(s, &type)) return -1;
            dump_list_type(type);
            // A size above 4 leaves room for a first child after the type.
            if (size > 4) {
                if (chunk_descend(s, st)) return -1;
                depth++;
                continue;
            }
        } else {
            dump_line_end();
        }
        // A level ends when it has no further sibling; its list is then
        // left and the walk steps on in the level above.
        while (chunk_next(s, st)) {
            if (depth == base) return 0;
            if (chunk_ascend(s, st)) return -1;
            depth--;
        }
    }
}
