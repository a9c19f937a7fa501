#include "dump.h"
#include "line.h"
#include "out.h"

int dump_standard(Stream* s, ChunkStack* st, int depth)
{
    const int base = depth;
    for (;;) {
        FourCC id, type;
        std::uint32_t size;
        if (out_failed() || dump_chunk_line(s, depth, &id, &size, &type)) return -1;
        // A size above 4 leaves room for a first child after the type.
        if (is_list_id(id) && size > 4) {
            if (chunk_descend(s, st)) return -1;
            depth++;
            continue;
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
