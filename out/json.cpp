// The JSON Lines writer: one object per line, as the walk goes.
//
// Each record is written straight into the output buffer.  The members
// that name the file are the same for every record of a file, so they are
// escaped once, when the file changes, and copied from then on.
#include "json.h"
#include "json_line.h"

#include "guid.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "out.h"
#include "writers.h"

namespace {

const char kHex[] = "0123456789abcdef";

constexpr std::size_t kHeadPadding = FileMembers::kHeadPadding;


// Whether each byte of the word x is printable ASCII other than '"' and
// '\\', which stand for themselves in a JSON string: all bytes at once.
template <typename Word>
bool plain_word(Word x)
{
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF, highs = ones * 0x80;
    const auto zero_byte = [](Word y) { return static_cast<Word>((y - ones) & ~y & highs); };
    const Word below = (x - 0x20 * ones) & ~x & highs;  // a byte under 0x20
    const Word above = ((x + ones) | x) & highs;         // a byte over 0x7E
    return !(below | above | zero_byte(x ^ 0x22 * ones) | zero_byte(x ^ 0x5C * ones));
}

// The same for n bytes: a name that needs no escape and is UTF-8 as it is.
bool plain_text(const char* p, std::size_t n)
{
    std::uint64_t w;
    if (n < 8) {
        for (std::size_t i = 0; i < n; i++)
            if (!plain_word(static_cast<unsigned char>(p[i]) * std::uint64_t{0x0101010101010101})) return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&w, p + i, 8);
        if (!plain_word(w)) return false;
    }
    std::memcpy(&w, p + n - 8, 8);
    return plain_word(w);
}

FileMembers& file_members(const DumpRun* run)
{
    FileMembers& cache = run->file_members;
    const char* name = run->file ? run->file : "";
    // The same name at the same place: no need to measure it again.
    const std::size_t known = cache.name.size();
    if (cache.made && cache.at == name && std::memcmp(cache.name.data(), name, known) == 0 && name[known] == '\0')
        return cache;
    const std::size_t n = std::strlen(name);
    if (cache.made && cache.name.size() == n && std::memcmp(cache.name.data(), name, n) == 0) {
        cache.at = name;
        return cache;
    }
    cache.made = true;
    cache.at = name;
    cache.name.assign(name, n);
    cache.changes++;
    // The string keeps its room from one file to the next.
    std::string& c = cache.chunk;
    static constexpr char kStart[] = "{\"record\":\"chunk\",\"file\":\"", kEnd[] = "\",\"offset\":";
    constexpr std::size_t start = sizeof kStart - 1, end = sizeof kEnd - 1;
    if (plain_text(name, n)) {
        // Most names: made in one piece.
        cache.head_length = start + n + end;
        c.resize(cache.head_length + kHeadPadding);
        char* at = c.data();
        std::memcpy(at, kStart, start);
        std::memcpy(at + start, name, n);
        std::memcpy(at + start + n, kEnd, end);
        cache.members_length = start + n + 1 - FileMembers::kMembersAt;
        return cache;
    }
    c.assign(kStart, start);
    json_append_text(&c, name, n);
    c += '"';
    if (!json_valid_utf8(name, n)) {
        c += ",\"file_bytes\":\"";
        const std::size_t at = c.size();
        c.resize(at + 6 * n);
        c.resize(at + json_escape_bytes(c.data() + at, reinterpret_cast<const unsigned char*>(name), n));
        c += '"';
    }
    cache.members_length = c.size() - FileMembers::kMembersAt;
    c.append(kEnd + 1, end - 1);  // after the quote
    cache.head_length = c.size();
    c.append(kHeadPadding, '\0');
    return cache;
}

// {"record":"KIND", and the file's members.
void begin_record(const DumpRun* run, const char* kind)
{
    Out& out = run->out;
    out.write("{\"record\":\"", 11);
    out.str(kind);
    out.write("\",", 2);
    const std::string_view m = file_members(run).members();
    out.write(m.data(), m.size());
}

// Appends literal text of known length to the record being built at *at.
template <std::size_t N>
void put(char*& at, const char (&s)[N])
{
    std::memcpy(at, s, N - 1);
    at += N - 1;
}

// A four-character code as a quoted string, its bytes in file order;
// returns its end.
char* put_fourcc(char* at, FourCC v)
{
    *at++ = '"';
    // Most codes are plain text that stands for itself; a FourCC holds
    // its bytes in file order.
    if (plain_word(v)) {
        std::memcpy(at, &v, 4);
        at += 4;
    } else {
        unsigned char b[4];
        for (int n = 1; n <= 4; n++) b[n - 1] = fourcc_char(v, n);
        at += json_escape_bytes(at, b, 4);
    }
    *at++ = '"';
    return at;
}

// Plain text of n bytes (a name or a GUID, no escapes needed), quoted.
char* put_text(char* at, const char* text, std::size_t n)
{
    *at++ = '"';
    std::memcpy(at, text, n);
    at += n;
    *at++ = '"';
    return at;
}

// Bytes of unbounded length as a quoted string, through a small buffer.
void out_bytes_string(Out& out, const unsigned char* p, std::size_t n)
{
    out.put('"');
    char buf[6 * 256];
    while (n) {
        std::size_t take = n < 256 ? n : 256;
        out.write(buf, json_escape_bytes(buf, p, take));
        p += take;
        n -= take;
    }
    out.put('"');
}

void out_cstr_string(Out& out, const char* s)
{
    out_bytes_string(out, reinterpret_cast<const unsigned char*>(s), std::strlen(s));
}

// The shortest decimal that reads back as d, or as the float d is when a
// float holds it exactly (a 4-byte field: 0.1, not 0.10000000149011612);
// null for an infinity or a NaN, which JSON has no number for.
void out_number(Out& out, double d)
{
    if (!std::isfinite(d)) {
        out.write("null", 4);
        return;
    }
    char num[40];
    const auto f = static_cast<float>(d);
    const std::to_chars_result r = static_cast<double>(f) == d ? std::to_chars(num, num + sizeof num, f)
                                                                : std::to_chars(num, num + sizeof num, d);
    out.write(num, static_cast<std::size_t>(r.ptr - num));
}

}  // namespace

std::size_t json_escape_bytes(char* dst, const unsigned char* p, std::size_t n)
{
    char* at = dst;
    for (std::size_t i = 0; i < n; i++) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b <= 0x7E && b != '"' && b != '\\') {
            *at++ = static_cast<char>(b);
        } else {
            put(at, "\\u00");
            *at++ = kHex[b >> 4];
            *at++ = kHex[b & 15];
        }
    }
    return static_cast<std::size_t>(at - dst);
}

bool json_valid_utf8(const char* p, std::size_t n)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n;) {
        std::size_t bad;
        std::size_t len = utf8_length(u + i, n - i, &bad);
        if (!len) return false;
        i += len;
    }
    return true;
}

void json_append_text(std::string* dst, const char* p, std::size_t n)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = u[i];
        std::size_t bad;
        std::size_t len = utf8_length(u + i, n - i, &bad);
        if (len == 0) {
            *dst += "\xEF\xBF\xBD";  // U+FFFD
            i += bad;
            continue;
        }
        if (len > 1) {
            dst->append(p + i, len);
        } else if (b == '"' || b == '\\') {
            *dst += '\\';
            *dst += static_cast<char>(b);
        } else if (b == '\n') {
            *dst += "\\n";
        } else if (b == '\r') {
            *dst += "\\r";
        } else if (b == '\t') {
            *dst += "\\t";
        } else if (b == '\b') {
            *dst += "\\b";
        } else if (b == '\f') {
            *dst += "\\f";
        } else if (b < 0x20 || b == 0x7F) {
            *dst += "\\u00";
            *dst += kHex[b >> 4];
            *dst += kHex[b & 15];
        } else {
            *dst += static_cast<char>(b);
        }
        i += len;
    }
}

namespace {

// Up to 16 characters of literal text, padded to 16 bytes so that they
// go out in one move.
template <std::size_t N>
struct Block {
    static_assert(N <= 17);
    static constexpr std::size_t size = N - 1;
    char text[16] = {};
    consteval Block(const char (&s)[N])
    {
        for (std::size_t i = 0; i < size; i++) text[i] = s[i];
    }
};

// Stores text B with one 16-byte move (the room taken covers the bytes
// past it, which what follows overwrites) and returns where it ends.
template <Block B>
char* put16(char* at)
{
    static constexpr auto block = B;
    std::memcpy(at, block.text, 16);
    return at + B.size;
}

// A code that stands for itself, quoted, with one 8-byte move.
char* put_plain_fourcc(char* at, FourCC v)
{
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t quoted = 0x220000000022 | static_cast<std::uint64_t>(v) << 8;
        std::memcpy(at, &quoted, 8);
        return at + 6;
    } else {
        return put_fourcc(at, v);
    }
}

constexpr std::size_t kChunkRest = kJsonChunkRest;

// ,"parent":P,"depth":D,"id": into at; P is left out for a chunk at the
// top level.  Returns its end.
char* put_parent_depth(char* at, int depth, std::int64_t parent)
{
    if (parent >= 0) {
        at = put16<",\"parent\":">(at);
        at = json_put_udec(at, static_cast<std::uint64_t>(parent));
    }
    // Most depths are one digit, which goes into the block at its place.
    if (static_cast<unsigned>(depth) < 10) [[likely]] {
        at = put16<",\"depth\":0,\"id\":">(at);
        at[-7] = static_cast<char>('0' + depth);
        return at;
    }
    at = put16<",\"depth\":">(at);
    at = json_put_udec(at, static_cast<std::uint64_t>(depth));
    return put16<",\"id\":">(at);
}

// The record after {"record":"chunk", the file's members, ,"offset": into
// at, which has kChunkRest bytes of room; returns its end.
[[gnu::always_inline]] inline char* chunk_rest(char* at, FileMembers& m, const ChunkHeader& h, int depth,
                                               std::int64_t parent)
{
    // The position and the size are most often both below 10^8: their
    // digits are made together.
    const auto offset = static_cast<std::uint64_t>(h.offset);
    const bool short_numbers = offset < 100000000 && h.size < 100000000;
    std::uint64_t size_digits = 0;
    if (short_numbers) [[likely]] {
        std::uint64_t offset_digits;
        json_digits8_pair(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(h.size), &offset_digits,
                          &size_digits);
        at = json_put_digits8(at, offset_digits, false);
    } else {
        at = json_put_udec(at, offset);
    }
    const bool w64 = chunk_guid_ids(h);
    if (!w64) [[likely]] {
        at = json_put_place(at, m, h.id, depth, parent);
    } else {
        // The name the line shows, and the GUID itself.
        at = put_parent_depth(at, depth, parent);
        char name[kGuidText];
        at = put_text(at, name, w64_name(h.id, h.id_rest, name));
        unsigned char g[16];
        std::memcpy(g, &h.id, 4);
        std::memcpy(g + 4, h.id_rest, 12);
        guid_text(g, name);
        at = put16<",\"guid\":">(at);
        at = put_text(at, name, kGuidText - 1);
        at = put16<",\"size\":">(at);
    }
    at = short_numbers ? json_put_digits8(at, size_digits, false) : json_put_udec(at, h.size);
    // A cut header has no step: its size was never resolved.  A Wave64
    // size counts its header, and is never resolved.
    if (h.step != h.size && !w64 && chunk_whole(h)) [[unlikely]] {
        at = put16<",\"size64\":">(at);
        at = json_put_udec(at, static_cast<std::uint64_t>(h.step));
    }
    if (h.list) {
        if (!chunk_whole(h)) {
            at = put16<",\"cut\":true">(at);
        } else if (w64) {
            at = put16<",\"list_type\":">(at);
            char name[kGuidText];
            at = put_text(at, name, w64_name(h.type, h.type_rest, name));
        } else {
            at = put16<",\"list_type\":">(at);
            at = plain_word(h.type) ? put_plain_fourcc(at, h.type) : put_fourcc(at, h.type);
        }
    }
    std::memcpy(at, "}\n", 2);
    return at + 2;
}

void json_begin(const DumpRun* run)
{
    // A new file, perhaps under a name held where the last one was.
    file_members(run);
}

// A chunk record when the buffer lacks the room for it: through a copy.
[[gnu::noinline]] void chunk_pieces(Out& out, FileMembers& m, std::size_t head, const ChunkHeader& h, int depth,
                                    std::int64_t parent)
{
    out.write(m.chunk.data(), head);
    char copy[kChunkRest];
    out.write(copy, static_cast<std::size_t>(chunk_rest(copy, m, h, depth, parent) - copy));
}

void json_chunk(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent)
{
    Out& out = run->out;
    FileMembers& m = json_chunk_members(run);
    const std::size_t head = m.head_length;
    // The record goes straight into the output buffer when the buffer has
    // room for the whole of it.
    if (out.free_bytes() < head + kChunkRest) [[unlikely]] {
        chunk_pieces(out, m, head, h, depth, parent);
        return;
    }
    char* const room = out.free_start();
    json_copy_head(room, m.chunk.data(), head);
    out.commit(chunk_rest(room + head, m, h, depth, parent));
}

void json_field(const DumpRun* run, std::int64_t chunk_offset, int, const FieldEvent& f)
{
    Out& out = run->out;
    begin_record(run, "field");
    out.write(",\"chunk\":", 9);
    out.dec(chunk_offset);
    char code[32];
    char* at = code;
    put(at, ",\"id\":");
    at = put_fourcc(at, f.chunk_id);
    out.write(code, static_cast<std::size_t>(at - code));
    if (f.index >= 0) {
        out.write(",\"index\":", 9);
        out.dec(f.index);
    }
    out.write(",\"name\":", 8);
    out_cstr_string(out, f.name);
    out.write(",\"value\":", 9);
    switch (f.kind) {
    case VALUE_SIGNED:
        out.dec(f.sval);
        break;
    case VALUE_UNSIGNED: {
        char num[20];
        out.write(num, format_udec(num, f.uval));
        break;
    }
    case VALUE_FOURCC:
        at = put_fourcc(code, f.code);
        out.write(code, static_cast<std::size_t>(at - code));
        break;
    case VALUE_STRING:
        out_bytes_string(out, f.bytes, f.nbytes);
        break;
    case VALUE_FLOAT:
        out_number(out, f.dval);
        break;
    }
    // The value holds the first kTextKept bytes of a longer text.
    if (f.cut) out.write(",\"cut\":true", 11);
    out.write(",\"text\":", 8);
    out_bytes_string(out, reinterpret_cast<const unsigned char*>(f.text), f.ntext);
    out.write("}\n", 2);
}

void json_problem(const DumpRun* run, std::int64_t chunk_offset, int, Severity severity, const char* code,
                  const char* text)
{
    Out& out = run->out;
    begin_record(run, "problem");
    out.write(",\"chunk\":", 9);
    out.dec(chunk_offset);
    out.write(",\"severity\":\"", 13);
    out.str(severity_name(severity));
    out.write("\",\"code\":", 9);
    out_cstr_string(out, code);
    out.write(",\"text\":", 8);
    out_cstr_string(out, text);
    out.write("}\n", 2);
}

void json_message(const DumpRun* run, const char* text)
{
    Out& out = run->out;
    begin_record(run, "error");
    out.write(",\"message\":\"", 12);
    // The message of a file that cannot be opened holds its name.
    std::string body;
    json_append_text(&body, text, std::strlen(text));
    out.write(body.data(), body.size());
    out.write("\"}\n", 3);
}

void json_end(const DumpRun* run, bool ok, Verdict verdict)
{
    Out& out = run->out;
    // One a file: built in place as a chunk record is, after its members.
    const std::string_view members = file_members(run).members();
    constexpr std::size_t kHead = 16, kRest = 96;  // {"record":"end", and the rest
    char copy[kRest];
    char* const room = out.room(kHead + members.size() + kRest);
    char* at = copy;
    if (room) {
        std::memcpy(room, "{\"record\":\"end\",", kHead);
        std::memcpy(room + kHead, members.data(), members.size());
        at = room + kHead + members.size();
    } else {
        out.write("{\"record\":\"end\",", kHead);
        out.write(members.data(), members.size());
    }
    char* const rest = at;
    at = put16<",\"status\":\"">(at);
    at = ok ? put16<"ok\"">(at) : put16<"failed\"">(at);
    at = put16<",\"chunks\":">(at);
    at = json_put_udec(at, static_cast<std::uint64_t>(run->chunks));
    if (run->check) {
        at = put16<",\"verdict\":\"">(at);
        const char* v = verdict_name(verdict);
        const std::size_t n = std::strlen(v);
        std::memcpy(at, v, n);
        at += n;
        *at++ = '"';
    }
    std::memcpy(at, "}\n", 2);
    at += 2;
    if (room)
        out.commit(at);
    else
        out.write(rest, static_cast<std::size_t>(at - rest));
}

}  // namespace

char* json_new_place(char* at, FileMembers& m, FourCC id, int depth, std::int64_t parent, std::uint64_t key)
{
    char* const from = at;
    at = put_parent_depth(at, depth, parent);
    at = plain_word(id) ? put_plain_fourcc(at, id) : put_fourcc(at, id);
    at = put16<",\"size\":">(at);
    const auto n = static_cast<std::size_t>(at - from);
    JsonPlace& p = m.places[m.place_next];
    if (n <= sizeof p.text) {
        std::memcpy(p.text, from, n);
        p.length = static_cast<std::uint8_t>(n);
        p.parent = parent;
        p.key = key;
        m.place_next = (m.place_next + 1) % std::size(m.places);
    }
    return at;
}

FileMembers& json_file_members(const DumpRun* run) { return file_members(run); }

namespace {

[[gnu::noinline]] void make_run_place(JsonRunPlace& p, std::int64_t parent, int depth)
{
    p.parent = parent;
    p.depth = depth;
    char text[128];
    char* at = put_parent_depth(text, depth, parent);
    at = put16<"\"____\",\"size\":">(at);
    const auto n = static_cast<std::size_t>(at - text);
    p.length = n <= sizeof p.text ? static_cast<std::uint8_t>(n) : 0;
    std::memcpy(p.text, text, sizeof p.text);
}

}  // namespace

const JsonRunPlace& json_run_place(FileMembers& m, std::int64_t parent, int depth)
{
    JsonRunPlace& p = m.run_place;
    if (p.parent != parent || p.depth != depth) {
        make_run_place(p, parent, depth);
        m.changes++;
    }
    return p;
}

namespace {

// v as a word of digits to count up in.
constexpr std::uint64_t counting_word(std::uint64_t v)
{
    std::uint64_t w = 0;
    for (int i = 0; i < 8; i++, v /= 10) w |= (0xF6 + v % 10) << 8 * i;
    return w;
}

// What turns the word of the digits, less it byte by byte, into their text
// (from its least significant byte, each digit 0xF6 + d), and its 8 -
// count leading zeros into the last bytes of the head (,"offset":) they
// overwrite, by count.  No byte borrows: each is at least its bias.
constexpr auto kZerosBias = [] {
    std::array<std::uint64_t, 9> t{};
    constexpr char kLast[] = "offset\":";
    for (unsigned count = 1; count <= 8; count++)
        for (unsigned i = 0; i < 8; i++) {
            const unsigned byte = i < count ? '0' : static_cast<unsigned char>(kLast[7 - i + count]);
            t[count] |= std::uint64_t{0xF6 - byte} << 8 * i;
        }
    return t;
}();

}  // namespace

bool json_plain_restart(JsonLines* l, std::uint64_t offset)
{
    if (!l->place) {
        const JsonRunPlace& p = json_run_place(*l->members, l->parent, l->depth);
        if (!p.length) return false;
        l->place = p.text;
        l->place_length = p.length;
    }
    // The word counts the eight digits below 10^8; those above, of a file
    // past 100 MB, stay in the record's text until the word carries.
    constexpr std::uint64_t kWord = 100000000;
    const std::uint64_t high = offset / kWord, low = offset % kWord;
    if (low >= kJsonCountedBelow || high >= kWord) return false;
    l->base = offset - low;
    l->digits = json_digits_up(json_digits8(static_cast<std::uint32_t>(low))) + kCarryBias;
    l->stale = false;
    if (!high) {
        json_plain_recount(l);
        return true;
    }
    const std::uint64_t high_digits = json_digits8(static_cast<std::uint32_t>(high));
    const std::size_t count = 8 + 8 - static_cast<std::size_t>(std::countr_zero(high_digits | std::uint64_t{1} << 56) / 8);
    l->count = count;
    l->bound = counting_word(kJsonCountedBelow);
    l->zeros_bias = kZerosBias[8];
    l->counted_to = l->base + kJsonCountedBelow;
    FileMembers& m = *l->members;
    const std::size_t digits_end = l->head_length + count;
    l->digits_at = digits_end - 8;
    l->length = digits_end + l->place_length;
    if (m.record_made != m.changes || m.record_count != count || m.record_high != high) {
        json_put_digits8(m.chunk.data() + l->head_length, high_digits, false);
        std::memcpy(m.chunk.data() + digits_end, l->place, sizeof(JsonRunPlace::text));
        m.record_made = m.changes;
        m.record_count = count;
        m.record_high = high;
    }
    l->text = m.chunk.data();
    return true;
}

bool json_plain_retake(JsonLines* l, std::uint64_t offset)
{
    if (l->stale && !json_plain_restart(l, offset)) return false;
    auto free = static_cast<std::size_t>(l->room_end - l->next);
    if (free < l->need) {
        // The records go on in place after the buffer is sent, not one
        // through the writer's copy and the next few out of the loops.
        l->out->commit(l->next);
        l->out->make_room();
        l->next = l->out->free_start();
        free = l->out->free_bytes();
        l->room_end = l->next + free;
        if (free < l->need || l->out->failed()) return json_plain_give_up(l);
    }
    l->last = reinterpret_cast<std::uintptr_t>(l->next + (free - l->need));
    return true;
}


void json_plain_recount(JsonLines* l)
{
    // The word of the last position counted.
    constexpr std::uint64_t kEnd = counting_word(kJsonCountedBelow);
    if (l->digits >= kEnd) {
        json_plain_give_up(l);
        return;
    }
    // The digits below the leading zeros, at least one.
    const std::uint64_t plain = l->digits - kCarryBias;
    const auto count = static_cast<unsigned>(plain ? (std::bit_width(plain) + 7) / 8 : 1);
    l->count = count;
    l->bound = count < 8 ? kCarryBias + (std::uint64_t{1} << 8 * count) : kEnd;
    l->zeros_bias = kZerosBias[count];
    constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    l->counted_to = l->base + (count < 8 ? kPowers[count] : kJsonCountedBelow);
    // The record's text for count digits.
    FileMembers& m = *l->members;
    const std::size_t digits_end = l->head_length + count;
    l->digits_at = digits_end - 8;
    l->length = digits_end + l->place_length;
    // After the head in the same text: the digits' room (the word of the
    // digits covers it) and the place.
    // (Sixteen digits at most, the copy's last move past the place, and a
    // head of at least 37 bytes.)
    static_assert(FileMembers::kHeadPadding >= 16 + sizeof(JsonRunPlace::text) + 16 &&
                  37 + FileMembers::kHeadPadding >= kJsonRecordMoves);
    if (m.record_made != m.changes || m.record_count != count || m.record_high) {
        std::memcpy(m.chunk.data() + digits_end, l->place, sizeof(JsonRunPlace::text));
        m.record_made = m.changes;
        m.record_count = count;
        m.record_high = 0;
    }
    l->text = m.chunk.data();
}

bool json_plain_escaped(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size)
{
    return json_plain_make<JsonIdPlace::escaped>(l, offset, id, size);
}

bool json_plain_escaped_new(JsonLines* l, std::uint64_t offset, FourCC id, std::uint32_t size)
{
    char text[128];
    char* at = put_parent_depth(text, l->depth, l->parent);
    at = put_fourcc(at, id);
    at = put16<",\"size\":">(at);
    const auto n = static_cast<std::size_t>(at - text);
    JsonEscapedPlace& p = l->members->escaped_place;
    if (n <= sizeof p.text) {
        p.parent = l->parent;
        p.depth = l->depth;
        p.id = id;
        p.length = static_cast<std::uint8_t>(n);
        std::memcpy(p.text, text, sizeof p.text);
        l->escaped = id;
        l->escaped_known = true;
    }
    return json_plain_make<JsonIdPlace::memo>(l, offset, id, size);
}

bool json_plain_new_id(JsonLines* l, FourCC id)
{
    if (!json_plain_id(id)) return false;
    l->ids[1] = l->ids[0];
    l->ids[0] = id;
    return true;
}

JsonMoves json_moves = JsonMoves::unchosen;

namespace {

// Whether the processor has AVX2, BMI1, BMI2 and MOVBE, and the system
// keeps the AVX registers.  Asked here, when the first records are made,
// not by the compiler's run-time support, which asks at every start.
bool wide_moves_supported()
{
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || !(c & bit_MOVBE)) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6) return false;  // the SSE and AVX states
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2);
#else
    return false;
#endif
}

}  // namespace

JsonMoves json_choose_moves()
{
    json_moves = wide_moves_supported() ? JsonMoves::wide : JsonMoves::narrow;
    return json_moves;
}

const Writer kJsonWriter = {json_begin, json_chunk, json_field, json_problem, json_message, json_end, nullptr, false, false};
const Writer kJsonProblemsWriter = {nullptr, nullptr, nullptr, json_problem, json_message, json_end, nullptr, true, false};
