// The text writer's chunk line of an 8-byte header, made in place: most of
// the output of a big file, so the walk makes the lines of plain chunks
// itself (emit_plain_chunk) and the text writer shares this one body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "out.h"

// The indentation stops growing at this level, so that the bytes of output
// stay linear in the file however deep its lists nest; a deeper line says
// its level after the indentation instead.  Real files stay far above it.
inline constexpr int kIndentLevels = 64;

// Room the line takes in place, at most: position, blank, indentation, id,
// " (", size, ")", " 'type'", newline.
inline constexpr std::size_t kChunkLineRoom = 8 + 1 + 4 * kIndentLevels + 4 + 2 + 8 + 1 + 7 + 1;

// The line of a chunk at a position below 4 GiB, at depth up to
// kIndentLevels, up to its size's closing parenthesis, at p, which has
// kChunkLineRoom bytes of room; returns where the line goes on.  The id's
// bytes go out as they are.
[[gnu::always_inline]] inline char* chunk_line_in_place(char* p, std::uint32_t offset, FourCC id, std::uint32_t size,
                                                        int depth)
{
    char* const line = p;
    p[8] = ' ';
    p += 9;
    // Sixteen blanks at a time; what runs past the indentation is
    // overwritten by the id and the size, inside the room taken.
    static constexpr char kBlanks[] = "                ";
    std::memcpy(p, kBlanks, 16);
    for (int i = 4; i < depth; i += 4) std::memcpy(p + 4 * i, kBlanks, 16);
    p += 4 * depth;
    // A FourCC holds its bytes in file order.
    std::memcpy(p, &id, 4);
    p[4] = ' ';
    p[5] = '(';
    format_hex8_pair(line, offset, p + 6, size);
    p[14] = ')';
    return p + 15;
}
