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

// The bytes of the line of a plain chunk at depth (no list type), with its
// newline: position, blank, indentation, id, " (", size, ")\n".  Making it
// writes no byte past them.
constexpr std::size_t chunk_line_length(int depth) { return 25 + 4 * static_cast<std::size_t>(depth); }

// The blanks go in 16-byte stores from the blank after the position on:
// one, and one more for each 16 bytes of indentation.  The last ends at
// most 16 bytes past the indentation, where the id, " (" and the size
// take 14 and the line goes on.
// The line of a chunk at a position below 4 GiB, at depth up to
// kIndentLevels, up to its size's closing parenthesis, at p, which has
// kChunkLineRoom bytes of room.  A newline follows the parenthesis: the
// caller keeps it or writes over it.  Returns the byte after the
// parenthesis.  The id's bytes go out as they are.
[[gnu::always_inline]] inline char* chunk_line_in_place(char* p, std::uint32_t offset, FourCC id, std::uint32_t size,
                                                        int depth)
{
    const std::size_t indent = 4 * static_cast<std::size_t>(depth);
    char* const q = p + indent;
#if defined(__SSE2__)
    // Five stores on this little-endian machine, each of a register: the
    // blanks; 16 bytes from the id on that hold " (" and ")\n" where they
    // go; the id; the position's digits; the size's.
    // (The constants held in registers: the compiler would make each line
    // load them again.)
    __m128i blanks = _mm_set1_epi8(' ');
    __m128i around = _mm_setr_epi8(0, 0, 0, 0, ' ', '(', 0, 0, 0, 0, 0, 0, 0, 0, ')', '\n');
    __asm__("" : "+x"(blanks));
    __asm__("" : "+x"(around));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), blanks);
    for (std::size_t i = 16; i <= indent; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 + i), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 9), around);
    // A FourCC holds its bytes in file order.
    std::memcpy(q + 9, &id, 4);
    const __m128i digits = format_hex8_pair_digits(offset, size);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), digits);
    _mm_storeh_pi(reinterpret_cast<__m64*>(q + 15), _mm_castsi128_ps(digits));
#else
    static constexpr char kBlanks[] = "                ";
    for (std::size_t i = 0; i <= indent; i += 16) std::memcpy(p + 8 + i, kBlanks, 16);
    // A FourCC holds its bytes in file order.
    std::memcpy(q + 9, &id, 4);
    q[13] = ' ';
    q[14] = '(';
    format_hex8_pair(p, offset, q + 15, size);
    q[23] = ')';
    q[24] = '\n';
#endif
    return q + 24;
}

