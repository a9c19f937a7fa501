#include "fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emit.h"
#include "guid.h"
#include "out.h"

namespace {


int hex_digits(int size) { return size >= 1 && size <= 8 ? 2 * size : 1; }

const char* name_of(const NameList& l, std::uint64_t v)
{
    for (int i = 0; i < l.count; i++)
        if (l.names[i].value == v) return l.names[i].name;
    return nullptr;
}

// The names that apply to v, a space between two, written at dst when
// they fit in cap bytes; returns their length (0 when none applies),
// whether written or not.
std::size_t names_text(const NameList& l, std::uint64_t v, char* dst, std::size_t cap)
{
    std::size_t n = 0;
    const auto add = [&](const char* name) {
        const std::size_t k = std::strlen(name);
        if (k && n + k <= cap) std::memcpy(dst + n, name, k);
        n += k;
    };
    if (l.bits) {
        for (int i = 0; i < l.count; i++) {
            if ((v & l.names[i].value) != l.names[i].value || l.names[i].value == 0) continue;
            if (n) add(" ");
            add(l.names[i].name);
        }
    } else if (const char* name = name_of(l, v)) {
        add(name);
    }
    return n;
}

// " (NAME NAME)" for the names that apply to v; nothing when none does.
void append_names(const NameList& l, std::uint64_t v, std::string* out)
{
    std::string names(names_text(l, v, nullptr, 0), '\0');
    if (names.empty()) return;
    names_text(l, v, names.data(), names.size());
    *out += " (" + names + ")";
}

// The value of a numeric row from its raw bytes.
std::uint64_t transform(const Row& row, std::uint64_t raw)
{
    std::uint64_t v = raw >> row.shift;
    if (row.mask) v &= row.mask;
    return v * static_cast<std::uint64_t>(row.mul) + static_cast<std::uint64_t>(row.add);
}

std::int64_t sign_extend(std::uint64_t v, int size)
{
    if (size >= 8) return static_cast<std::int64_t>(v);
    const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
    v &= (sign << 1) - 1;
    return static_cast<std::int64_t>(v ^ sign) - static_cast<std::int64_t>(sign);
}

// Where a field goes: the chunk's read, the depth of its line, and the
// entry of a repeated table it belongs to (-1: none).
struct Place {
    DumpRun* run;
    const LayoutRead& r;
    int depth;
    std::int64_t index;
};

void send(const Place& at, FieldEvent* e, const char* text, std::size_t n)
{
    e->chunk_id = at.r.chunk_id;
    e->index = at.index;
    e->text = text;
    e->ntext = n;
    emit_field(at.run, at.r.chunk_offset, at.depth, *e);
}

void send(const Place& at, FieldEvent* e, const std::string& text) { send(at, e, text.data(), text.size()); }

void emit_number(const Place& at, const Row& row, std::uint64_t raw)
{
    // The longest value: "XXXXXXXXh 'abcd'", or a sign and 20 digits.
    char text[32];
    std::size_t n = 0;
    FieldEvent e{};
    e.name = row.name;
    std::uint64_t v = transform(row, raw);
    switch (row.kind) {
    case ROW_HEX: {
        // The detailed dump's hex fields show the 32-bit pattern.
        if (row.size <= 4) v = static_cast<std::uint32_t>(v);
        n = format_hex(text, v, hex_digits(row.size));
        text[n++] = 'h';
        e.kind = VALUE_UNSIGNED;
        e.uval = v;
        break;
    }
    case ROW_FOURCC: {
        const auto v32 = static_cast<std::uint32_t>(v);
        n = format_hex(text, v32, 8);
        text[n++] = 'h';
        // The characters in the order they lie in the file: least
        // significant first, unless the form is big-endian.
        char c[4];
        for (int i = 0; i < 4; i++) c[i] = static_cast<char>(v32 >> (8 * (at.r.order == ByteOrder::big ? 3 - i : i)));
        e.kind = VALUE_FOURCC;
        e.code = make_fourcc(c[0], c[1], c[2], c[3]);
        if (fourcc_printable(e.code)) {
            text[n++] = ' ';
            text[n++] = '\'';
            std::memcpy(text + n, c, 4);
            n += 4;
            text[n++] = '\'';
        }
        break;
    }
    case ROW_UNSIGNED:
        n = format_udec(text, v);
        e.kind = VALUE_UNSIGNED;
        e.uval = v;
        break;
    case ROW_CENTI: {
        const std::int64_t sv = sign_extend(raw, row.size);
        const std::uint64_t mag = sv < 0 ? 0 - static_cast<std::uint64_t>(sv) : static_cast<std::uint64_t>(sv);
        if (sv < 0) text[n++] = '-';
        n += format_udec(text + n, mag / 100);
        text[n++] = '.';
        text[n++] = static_cast<char>('0' + mag % 100 / 10);
        text[n++] = static_cast<char>('0' + mag % 10);
        e.kind = VALUE_FLOAT;
        e.dval = static_cast<double>(sv) / 100;
        break;
    }
    case ROW_SIGNED: {
        std::int64_t sv = sign_extend(raw >> row.shift, row.size) * row.mul + row.add;
        n = format_dec(text, sv);
        e.kind = VALUE_SIGNED;
        e.sval = sv;
        v = static_cast<std::uint64_t>(sv);
        break;
    }
    default: {
        const auto sv = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        n = format_dec(text, sv);
        e.kind = VALUE_SIGNED;
        e.sval = sv;
        break;
    }
    }
    if (!(row.names || row.ratio) || !at.r.verbose) {
        send(at, &e, text, n);
        return;
    }
    // Most names fit beside the number.
    char named[256];
    if (!row.ratio) {
        std::memcpy(named, text, n);
        const std::size_t room = sizeof named - n - 3;
        const std::size_t k = names_text(*row.names, v, named + n + 2, room);
        if (k <= room) {
            if (k) {
                named[n] = ' ';
                named[n + 1] = '(';
                named[n + 2 + k] = ')';
                n += k + 3;
            }
            send(at, &e, named, n);
            return;
        }
    }
    std::string shown(text, n);
    if (row.names) append_names(*row.names, v, &shown);
    if (row.ratio) {
        char buf[24];
        shown += " (";
        shown.append(buf, format_udec(buf, v >> 16 & 0xFFFF));
        shown += ':';
        shown.append(buf, format_udec(buf, v & 0xFFFF));
        shown += ')';
    }
    send(at, &e, shown);
}

void emit_string(const Place& at, const Row& row, const std::string& value, const std::string& text, bool cut = false)
{
    FieldEvent e{};
    e.name = row.name;
    e.kind = VALUE_STRING;
    e.cut = cut;
    e.bytes = reinterpret_cast<const unsigned char*>(value.data());
    e.nbytes = value.size();
    send(at, &e, text);
}

std::string guid_string(const unsigned char* g)
{
    char buf[kGuidText];
    guid_text(g, buf);
    return buf;
}


struct Walker {
    DumpRun* run;
    Stream* s;
    const LayoutRead& r;
    int depth;

    std::int64_t index = -1;  // the entry of a repeated table being read
    std::int64_t limit;       // r.limit, or the end of the bytes a switch covers

    Place place() const { return Place{run, r, depth, index}; }

    // The bytes of the key header read already that lie at the position,
    // at most n: taken from there, and the position moved past them.
    std::size_t from_key(unsigned char* dst, std::size_t n)
    {
        if (!r.key) return 0;
        const std::int64_t at = stream_tell(s) - r.key->data;
        if (at < 0 || at >= static_cast<std::int64_t>(r.key->got)) return 0;
        const std::size_t k = std::min(n, r.key->got - static_cast<std::size_t>(at));
        std::memcpy(dst, r.key->bytes + at, k);
        stream_seek_to(s, stream_tell(s) + static_cast<std::int64_t>(k));
        return k;
    }

    // The n bytes at the position when the key header holds them all (a
    // number's, 8 at most): the position is moved past them.
    const unsigned char* key_at(int n)
    {
        if (!r.key || n > 8) return nullptr;
        const std::int64_t at = stream_tell(s) - r.key->data;
        if (at < 0 || at + n > static_cast<std::int64_t>(r.key->got)) return nullptr;
        stream_seek_to(s, stream_tell(s) + n);
        return r.key->bytes + at;
    }

    // Whether the byte at the position is one whose read failed when the
    // key header was read: every read from there fails, so none is tried.
    bool key_failed() const
    {
        return r.key && r.key->failed() && stream_tell(s) >= r.key->data + static_cast<std::int64_t>(r.key->got);
    }

    // Reads up to n bytes at the position into dst; fewer at the end of the
    // file or on a failed read (the stream tells which).
    std::size_t read(unsigned char* dst, std::size_t n)
    {
        std::size_t k = from_key(dst, n);
        if (k < n && !key_failed()) k += stream_read(s, dst + k, n - k);
        return k;
    }

    // Reads n bytes at the position into dst; -1 when fewer were there.
    int read_exact(unsigned char* dst, std::size_t n) { return read(dst, n) == n ? 0 : -1; }

    // The byte at the position, or -1 past the end of the file or on a
    // failed read (*failed then set).
    int getc(bool* failed)
    {
        unsigned char c;
        if (from_key(&c, 1)) return c;
        if (key_failed()) {
            *failed = true;
            return -1;
        }
        const int v = stream_getc(s);
        if (v < 0 && stream_failed(s)) *failed = true;
        return v;
    }

    // A number from single bytes; a byte past the end of the file reads as
    // -1 and so takes one from its place and carries into every place above.
    // -1 on a failed read.
    int read_detailed(int size, std::uint64_t* out)
    {
        std::uint64_t v = 0;
        bool failed = false;
        for (int i = 0; i < size; i++) {
            const int place = r.order == ByteOrder::big ? size - 1 - i : i;
            v += static_cast<std::uint64_t>(static_cast<std::int64_t>(getc(&failed))) << (8 * place);
        }
        *out = v;
        return failed ? -1 : 0;
    }

    // The text of a text row: raw bytes up to the first NUL or n, kept up
    // to kTextKept; *cut tells whether the text went on past them.  Returns
    // -1 on a read error.
    int read_text(std::int64_t n, std::string* raw, bool* cut)
    {
        raw->clear();
        *cut = false;
        unsigned char buf[4096];
        while (n > 0 && raw->size() < kTextKept) {
            std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n, sizeof buf));
            want = std::min(want, kTextKept - raw->size());
            std::size_t got = read(buf, want);
            if (got < want && stream_failed(s)) return -1;
            const void* nul = std::memchr(buf, 0, got);
            std::size_t take = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - buf) : got;
            raw->append(reinterpret_cast<const char*>(buf), take);
            if (nul || got < want) return 0;
            n -= static_cast<std::int64_t>(got);
        }
        if (n > 0) {
            bool failed = false;
            const int next = getc(&failed);
            if (failed) return -1;
            *cut = next > 0;
        }
        return 0;
    }

    // Bytes left before the limit from the position.  A file read forward
    // may have shown its end since the limit was set, inside the chunk.
    std::int64_t left() const { return std::min(limit, stream_known_length(s)) - stream_tell(s); }

    // The case of a switch: its layout, read inside the bytes it covers.
    int choose(const Row& row, const std::uint64_t* values)
    {
        const Row* sub = row.entry;
        for (int k = 0; k < row.ncases; k++)
            if (row.cases[k].value == values[row.count]) sub = row.cases[k].rows;
        const std::int64_t outer = limit;
        const std::int64_t n = static_cast<std::int64_t>(std::min<std::uint64_t>(values[row.sized_by], INT32_MAX));
        if (n < left()) limit = stream_tell(s) + n;
        std::uint64_t inner[kMaxRows];
        int st = rows(sub, inner);
        limit = outer;
        return st;
    }

    // A counted text: the count (row.size bytes, in the form's order), the
    // text, and a pad byte when the two take an odd number of bytes.
    int pstring(const Row& row)
    {
        unsigned char b[2];
        if (row.size > 2 || left() < row.size) return 1;
        if (read_exact(b, static_cast<std::size_t>(row.size))) return stream_failed(s) ? -1 : 1;
        std::int64_t n = static_cast<std::int64_t>(get_n(b, row.size, r.order));
        bool cut = left() < n;
        if (cut && r.verbose) n = left();
        const std::int64_t at = stream_tell(s);
        std::string raw, shown;
        bool kept_cut;
        if (read_text(n, &raw, &kept_cut)) return -1;
        quote_text(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), &shown);
        emit_string(place(), row, raw, shown, kept_cut);
        if (stream_seek(s, at + n + ((row.size + n) & 1), SEEK_SET)) return -1;
        return cut && r.verbose ? 1 : 0;
    }

    // -1: a read failed; 1: the layout stops here (verbose, cut short); 0: go on.
    int rows(const Row* rows, std::uint64_t* values)
    {
        std::uint64_t last = 0;
        for (int i = 0; rows[i].kind != ROW_END && i < kMaxRows; i++) {
            const Row& row = rows[i];
            values[i] = 0;
            if (row.extra && !r.verbose) continue;
            if (row.min_chunk && r.chunk_size < row.min_chunk) continue;
            if (row.when >= 0 && (values[row.when] < row.when_min || values[row.when] > row.when_max)) continue;
            switch (row.kind) {
            case ROW_SKIP:
                if (r.verbose && left() < row.size) return 1;
                if (stream_seek(s, row.size, SEEK_CUR)) return -1;
                break;
            case ROW_RECORDS: {
                // The records that lie in the file: a chunk cut short by
                // its end holds no more, whatever its size says.  A file
                // read forward is read on to the chunk's end to tell, past
                // the window if need be: no row after this one reads.
                const std::int64_t known = stream_length_to(s, r.limit, true);
                const std::int64_t end = known < 0 ? r.limit : known;
                const std::int64_t held = std::max<std::int64_t>(0, std::min(r.chunk_size, end - r.data));
                std::uint64_t n = static_cast<std::uint64_t>(held / row.size);
                emit_number(place(), Row{ROW_UNSIGNED, 8, row.name}, n);
                values[i] = n;
                break;
            }
            case ROW_REPEAT: {
                int width = layout_width(row.entry);
                std::int64_t fit = width > 0 && left() > 0 ? left() / width : 0;
                std::uint64_t n = std::min<std::uint64_t>(values[row.count], static_cast<std::uint64_t>(fit));
                std::uint64_t inner[kMaxRows];
                const std::int64_t from = stream_tell(s);
                for (std::uint64_t k = 0; k < n; k++) {
                    // The entries that fit before the end of the file,
                    // which a forward stream may tell only as it reads on.
                    const std::int64_t end = from + static_cast<std::int64_t>(k + 1) * width;
                    const std::int64_t held = stream_length_to(s, end, false);
                    if (held >= 0 && held < end) break;
                    index = static_cast<std::int64_t>(k);
                    int st = this->rows(row.entry, inner);
                    index = -1;
                    if (st) return st;
                }
                break;
            }
            case ROW_TEXT:
            case ROW_TEXT_END: {
                std::int64_t n = row.kind == ROW_TEXT ? row.size : left();
                bool cut = r.verbose && left() < n;
                if (cut) n = left();
                if (n <= 0 && row.kind == ROW_TEXT) return 1;
                std::int64_t at = stream_tell(s);
                std::string raw, shown;
                bool kept_cut;
                if (read_text(n, &raw, &kept_cut)) return -1;
                quote_text(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), &shown);
                emit_string(place(), row, raw, shown, kept_cut);
                if (stream_seek(s, at + n, SEEK_SET)) return -1;
                if (cut) return 1;
                break;
            }
            case ROW_SWITCH: {
                int st = choose(row, values);
                if (st) return st;
                break;
            }
            case ROW_MSF: {
                unsigned char b[4];
                if (left() < 4) return 1;
                if (read_exact(b, 4)) return stream_failed(s) ? -1 : 1;
                char buf[16];
                std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", b[2], b[1], b[0]);
                emit_string(place(), row, buf, buf);
                break;
            }
            case ROW_GUID:
            case ROW_HEX_BYTES: {
                unsigned char b[kTextShown];
                const bool rest = row.size == 0;
                if (rest && left() <= 0) break;
                const std::int64_t n = rest ? std::min<std::int64_t>(left(), kTextShown) : row.size;
                if (n > static_cast<std::int64_t>(sizeof b) || left() < n) return 1;
                if (read_exact(b, static_cast<std::size_t>(n))) return stream_failed(s) ? -1 : 1;
                std::string value;
                if (row.kind == ROW_GUID) {
                    value = guid_string(b);
                } else {
                    static const char kDigits[] = "0123456789ABCDEF";
                    for (std::int64_t k = 0; k < n; k++) {
                        value += kDigits[b[k] >> 4];
                        value += kDigits[b[k] & 15];
                    }
                }
                std::string shown = value;
                if (rest && left() > 0) {
                    shown += "...";
                    if (stream_seek(s, limit, SEEK_SET)) return -1;
                }
                if (row.names && row.names->guid_tags && row.kind == ROW_GUID &&
                    std::memcmp(b + 4, kTagGuidTail, sizeof kTagGuidTail) == 0)
                    append_names(*row.names, get_n(b, 4, ByteOrder::little), &shown);
                emit_string(place(), row, value, shown);
                break;
            }
            case ROW_EXTENDED: {
                unsigned char b[10];
                if (left() < 10) return 1;
                if (read_exact(b, 10)) return stream_failed(s) ? -1 : 1;
                const std::string t = extended_text(b);
                FieldEvent e{};
                e.name = row.name;
                e.kind = VALUE_FLOAT;
                e.dval = extended_value(b);
                send(place(), &e, t);
                break;
            }
            case ROW_PSTRING: {
                int st = pstring(row);
                if (st) return st;
                break;
            }
            case ROW_FLOAT: {
                unsigned char b[4];
                if (left() < 4) return 1;
                if (read_exact(b, 4)) return stream_failed(s) ? -1 : 1;
                auto bits = static_cast<std::uint32_t>(get_n(b, 4, r.order));
                float f;
                std::memcpy(&f, &bits, 4);
                char buf[40];
                std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
                FieldEvent e{};
                e.name = row.name;
                e.kind = VALUE_FLOAT;
                e.dval = static_cast<double>(f);
                send(place(), &e, buf);
                values[i] = bits;
                break;
            }
            default: {
                std::uint64_t raw;
                const unsigned char* k;
                if (row.same) {
                    raw = last;
                } else if (r.verbose && (row.size > 8 || left() < row.size)) {
                    return 1;
                } else if ((k = key_at(row.size))) {
                    raw = get_n(k, row.size, r.order);
                } else if (!r.verbose) {
                    if (read_detailed(row.size, &raw)) return -1;
                } else {
                    unsigned char b[8];
                    if (read_exact(b, static_cast<std::size_t>(row.size))) return stream_failed(s) ? -1 : 1;
                    raw = get_n(b, row.size, r.order);
                }
                last = raw;
                values[i] = transform(row, raw);
                emit_number(place(), row, raw);
                break;
            }
            }
        }
        return 0;
    }
};

}  // namespace

int layout_width(const Row* rows)
{
    int sum = 0;
    for (int i = 0; rows[i].kind != ROW_END && i < kMaxRows; i++)
        if (!rows[i].same && rows[i].kind != ROW_REPEAT && rows[i].kind != ROW_TEXT_END) sum += rows[i].size;
    return sum;
}

double extended_value(const unsigned char* b)
{
    const bool negative = b[0] & 0x80;
    const int exponent = be16_at(b) & 0x7FFF;
    const std::uint64_t mantissa = be64_at(b + 2);
    // The integer bit is explicit, so the value is the mantissa scaled;
    // the top exponent is infinity or (with a fraction) NaN.
    if (exponent == 0x7FFF) return (mantissa << 1) ? NAN : negative ? -HUGE_VAL : HUGE_VAL;
    const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

std::string extended_text(const unsigned char* b)
{
    const double v = extended_value(b);
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[40];
    // A whole rate (nearly every one) shows as the integer it is.
    if (v == std::trunc(v) && std::fabs(v) < 1e17) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    for (int digits = 1; digits <= 17; digits++) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

void quote_text(const unsigned char* text, std::size_t n, std::string* out)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::size_t shown = n < kTextShown ? n : kTextShown;
    *out += '"';
    for (std::size_t i = 0; i < shown;) {
        const unsigned char c = text[i];
        std::size_t bad, len = c >= 0x80 ? utf8_length(text + i, n - i, &bad) : 1;
        // A character that is valid UTF-8 stands for itself, unless it is
        // one of the C1 controls (U+0080 to U+009F); the last one shown
        // is never split.
        if (len > 1 && !(c == 0xC2 && text[i + 1] < 0xA0)) {
            out->append(reinterpret_cast<const char*>(text + i), len);
            i += len;
            if (i > shown) shown = i;
            continue;
        }
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            *out += "\\x";
            *out += kHex[c >> 4];
            *out += kHex[c & 15];
        } else {
            *out += static_cast<char>(c);
        }
        i++;
    }
    *out += '"';
    if (n > shown) *out += "...";
}

int dump_layout(DumpRun* run, Stream* s, const LayoutRead& r, const Row* rows, int depth)
{
    if (stream_seek(s, r.data, SEEK_SET)) return -1;
    std::uint64_t values[kMaxRows];
    Walker w{run, s, r, depth, -1, r.limit};
    return w.rows(rows, values) < 0 ? -1 : 0;
}
