// The walk over a RIFF file, and what a run asks of it.
//
// One walk serves every mode: it reads each chunk header through the
// cursor, hands the chunk, its decoded fields and any problems found to the
// writer of the run (text or JSON, see emit.h) and formats nothing itself.
// It keeps its nesting levels in the ChunkStack, not on the call stack, so
// any depth that fits in memory is walked.
#pragma once

#include <array>
#include <cstdint>

#include "chunk.h"
#include "run.h"

// Walks the whole file from position 0, the root entry innermost.  Returns
// 0 when the walk came to its end, -1 when a header was cut short by the end
// of the file, a read failed (s->error) or a write failed (run->out.failed()).
int dump_walk(Stream* s, ChunkStack* st, DumpRun* run);

// Decodes the header of the plain chunk h, whose line is written: the
// fields its id (and the list type of the innermost entry of st) has a
// layout for, in the detailed dump (or every layout when verbose).  The
// position is left at h's header.  -1 on a failed read, or for a stream
// header with fewer than four data bytes in the detailed walk.
int dump_decode(Stream* s, const ChunkStack* st, const ChunkHeader& h, int depth, DumpRun* run);

// What may decode a chunk, by the first character of its id (see
// decode.cpp); an INFO list's entries are told by their holder.
extern const std::array<std::uint8_t, 256> kDecodeFirst;

// The list type of the innermost entry of st: what holds its chunks (0 at
// the top level).
inline FourCC dump_holder(const ChunkStack* st) { return st && st->top > 1 ? st->entries[st->top - 1].type : 0; }

// Whether dump_decode may have anything to do for plain chunk h, inside
// the innermost entry of st: false for most chunks of a big file (the
// frames of a movi list), told on one table look-up.
// Its two parts: what the id tells, and whether every chunk of the
// innermost entry may decode (an INFO list's, in the verbose dump).
inline bool dump_may_decode_id(FourCC id, const RunPolicy& p) { return kDecodeFirst[fourcc_char(id, 1)] >> p.every_layout & 1; }
inline bool dump_may_decode_all(const ChunkStack* st, const RunPolicy& p)
{
    return p.every_layout && dump_holder(st) == make_fourcc("INFO");
}
inline bool dump_may_decode(const ChunkHeader& h, const ChunkStack* st, const RunPolicy& p)
{
    return dump_may_decode_id(h.id, p) || dump_may_decode_all(st, p);
}

// The layout that decodes chunk id inside a list of type holder (0 at the
// top level), after a stream header of stream_type; the detailed dump's
// own layouts only, unless verbose.  Null when there is none.
struct Row;
const Row* dump_layout_of(FourCC id, FourCC holder, FourCC stream_type, bool verbose);
