// The formatter prints exactly what the printf conversions it replaces print,
// and so does the chunk line, on its fast path and piece by piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emit.h"
#include "guid.h"
#include "json.h"
#include "writers.h"
#include "out.h"

namespace {

// What print writes, given the output (or a run, to emit through).
template <typename Print>
std::string captured(Print print)
{
    std::FILE* f = std::tmpfile();
    {
        DumpRun run(f);
        if constexpr (std::is_invocable_v<Print, Out&>)
            print(run.out);
        else
            print(run);
        run.out.flush();
    }
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

std::string printf_text(const char* format, long v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

TEST(Out, MatchesPrintf)
{
    std::mt19937_64 rng(7);
    std::vector<long> values = {0, 1, 15, 16, 0xFFFFFFFF, 0x100000000, 0x7FFFFFFFFFFFFFFF, -1, -2147483648L, 2147483647};
    for (int i = 0; i < 2000; i++) values.push_back(static_cast<long>(rng() >> (rng() % 64)));
    for (long v : values) {
        SCOPED_TRACE(v);
        auto u = static_cast<std::uint64_t>(v);
        EXPECT_EQ(captured([&](Out& out) { out.hex(u, 8); }), printf_text("%08lX", v));
        EXPECT_EQ(captured([&](Out& out) { out.hex(u, 4); }), printf_text("%04lX", v));
        EXPECT_EQ(captured([&](Out& out) { out.hex(u, 1); }), printf_text("%lX", v));
        EXPECT_EQ(captured([&](Out& out) { out.dec(v); }), printf_text("%ld", v));
        EXPECT_EQ(captured([&](Out& out) { out.dec(static_cast<std::int32_t>(v)); }), printf_text("%ld", static_cast<std::int32_t>(v)));
        char text[20];
        EXPECT_EQ(std::string(text, format_udec(text, u)), printf_text("%lu", u));
        // Both halves of the value at once, as the chunk line's two fields.
        format_hex8_pair(text, static_cast<std::uint32_t>(u), text + 8, static_cast<std::uint32_t>(u >> 32));
        EXPECT_EQ(std::string(text, 16), printf_text("%08lX", static_cast<long>(u & 0xFFFFFFFF)) + printf_text("%08lX", static_cast<long>(u >> 32)));
    }
}

// The JSON writer's numbers, eight digits a word, against printf: every
// length, every power of ten and its neighbours, and the ranges of the
// word's steps (below 10^8, below 10^16, above).
TEST(Out, JsonNumbersMatchPrintf)
{
    std::mt19937_64 rng(11);
    std::vector<std::uint64_t> values = {0, 9, UINT64_MAX, 99999999, 100000000, 9999999999999999, 10000000000000000};
    for (std::uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) values.insert(values.end(), {p - 1, p, p + 1, 10 * p - 1});
    for (int i = 0; i < 200000; i++) values.push_back(rng() >> (rng() % 64));
    for (std::uint64_t v : values) {
        char text[32];
        char* const end = json_put_udec(text, v);
        ASSERT_EQ(std::string(text, end), std::to_string(v)) << v;
    }
}

// Pieces larger than the buffer, and many small ones, arrive whole and in order.
// A GUID's text against printf, and the known GUIDs found by their 16
// bytes only: random GUIDs, each known one, and each with one bit of its
// tail turned.
TEST(Out, GuidTextMatchesPrintfAndLookupFindsExactlyTheKnownOnes)
{
    std::mt19937 random(7);
    for (int n = 0; n < 100000; n++) {
        unsigned char g[16];
        for (unsigned char& b : g) b = static_cast<unsigned char>(random());
        const int known = n / 2 < kW64IdCount ? n / 2 : -1;
        if (known >= 0) std::memcpy(g, kW64Ids[known].guid.b, 16);
        if (known >= 0 && n % 2) g[4 + random() % 12] ^= static_cast<unsigned char>(1 << random() % 8);
        char text[kGuidText], want[kGuidText + 8];
        guid_text(g, text);
        std::snprintf(want, sizeof want, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
                      g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        ASSERT_STREQ(text, want);
        ASSERT_EQ(w64_lookup(fourcc_at(g), g + 4), known >= 0 && n % 2 == 0 ? known : -1) << want;
    }
}

TEST(Out, LongOutputStaysInOrder)
{
    std::string want;
    std::string text = captured([&](Out& out) {
        for (int i = 0; i < 50000; i++) {
            out.spaces(static_cast<std::size_t>(i % 700));
            out.put('x');
            out.dec(i);
            out.str("\n");
            want += std::string(static_cast<std::size_t>(i % 700), ' ') + "x" + std::to_string(i) + "\n";
        }
        out.spaces(1 << 20);
        want += std::string(1 << 20, ' ');
    });
    EXPECT_TRUE(text == want);
}

// The chunk line as printf would print it: indented up to level 64, the
// level said after that, and on a terminal '?' for a byte that is not
// printable ASCII.
std::string printf_line(const ChunkHeader& h, int depth, bool terminal = false)
{
    char buf[64];
    std::string line = printf_text("%08lX ", static_cast<long>(h.offset));
    line += std::string(4 * static_cast<std::size_t>(std::min(depth, 64)), ' ');
    if (depth > 64) line += printf_text("[%d] ", depth);
    auto c = [terminal](FourCC v, int n) {
        const unsigned char b = fourcc_char(v, n);
        return terminal && (b < 0x20 || b > 0x7E) ? '?' : static_cast<char>(b);
    };
    std::snprintf(buf, sizeof buf, "%c%c%c%c (%08lX)", c(h.id, 1), c(h.id, 2), c(h.id, 3), c(h.id, 4),
                  static_cast<unsigned long>(h.size));
    line += std::string(buf, 15);
    if (h.list && h.got >= 12) {
        std::snprintf(buf, sizeof buf, " '%c%c%c%c'", c(h.type, 1), c(h.type, 2), c(h.type, 3), c(h.type, 4));
        line += std::string(buf, 7);
    }
    return line + "\n";
}

ChunkHeader header(std::int64_t offset, FourCC id, std::uint32_t size, FourCC type = 0, int got = 12)
{
    ChunkHeader h{};
    h.offset = offset;
    h.id = id;
    h.size = size;
    h.list = is_list_id(id);
    h.type = type;
    h.got = h.list ? got : 8;
    return h;
}

void emit_line(DumpRun& run, const ChunkHeader& h, int depth, bool terminal = false)
{
    run.terminal = terminal;
    run.writer = terminal ? &kTerminalWriter : &kTextWriter;
    emit_chunk(&run, h, depth, -1);
}

// Positions on both sides of 4 GiB, shallow and very deep lines, lists with
// and without their type, ids of any bytes.
TEST(Out, ChunkLineMatchesPrintf)
{
    const FourCC list = make_fourcc('L', 'I', 'S', 'T'), data = make_fourcc('d', 'a', 't', 'a');
    const FourCC odd = make_fourcc('\0', '\x7f', '\x80', '\xff'), movi = make_fourcc('m', 'o', 'v', 'i');
    const std::vector<ChunkHeader> headers = {
        header(0, data, 0),
        header(0x1234ABCD, data, 0xFFFFFFFF),
        header(0xFFFFFFFF, list, 0xABCDEF, movi),
        header(0x100000000, list, 4, movi),
        header(0x123456789AB, odd, 0x80000000),
        header(0x7FFFFFFFFFFFFFFF, list, 1, odd),
        header(12, list, 100, movi, 8),  // the type cut off by the end of the file
        header(0xFFFFFFF0, odd, 1),
    };
    const int depths[] = {0, 1, 2, 3, 7, 63, 64, 65, 1000, 5000, 2147483647};
    std::string want, text;
    for (bool terminal : {false, true}) {
        want.clear();
        text = captured([&](DumpRun& run) {
            for (const ChunkHeader& h : headers)
                for (int depth : depths) {
                    emit_line(run, h, depth, terminal);
                    want += printf_line(h, depth, terminal);
                }
        });
        EXPECT_TRUE(text == want) << (terminal ? "terminal" : "file");
    }

    std::mt19937_64 rng(11);
    want.clear();
    text = captured([&](DumpRun& run) {
        for (int i = 0; i < 20000; i++) {
            auto r = [&](int bits) { return rng() >> (64 - bits); };
            ChunkHeader h = header(static_cast<std::int64_t>(r(1 + static_cast<int>(rng() % 36))),
                                   i % 3 ? static_cast<FourCC>(r(32)) : list, static_cast<std::uint32_t>(r(32)),
                                   static_cast<FourCC>(r(32)), i % 7 ? 12 : 8);
            int depth = static_cast<int>(rng() % 70);
            emit_line(run, h, depth, i % 5 == 0);
            want += printf_line(h, depth, i % 5 == 0);
        }
    });
    EXPECT_TRUE(text == want);
}

// A line that meets the end of the buffer is whole and in order, whatever
// the room left: the fast path where it fits, the pieces across the drain
// where it does not.
TEST(Out, ChunkLineAtAFullBuffer)
{
    const FourCC list = make_fourcc('L', 'I', 'S', 'T'), movi = make_fourcc('m', 'o', 'v', 'i');
    const ChunkHeader h = header(0x89ABCDEF, list, 0x01234567, movi);
    for (int depth : {0, 5, 64}) {
        const std::string line = printf_line(h, depth);
        for (std::size_t room = 0; room < 300; room++) {
            SCOPED_TRACE(room);
            std::size_t filler = 0;
            std::string text = captured([&](DumpRun& run) {
                filler = run.out.free_bytes() - room;
                run.out.spaces(filler);
                emit_line(run, h, depth);
                emit_line(run, h, depth);
            });
            EXPECT_TRUE(text == std::string(filler, ' ') + line + line);
        }
    }
}

// What the formatter sends to standard output (descriptor 1, written to
// directly) while fd 1 is the file at path, and whether that failed.
struct Sent {
    std::string text;
    bool failed;
    int error;
};

template <typename Print>
Sent sent_to_stdout(const char* path, Print print)
{
    std::fflush(stdout);
    int saved = dup(1);
    int fd = open(path, O_RDWR);
    dup2(fd, 1);
    Out out;
    print(out);
    int flushed = out.flush();
    Sent sent{"", out.failed(), out.error()};
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(flushed, sent.failed ? -1 : 0);
    // Read back only from a file: /dev/full reads as zeros without end.
    struct stat st;
    char buf[65536];
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_SET) == 0)
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) sent.text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return sent;
}

// Standard output gets many buffers whole and in order; a write that fails
// is reported with its errno.
TEST(Out, StandardOutputWrittenDirectly)
{
    char path[] = "/tmp/out_test_XXXXXX";
    close(mkstemp(path));
    std::string want;
    Sent sent = sent_to_stdout(path, [&](Out& out) {
        for (int i = 0; i < 100000; i++) {
            out.dec(i);
            out.spaces(static_cast<std::size_t>(i % 9));
            out.put('\n');
            want += std::to_string(i) + std::string(static_cast<std::size_t>(i % 9), ' ') + "\n";
        }
    });
    unlink(path);
    EXPECT_FALSE(sent.failed);
    EXPECT_TRUE(sent.text == want);

    sent = sent_to_stdout("/dev/full", [](Out& out) { out.spaces(1 << 19); });
    EXPECT_TRUE(sent.failed);
    EXPECT_EQ(sent.error, ENOSPC);
}

}  // namespace
