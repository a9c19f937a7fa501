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

// What may decode a chunk, by the first two characters of its id (see
// decode.cpp): for each pair, bit 0 when an id that starts so decodes in
// the detailed dump, bit 1 in the verbose one; bit 2 is set in all; bit 3
// (kDecodePairList) when a list id of a container of four-character ids
// starts so, so that the walk's quickest loop stops at both on one byte.
inline constexpr unsigned kDecodePairList = 8;
struct DecodePairs {
    std::uint8_t modes[65536] = {};
    constexpr DecodePairs();
};
extern const DecodePairs kDecodePairs;
// Whether id is an id that decodes, in mode m (of dump_decode_mode).
bool dump_decodes_id(FourCC id, unsigned m);

// The list type of the innermost entry of st: what holds its chunks (0 at
// the top level, the root entry's).
inline FourCC dump_holder(const ChunkStack* st) { return st->entries[st->top - 1].type; }

// What dump_decode may do for the plain chunks inside the innermost entry
// of st under policy p, the same for all of them: 0 nothing; 1 the
// detailed dump's headers; 2 every layout and derived value; 4 every chunk
// (an INFO list's entries under -v, which are all text).
inline unsigned dump_decode_mode(const ChunkStack* st, const RunPolicy& p)
{
    if (!p.decode) return 0;
    if (!p.every_layout) return 1;
    return dump_holder(st) == make_fourcc("INFO") ? 4 : 2;
}

// Whether dump_decode may have anything to do for a plain chunk of id
// where the mode is m (0: never): false for most chunks of a big file (the
// frames of a movi list) on one bit of a table by the id's first two
// characters; only the ids that start so are compared.
// Its first half, the table's bit alone: false means nothing to decode.
inline bool dump_may_decode_pair(FourCC id, unsigned m)
{
    const unsigned pair = fourcc_char(id, 1) | fourcc_char(id, 2) << 8;
    return kDecodePairs.modes[pair] & m;
}
inline bool dump_may_decode(FourCC id, unsigned m) { return dump_may_decode_pair(id, m) && dump_decodes_id(id, m); }

// The same in the walk's terms, for a policy that decodes: what the id
// tells, and whether every chunk of the innermost entry of st may decode
// (an INFO list's, in the verbose dump).
inline unsigned dump_decode_mode_of(const RunPolicy& p) { return p.every_layout ? 2 : 1; }
inline bool dump_may_decode_id(FourCC id, const RunPolicy& p) { return dump_may_decode(id, dump_decode_mode_of(p)); }
inline bool dump_may_decode_all(const ChunkStack* st, const RunPolicy& p)
{
    return p.every_layout && dump_holder(st) == make_fourcc("INFO");
}

// The layout that decodes chunk id inside a list of type holder (0 at the
// top level), after a stream header of stream_type; the detailed dump's
// own layouts only, unless verbose.  Null when there is none.
struct Row;
const Row* dump_layout_of(FourCC id, FourCC holder, FourCC stream_type, bool verbose);
