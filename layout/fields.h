// Header layouts as data, and the one loop that prints them.
//
// A layout is an array of typed rows in the order the fields lie in the
// file, ended by a row of kind ROW_END.  The same loop prints every layout
// under one of two read rules:
//   - detailed: the fields are read from the chunk's data without regard to
//     its size (the detailed dump's rule since its first version); a byte
//     past the end of the file adds -1 in its place;
//   - verbose: nothing is read outside the chunk's clamped span and the
//     file; a header shorter than its layout prints the fields that are
//     there and stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chunk.h"
#include "headers.h"
#include "run.h"

enum RowKind {
    ROW_END = 0,
    ROW_DEC,        // decimal as the detailed dump always printed it: the
                    // 32-bit pattern as a signed number (1 and 2 bytes come
                    // out as unsigned)
    ROW_SIGNED,     // decimal, sign-extended from its width
    ROW_UNSIGNED,   // decimal, unsigned
    ROW_HEX,        // two hex digits a byte, then 'h'
    ROW_FOURCC,     // XXXXXXXXh 'abcd'
    ROW_GUID,       // 16 bytes in the usual text form
    ROW_TEXT,       // text in a field of size bytes
    ROW_TEXT_END,   // text to the end of the chunk
    ROW_HEX_BYTES,  // size bytes as hex digits in file order (UMID); size 0:
                    // every byte to the limit (kTextShown at most shown)
    ROW_FLOAT,      // a 4-byte IEEE float
    ROW_CENTI,      // signed hundredths, shown with two decimals (-23.50)
    ROW_EXTENDED,   // a 10-byte IEEE 754 extended float (an AIFF sample
                    // rate), as a decimal number
    ROW_PSTRING,    // text after a count of size bytes, padded so that
                    // count and text take an even number of bytes
    ROW_SKIP,       // size reserved bytes, not shown
    ROW_RECORDS,    // no bytes: the chunk's size over a record size of size
    ROW_REPEAT,     // the layout entry, repeated the value of row count times
    ROW_SWITCH,     // the layout of the case that matches the value of row
                    // count (entry when none does), read in the next value
                    // of row sized_by bytes at most
    ROW_MSF,        // 4 bytes: frames, seconds, minutes and a spare byte,
                    // shown as minutes:seconds:frames (a CD position)
};

struct Row;

// One case of a ROW_SWITCH: the layout for a value.
struct LayoutCase {
    std::uint64_t value;
    const Row* rows;
};

struct ValueName {
    std::uint64_t value;
    const char* name;
};

// Names for values: each bit set in the value (bits), or the one value.
struct NameList {
    const ValueName* names;
    int count;
    bool bits;
    bool guid_tags;  // for a GUID: names the sub formats by their format tag
};

struct Row {
    RowKind kind = ROW_END;
    int size = 0;  // bytes in the file: 1, 2, 3, 4 or 8 for numbers
    const char* name = nullptr;
    const NameList* names = nullptr;
    const Row* entry = nullptr;  // ROW_REPEAT: the entry's layout; ROW_SWITCH: the default
    int count = -1;              // ROW_REPEAT: index of the row holding the count;
                                 // ROW_SWITCH: of the row whose value chooses
    const LayoutCase* cases = nullptr;  // ROW_SWITCH
    int ncases = 0;
    int sized_by = -1;           // ROW_SWITCH: index of the row holding the byte count
    // The rows that when, count and sized_by stand for, by name: layout()
    // turns them into indices when the layout is compiled.
    const char* when_row = nullptr;
    const char* count_row = nullptr;
    const char* size_row = nullptr;
    std::int64_t min_chunk = 0;  // present only when the chunk is at least this long
    int when = -1;               // present only when row `when` holds a value in
    std::uint64_t when_min = 0;  //   when_min..when_max
    std::uint64_t when_max = 0;
    bool extra = false;          // shown by the verbose dump only
    bool same = false;           // the bytes of the row before, read again
    bool ratio = false;          // verbose: " (X:Y)" after it, X the high half
    int shift = 0;               // value = ((raw >> shift) & mask) * mul + add
    std::uint64_t mask = 0;      // 0: every bit
    std::int64_t mul = 1;
    std::int64_t add = 0;

    constexpr Row at_least(std::int64_t n) const { Row r = *this; r.min_chunk = n; return r; }
    constexpr Row only_verbose() const { Row r = *this; r.extra = true; return r; }
    constexpr Row named(const NameList& n) const { Row r = *this; r.names = &n; return r; }
    constexpr Row bits(int sh, std::uint64_t m) const { Row r = *this; r.shift = sh; r.mask = m; return r; }
    constexpr Row again() const { Row r = *this; r.same = true; return r; }
    constexpr Row as_ratio() const { Row r = *this; r.ratio = true; return r; }
    constexpr Row scaled(std::int64_t m, std::int64_t a) const { Row r = *this; r.mul = m; r.add = a; return r; }
    constexpr Row if_value(const char* row, std::uint64_t lo, std::uint64_t hi) const
    {
        Row r = *this;
        r.when_row = row;
        r.when_min = lo;
        r.when_max = hi;
        return r;
    }
};

constexpr Row dec(int size, const char* name) { return Row{ROW_DEC, size, name}; }
constexpr Row sdec(int size, const char* name) { return Row{ROW_SIGNED, size, name}; }
constexpr Row udec(int size, const char* name) { return Row{ROW_UNSIGNED, size, name}; }
constexpr Row hex(int size, const char* name) { return Row{ROW_HEX, size, name}; }
constexpr Row fourcc(const char* name) { return Row{ROW_FOURCC, 4, name}; }
constexpr Row guid(const char* name) { return Row{ROW_GUID, 16, name}; }
constexpr Row text(int size, const char* name) { return Row{ROW_TEXT, size, name}; }
constexpr Row text_to_end(const char* name) { return Row{ROW_TEXT_END, 0, name}; }
constexpr Row hex_bytes(int size, const char* name) { return Row{ROW_HEX_BYTES, size, name}; }
constexpr Row float32(const char* name) { return Row{ROW_FLOAT, 4, name}; }
constexpr Row centi(int size, const char* name) { return Row{ROW_CENTI, size, name}; }
constexpr Row extended80(const char* name) { return Row{ROW_EXTENDED, 10, name}; }
constexpr Row pstring(int count_size, const char* name) { return Row{ROW_PSTRING, count_size, name}; }
constexpr Row skip(int size) { return Row{ROW_SKIP, size, nullptr}; }
constexpr Row records(int size) { return Row{ROW_RECORDS, size, "Records"}; }
constexpr Row repeat(const Row* entry, const char* count_row)
{
    Row r{ROW_REPEAT, 0, nullptr};
    r.entry = entry;
    r.count_row = count_row;
    return r;
}
// The layout that the value of row `by` chooses among cases (fallback when
// none matches), inside the bytes that row `size_row` counts.
template <int N>
constexpr Row switch_on(const char* by, const LayoutCase (&cases)[N], const Row* fallback, const char* size_row)
{
    Row r{ROW_SWITCH, 0, nullptr};
    r.count_row = by;
    r.cases = cases;
    r.ncases = N;
    r.entry = fallback;
    r.size_row = size_row;
    return r;
}
constexpr Row msf(const char* name) { return Row{ROW_MSF, 4, name}; }
constexpr Row end_row() { return Row{}; }

// The most rows a layout may have: the printer keeps a value for each.
inline constexpr int kMaxRows = 64;

// Called only where a layout is wrong, so that compiling it fails there:
// neither is defined, nor constexpr.
void layout_names_no_row_before_it();
void layout_is_longer_than_kMaxRows();
void layout_does_not_end_with_end_row();

constexpr bool same_name(const char* a, const char* b)
{
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// The index of the nearest row before row `before` named name.
consteval int row_named(const Row* rows, int before, const char* name)
{
    for (int i = before - 1; i >= 0; i--)
        if (rows[i].name && same_name(rows[i].name, name)) return i;
    layout_names_no_row_before_it();
    return -1;
}

// A layout as the printer reads it: its rows, with the rows they refer to
// by name turned into indices.  It converts to its first row.
template <std::size_t N>
struct Layout {
    Row rows[N];
    constexpr operator const Row*() const { return rows; }
};

// Every layout is made by this, at compile time: a row that names no row
// before it, a layout of more than kMaxRows rows or one without its end
// row does not compile.
template <std::size_t N>
consteval Layout<N> layout(const Row (&in)[N])
{
    if (N - 1 > static_cast<std::size_t>(kMaxRows)) layout_is_longer_than_kMaxRows();
    if (in[N - 1].kind != ROW_END) layout_does_not_end_with_end_row();
    Layout<N> out{};
    for (std::size_t i = 0; i < N; i++) {
        Row r = in[i];
        const int at = static_cast<int>(i);
        if (r.when_row) r.when = row_named(in, at, r.when_row);
        if (r.count_row) r.count = row_named(in, at, r.count_row);
        if (r.size_row) r.sized_by = row_named(in, at, r.size_row);
        out.rows[i] = r;
    }
    return out;
}

// Bytes a layout covers in the file, as far as its fixed rows go (a row
// read again and the rows of a repeated entry not counted).
int layout_width(const Row* rows);

// Texts longer than this are cut, with "..." after the closing quote.
inline constexpr std::size_t kTextShown = 256;
// A text value's raw bytes are kept up to this many for the JSON writer.
inline constexpr std::size_t kTextKept = 65536;

// Where a layout is read: the chunk it decodes, and how.
struct LayoutRead {
    std::int64_t chunk_offset;  // the chunk's header, named in each event
    FourCC chunk_id;            // and its id
    std::int64_t data;          // first byte of the layout
    std::int64_t chunk_size;    // for min_chunk and ROW_RECORDS
    std::int64_t limit;         // verbose: nothing at or past this is read;
                                // detailed: where repeated entries must end
    bool verbose;
    ByteOrder order = ByteOrder::little;  // of the numbers: the form's
    // The key header's fixed part as read already (from data on), or null:
    // its bytes are taken from there, not read again.
    const KeyHeader* key = nullptr;
};

// The shortest decimal text that reads back as the value of the 10-byte
// extended float at b (big-endian, as AIFF stores it): "44100", "22050.5",
// "inf", "nan".  Values beyond a double's range come out as "inf".
std::string extended_text(const unsigned char* b);
double extended_value(const unsigned char* b);

// Emits one field per row present, reading from r.data on.  Returns 0, or
// -1 when a read fails: the fields before it stay emitted.  The position
// is left anywhere.
int dump_layout(DumpRun* run, Stream* s, const LayoutRead& r, const Row* rows, int depth);

// The escaped, quoted form of text (kTextShown bytes at most, then "..."),
// appended to out.
void quote_text(const unsigned char* text, std::size_t n, std::string* out);
