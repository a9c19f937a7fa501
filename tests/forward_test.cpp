// In-process: a forward stream (as from a pipe) gives the dump of the same
// bytes read from memory, in every mode, however few bytes each read
// delivers, and with a window far smaller than the file, so that the check
// holds its output back and decides later.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "builder.h"
#include "capture.h"
#include "driver.h"
#include "out.h"

namespace {

struct Dumped {
    std::string text;
    DumpResult result;
    std::uint64_t held_at_end;
    std::uint64_t moved;  // bytes the window was moved by
};

// Dumps b from memory (step 0) or forward, step bytes a read, through a
// window of the given size.
Dumped dump(const Bytes& b, bool standard, bool verbose, bool check, bool json, bool forward, std::size_t step,
            std::size_t window)
{
    Dumped d;
    d.text = captured_output([&](DumpRun& run) {
        Stream s;
        if (forward)
            stream_open_memory_forward(&s, b.data(), b.size(), step, window);
        else
            stream_open_memory(&s, b.data(), b.size());
        run.standard = standard;
        run.verbose = verbose;
        run.check = check;
        run.json = json;
        run.file = "test";
        d.result = dump_stream(&s, &run);
        d.held_at_end = run.out.held();
        d.moved = s.moved;
        stream_close(&s);
    });
    return d;
}

Bytes odd_chunks(int n)
{
    std::vector<Bytes> frames;
    for (int i = 0; i < n; i++) frames.push_back(chunk(i % 2 ? "00dc" : "01wb", Bytes(static_cast<std::size_t>(i % 5 + 1), 'x')));
    return riff("AVI ", {lst("movi", frames)});
}

struct Fixture {
    const char* name;
    Bytes bytes;
};

std::vector<Fixture> fixtures()
{
    const Bytes avi = small_avi(), wave = small_wave();
    Bytes rf = rf64("RF64", "WAVE", {ds64(0, 3000, 750), chunk("fmt ", fmt_pcm(1, 8000, 16)),
                                     sized("data", 0xFFFFFFFF, Bytes(3000, '\1'))});
    Bytes rf_wrong = rf;
    patch_u32(rf_wrong, 20, 77);  // ds64's RIFF Size
    Bytes big_data = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("data", Bytes(5001, '\0'))});
    // A table of 100 cue points, 24 bytes each.
    Bytes cue = le32(100);
    for (std::uint32_t i = 0; i < 100; i++) cue += cat({le32(i), le32(i), "data", le32(0), le32(0), le32(i)});
    const Bytes cues = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("cue ", cue), chunk("data", "ab")});
    // 40 preset headers of 38 bytes.
    const Bytes presets = riff("sfbk", {lst("pdta", {chunk("phdr", Bytes(38 * 40, 'p')), chunk("pbag", Bytes(8, '\0'))})});
    return {
        {"avi", avi},
        {"avi cut in movi", avi.substr(0, avi.size() - 20)},
        {"avi cut in a header", avi.substr(0, 30)},
        {"wave", wave},
        {"wave and trailing bytes", wave + "JUNKxx"},
        {"wave and a short tail", wave + "abc"},
        {"wave declared too long", [&] { Bytes w = wave; patch_u32(w, 4, 5000); return w; }()},
        {"streamed avi", streamed_avi(true)},
        {"streamed avi without its pad", streamed_avi(false)},
        {"rf64", rf},
        {"rf64 with a wrong RIFF Size", rf_wrong},
        {"rf64 cut", rf.substr(0, 1500)},
        {"odd chunks", odd_chunks(300)},
        {"odd chunks cut", odd_chunks(300).substr(0, 1000)},
        {"large data, odd", big_data},
        {"large data cut", big_data.substr(0, 3000)},
        // Cut inside an entry of the table: its rows stop where the file's do.
        {"cue table cut", cues.substr(0, 12 + 24 + 8 + 4 + 24 * 70 + 9)},
        // And the records a chunk holds, by where the file ends.
        {"preset headers cut", presets.substr(0, 12 + 12 + 8 + 38 * 30 + 5)},
        {"nested", nested(200)},
        {"two forms", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16))}) + avi},
        // A frame that claims far more than its list holds, a chunk after
        // the list: reading on to the frame's claimed end would lose it.
        {"frame past its list", riff("AVI ", {lst("movi", {chunk("00dc", "abcd"), sized("00dc", 0x4000, "xyz")}),
                                              chunk("JUNK", "tail")})},
    };
}

TEST(Forward, SameDumpAsFromMemory)
{
    for (const Fixture& fx : fixtures())
        for (int mode = 0; mode < 16; mode++) {
            const bool standard = mode & 1, verbose = mode & 2, check = mode & 4, json = mode & 8;
            const Dumped want = dump(fx.bytes, standard, verbose, check, json, false, 0, 0);
            // Whole reads, one byte a read, and a window smaller than most
            // of the files.
            for (auto [step, window] :
                 {std::pair<std::size_t, std::size_t>{0, kForwardWindow}, {1, kForwardWindow}, {7, 512}, {0, 256}}) {
                SCOPED_TRACE(std::string(fx.name) + (standard ? " -s" : "") + (verbose ? " -v" : "") +
                             (check ? " -c" : "") + (json ? " -j" : "") + " step " + std::to_string(step) +
                             " window " + std::to_string(window));
                const Dumped got = dump(fx.bytes, standard, verbose, check, json, true, step, window);
                EXPECT_EQ(got.text, want.text);
                EXPECT_EQ(got.result, want.result);
                EXPECT_EQ(got.held_at_end, 0u);
            }
        }
}

// A check of many small chunks asks, at each, whether the stream reaches a
// little past the window's end: the window then lets go of one chunk at a
// time, and that costs no more than a few moves of each byte, not a move of
// the whole window a chunk.
TEST(Forward, SmallChunksMoveTheWindowLittle)
{
    std::vector<Bytes> small;
    for (int i = 0; i < 20000; i++)
        small.push_back(i % 3 ? chunk("abcd", Bytes(4, 'x')) : chunk("odd ", Bytes(3, 'x')));
    const Bytes b = riff("TEST", small);
    constexpr std::size_t window = 16 << 10;
    for (int mode = 0; mode < 8; mode++) {
        const bool standard = mode & 1, check = mode & 2, json = mode & 4;
        for (std::size_t step : {0, 7, 5000}) {
            SCOPED_TRACE(std::string(standard ? " -s" : "") + (check ? " -c" : "") + (json ? " -j" : "") +
                         " step " + std::to_string(step));
            const Dumped want = dump(b, standard, false, check, json, false, 0, 0);
            const Dumped got = dump(b, standard, false, check, json, true, step, window);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.result, want.result);
            EXPECT_LE(got.moved, 6 * b.size() + 9 * window);
        }
    }
}

// The window is all a forward stream holds: a jump forward reads and
// discards, a read behind the window fails without an error, and the length
// is known once the end has been met.
TEST(Forward, WindowAndLength)
{
    Bytes b(100000, 'a');
    for (std::size_t i = 0; i < b.size(); i++) b[i] = static_cast<char>(i % 251);
    Stream s;
    ASSERT_EQ(stream_open_memory_forward(&s, b.data(), b.size(), 1000, 4096), 0);
    EXPECT_EQ(stream_length_to(&s, 10, false), 10);
    EXPECT_EQ(stream_length_to(&s, 50000, false), -1);  // further than the window from the mark
    EXPECT_FALSE(s.ended);
    stream_seek_to(&s, 60000);
    unsigned char c;
    ASSERT_EQ(stream_read(&s, &c, 1), 1u);
    EXPECT_EQ(c, static_cast<unsigned char>(60000 % 251));
    stream_seek_to(&s, 10);
    EXPECT_EQ(stream_read(&s, &c, 1), 0u);
    EXPECT_FALSE(s.error);
    EXPECT_FALSE(s.eof);
    EXPECT_EQ(stream_seek(&s, 0, SEEK_END), -1);
    EXPECT_EQ(stream_length_to(&s, INT64_MAX, true), 100000);
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(stream_seek(&s, 0, SEEK_END), 0);
    EXPECT_EQ(stream_tell(&s), 100000);
    stream_close(&s);
}

// The problems of a piped file held back until its form ends go out as
// the quiet writer sends its own lines: whole, at most PIPE_BUF bytes a
// write, so that parallel runs sharing a pipe never mix two lines.  Each
// write to a packet socket arrives as one packet, so the test sees every
// write; the longer file's lines are held past memory, in the file.
TEST(Forward, HeldProblemsGoOutInWholeLines)
{
    for (int chunks : {2000, 20000}) {
        SCOPED_TRACE(chunks);
        std::vector<Bytes> odd(static_cast<std::size_t>(chunks), sized("odd ", 1, "xz"));
        const Bytes b = riff("TEST", odd);
        const auto quiet = [&](DumpRun& run, bool forward) {
            Stream s;
            if (forward)
                stream_open_memory_forward(&s, b.data(), b.size(), 0, 4096);
            else
                stream_open_memory(&s, b.data(), b.size());
            run.check = run.quiet = true;
            run.file = "test";
            dump_stream(&s, &run);
            stream_close(&s);
        };
        const std::string want = captured_output([&](DumpRun& run) { quiet(run, false); });
        ASSERT_GT(want.size(), static_cast<std::size_t>(chunks) * 50);

        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
        std::vector<std::string> writes;
        std::thread reader([&] {
            std::string packet(1 << 21, '\0');
            for (ssize_t n; (n = recv(sv[1], packet.data(), packet.size(), MSG_TRUNC)) > 0;)
                writes.emplace_back(packet.data(), static_cast<std::size_t>(n));
        });
        std::fflush(stdout);
        const int saved = dup(1);
        dup2(sv[0], 1);
        DumpRun run;
        quiet(run, true);
        const int flushed = run.out.flush();
        dup2(saved, 1);
        close(saved);
        close(sv[0]);
        reader.join();
        close(sv[1]);
        EXPECT_EQ(flushed, 0);
        std::string got;
        for (const std::string& w : writes) {
            ASSERT_LE(w.size(), std::size_t{PIPE_BUF});
            ASSERT_EQ(w.back(), '\n');
            got += w;
        }
        EXPECT_GT(writes.size(), 1u);
        EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
    }
}

}  // namespace
