#include "line.h"

#include "out.h"

namespace {

const FourCC kRiff = make_fourcc('R', 'I', 'F', 'F');
const FourCC kList = make_fourcc('L', 'I', 'S', 'T');

// The four bytes of v in file order, each as the byte it is.
void print_fourcc(FourCC v)
{
    for (int n = 1; n <= 4; n++) out_char(static_cast<char>(fourcc_char(v, n)));
}

// Everything up to and including the size's closing parenthesis.
void print_head(std::int64_t pos, int depth, FourCC id, std::uint32_t size)
{
    out_hex(static_cast<std::uint64_t>(pos), 8);
    out_char(' ');
    out_spaces(4 * static_cast<std::size_t>(depth));
    print_fourcc(id);
    out_write(" (", 2);
    out_hex(size, 8);
    out_char(')');
}

}  // namespace

bool is_list_id(FourCC id) { return id == kRiff || id == kList; }

int dump_chunk_line(Stream* s, int depth, FourCC* id, std::uint32_t* size, FourCC* type)
{
    if (chunk_peek_id(s, id) || chunk_peek_size(s, size)) return -1;
    print_head(stream_tell(s), depth, *id, *size);
    if (!is_list_id(*id)) {
        out_char('\n');
        return 0;
    }
    if (chunk_peek_type(s, type)) return -1;
    out_write(" '", 2);
    print_fourcc(*type);
    out_write("'\n", 2);
    return 0;
}
