// The header record of the chunk cursor: how far a cut header was read,
// clamped spans, the streamed-list end, the entries kept by descend and
// handed back by ascend, and the length measured at open.  Every test runs
// over both readers.
#include <gtest/gtest.h>

#include "chunk.h"
#include "stream_fixture.h"

namespace {

class Header : public ::testing::TestWithParam<Source> {
protected:
    Source src() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothReaders, Header, ::testing::Values(Source::Memory, Source::File),
                         [](const auto& info) { return info.param == Source::Memory ? "Memory" : "File"; });

// Opens the file and enters the chunks at the given positions in turn.
ChunkStack* open_into(Stream* s, std::initializer_list<std::int64_t> path)
{
    ChunkStack* st = chunk_open(s);
    for (std::int64_t at : path) {
        ChunkHeader h;
        stream_seek(s, at, SEEK_SET);
        if (chunk_read_header(s, st, &h) || chunk_descend(s, st, &h)) ADD_FAILURE() << "cannot enter " << at;
    }
    return st;
}

TEST_P(Header, CutHeadersSayHowFarTheReadCame)
{
    const Bytes list = sized("RIFF", 4, "WAVE"), plain = sized("data", 2, "ab");
    struct {
        const Bytes& bytes;
        std::size_t keep;
        int result, got;
    } cases[] = {
        {list, 0, -1, 0}, {list, 3, -1, 0},   {list, 4, -1, 4},  {list, 7, -1, 4},   {list, 8, -1, 8},
        {list, 11, -1, 8}, {list, 12, 0, 12}, {plain, 7, -1, 4}, {plain, 8, 0, 8},   {plain, 10, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        TestStream t(c.bytes.substr(0, c.keep), src());
        ChunkStack* st = chunk_open(t.get());
        ChunkHeader h;
        EXPECT_EQ(chunk_read_header(t.get(), st, &h), c.result);
        EXPECT_EQ(h.got, c.got);
        EXPECT_EQ(h.offset, 0);
        EXPECT_EQ(stream_tell(t.get()), 0);  // the position is left where it was
        EXPECT_FALSE(t->error);              // the end of the file is no read error
        chunk_free(st);
    }
}

TEST_P(Header, AllOnesAreOrdinaryValues)
{
    const FourCC ones = 0xFFFFFFFF;
    // A plain chunk of four 0xFF id bytes and size, then a LIST whose size
    // and type are all ones, inside a list.
    Bytes inner = sized(Bytes(4, '\xff'), 0xFFFFFFFF);
    TestStream t(sized("LIST", 100, "abcd") + inner + sized("LIST", 0xFFFFFFFF, Bytes(4, '\xff')), src());
    ChunkStack* st = chunk_open(t.get());
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);  // depth 0: nothing clamps
    EXPECT_EQ(h.end, 108);
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(h.id, ones);
    EXPECT_EQ(h.size, 0xFFFFFFFFu);
    EXPECT_FALSE(h.list);
    EXPECT_EQ(h.step, 0xFFFFFFFF);
    EXPECT_EQ(h.got, 8);
    stream_seek(t.get(), 20, SEEK_SET);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_TRUE(h.list);
    EXPECT_EQ(h.type, ones);
    EXPECT_EQ(h.got, 12);
    chunk_free(st);
}

TEST_P(Header, SpansAreClampedBelowTheTopLevelOnly)
{
    // RIFF (declares 1000 in a 52-byte file) > LIST 'one ' (16) > LIST
    // 'two ' (declares 20, past 'one ').
    Bytes b = overlapping_lists();
    patch_u32(b, 4, 1000);
    TestStream t(b, src());
    ChunkStack* st = chunk_open(t.get());
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(h.end, 1008);  // the top level keeps its declared size
    EXPECT_EQ(chunk_span(h), 1000);
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(h.end, 36);  // 12 + 8 + 16, inside the RIFF's 1008
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(h.offset, 24);
    EXPECT_EQ(h.size, 0x14u);  // the declared size, as read
    EXPECT_EQ(h.step, 0x14);
    EXPECT_EQ(h.end, 36);      // 24 + 8 + 20 = 52, clamped to 'one '
    EXPECT_EQ(chunk_span(h), 4);
    chunk_free(st);
}

TEST_P(Header, DescendKeepsTheRecordAndAscendHandsItBack)
{
    Bytes b = overlapping_lists();
    TestStream t(b, src());
    ChunkStack* st = open_into(t.get(), {0, 12});
    ChunkHeader entered;
    ASSERT_EQ(chunk_read_header(t.get(), st, &entered), 0);
    ASSERT_EQ(chunk_descend(t.get(), st, &entered), 0);
    EXPECT_EQ(st->top, 4);
    const ChunkEntry& e = st->entries[3];
    EXPECT_EQ(e.offset, 24);
    EXPECT_EQ(chunk_entry_end(st, 3), 36);  // the clamped end bounds its children
    EXPECT_EQ(e.type, make_fourcc('t', 'w', 'o', ' '));
    EXPECT_EQ(stream_tell(t.get()), 36);
    // Its span leaves no room for a child: the header after the type lies
    // past the end, so stepping from it ends the level.
    ChunkHeader left;
    ASSERT_EQ(chunk_ascend(t.get(), st, &left), 0);
    EXPECT_EQ(stream_tell(t.get()), 24);
    EXPECT_EQ(left.offset, entered.offset);
    EXPECT_EQ(left.id, entered.id);
    EXPECT_EQ(left.size, entered.size);
    EXPECT_EQ(left.step, entered.step);
    EXPECT_EQ(left.end, entered.end);
    EXPECT_EQ(left.type, entered.type);
    EXPECT_EQ(left.list, entered.list);
    EXPECT_EQ(left.got, entered.got);
    // Back one level, the walk steps on from the record.
    EXPECT_EQ(chunk_next(t.get(), st, &left), -1);
    ASSERT_EQ(chunk_ascend(t.get(), st, &left), 0);
    EXPECT_EQ(left.offset, 12);
    EXPECT_EQ(chunk_next(t.get(), st, &left), 0);
    EXPECT_EQ(stream_tell(t.get()), 36);
    chunk_free(st);
}

struct StreamedCase {
    const char* name;
    Bytes bytes;
    std::initializer_list<std::int64_t> path;  // lists to enter first
    std::int64_t at;                           // the chunk to step from
    int result;
    std::int64_t after;
};

// A list of size 0xFFFFFFFF ends where the file does, with the last
// chunk's pad byte or without it; any other cut, or any other size, leaves
// a sibling to read (and a cut header ends the dump).
TEST_P(Header, StreamedListEndsAtTheEndOfTheFile)
{
    const Bytes riff_head = sized("RIFF", 0xFFFFFFFF, "AVI ");
    const Bytes movi = sized("LIST", 0xFFFFFFFF, "movi");
    const Bytes even = riff_head + movi + chunk("00dc", "abcd");  // 00dc at 24, ends at 36
    const Bytes odd = riff_head + movi + sized("00dc", 3, "xyz");  // ends at 35, pad at 35
    const Bytes rec = riff_head + movi + sized("LIST", 0xFFFFFFFF, "rec ") + chunk("01wb", "ab");
    Bytes sized_list = even;
    patch_u32(sized_list, 16, 1000);
    // An RF64 form whose ds64 gives its size (1000) is no streamed list; one
    // whose ds64 leaves the size unwritten (0) is.
    auto rf64 = [](std::uint32_t riff_size) {
        return sized("RF64", 0xFFFFFFFF, "WAVE") + chunk("ds64", le32(riff_size) + Bytes(20, '\0') + le32(0)) +
               chunk("JUNK", "ab");
    };
    const StreamedCase cases[] = {
        {"even last chunk", even, {0, 12}, 24, -1, 24},
        {"odd last chunk with its pad byte", odd + '\0', {0, 12}, 24, -1, 24},
        {"odd last chunk without its pad byte", odd, {0, 12}, 24, -1, 24},
        {"a chunk follows", even + chunk("01wb", "ab"), {0, 12}, 24, 0, 36},
        {"cut in the chunk's data", (riff_head + movi + sized("00dc", 100, "ab")), {0, 12}, 24, 0, 132},
        {"one byte past the pad", odd + Bytes(2, '\0'), {0, 12}, 24, 0, 36},
        {"innermost of two streamed lists", rec, {0, 12, 24}, 36, -1, 36},
        {"a streamed list inside a streamed list", rec, {0, 12}, 24, -1, 24},
        {"the streamed RIFF holding movi", even, {0}, 12, -1, 12},
        {"a list of another size", sized_list, {0, 12}, 24, 0, 36},
        {"RF64 sized by ds64", rf64(1000), {0}, 48, 0, 58},
        {"RF64 whose ds64 leaves the size unwritten", rf64(0), {0}, 48, -1, 48},
    };
    for (const StreamedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestStream t(c.bytes, src());
        ChunkStack* st = open_into(t.get(), c.path);
        stream_seek(t.get(), c.at, SEEK_SET);
        ChunkHeader h;
        ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
        EXPECT_EQ(chunk_next(t.get(), st, &h), c.result);
        EXPECT_EQ(stream_tell(t.get()), c.after);
        chunk_free(st);
    }
}

// The top level is not a streamed list: a chunk that ends at the end of
// the file simply has no sibling.
TEST_P(Header, TopLevelChunkAtTheEndOfTheFile)
{
    TestStream t(sized("JUNK", 0xFFFFFFFF, "ab"), src());
    ChunkStack* st = chunk_open(t.get());
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(chunk_next(t.get(), st, &h), -1);
    EXPECT_EQ(stream_tell(t.get()), 0);
    chunk_free(st);
}

// The ds64 table of a form ends with the form's clamped span, however long
// its chunk and its length say it is; and the ds64 chunk's own placeholder
// size is not looked up in the table it holds.
TEST_P(Header, Ds64TableEndsWithTheForm)
{
    const Bytes form = sized("BW64", 64, "WAVE") + sized("ds64", 0xFFFFFFFF, Bytes(24, '\0') + le32(0xFFFFFFFF)) +
                       "ds64" + le64(28) + Bytes(12, '\0');  // two table entries inside the form
    TestStream t(sized("RIFF", static_cast<std::uint32_t>(4 + form.size() + 120), "TEST") + form + Bytes(120, '\0'), src());
    ChunkStack* st = open_into(t.get(), {0, 12});
    EXPECT_EQ(chunk_entry_end(st, 2), 12 + 8 + 64);
    ASSERT_NE(chunk_ds64(st), nullptr);
    EXPECT_EQ(chunk_ds64(st)->entries, 2u);  // not the 12 that reach the end of the file
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(h.id, make_fourcc('d', 's', '6', '4'));
    EXPECT_EQ(h.step, 0xFFFFFFFF);  // the entry for ds64 says 28, but does not count
    EXPECT_EQ(h.end, 84);
    chunk_free(st);
}

// Nothing is read past the length measured at open, whatever the file
// holds by the time of the read.
TEST_P(Header, NothingIsReadPastTheLengthAtOpen)
{
    const Bytes wave = small_wave();
    TestStream t(wave + chunk("JUNK", "ab"), src());
    if (src() == Source::Memory) {
        stream_set_limit(t.get(), static_cast<std::int64_t>(wave.size()));
    }
    ChunkStack* st = nullptr;
    if (src() == Source::File) {
        // The file is measured as the wave alone, then grows.
        ASSERT_EQ(ftruncate(fileno(t.file), static_cast<off_t>(wave.size())), 0);
        st = chunk_open(t.get());
        ASSERT_EQ(pwrite(fileno(t.file), t.bytes.data() + wave.size(), 10, static_cast<off_t>(wave.size())), 10);
    } else {
        st = chunk_open(t.get());
    }
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->length, 48);
    ASSERT_EQ(stream_seek(t.get(), 48, SEEK_SET), 0);
    ChunkHeader h;
    EXPECT_EQ(chunk_read_header(t.get(), st, &h), -1);
    EXPECT_EQ(h.got, 0);
    EXPECT_FALSE(t->error);
    unsigned char b[8];
    EXPECT_EQ(stream_read(t.get(), b, 8), 0u);
    EXPECT_TRUE(t->eof);
    ASSERT_EQ(stream_seek(t.get(), 44, SEEK_SET), 0);
    EXPECT_EQ(stream_read(t.get(), b, 8), 4u);  // up to the limit, not beyond
    EXPECT_EQ(stream_peek(t.get(), 1), nullptr);
    chunk_free(st);
}

// A read that fails is told from the end of the file by s->error, at
// every point of a header.
TEST(HeaderReadError, FailurePointsInAHeader)
{
    const Bytes b = riff("TEST", {chunk("abcd", "xy")});
    struct {
        std::size_t fail_at;
        std::int64_t at;
        int got;
    } cases[] = {{0, 0, 0}, {2, 0, 0}, {6, 0, 4}, {10, 0, 8}, {12, 12, 0}, {16, 12, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail_at);
        Stream s;
        stream_open_memory_failing(&s, b.data(), b.size(), c.fail_at);
        ChunkStack* st = chunk_open(&s);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->length, std::int64_t(b.size()));  // the length is the file's, not the failure point's
        stream_seek(&s, c.at, SEEK_SET);
        ChunkHeader h;
        EXPECT_EQ(chunk_read_header(&s, st, &h), -1);
        EXPECT_EQ(h.got, c.got);
        EXPECT_TRUE(s.error);
        chunk_free(st);
        stream_close(&s);
    }
}

}  // namespace
