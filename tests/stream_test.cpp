// The buffered reader against the C library's stdio stream: the same random
// sequence of reads and seeks gives the same results, bytes and positions
// through a file, through memory and through stdio.
#include <gtest/gtest.h>

#include <random>

#include "stream_fixture.h"

namespace {

struct Observation {
    long value;
    std::string bytes;
    bool operator==(const Observation&) const = default;
};

Observation on_stdio(std::FILE* f, int op, long arg)
{
    switch (op) {
    case 0: return {std::fgetc(f), ""};
    case 1: {
        std::string buf(static_cast<std::size_t>(arg), '\0');
        std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        buf.resize(n);
        return {static_cast<long>(n), buf};
    }
    case 2: return {std::fseek(f, arg, SEEK_SET) == 0 ? 0 : -1, ""};
    case 3: return {std::fseek(f, arg, SEEK_CUR) == 0 ? 0 : -1, ""};
    case 4: return {std::fseek(f, arg, SEEK_END) == 0 ? 0 : -1, ""};
    default: return {std::ftell(f), ""};
    }
}

Observation on_stream(Stream* s, int op, long arg)
{
    switch (op) {
    case 0: return {stream_getc(s), ""};
    case 1: {
        std::string buf(static_cast<std::size_t>(arg), '\0');
        std::size_t n = stream_read(s, buf.data(), buf.size());
        buf.resize(n);
        return {static_cast<long>(n), buf};
    }
    case 2: return {stream_seek(s, arg, SEEK_SET), ""};
    case 3: return {stream_seek(s, arg, SEEK_CUR), ""};
    case 4: return {stream_seek(s, arg, SEEK_END), ""};
    default: return {static_cast<long>(stream_tell(s)), ""};
    }
}

TEST(Stream, BehavesLikeStdio)
{
    std::mt19937 rng(12345);
    Bytes data(200000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    TestStream file(data, Source::File);
    TestStream memory(data, Source::Memory);
    std::FILE* ref = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), ref);
    std::rewind(ref);

    const long size = static_cast<long>(data.size());
    for (int step = 0; step < 20000; step++) {
        int op = static_cast<int>(rng() % 6);
        long arg = 0;
        if (op == 1) arg = rng() % 4 ? static_cast<long>(rng() % 16) : static_cast<long>(rng() % 140000);
        if (op == 2) arg = static_cast<long>(rng() % (size + 200)) - 100;
        if (op == 3) arg = static_cast<long>(rng() % 140001) - 70000;
        if (op == 4) arg = static_cast<long>(rng() % 400) - 300;
        Observation want = on_stdio(ref, op, arg);
        ASSERT_EQ(on_stream(file.get(), op, arg), want) << "step " << step << " op " << op << " arg " << arg;
        ASSERT_EQ(on_stream(memory.get(), op, arg), want) << "step " << step << " op " << op << " arg " << arg;
    }
    std::fclose(ref);
}

// Reads at and past the end fail again after a seek, and a seek back
// makes the bytes readable again.
TEST(Stream, EndOfFileIsClearedBySeek)
{
    for (Source src : {Source::Memory, Source::File}) {
        TestStream t("abc", src);
        ASSERT_EQ(stream_seek(t.get(), 10, SEEK_SET), 0);
        EXPECT_EQ(stream_tell(t.get()), 10);
        EXPECT_EQ(stream_getc(t.get()), -1);
        EXPECT_TRUE(t->eof);
        EXPECT_EQ(stream_seek(t.get(), -9, SEEK_CUR), 0);
        EXPECT_FALSE(t->eof);
        EXPECT_EQ(stream_getc(t.get()), 'b');
        EXPECT_EQ(stream_seek(t.get(), -5, SEEK_CUR), -1);
        EXPECT_EQ(stream_tell(t.get()), 2);
    }
}

// A read ahead gives the bytes it can and leaves the reader as it was: its
// position, its window and its end-of-file and error states, even where it
// fails (past the length measured at open, or past a failure point).
TEST(Stream, ReadAheadLeavesTheReaderAlone)
{
    for (Source src : {Source::Memory, Source::File}) {
        TestStream t("abcdefgh", src);
        stream_set_limit(t.get(), 6);
        ASSERT_EQ(stream_seek(t.get(), 1, SEEK_SET), 0);
        EXPECT_EQ(stream_getc(t.get()), 'b');
        const Stream before = t.s;
        char got[8] = {};
        EXPECT_EQ(stream_read_ahead(t.get(), 3, got, 2), 2u);
        EXPECT_EQ(std::string(got, 2), "de");
        EXPECT_EQ(stream_read_ahead(t.get(), 4, got, 8), 2u);
        EXPECT_EQ(std::string(got, 2), "ef");
        EXPECT_EQ(stream_read_ahead(t.get(), 6, got, 1), 0u);
        EXPECT_EQ(stream_read_ahead(t.get(), -1, got, 1), 0u);
        EXPECT_EQ(t->pos, before.pos);
        EXPECT_EQ(t->buf_start, before.buf_start);
        EXPECT_EQ(t->buf_len, before.buf_len);
        EXPECT_EQ(t->eof, before.eof);
        EXPECT_FALSE(t->error);
        EXPECT_EQ(stream_getc(t.get()), 'c');
    }
    const Bytes bytes = "abcdefgh";
    Stream s;
    stream_open_memory_failing(&s, bytes.data(), bytes.size(), 5);
    char got[8];
    EXPECT_EQ(stream_read_ahead(&s, 3, got, 4), 2u);
    EXPECT_FALSE(s.error);
    // The walk meets the failure where it reads.
    ASSERT_EQ(stream_seek(&s, 5, SEEK_SET), 0);
    EXPECT_EQ(stream_getc(&s), -1);
    EXPECT_TRUE(s.error);
    stream_close(&s);
}

}  // namespace
