// The chunk cursor, through its results and the positions it leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "chunk.h"
#include "stream_fixture.h"

namespace {

// The header at the position, read inside the innermost entry of st.
ChunkHeader header(Stream* s, const ChunkStack* st)
{
    ChunkHeader h;
    chunk_read_header(s, st, &h);
    return h;
}

// The header is read afresh from the current position, so a test picks the chunk to enter just by
// seeking to it.
int descend(Stream* s, ChunkStack* st)
{
    ChunkHeader h = header(s, st);
    return chunk_descend(s, st, &h);
}

// Steps from the chunk at the current position; the innermost entry of st bounds the step.
int next(Stream* s, ChunkStack* st)
{
    ChunkHeader h = header(s, st);
    return chunk_next(s, st, &h);
}

// Each TEST_P runs once on a memory stream and once on a file stream, with the same bytes and the
// same expected positions.
class Cursor : public ::testing::TestWithParam<Source> {
protected:
    Source src() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothReaders, Cursor, ::testing::Values(Source::Memory, Source::File),
                         [](const auto& info) { return info.param == Source::Memory ? "Memory" : "File"; });

TEST(FourCC, MatchesRawBytesInFileOrder)
{
    FourCC raw;
    // Copying the bytes into an integer gives what a raw read would, so equality holds only if
    // make_fourcc follows the host's byte order.
    std::memcpy(&raw, "RIFF", 4);
    FourCC code = make_fourcc('R', 'I', 'F', 'F');
    EXPECT_EQ(code, raw);
    EXPECT_NE(make_fourcc('f', 'm', 't', ' '), make_fourcc(' ', 't', 'm', 'f'));
    const char* text = "RIFF";
    for (int n = 1; n <= 4; n++) EXPECT_EQ(fourcc_char(code, n), text[n - 1]);
    // Bytes from 0x80 up are negative where char is signed. Without a cast to unsigned they would
    // sign-extend over their neighbours, and the last character would come back as -1 instead of
    // 255.
    std::memcpy(&raw, "\x01\x80\xfe\xff", 4);
    EXPECT_EQ(make_fourcc('\x01', '\x80', '\xfe', '\xff'), raw);
    EXPECT_EQ(fourcc_char(raw, 4), 0xFF);
}

TEST(Bytes, ReadEachWidthInEitherOrder)
{
    // Each width reads a prefix of these bytes: width 3 takes 01 02 03, which is 0x030201 little
    // and 0x010203 big.
    const auto* p = reinterpret_cast<const unsigned char*>("\x01\x02\x03\x04\x05\x06\x07\x88");
    struct {
        int width;
        std::uint64_t little, big;
    } cases[] = {{2, 0x0201, 0x0102},
                 {3, 0x030201, 0x010203},
                 {4, 0x04030201, 0x01020304},
                 {8, 0x8807060504030201, 0x0102030405060788}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(get_n(p, c.width, ByteOrder::little), c.little);
        EXPECT_EQ(get_n(p, c.width, ByteOrder::big), c.big);
        for (ByteOrder o : {ByteOrder::little, ByteOrder::big}) {
            const std::uint64_t want = o == ByteOrder::little ? c.little : c.big;
            const std::uint64_t got = c.width == 2   ? get16(p, o)
                                      : c.width == 3 ? get24(p, o)
                                      : c.width == 4 ? get32(p, o)
                                                     : get64(p, o);
            EXPECT_EQ(got, want);
            // host32 converts a word already copied from the file, while get32 reads through a
            // pointer; both must give the same value.
            if (c.width == 4) {
                std::uint32_t raw;
                std::memcpy(&raw, p, 4);
                EXPECT_EQ(host32(raw, o), want);
            }
        }
    }
    static_assert(make_fourcc("RIFF") == make_fourcc('R', 'I', 'F', 'F'));
    static_assert(fourcc_char(make_fourcc("fmt "), 4) == ' ');
    // '~' (0x7E) is the last printable ASCII character, 0x7F the first one past it. The space must
    // pass, since it pads short ids.
    static_assert(fourcc_printable(make_fourcc("ab~ ")) && !fourcc_printable(make_fourcc("ab\x7f ")));
}

// Every position the walk uses comes from the container of the chunk:
// where the data starts, where the children start, the pad and the step.
TEST_P(Cursor, HeaderSaysWhereItsPartsAre)
{
    // RIFF is at 0, 'odd ' at 12 with data from 20 to 22 and a pad byte at 23, LIST at 24, ISFT at
    // 36; the file ends at 46.
    TestStream t(riff("WAVE", {chunk("odd ", "abc"), lst("INFO", {chunk("ISFT", "ab")})}), src());
    ChunkStack* st = chunk_open(t.get());
    ASSERT_NE(st, nullptr);
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    // A container's data starts with its four type bytes, right after the 8-byte header, so its
    // children start 4 bytes later.
    EXPECT_EQ(h.data, 8);
    EXPECT_EQ(chunk_children(h), 12);
    EXPECT_EQ(h.container, CONTAINER_RIFF);
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(h.offset, 12);
    EXPECT_EQ(h.data, 20);
    EXPECT_EQ(h.pad, 1);
    EXPECT_EQ(chunk_after(h), static_cast<ChunkPos>(24));
    EXPECT_EQ(chunk_header_length(h), 8);
    ChunkHeader ahead;
    ASSERT_EQ(chunk_look_ahead(t.get(), h, 24, &ahead), 0);
    EXPECT_EQ(ahead.id, make_fourcc("LIST"));
    EXPECT_EQ(ahead.data, 32);
    EXPECT_EQ(stream_tell(t.get()), 12);
    // A header at 40 would need bytes up to 48, past the end at 46. The three bytes from 45 asked
    // for below fail for the same reason.
    EXPECT_EQ(chunk_look_ahead(t.get(), h, 40, &ahead), -1);
    unsigned char b[3];
    ASSERT_TRUE(chunk_bytes(t.get(), h.data, b, 3));
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    EXPECT_FALSE(chunk_bytes(t.get(), 45, b, 3));
    EXPECT_EQ(stream_tell(t.get()), 12);
    chunk_free(st);
}

TEST_P(Cursor, PeeksKeepThePositionAndReadAllOnesAsValues)
{
    // Four bytes in front put the chunk at 4, so a peek that went back to 0 would be caught. Size
    // and type are 0xFFFFFFFF, the same bits as -1, so failure can be told only from the return
    // value.
    TestStream t(Bytes(4, '\0') + sized("LIST", 0xFFFFFFFF, Bytes(4, '\xff')), src());
    ASSERT_EQ(stream_seek(t.get(), 4, SEEK_SET), 0);
    FourCC id = 0, type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(chunk_peek_id(t.get(), &id), 0);
    EXPECT_EQ(id, make_fourcc('L', 'I', 'S', 'T'));
    EXPECT_EQ(chunk_peek_size(t.get(), &size), 0);
    EXPECT_EQ(size, 0xFFFFFFFFu);
    EXPECT_EQ(chunk_peek_type(t.get(), &type), 0);
    EXPECT_EQ(type, 0xFFFFFFFFu);
    EXPECT_EQ(stream_tell(t.get()), 4);
}

TEST_P(Cursor, PeekFailures)
{
    {   // a plain chunk has no type: all 12 bytes read, position restored
        TestStream t(sized("data", 4, "abcd"), src());
        // Preset to 1 to show that a failed peek leaves the output alone.
        FourCC type = 1;
        EXPECT_EQ(chunk_peek_type(t.get(), &type), -1);
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(stream_tell(t.get()), 0);
    }
    {   // size cut short: the position stays where the failing read left it
        TestStream t("data\x01\x02", src());
        std::uint32_t size;
        EXPECT_EQ(chunk_peek_size(t.get(), &size), -1);
        EXPECT_EQ(stream_tell(t.get()), 0);
    }
    {
        TestStream t("dat", src());
        FourCC id;
        EXPECT_EQ(chunk_peek_id(t.get(), &id), -1);
    }
    {
        // RIFF does carry a type, but only two of its four bytes are there.
        TestStream t(sized("RIFF", 4, "WA"), src());
        FourCC type;
        EXPECT_EQ(chunk_peek_type(t.get(), &type), -1);
    }
}

TEST_P(Cursor, OpenSetsUpTheRoot)
{
    for (const Bytes& b : {Bytes(), Bytes("abc"), Bytes(100, 'x')}) {
        TestStream t(b, src());
        // Moves off the start, so that for the 100-byte stream the position 0 checked below has to
        // come from chunk_open.
        stream_seek(t.get(), 5, SEEK_SET);
        ChunkStack* st = chunk_open(t.get());
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->top, 1);
        EXPECT_EQ(st->entries[0].offset, 0);
        EXPECT_EQ(st->entries[0].id, 0u);
        // The root has no header to give a size; its end is the length of the stream, 0 for an
        // empty one.
        EXPECT_EQ(chunk_entry_end(st, 0), std::int64_t(b.size()));
        EXPECT_EQ(stream_tell(t.get()), 0);
        EXPECT_EQ(chunk_free(st), 0);
    }
}

TEST_P(Cursor, DescendAndAscend)
{
    Bytes b = riff("AVI ", {lst("hdrl", {chunk("avih", "abcd")})});
    TestStream t(b, src());
    ChunkStack* st = chunk_open(t.get());
    EXPECT_EQ(chunk_ascend(t.get(), st, nullptr), -1);  // only the root
    EXPECT_EQ(st->top, 1);
    EXPECT_EQ(stream_tell(t.get()), 0);

    ASSERT_EQ(descend(t.get(), st), 0);
    EXPECT_EQ(stream_tell(t.get()), 12);
    ASSERT_EQ(descend(t.get(), st), 0);
    EXPECT_EQ(stream_tell(t.get()), 24);
    ASSERT_EQ(descend(t.get(), st), 0);  // a plain chunk: 8 bytes on
    EXPECT_EQ(stream_tell(t.get()), 32);
    // The root counts as an entry, so three descends give 4 and the innermost entry has index top
    // - 1.
    EXPECT_EQ(st->top, 4);
    EXPECT_EQ(st->entries[3].offset, 24);
    EXPECT_EQ(st->entries[3].id, make_fourcc('a', 'v', 'i', 'h'));
    EXPECT_EQ(chunk_entry_size(st, 3), 4u);

    // Nothing can be entered inside a plain chunk.
    stream_seek(t.get(), 12, SEEK_SET);
    // Position 12 holds a valid LIST header, so the refusal comes from the innermost entry, avih.
    EXPECT_EQ(descend(t.get(), st), -1);
    stream_seek(t.get(), 32, SEEK_SET);
    EXPECT_EQ(st->top, 4);
    EXPECT_EQ(stream_tell(t.get()), 32);

    // Ascending goes back to the header of the chunk being left, not past it: 24 for avih, then 12
    // for the list.
    EXPECT_EQ(chunk_ascend(t.get(), st, nullptr), 0);
    EXPECT_EQ(stream_tell(t.get()), 24);
    EXPECT_EQ(chunk_ascend(t.get(), st, nullptr), 0);
    EXPECT_EQ(stream_tell(t.get()), 12);
    EXPECT_EQ(st->top, 2);
    chunk_free(st);
}

// A plain chunk whose chunks follow a header of its own (a WebP animation
// frame): they start at the offset given and end where it ends.
TEST_P(Cursor, DescendAtAnOffset)
{
    // ANMF is at 12 with its data at 20. After its 16 own bytes the LIST is at 36 and 'VP8 ' at
    // 58; the frame ends at 68.
    Bytes b = riff("WEBP", {chunk("ANMF", Bytes(16, 'h') + lst("INFO", {chunk("ISFT", "ab")}) + chunk("VP8 ", "xy"))});
    TestStream t(b, src());
    ChunkStack* st = chunk_open(t.get());
    ASSERT_EQ(descend(t.get(), st), 0);
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(chunk_descend_at(t.get(), st, &h, h.offset + 7), -1);        // inside the header
    EXPECT_EQ(chunk_descend_at(t.get(), st, &h, h.end + 1), -1);           // past its end
    ASSERT_EQ(chunk_descend_at(t.get(), st, &h, h.offset + 8 + 16), 0);
    EXPECT_EQ(stream_tell(t.get()), 12 + 24);
    EXPECT_EQ(st->top, 3);
    ChunkHeader child;
    ASSERT_EQ(chunk_read_header(t.get(), st, &child), 0);
    EXPECT_EQ(child.type, make_fourcc('I', 'N', 'F', 'O'));
    EXPECT_EQ(child.end, 36 + 8 + 14);
    ASSERT_EQ(chunk_descend(t.get(), st, &child), 0);  // a list inside it can be entered
    // Ascend hands back the header of the list just left, from which chunk_next steps from 36 to
    // 58.
    ASSERT_EQ(chunk_ascend(t.get(), st, &child), 0);
    ASSERT_EQ(chunk_next(t.get(), st, &child), 0);
    ASSERT_EQ(chunk_read_header(t.get(), st, &child), 0);
    EXPECT_EQ(child.id, make_fourcc('V', 'P', '8', ' '));
    EXPECT_EQ(chunk_next(t.get(), st, &child), -1);  // the frame ends there
    ChunkHeader left;
    ASSERT_EQ(chunk_ascend(t.get(), st, &left), 0);
    EXPECT_EQ(left.offset, 12);
    EXPECT_EQ(stream_tell(t.get()), 12);
    // A list has no header of its own to pass over.
    ASSERT_EQ(chunk_ascend(t.get(), st, &left), 0);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    // 20 lies inside the RIFF chunk, so this is refused for the kind of chunk and not for the
    // range.
    EXPECT_EQ(chunk_descend_at(t.get(), st, &h, 20), -1);
    chunk_free(st);
}

TEST_P(Cursor, DescendIntoACutHeaderChangesNothing)
{
    // The explicit lengths keep the zero bytes in the literals. The first input ends within the
    // size, the second within the list type.
    for (const Bytes& b : {Bytes("LIST\x08\0", 6), Bytes("LIST\x08\0\0\0mo", 10)}) {
        TestStream t(b, src());
        ChunkStack* st = chunk_open(t.get());
        EXPECT_EQ(descend(t.get(), st), -1);
        EXPECT_EQ(st->top, 1);
        EXPECT_EQ(stream_tell(t.get()), 0);
        chunk_free(st);
    }
}

// In the rows with result -1, after equals at: a failed step must not move the position.
struct NextCase {
    const char* name;
    Bytes bytes;
    std::int64_t at;     // the chunk to step from
    bool in_list;        // descend into the list at 0 first
    int result;
    std::int64_t after;  // position afterwards
};

TEST_P(Cursor, Next)
{
    Bytes hundred = Bytes(12, 'x') + sized("odd ", 3) + Bytes(100 - 20, 'y');
    // The odd chunk gives 12 + 8 + 3 + 1 = 24. Size 0xFFFFFFF8 added to 20 is 2^32 + 12, which in
    // 32 bits would wrap to 12, the chunk itself, so the sum needs 64 bits. Size 20 leads to 40,
    // past the list's end at 32. A RIFF of size 100 claims to reach 108, so the step to 22
    // succeeds although the file ends there: inside a list the declared end is the limit, at the
    // root the end of the file.
    const NextCase cases[] = {
        {"odd size skips its pad byte", hundred, 12, false, 0, 24},
        {"last chunk of a list", riff("TEST", {chunk("a   ", "xy"), chunk("b   ", "xy")}), 22, true, -1, 22},
        {"odd last chunk, pad beyond the file", riff("TEST", {chunk("a   ", "xyz")}).substr(0, 23), 12, true, -1, 12},
        {"size 0xFFFFFFF8", riff("TEST", {sized("big ", 0xFFFFFFF8, "abcd"), chunk("n   ", "")}), 12, true, -1, 12},
        {"size past the list", riff("TEST", {sized("big ", 20, "abcd"), chunk("n   ", "")}), 12, true, -1, 12},
        {"sibling beyond the end of the file", sized("RIFF", 100, "TEST") + chunk("a   ", "xy"), 12, true, 0, 22},
        {"root: next chunk after RIFF", small_wave() + chunk("JUNK", ""), 0, false, 0, 48},
        {"root: nothing after RIFF", small_wave(), 0, false, -1, 0},
    };
    for (const NextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestStream t(c.bytes, src());
        ChunkStack* st = chunk_open(t.get());
        if (c.in_list) {
            ASSERT_EQ(descend(t.get(), st), 0);
        }
        // Descending leaves the position at the first child, 12, but a row may start from a later
        // one, such as 22.
        stream_seek(t.get(), c.at, SEEK_SET);
        EXPECT_EQ(next(t.get(), st), c.result);
        EXPECT_EQ(stream_tell(t.get()), c.after);
        chunk_free(st);
    }
}

}  // namespace
