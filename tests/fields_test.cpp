// The field printer: one line per row, values by kind, bytes past the end.
#include <gtest/gtest.h>

#include <numeric>

#include "dump.h"
#include "fields.h"
#include "out.h"
#include "stream_fixture.h"

namespace {

// Runs dump_fields over bytes and returns what it printed.
std::string fields_text(const Bytes& bytes, const FieldDesc* table, int depth, std::int64_t* end = nullptr)
{
    std::FILE* f = std::tmpfile();
    out_set_file(f);
    TestStream t(bytes, Source::Memory);
    DumpRun run{};
    dump_fields(&run, t.get(), 0, table, depth);
    if (end) *end = stream_tell(t.get());
    out_flush();
    out_set_file(nullptr);
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    std::size_t got = std::fread(text.data(), 1, text.size(), f);
    text.resize(got);
    std::fclose(f);
    return text;
}

struct ValueCase {
    int kind;
    int size;
    Bytes bytes;
    const char* want;  // the value part of the line
};

TEST(Fields, ValuesByKind)
{
    const ValueCase cases[] = {
        {FIELD_FOURCC, 4, "\x76\x69\x64\x73", "73646976h 'vids'"},
        {FIELD_FOURCC, 4, Bytes(4, '\0'), "00000000h"},
        {FIELD_FOURCC, 4, "AVI ", "20495641h 'AVI '"},
        {FIELD_FOURCC, 4, "ab\x7f" "c", "637F6261h"},
        {FIELD_FOURCC, 4, "ab\x80" "c", "63806261h"},
        {FIELD_FOURCC, 4, "ab\x1f" "c", "631F6261h"},
        {FIELD_FOURCC, 4, "a'~ ", "207E2761h 'a'~ '"},
        {FIELD_FOURCC, 4, "\xff\xff\xff\xff", "FFFFFFFFh"},
        {FIELD_DEC, 4, "\xff\xff\xff\xff", "-1"},
        {FIELD_DEC, 4, Bytes("\0\0\0\x80", 4), "-2147483648"},
        {FIELD_DEC, 4, Bytes("\x44\xac\0\0", 4), "44100"},
        {FIELD_DEC, 2, "\xff\xff", "65535"},
        {FIELD_DEC, 1, "\x80", "128"},
        {FIELD_HEX, 2, "\xfe\xff", "FFFEh"},
        {FIELD_HEX, 4, Bytes("\x10\0\0\0", 4), "00000010h"},
        {FIELD_HEX, 1, "\x0a", "0Ah"},
        {FIELD_HEX, 3, Bytes("\x05\0\0", 3), "5h"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.want);
        const FieldDesc table[] = {{c.kind, c.size, "X"}, {0, 0, nullptr}};
        EXPECT_EQ(fields_text(c.bytes, table, 0), std::string(13, ' ') + "X : " + c.want + "\n");
    }
}

TEST(Fields, IndentedByDepthAndReadInOrder)
{
    std::int64_t end = 0;
    Bytes fmt = cat({le16(1), le16(2), le32(44100), le32(176400), le16(4), le16(16)});
    std::string pad(4 + 13, ' ');
    EXPECT_EQ(fields_text(fmt + "rest", wave_format_fields, 1, &end),
              pad + "Format Tag : 0001h\n" + pad + "Channels : 2\n" + pad + "Samples Per Sec : 44100\n" + pad +
                  "Avg Bytes Per Sec : 176400\n" + pad + "Block Align : 4\n" + pad + "Bits Per Sample : 16\n");
    EXPECT_EQ(end, 16);
    std::string text = fields_text(Bytes(2, '\0'), wave_format_fields, 3);
    EXPECT_EQ(text.substr(0, 26), std::string(25, ' ') + "F");
}

// Bytes past the end of the file read as -1 in their place, and the
// printer goes on to the last row.
TEST(Fields, PastTheEndOfTheFile)
{
    const FieldDesc table[] = {{FIELD_DEC, 4, "A"}, {FIELD_DEC, 2, "B"}, {FIELD_HEX, 2, "C"},
                               {FIELD_FOURCC, 4, "D"}, {0, 0, nullptr}};
    std::string pad(13, ' ');
    EXPECT_EQ(fields_text("\x01\x02", table, 0),
              pad + "A : -16842239\n" + pad + "B : -257\n" + pad + "C : FFFFFEFFh\n" + pad + "D : FEFEFEFFh\n");
}

// Every table covers the bytes of the header it decodes.
TEST(Fields, TableWidths)
{
    auto width = [](const FieldDesc* t) {
        int sum = 0;
        for (; t->size > 0; t++) sum += t->size;
        return sum;
    };
    EXPECT_EQ(width(avih_fields), 40);
    EXPECT_EQ(width(strh_fields), 56);
    EXPECT_EQ(width(strf_vids_fields), 40);
    EXPECT_EQ(width(wave_format_fields), 16);
    EXPECT_EQ(width(wave_format_ex_fields), 18);
}

}  // namespace
