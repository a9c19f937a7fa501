// The JSON Lines writer's chunk record of a plain chunk, made in place: most
// of the output of a big file, so the walk makes the records of plain
// chunks itself, with the state of the buffer in registers, as it makes the
// text writer's lines (see emit_plain_begin), and json.cpp shares the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json.h"
#include "out.h"
#include "run.h"

// Room a chunk record takes after its head, at most, with 64 more that the
// block moves may run past its end.
inline constexpr std::size_t kJsonChunkRest = 384;

// Copies the head of a chunk record (n bytes of src, which holds them
// rounded up to 16 and then up to 64 bytes) in 16-byte moves: four and no
// loop for up to 64 bytes.
[[gnu::always_inline]] inline void json_copy_head(char* dst, const char* src, std::size_t n)
{
    std::memcpy(dst, src, 64);
    for (std::size_t i = 64; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
}

// ,"parent":P,"depth":D,"id":"ID","size": of a chunk with a four-byte id
// (P left out at the top level), made and kept for the next chunks in
// place of the one made longest ago (json.cpp).
char* json_new_place(char* at, FileMembers& m, FourCC id, int depth, std::int64_t parent, std::uint64_t key);

// The same, copied from an earlier chunk's with the same parent, depth and
// id when one of the last few had them: siblings follow each other, and
// the frames of a movi list take turns between two or three ids.
[[gnu::always_inline]] inline char* json_put_place(char* at, FileMembers& m, FourCC id, int depth,
                                                   std::int64_t parent)
{
    const std::uint64_t key = static_cast<std::uint32_t>(depth) | static_cast<std::uint64_t>(id) << 32;
    for (const JsonPlace& p : m.places) {
        if (p.parent == parent && p.key == key) {
            std::memcpy(at, p.text, sizeof p.text);
            return at + p.length;
        }
    }
    return json_new_place(at, m, id, depth, parent, key);
}

// The record of a plain chunk (an 8-byte header, not a list, its size as
// declared) after its head, when its position and size are both below
// 10^8, at at, which has kJsonChunkRest bytes of room: their digits are
// made together.  Returns its end.
[[gnu::always_inline]] inline char* json_plain_rest(char* at, FileMembers& m, std::uint32_t offset, FourCC id,
                                                    std::uint32_t size, int depth, std::int64_t parent)
{
    std::uint64_t offset_digits, size_digits;
    json_digits8_pair(offset, size, &offset_digits, &size_digits);
    at = json_put_digits8(at, offset_digits, false);
    at = json_put_place(at, m, id, depth, parent);
    at = json_put_digits8(at, size_digits, false);
    std::memcpy(at, "}\n", 2);
    return at + 2;
}

// The file's members, made again when the run moved to another file
// (json.cpp).
FileMembers& json_file_members(const DumpRun* run);

// The same for a chunk record: the file's since json_begin, while the
// name stays where it was.
inline FileMembers& json_chunk_members(const DumpRun* run)
{
    FileMembers& m = run->file_members;
    return m.made && m.at == run->file ? m : json_file_members(run);
}

// The records of a run of plain siblings at one depth, in one parent, made
// in place in the free part of the buffer, which is kept in registers
// while the run goes on.
struct JsonLines {
    char* next;
    std::uintptr_t last;  // a record may start at most here, the room it
                          // takes before the end of the buffer (0: nowhere)
    std::int64_t made;    // records made, not yet counted in the run
    std::size_t need;     // the room a record takes
    FileMembers* members;
    std::int64_t parent;
};

extern const Writer kJsonWriter;

// Whether the run's chunk records are the JSON writer's.
inline bool json_plain_writer(const DumpRun* run) { return run->writer == &kJsonWriter; }

// Starts the JSON writer's records of a run of plain chunks in the chunk
// at parent (-1 at the top level).
void json_plain_begin(const DumpRun* run, std::int64_t parent, JsonLines* l);

// After what else wrote (a record the walk's general steps made): the
// free part of the buffer again.
inline void json_plain_resume(const DumpRun* run, JsonLines* l)
{
    l->next = run->out.free_start();
    const std::size_t free = run->out.free_bytes();
    l->last = free >= l->need ? reinterpret_cast<std::uintptr_t>(l->next + (free - l->need)) : 0;
    l->made = 0;
}

// The record of the plain chunk at offset, as emit_chunk makes it; false,
// nothing written, when that must make it: a position or size of nine
// digits or more, or less room in the buffer than a record may take.
[[gnu::always_inline]] inline bool json_plain_line(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size,
                                                   int depth)
{
    if (reinterpret_cast<std::uintptr_t>(l->next) > l->last || offset >= 100000000 || size >= 100000000) [[unlikely]]
        return false;
    const std::string& head = l->members->chunk;
    const std::size_t n = head.size() - FileMembers::kHeadPadding;
    json_copy_head(l->next, head.data(), n);
    l->next = json_plain_rest(l->next + n, *l->members, static_cast<std::uint32_t>(offset), id, size, depth, l->parent);
    l->made++;
    return true;
}

// Keeps the records made and counts them, before anything else writes.
inline void json_plain_end(DumpRun* run, JsonLines* l)
{
    run->out.commit(l->next);
    run->chunks += l->made;
    l->made = 0;
}
