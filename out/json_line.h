// The JSON Lines writer's chunk record of a plain chunk, made in place: most
// of the output of a big file, so the walk makes the records of plain
// chunks itself, with the state of the buffer in registers, as it makes the
// text writer's lines (see emit_plain_begin), and json.cpp shares the body.
#pragma once

#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "json.h"
#include "out.h"
#include "run.h"

// Room a chunk record takes after its head, at most, with 64 more that the
// block moves may run past its end.
inline constexpr std::size_t kJsonChunkRest = 384;

// A run's place text ends with the id and ","size":.
inline constexpr std::size_t kJsonAfterId = 13;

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

// A decimal number kept in a word to be counted up: digit i from the
// least significant in byte i, as 0xF6 + d, so that a byte whose sum
// passes 9 carries out of it as a binary add carries.
inline constexpr std::uint64_t kByteOnes = 0x0101010101010101;
inline constexpr std::uint64_t kCarryBias = 0xF6 * kByteOnes;

// After a binary add to such a word of digits that are not biased: the
// bytes that carried out hold their digit unbiased (below 0x80); their
// bias back.  Twice when the least significant byte added was up to 18,
// which may carry two tens.
[[gnu::always_inline]] inline std::uint64_t json_rebias(std::uint64_t r)
{
    return r + (kByteOnes & ~(r >> 7)) * 0xF6;
}

// The eight digits of a word of json_digits8 or json_digits4 the other way
// round: the least significant in the low byte.
[[gnu::always_inline]] inline std::uint64_t json_digits_up(std::uint64_t digits) { return __builtin_bswap64(digits); }

// json_digits8 of v below 10^4, in fewer steps: its four digits in the
// high half of the word, the low half 0 (four leading zeros).
[[gnu::always_inline]] inline std::uint64_t json_digits4(std::uint32_t v)
{
    const std::uint64_t high = v * 5243 >> 19;  // v / 100
    std::uint64_t x = (static_cast<std::uint64_t>(v) << 16) + high * (1 - (std::uint64_t{100} << 16));
    const std::uint64_t q = (x * 103 >> 10) & 0x000F000F;  // x / 10 below 100
    x = (x << 8) + q * (1 - (std::uint64_t{10} << 8));
    return x << 32;
}

// Stores the word w as its bytes from the least significant.
[[gnu::always_inline]] inline void json_store_le64(char* at, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(at, &w, 8);
}

// A size below 100 as text that ends the record, its length, and the step
// from its chunk to the next (its header, the size and the pad byte) as
// digits to count up by, the least significant in the low byte, all below
// 10 so that they carry once.
struct JsonSmallSizes {
    std::array<std::uint32_t, 100> text;  // its bytes in memory order
    std::array<std::uint64_t, 100> step;
    std::array<std::uint8_t, 100> length;
    // The same in words, and the step itself, for the walk's quick loop,
    // where each is then one instruction.
    std::array<std::uint64_t, 100> length64;
    std::array<std::uint64_t, 100> by;
};
inline constexpr JsonSmallSizes kJsonSmall = [] {
    JsonSmallSizes t{};
    for (std::uint32_t v = 0; v < 100; v++) {
        char text[4] = {};
        char* at = text;
        if (v >= 10) *at++ = static_cast<char>('0' + v / 10);
        *at++ = static_cast<char>('0' + v % 10);
        *at++ = '}';
        *at++ = '\n';
        for (int i = 0; i < 4; i++) {
            const int shift = std::endian::native == std::endian::little ? 8 * i : 24 - 8 * i;
            t.text[v] |= std::uint32_t{static_cast<unsigned char>(text[i])} << shift;
        }
        t.length[v] = static_cast<std::uint8_t>(at - text);
        const std::uint32_t step = v + 8 + (v & 1);
        t.step[v] = step % 10 | step / 10 % 10 << 8 | step / 100 << 16;
        t.length64[v] = t.length[v];
        t.by[v] = step;
    }
    return t;
}();

// A record's text of n bytes, from src, which holds them padded to a
// multiple of 16 and to at least 128: eight moves and no loop for up to
// 128 bytes.
inline constexpr std::size_t kJsonRecordMoves = 128;
[[gnu::always_inline]] inline void json_copy_record(char* dst, const char* src, std::size_t n)
{
    std::memcpy(dst, src, kJsonRecordMoves);
    for (std::size_t i = kJsonRecordMoves; i < n; i += 16) [[unlikely]]
        std::memcpy(dst + i, src + i, 16);
}

// How wide the moves are that copy the records' text in the walk's quick
// loop: 16 bytes, which every x86-64 processor has (and any other, as the
// compiler lowers them), or 32, with the bit and byte-swap instructions
// that come with them.  Chosen once from the processor, or set (tests).
enum class JsonMoves : std::uint8_t { unchosen, narrow, wide };
extern JsonMoves json_moves;
JsonMoves json_choose_moves();  // json.cpp
inline JsonMoves json_moves_now()
{
    return json_moves != JsonMoves::unchosen ? json_moves : json_choose_moves();
}

// The records of a run of plain siblings at one depth, in one parent, made
// in place in the free part of the buffer, which is kept in registers
// while the run goes on.  The position of a record that follows the last
// is the last one's digits counted up by its step, not made afresh.
struct JsonLines {
    char* next;
    std::uintptr_t last;  // a record may start at most here, the room it
                          // takes before the end of the buffer (0: nowhere)
    std::int64_t made;    // records made, not yet counted in the run
    std::size_t need;     // the room a record takes
    std::size_t head_length;  // of {"record":"chunk", the file's members, ,"offset":
    const char* place;    // the run's JsonRunPlace text
    std::size_t place_length;
    // The record up to its size, the position's digits left out: the head,
    // count bytes for them, the place (json_plain_template); where the word
    // of the digits goes in it, its last 8 bytes.
    const char* text;
    std::size_t length, digits_at;
    char* room_end;          // the end of the buffer's free part
    // The digits of the next sibling's position, counted up from the last
    // record's while that was made here (else stale: made afresh with the
    // next); the count of them, and the word where it changes.
    std::uint64_t digits;
    std::uint64_t bound;
    std::size_t count;
    bool stale;
    std::uint64_t base;      // the position the word counts from, a multiple
                             // of 10^8 whose digits are in the text
    std::uint64_t zeros_bias;  // taken from the word, byte by byte, turns
                               // its digits into text and its leading
                               // zeros into the head's last bytes
    std::uint64_t counted_to;  // the position from which the word no longer
                               // stands for the digits as they are: their
                               // count changes, or counting ends
    FourCC ids[2];           // the last ids that needed no escape
    FourCC escaped;          // the last that did, when its place is the
    bool escaped_known;      // file members' escaped_place
    FileMembers* members;
    Out* out;  // sent on when the room runs out
    std::int64_t parent;
    int depth;
};

extern const Writer kJsonWriter;

// Whether the run's chunk records are the JSON writer's.
inline bool json_plain_writer(const DumpRun* run) { return run->writer == &kJsonWriter; }

// The place text of the run of plain chunks at depth in the chunk at parent
// (-1 at the top level), made when the last run's was another one
// (json.cpp).
const JsonRunPlace& json_run_place(FileMembers& m, std::int64_t parent, int depth);

// After what else wrote (a record the walk's general steps made): the
// free part of the buffer again.
inline void json_plain_resume(const DumpRun* run, JsonLines* l)
{
    l->next = run->out.free_start();
    const std::size_t free = run->out.free_bytes();
    l->room_end = l->next + free;
    l->last = free >= l->need && !l->stale ? reinterpret_cast<std::uintptr_t>(l->next + (free - l->need)) : 0;
    l->made = 0;
}

// Starts the JSON writer's records of a run of plain chunks at depth in the
// chunk at parent (-1 at the top level).
inline void json_plain_begin(const DumpRun* run, std::int64_t parent, int depth, JsonLines* l)
{
    FileMembers& m = json_chunk_members(run);
    l->members = &m;
    l->out = &run->out;
    l->head_length = m.head_length;
    l->need = l->head_length + kJsonChunkRest;
    // The place is made with the first record: many runs have none.
    l->parent = parent;
    l->depth = depth;
    l->place = nullptr;
    l->stale = true;
    l->ids[0] = m.plain_ids[0];
    l->ids[1] = m.plain_ids[1];
    l->escaped = m.escaped_place.id;
    l->escaped_known = m.escaped_place.parent == parent && m.escaped_place.depth == depth;
    json_plain_resume(run, l);
}

// Positions counted up in a word stay below this (from the multiple of
// 10^8 below), so that the next one with a size below 100 has eight
// digits still.
inline constexpr std::uint64_t kJsonCountedBelow = 100000000 - 8 - 100;

// The digits of the position of a record that does not follow one made
// here, and the run's place with the first record; false when the
// position is not counted or the place is too long for its block (the
// writer makes the record).
bool json_plain_restart(JsonLines* l, std::uint64_t offset);
// When the next record cannot be made as the last: the room again (the
// buffer sent on when it is short), and the digits afresh if the last was
// not made here; false, the record left to the writer, when there is no
// room even so or the output failed.
bool json_plain_retake(JsonLines* l, std::uint64_t offset);
// Leaves the next records to the writer until the digits are made afresh.
inline bool json_plain_give_up(JsonLines* l)
{
    l->stale = true;
    l->last = 0;
    return false;
}
// The bytes that stand for themselves in a JSON string: 0x20 to 0x7E but
// '"' and '\\'.
inline constexpr auto kJsonPlainBytes = [] {
    std::array<std::uint8_t, 256> plain{};
    for (int b = 0x20; b <= 0x7E; b++) plain[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
    return plain;
}();

// The same of two bytes, by the 16 bits of both: files that number their
// chunks ("c000", "c001", ...) ask it of every id.
inline constexpr auto kJsonPlainPairs = [] {
    std::array<std::uint8_t, 65536> plain{};
    // (The pairs of printable bytes only: few enough steps for any
    // compiler's constant evaluation.)
    for (std::size_t high = 0x20; high <= 0x7E; high++)
        if (kJsonPlainBytes[high])
            for (std::size_t low = 0x20; low <= 0x7E; low++) plain[high << 8 | low] = kJsonPlainBytes[low];
    return plain;
}();

// Whether the id needs no escapes.
[[gnu::always_inline]] inline bool json_plain_id(FourCC id)
{
    return kJsonPlainPairs[id & 0xFFFF] & kJsonPlainPairs[id >> 16];
}

// The same for an id that is not one of the last two, which it becomes
// when it needs none (json.cpp).
bool json_plain_new_id(JsonLines* l, FourCC id);
// Counts the digits, and makes the
// record's text for as many.
void json_plain_recount(JsonLines* l);

// The record of the plain chunk at offset, its id plain text or not, in
// room checked, the digits those of offset; false, nothing written, when
// its size has nine digits or more.
enum class JsonIdPlace {
    plain,    // the run's place, the id stored into it
    escaped,  // the run's place of its last id that needs escapes
    memo,     // the writer's last places (json_put_place)
};
template <JsonIdPlace place, bool recount = true>
[[gnu::always_inline]] inline bool json_plain_make(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size)
{
    char* at = l->next;
    json_copy_record(at, l->text, l->length);
    // The digits as text, the most significant first: eight of them, the
    // leading zeros turned into the bytes of the head they overwrite.
    json_store_le64(at + l->digits_at, json_digits_up(l->digits - l->zeros_bias));
    if constexpr (place == JsonIdPlace::plain) {
        at += l->length;
        std::memcpy(at - kJsonAfterId, &id, 4);
    } else if constexpr (place == JsonIdPlace::escaped) {
        at += l->digits_at + 8;
        std::memcpy(at, l->members->escaped_place.text, sizeof l->members->escaped_place.text);
        at += l->members->escaped_place.length;
    } else {
        at = json_put_place(at + l->digits_at + 8, *l->members, id, l->depth, l->parent);
    }
    // The next sibling's position: the header, the size and the pad byte
    // on.  Eight digits hold any position below 10^8; past it the writer
    // makes the records.  Most sizes have two digits, or four.
    const std::uint32_t pad = size & 1;
    if (size < 100) [[likely]] {
        std::memcpy(at, &kJsonSmall.text[size], 4);
        at += kJsonSmall.length[size];
        l->digits = json_rebias(l->digits + kJsonSmall.step[size]);
    } else {
        if (size >= 100000000) return json_plain_give_up(l);
        const std::uint64_t digits = size < 10000 ? json_digits4(size) : json_digits8(size);
        at = json_put_digits8(at, digits, false);
        std::memcpy(at, "}\n", 2);
        at += 2;
        l->digits = json_rebias(json_rebias(l->digits + json_digits_up(digits) + 8 + pad));
        if (offset + 8 + size + pad - l->base >= kJsonCountedBelow) json_plain_give_up(l);
    }
    l->next = at;
    l->made++;
    if constexpr (recount) {
        if (l->digits >= l->bound) [[unlikely]]
            json_plain_recount(l);
    }
    return true;
}

// The same for an id that needs escapes (json.cpp): the last such id, and
// another (whose place is then made for the next records, when it fits).
bool json_plain_escaped(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size);
bool json_plain_escaped_new(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size);

// The record of the plain chunk at offset (an 8-byte header, not a list,
// its size as declared), as emit_chunk makes it; false, nothing written,
// when that must make it: a position of 17 digits or more (or just below
// a multiple of 10^8), a size of nine or more, or
// less room in the buffer than a record may take.
[[gnu::always_inline]] inline bool json_plain_line(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size,
                                                   int)
{
    // Out of room, or no digits that stand for this position.
    if (reinterpret_cast<std::uintptr_t>(l->next) > l->last) [[unlikely]] {
        if (!json_plain_retake(l, offset)) return false;
    }
    if (id != l->ids[0] && id != l->ids[1]) [[unlikely]] {
        // The ids of a file of zeros, and others that need escapes; then
        // a new plain id (many files number their chunks).
        if (id == l->escaped && l->escaped_known) return json_plain_escaped(l, offset, id, size);
        if (!json_plain_new_id(l, id)) return json_plain_escaped_new(l, offset, id, size);
    }
    return json_plain_make<JsonIdPlace::plain>(l, offset, id, size);
}

// After the quick loop, its copy put back: the digits counted again where
// their count changes.
inline void json_quick_done(JsonLines* l)
{
    if (!l->stale && l->digits >= l->bound) json_plain_recount(l);
}

// Keeps the records made and counts them, before anything else writes.
inline void json_plain_end(DumpRun* run, JsonLines* l)
{
    l->members->plain_ids[0] = l->ids[0];
    l->members->plain_ids[1] = l->ids[1];
    run->out.commit(l->next);
    run->chunks += l->made;
    l->made = 0;
}
