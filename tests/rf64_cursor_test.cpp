// The cursor's RF64 and BW64 sizes: which ds64 is read, which table
// entries count, and which 0xFFFFFFFF sizes the walk steps by ds64.
#include <gtest/gtest.h>

#include "chunk.h"
#include "stream_fixture.h"

namespace {

// Stands in front of ds64 where a case needs ds64 not to come first, and behind a short ds64 so
// that the file itself does not end there.
const Bytes kFmt = chunk("fmt ", fmt_pcm(1, 8000, 8));

// The parameter picks the reader behind TestStream, so each TEST_P here runs once from memory and
// once from a file and must give the same numbers.
class Rf64Cursor : public ::testing::TestWithParam<Source> {
protected:
    Source src() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothReaders, Rf64Cursor, ::testing::Values(Source::Memory, Source::File),
                         [](const auto& info) { return info.param == Source::Memory ? "Memory" : "File"; });

struct Ds64Case {
    const char* name;
    Bytes bytes;
    bool present;
    std::uint64_t riff_size;
    std::uint32_t entries;
    std::int64_t table_length;  // -1 when the chunk or the file does not hold it
};

TEST_P(Rf64Cursor, ReadDs64)
{
    Bytes head = Bytes("RF64") + le32(0xFFFFFFFF) + "WAVE";
    Bytes sizes = le64(100) + le64(50) + le64(25);
    Bytes two = ds64_data(100, 50, 25, {{"axml", 1}, {"bext", 2}});
    // An entry counts only if it is claimed by the table length, lies inside the declared size and
    // is wholly in the file. The second entry ends at 28 + 12 + 12 = 52 data bytes, so a declared
    // size of 51 leaves one entry, while table_length still reports the claimed 2. Below 24 bytes,
    // declared or in the file, the three sizes are incomplete and the chunk is treated as absent.
    const Ds64Case cases[] = {
        {"full, two entries", head + chunk("ds64", two), true, 100, 2, 2},
        {"24 data bytes, the file ends there", head + sized("ds64", 24, sizes), true, 100, 0, -1},
        {"size 28, cut after the sizes", head + sized("ds64", 28, sizes + "\x02"), true, 100, 0, -1},
        {"size 23", head + sized("ds64", 23, sizes) + kFmt, false, 0, 0, -1},
        {"23 data bytes in the file", head + sized("ds64", 28, sizes.substr(0, 23)), false, 0, 0, -1},
        {"not first in the form", head + kFmt + chunk("ds64", two), false, 0, 0, -1},
        {"other id", head + chunk("DS64", two), false, 0, 0, -1},
        {"entry past the declared size", head + sized("ds64", 28 + 12 + 11, two), true, 100, 1, 2},
        {"entry past the end of the file", head + chunk("ds64", two).substr(0, 8 + 28 + 12 + 11), true, 100, 1, 2},
        {"more entries claimed than the size holds",
         head + sized("ds64", 40, two.substr(0, 24) + le32(1000) + two.substr(28)) + kFmt, true, 100, 1, 1000},
        {"fewer claimed than the size holds", head + sized("ds64", 52, two.substr(0, 24) + le32(1) + two.substr(28)), true,
         100, 1, 1},
    };
    for (const Ds64Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestStream t(c.bytes, src());
        // An offset that belongs to no chunk: the check at the end of the loop then shows that the
        // read puts the position back, whichever way it ended.
        stream_seek(t.get(), 3, SEEK_SET);
        Ds64 d;
        // A missing or short ds64 is not a failure: the call still returns 0 and reports it
        // through present. As d starts out unset, the call has to fill in the fields for that case
        // too.
        ASSERT_EQ(chunk_read_ds64(t.get(), 0, static_cast<std::int64_t>(c.bytes.size()), &d), 0);
        EXPECT_EQ(d.present, c.present);
        EXPECT_EQ(d.riff_size, c.riff_size);
        EXPECT_EQ(d.entries, c.entries);
        // Without has_table the length is not looked at; -1 stands for it, which no 32-bit table
        // length can equal.
        EXPECT_EQ(d.has_table ? static_cast<std::int64_t>(d.table_length) : -1, c.table_length);
        EXPECT_EQ(d.by_id, nullptr);
        EXPECT_EQ(stream_tell(t.get()), 3);
    }
}

struct StepCase {
    const char* name;
    Bytes bytes;
    std::vector<std::int64_t> enter;  // the lists entered first, by position
    std::int64_t at;    // the header whose step is read
    std::int64_t step;
};

TEST_P(Rf64Cursor, StepOfAPlaceholderSize)
{
    // Held in 64 bits, this is 4294967295 and not -1. It is the step a header keeps when ds64
    // gives nothing to replace its size.
    const std::int64_t kOpen = 0xFFFFFFFF;
    // The ids repeat on purpose. For axml the first entry, 6, must win over 8; for chna the first
    // entry is 0, which leaves the size unresolved and must not let the later 9 through.
    const Bytes table = ds64(1000, 4, 1, {{"axml", 6}, {"chna", 0}, {"axml", 8}, {"bext", 2}, {"chna", 9}});
    // Whatever is passed as ds becomes the first child, so passing kFmt there builds a form whose
    // ds64 comes too late to be read.
    auto form = [&](std::string_view id, const Bytes& ds, const std::vector<Bytes>& rest) {
        std::vector<Bytes> children{ds};
        children.insert(children.end(), rest.begin(), rest.end());
        return rf64(id, "WAVE", children);
    };
    // Where the chunk after ds64 begins, in each form below.
    const std::int64_t after = 12 + static_cast<std::int64_t>(table.size());
    // The entry of 7 is a decoy: a data chunk takes its size from dataSize alone, so with dataSize
    // 0 the step stays at kOpen instead of becoming 7.
    const Bytes zero_data = ds64(1000, 0, 0, {{"data", 7}});
    // With five entries the table chunk takes 8 + 28 + 5 * 12 = 96 bytes, so after is 108. In the
    // LIST case data sits at 108 + 12 = 120 and stays unresolved, because its parent is the LIST
    // and not the form. In the RIFF case the whole form is shifted by 12, and data, again at 120,
    // does resolve to 4.
    const StepCase cases[] = {
        {"RF64 header: riffSize", form("RF64", table, {}), {}, 0, 1000},
        {"BW64 header: riffSize", form("BW64", table, {}), {}, 0, 1000},
        {"riffSize of 0 stands", form("RF64", ds64(0, 4, 1), {}), {}, 0, kOpen},
        {"RIFF is no RF64 form", sized("RIFF", 0xFFFFFFFF, "WAVE" + table), {}, 0, kOpen},
        {"a real 32-bit size is kept", sized("RF64", 20, "WAVE" + table), {}, 0, 20},
        {"ds64 too short", form("RF64", sized("ds64", 23, Bytes(24, '\x01')), {}), {}, 0, kOpen},
        {"data: dataSize", form("RF64", table, {sized("data", 0xFFFFFFFF)}), {0}, after, 4},
        {"BW64 data: dataSize", form("BW64", table, {sized("data", 0xFFFFFFFF)}), {0}, after, 4},
        {"data of 0 stands", form("RF64", zero_data, {sized("data", 0xFFFFFFFF)}), {0},
         12 + static_cast<std::int64_t>(zero_data.size()), kOpen},
        {"data with a real size", form("RF64", table, {sized("data", 2)}), {0}, after, 2},
        {"other chunk: its first entry", form("RF64", table, {sized("axml", 0xFFFFFFFF)}), {0}, after, 6},
        {"entry of 0 stands, later ones too", form("RF64", table, {sized("chna", 0xFFFFFFFF)}), {0}, after, kOpen},
        {"last entry", form("RF64", table, {sized("bext", 0xFFFFFFFF)}), {0}, after, 2},
        {"no entry", form("RF64", table, {sized("iXML", 0xFFFFFFFF)}), {0}, after, kOpen},
        {"ds64 not first: nothing resolved", form("RF64", kFmt, {table, sized("data", 0xFFFFFFFF)}), {0},
         12 + static_cast<std::int64_t>(kFmt.size() + table.size()), kOpen},
        {"not directly in the form", form("RF64", table, {sized("LIST", 0xFFFFFFFF, "INFO"), sized("data", 0xFFFFFFFF)}),
         {0, after}, after + 12, kOpen},
        {"the form inside a RIFF list", sized("RIFF", 0xFFFFFFFF, "TEST") + form("RF64", table, {sized("data", 0xFFFFFFFF)}),
         {0, 12}, 12 + after, 4},
        {"a form inside the form: its own riffSize", form("RF64", table, {form("BW64", ds64(9, 0, 0), {})}), {0}, after, 9},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestStream t(c.bytes, src());
        ChunkStack* st = chunk_open(t.get());
        ChunkHeader h;
        // Lists are entered from the outside in, since each descend works on the header just read
        // and adds to what the stack already holds. An empty list leaves the header to be read at
        // the top level.
        for (std::int64_t at : c.enter) {
            ASSERT_EQ(stream_seek(t.get(), at, SEEK_SET), 0);
            ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
            ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
        }
        ASSERT_EQ(stream_seek(t.get(), c.at, SEEK_SET), 0);
        ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
        EXPECT_EQ(h.step, c.step);
        // Looking up the size may read ds64 elsewhere in the file, but reading a header must leave
        // the stream at that header.
        EXPECT_EQ(stream_tell(t.get()), c.at);
        chunk_free(st);
    }
}

// Every chunk directly in the form looks its size up in a table of many
// entries: all resolve, in file order, and ascending frees the table.
TEST_P(Rf64Cursor, ManyEntriesAndChunks)
{
    std::vector<Ds64Entry> entries;
    std::vector<std::string> ids;
    for (int i = 0; i < 300; i++) ids.push_back("c" + std::to_string(100 + i));
    // The table runs from c399 down to c100 while the chunks run upwards, so a lookup that relied
    // on both having the same order would fail. The sizes cycle through 0, 2 and 4, all even, so
    // no pad bytes come between the chunks.
    for (int i = 299; i >= 0; i--) entries.push_back({ids[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i % 3 * 2)});
    // A riffSize of 0 leaves the form open to the end of the file, so the total need not be worked
    // out here.
    std::vector<Bytes> children{ds64(0, 0, 0, entries)};
    for (const std::string& id : ids) {
        int i = std::stoi(id.substr(1)) - 100;
        // Every third chunk has a real size of 0 and no data; the others carry the placeholder and
        // must resolve. For c104, i is 4, so the table gives 4 % 3 * 2 = 2 and two bytes follow
        // the header.
        children.push_back(sized(id, i % 3 ? 0xFFFFFFFF : 0, Bytes(static_cast<std::size_t>(i % 3 * 2), 'x')));
    }
    Bytes b = rf64("RF64", "WAVE", children);
    TestStream t(b, src());
    ChunkStack* st = chunk_open(t.get());
    ChunkHeader h;
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    // The record exists once the form has been entered, before a child header is read. The 300 ids
    // all differ, so ids matches the number of entries.
    ASSERT_NE(chunk_ds64(st), nullptr);
    ASSERT_EQ(chunk_ds64(st)->ids, 300u);
    ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);  // ds64
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        // One wrong step would also put the headers after it in the wrong place, so these are
        // asserts that end the test at the first failure.
        ASSERT_EQ(chunk_next(t.get(), st, &h), 0);
        ASSERT_EQ(chunk_read_header(t.get(), st, &h), 0);
        EXPECT_EQ(h.step, i % 3 * 2);
    }
    // Past the last child there is nothing to step to, and -1 says so; ascending then hands back
    // the header of the form itself.
    EXPECT_EQ(chunk_next(t.get(), st, &h), -1);
    EXPECT_EQ(chunk_ascend(t.get(), st, &h), 0);
    EXPECT_EQ(h.id, make_fourcc('R', 'F', '6', '4'));
    chunk_free(st);
}

// Each form resolves its own children by its own ds64: a form nested in
// another one, with or without a ds64, leaves the outer table in force.
TEST_P(Rf64Cursor, NestedFormsKeepTheirOwnTables)
{
    // The same id is used at each level with a different answer: 2 by the inner table, unresolved
    // in the bare form, 4 by the outer table. A lookup in the wrong table therefore shows up as a
    // wrong number.
    const Bytes inner = rf64("BW64", "WAVE", {ds64(0, 0, 0, {{"abcd", 2}}), sized("abcd", 0xFFFFFFFF, "xy")});
    const Bytes bare = rf64("RF64", "WAVE", {sized("abcd", 0xFFFFFFFF, "xyzw")});
    Bytes b = rf64("RF64", "WAVE", {ds64(0, 0, 0, {{"abcd", 4}}), inner, bare, sized("abcd", 0xFFFFFFFF, "wxyz")});
    TestStream t(b, src());
    ChunkStack* st = chunk_open(t.get());
    ChunkHeader h;
    // Seeks straight to a header instead of using chunk_next: both nested forms keep a step of
    // 0xFFFFFFFF, one with a riffSize of 0 and one without ds64, so stepping over them would miss
    // the chunks behind.
    auto step_to = [&](std::size_t at) {
        stream_seek(t.get(), static_cast<std::int64_t>(at), SEEK_SET);
        EXPECT_EQ(chunk_read_header(t.get(), st, &h), 0);
    };
    step_to(0);
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    const std::size_t first = 12 + ds64(0, 0, 0, {{"abcd", 4}}).size();
    step_to(first);
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    ASSERT_NE(chunk_ds64(st), nullptr);
    // Counts the entered forms that have a ds64 record, here the outer and the inner one.
    // Ascending has to drop the inner record, or its 2 would be used for later chunks.
    EXPECT_EQ(st->forms, 2);
    step_to(first + 12 + ds64(0, 0, 0, {{"abcd", 2}}).size());
    EXPECT_EQ(h.step, 2u);
    ASSERT_EQ(chunk_ascend(t.get(), st, &h), 0);
    EXPECT_EQ(st->forms, 1);
    step_to(first + inner.size());
    ASSERT_EQ(chunk_descend(t.get(), st, &h), 0);
    EXPECT_EQ(chunk_ds64(st), nullptr);  // no ds64: no record
    EXPECT_EQ(st->forms, 1);
    step_to(first + inner.size() + 12);
    // The outer table does list abcd with 4, but it must not reach into a form that lacks a ds64
    // of its own.
    EXPECT_EQ(h.step, 0xFFFFFFFFu);
    ASSERT_EQ(chunk_ascend(t.get(), st, &h), 0);
    // Back among the outer form's children, at 60 + 70 + 24 = 154, the outer table applies again
    // after both nested forms have been left.
    step_to(first + inner.size() + bare.size());
    EXPECT_EQ(h.step, 4u);
    // The outer form is still entered at this point, so the stack is freed without having been
    // ascended to the top.
    chunk_free(st);
}

}  // namespace
