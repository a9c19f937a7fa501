// The JSON Lines writer: one object per line, as the walk goes.
//
// Each record is written straight into the output buffer.  The members
// that name the file are the same for every record of a file, so they are
// escaped once, when the file changes, and copied from then on.
#include "json.h"

#include "guid.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "out.h"
#include "writers.h"

namespace {

const char kHex[] = "0123456789abcdef";


const FileMembers& file_members(const DumpRun* run)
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
    cache.members.assign("\"file\":\"");
    json_append_text(&cache.members, name, n);
    cache.members += '"';
    if (!json_valid_utf8(name, n)) {
        cache.members += ",\"file_bytes\":\"";
        std::string bytes(6 * n, '\0');
        bytes.resize(json_escape_bytes(bytes.data(), reinterpret_cast<const unsigned char*>(name), n));
        cache.members += bytes;
        cache.members += '"';
    }
    cache.chunk = "{\"record\":\"chunk\"," + cache.members + ",\"offset\":";
    return cache;
}

// {"record":"KIND", and the file's members.
void begin_record(const DumpRun* run, const char* kind)
{
    out_write("{\"record\":\"", 11);
    out_str(kind);
    out_write("\",", 2);
    const std::string& m = file_members(run).members;
    out_write(m.data(), m.size());
}

// Appends literal text of known length to the record being built at *at.
template <std::size_t N>
void put(char*& at, const char (&s)[N])
{
    std::memcpy(at, s, N - 1);
    at += N - 1;
}

// Whether each byte of v is printable ASCII other than '"' and '\\', which
// stand for themselves in a JSON string: four bytes at once.
bool plain_in_json(FourCC v)
{
    constexpr std::uint32_t ones = 0x01010101, highs = 0x80808080;
    const std::uint32_t x = v;
    const auto zero_byte = [](std::uint32_t y) { return (y - ones) & ~y & highs; };
    const std::uint32_t below = (x - 0x20 * ones) & ~x & highs;  // a byte under 0x20
    const std::uint32_t above = ((x + ones) | x) & highs;         // a byte over 0x7E
    return !(below | above | zero_byte(x ^ 0x22 * ones) | zero_byte(x ^ 0x5C * ones));
}

// A four-character code as a quoted string, its bytes in file order.
void put_fourcc(char*& at, FourCC v)
{
    *at++ = '"';
    // Most codes are plain text that stands for itself; a FourCC holds
    // its bytes in file order.
    if (plain_in_json(v)) {
        std::memcpy(at, &v, 4);
        at += 4;
    } else {
        unsigned char b[4];
        for (int n = 1; n <= 4; n++) b[n - 1] = fourcc_char(v, n);
        at += json_escape_bytes(at, b, 4);
    }
    *at++ = '"';
}

// Plain text of n bytes (a name or a GUID, no escapes needed), quoted.
void put_text(char*& at, const char* text, std::size_t n)
{
    *at++ = '"';
    std::memcpy(at, text, n);
    at += n;
    *at++ = '"';
}

// Bytes of unbounded length as a quoted string, through a small buffer.
void out_bytes_string(const unsigned char* p, std::size_t n)
{
    out_char('"');
    char buf[6 * 256];
    while (n) {
        std::size_t take = n < 256 ? n : 256;
        out_write(buf, json_escape_bytes(buf, p, take));
        p += take;
        n -= take;
    }
    out_char('"');
}

void out_cstr_string(const char* s)
{
    out_bytes_string(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
}

// The shortest decimal that reads back as d, or as the float d is when a
// float holds it exactly (a 4-byte field: 0.1, not 0.10000000149011612);
// null for an infinity or a NaN, which JSON has no number for.
void out_number(double d)
{
    if (!std::isfinite(d)) {
        out_write("null", 4);
        return;
    }
    char num[40];
    const auto f = static_cast<float>(d);
    const std::to_chars_result r = static_cast<double>(f) == d ? std::to_chars(num, num + sizeof num, f)
                                                                : std::to_chars(num, num + sizeof num, d);
    out_write(num, static_cast<std::size_t>(r.ptr - num));
}

// A chunk offset, or null for a problem that belongs to no chunk.
void out_offset(std::int64_t offset)
{
    if (offset < 0)
        out_write("null", 4);
    else
        out_dec(offset);
}

}  // namespace

std::size_t utf8_length(const unsigned char* p, std::size_t n, std::size_t* bad)
{
    *bad = 1;
    const unsigned b = p[0];
    if (b < 0x80) return 1;
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b == 0xED) hi = 0x9F;  // the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    std::size_t i = 1;
    for (; i < len && i < n; i++) {
        const unsigned c = p[i];
        if (i == 1 ? c < lo || c > hi : c < 0x80 || c > 0xBF) break;
    }
    if (i == len) return len;
    *bad = i;
    return 0;
}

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

void json_chunk(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent)
{
    const std::string& head = file_members(run).chunk;
    // The rest of the record is bounded: numbers and two escaped codes.  It
    // goes straight into the output buffer when the buffer has room for
    // the whole record, else through a copy.
    constexpr std::size_t kRest = 320;
    char copy[kRest];
    char* room = out_room(head.size() + kRest);
    char* at = room ? room : copy;
    if (room) {
        std::memcpy(at, head.data(), head.size());
        at += head.size();
    } else {
        out_write(head.data(), head.size());
    }
    char* const rec = at;
    at += format_udec(at, static_cast<std::uint64_t>(h.offset));
    if (parent >= 0) {
        put(at, ",\"parent\":");
        at += format_udec(at, static_cast<std::uint64_t>(parent));
    }
    put(at, ",\"depth\":");
    at += format_udec(at, static_cast<std::uint64_t>(depth));
    const bool w64 = h.container == CONTAINER_W64;
    put(at, ",\"id\":");
    if (w64) {
        // The name the line shows, and the GUID itself.
        char name[kGuidText];
        put_text(at, name, w64_name(h.id, h.id_rest, name));
        unsigned char g[16];
        std::memcpy(g, &h.id, 4);
        std::memcpy(g + 4, h.id_rest, 12);
        guid_text(g, name);
        put(at, ",\"guid\":");
        put_text(at, name, kGuidText - 1);
    } else {
        put_fourcc(at, h.id);
    }
    put(at, ",\"size\":");
    at += format_udec(at, h.size);
    // A cut header has no step: its size was never resolved.  A Wave64
    // size counts its header, and is never resolved.
    const bool whole = chunk_whole(h);
    if (whole && h.step != h.size && !w64) {
        put(at, ",\"size64\":");
        at += format_udec(at, static_cast<std::uint64_t>(h.step));
    }
    if (h.list) {
        if (whole) {
            put(at, ",\"list_type\":");
            if (w64) {
                char name[kGuidText];
                put_text(at, name, w64_name(h.type, h.type_rest, name));
            } else {
                put_fourcc(at, h.type);
            }
        } else {
            put(at, ",\"cut\":true");
        }
    }
    put(at, "}\n");
    if (room)
        out_commit(at);
    else
        out_write(rec, static_cast<std::size_t>(at - rec));
}

void json_field(const DumpRun* run, std::int64_t chunk_offset, int, const FieldEvent& f)
{
    begin_record(run, "field");
    out_write(",\"chunk\":", 9);
    out_dec(chunk_offset);
    char code[32];
    char* at = code;
    put(at, ",\"id\":");
    put_fourcc(at, f.chunk_id);
    out_write(code, static_cast<std::size_t>(at - code));
    if (f.index >= 0) {
        out_write(",\"index\":", 9);
        out_dec(f.index);
    }
    out_write(",\"name\":", 8);
    out_cstr_string(f.name);
    out_write(",\"value\":", 9);
    switch (f.kind) {
    case VALUE_SIGNED:
        out_dec(f.sval);
        break;
    case VALUE_UNSIGNED: {
        char num[20];
        out_write(num, format_udec(num, f.uval));
        break;
    }
    case VALUE_FOURCC:
        at = code;
        put_fourcc(at, f.code);
        out_write(code, static_cast<std::size_t>(at - code));
        break;
    case VALUE_STRING:
        out_bytes_string(f.bytes, f.nbytes);
        break;
    case VALUE_FLOAT:
        out_number(f.dval);
        break;
    }
    // The value holds the first kTextKept bytes of a longer text.
    if (f.cut) out_write(",\"cut\":true", 11);
    out_write(",\"text\":", 8);
    out_bytes_string(reinterpret_cast<const unsigned char*>(f.text), f.ntext);
    out_write("}\n", 2);
}

void json_problem(const DumpRun* run, std::int64_t chunk_offset, int, Severity severity, const char* code,
                  const char* text)
{
    begin_record(run, "problem");
    out_write(",\"chunk\":", 9);
    out_offset(chunk_offset);
    out_write(",\"severity\":\"", 13);
    out_str(severity_name(severity));
    out_write("\",\"code\":", 9);
    out_cstr_string(code);
    out_write(",\"text\":", 8);
    out_cstr_string(text);
    out_write("}\n", 2);
}

void json_message(const DumpRun* run, const char* text)
{
    begin_record(run, "error");
    out_write(",\"message\":\"", 12);
    // The message of a file that cannot be opened holds its name.
    std::string body;
    json_append_text(&body, text, std::strlen(text));
    out_write(body.data(), body.size());
    out_write("\"}\n", 3);
}

void json_end(const DumpRun* run, bool ok, Verdict verdict)
{
    begin_record(run, "end");
    if (ok)
        out_write(",\"status\":\"ok\"", 14);
    else
        out_write(",\"status\":\"failed\"", 18);
    out_write(",\"chunks\":", 10);
    out_dec(run->chunks);
    if (run->check) {
        out_write(",\"verdict\":\"", 12);
        out_str(verdict_name(verdict));
        out_char('"');
    }
    out_write("}\n", 2);
}

}  // namespace

const Writer kJsonWriter = {nullptr, json_chunk, json_field, json_problem, json_message, json_end, nullptr, false};
const Writer kJsonProblemsWriter = {nullptr, nullptr, nullptr, json_problem, json_message, json_end, nullptr, true};
