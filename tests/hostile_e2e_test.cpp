// End-to-end, hostile files and failing disks: lists that overlap, streamed
// lists, devices and FIFOs, read errors from a preloaded shim, output
// flushed before an input that waits, and --help / --version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

const std::string kShim = FAIL_SHIM;

// The command line that runs rifftree with the shim preloaded and setting
// set.  AddressSanitizer wants to be the first library loaded; it is told
// that the shim (built without it) may come first.
std::vector<std::string> with_shim(const std::string& setting, std::vector<std::string> args)
{
    std::vector<std::string> argv{"/usr/bin/env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" + kShim,
                                  setting, kExe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

const std::string kWaveLines =
    "00000000 RIFF (00000028) 'WAVE'\n"
    "0000000C     fmt  (00000010)\n"
    "00000024     data (00000004)\n";

std::string hex8(std::size_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%08zX", v);
    return b;
}

// The lines of overlap_blocks(n): each child LIST is listed, clamped to its
// block, and not entered; nothing after it is walked twice.
std::string overlap_lines(std::size_t n)
{
    const std::size_t total = 12 + 24 * n;
    std::string out = "00000000 RIFF (" + hex8(total - 8) + ") 'AVI '\n";
    for (std::size_t i = 0; i < n; i++) {
        std::size_t at = 12 + 24 * i;
        out += hex8(at) + "     LIST (00000010) 'blk '\n";
        out += hex8(at + 12) + "         LIST (" + hex8(total - at - 20) + ") 'kid '\n";
    }
    return out;
}

TEST(Hostile, OverlappingListsPrintLinearOutput)
{
    const Bytes b = overlap_blocks(84);
    ASSERT_EQ(b.size(), 2028u);
    const std::string lines = overlap_lines(84);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 169);
    run_case({"standard", {{"a", b}}, {"-s", "@a"}, lines, false, 0});
    run_case({"detailed", {{"a", b}}, {"@a"}, lines, false, 0});
}

// The densest listing there is: each list's child header reaches past the
// list into the next one, so every 14 bytes list two chunks; still each
// position is listed once, in order.
TEST(Hostile, ChildHeadersReachingPastTheirList)
{
    Bytes blocks;
    for (int i = 0; i < 3; i++) blocks += sized("LIST", 6, "typeab");
    const Bytes b = sized("RIFF", static_cast<std::uint32_t>(4 + blocks.size()), "TEST") + blocks;
    std::string lines = "00000000 RIFF (0000002E) 'TEST'\n";
    for (std::size_t at = 12; at < 54; at += 14) {
        lines += hex8(at) + "     LIST (00000006) 'type'\n";
        // Its header is "ab" and the next block's "LIST" with size 6.
        if (at + 14 < 54) lines += hex8(at + 12) + "         abLI (00065453)\n";
    }
    lines += "chunk error.\n";  // the last child's header is cut by the end of the file
    run_case({"standard", {{"a", b}}, {"-s", "@a"}, lines, false, 255});
}

// BW64 forms whose ds64 tables declare a length of FFFFFFFF and would run
// on to the end of the file: each table ends with its form's clamped span,
// so the tables never share bytes and neither time nor output grows with
// the square of the file (a 768 KB file of them took 12 s and a 48 KB one
// printed 4,000,000 lines before).
Bytes bw64_tables(std::size_t n)
{
    Bytes body;
    for (std::size_t i = 0; i < n; i++)
        body += sized("BW64", 40, "WAVE") + sized("ds64", 0xFFFFFFFF, Bytes(24, '\0') + le32(0xFFFFFFFF));
    return sized("RIFF", static_cast<std::uint32_t>(4 + body.size()), "TEST") + body;
}

TEST(Hostile, Ds64TablesEndWithTheirForm)
{
    const std::string form = "    BW64 (00000028) 'WAVE'\n";
    const std::string ds64 = "        ds64 (FFFFFFFF)\n";
    const std::string pad(21, ' ');
    const std::string fields =
        pad + "RIFF Size : 0\n" + pad + "Data Size : 0\n" + pad + "Sample Count : 0\n" + pad + "Table Length : -1\n";
    const std::string head = "00000000 RIFF (00000064) 'TEST'\n";
    run_case({"standard", {{"a", bw64_tables(2)}}, {"-s", "@a"},
              head + "0000000C " + form + "00000018 " + ds64 + "0000003C " + form + "00000048 " + ds64, false, 0});
    run_case({"detailed", {{"a", bw64_tables(2)}}, {"@a"},
              head + "0000000C " + form + "00000018 " + ds64 + fields + "0000003C " + form + "00000048 " + ds64 + fields,
              false, 0});
    ScratchDir dir;
    const std::string path = dir.file("many", bw64_tables(500));  // 24 KB: a million lines before
    RunResult standard = run({kExe, "-s", path}), detailed = run({kExe, path});
    EXPECT_EQ(standard.status, 0);
    EXPECT_EQ(std::count(standard.out.begin(), standard.out.end(), '\n'), 1001);
    EXPECT_EQ(detailed.status, 0);
    EXPECT_EQ(std::count(detailed.out.begin(), detailed.out.end(), '\n'), 3001);
}

const std::string kStreamedLines =
    "00000000 RIFF (FFFFFFFF) 'AVI '\n"
    "0000000C     LIST (000000C0) 'hdrl'\n"
    "00000018         avih (00000038)\n"
    "00000058         LIST (00000074) 'strl'\n"
    "00000064             strh (00000038)\n"
    "000000A4             strf (00000028)\n"
    "000000D4     LIST (FFFFFFFF) 'movi'\n"
    "000000E0         00dc (00000004)\n"
    "000000EC         00dc (00000003)\n";

// A streamed list ends cleanly where the file ends, pad byte or not; a cut
// inside the last chunk is still a truncated file.
TEST(Hostile, StreamedListsEndAtTheEndOfTheFile)
{
    const Bytes padded = streamed_avi(true), unpadded = streamed_avi(false);
    const Bytes cut = padded.substr(0, padded.size() - 3);  // "x" of "xyz" left
    const Bytes cut_header = padded.substr(0, padded.size() - 6);
    const std::string before_last = kStreamedLines.substr(0, kStreamedLines.rfind("000000EC"));
    const std::vector<Case> cases = {
        {"pad byte present", {{"a", padded}}, {"-s", "@a"}, kStreamedLines, false, 0},
        {"pad byte missing", {{"a", unpadded}}, {"-s", "@a"}, kStreamedLines, false, 0},
        {"cut in the last chunk's data", {{"a", cut}}, {"-s", "@a"}, kStreamedLines + "chunk error.\n", false, 255},
        {"cut in the last chunk's header", {{"a", cut_header}}, {"-s", "@a"}, before_last + "chunk error.\n", false, 255},
        {"nested streamed lists",
         {{"a", sized("RIFF", 0xFFFFFFFF, "AVI ") + sized("LIST", 0xFFFFFFFF, "movi") +
                    sized("LIST", 0xFFFFFFFF, "rec ") + chunk("01wb", "abc")}},
         {"-s", "@a"},
         "00000000 RIFF (FFFFFFFF) 'AVI '\n0000000C     LIST (FFFFFFFF) 'movi'\n"
         "00000018         LIST (FFFFFFFF) 'rec '\n00000024             01wb (00000003)\n",
         false, 0},
    };
    for (const Case& c : cases) run_case(c);

    // The detailed dump passes over movi: it prints what the same file with
    // its true sizes prints, but for the two sizes shown.
    ScratchDir dir;
    Bytes twin = padded;
    patch_u32(twin, 4, static_cast<std::uint32_t>(twin.size() - 8));
    patch_u32(twin, 0xD4 + 4, static_cast<std::uint32_t>(twin.size() - 0xD4 - 8));
    std::string want = run({kExe, dir.file("twin", twin)}).out;
    for (const std::string& size : {"(" + hex8(twin.size() - 8) + ")", "(" + hex8(twin.size() - 0xD4 - 8) + ")"})
        want.replace(want.find(size), size.size(), "(FFFFFFFF)");
    for (const Bytes& b : {padded, unpadded, cut}) {
        RunResult r = run({kExe, dir.file("s", b)});
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.status, 0);
    }
}

// The cut-off list type: the line ends after the size, and the message
// stands on its own line, in both modes and at any depth.
TEST(Hostile, CutListTypeLineEndsBeforeTheMessage)
{
    const Bytes b = riff("TEST", {chunk("abcd", "xy")}) + sized("LIST", 20, "IN");
    const std::string lines = "00000000 RIFF (0000000E) 'TEST'\n0000000C     abcd (00000002)\n00000016 LIST (00000014)\nchunk error.\n";
    run_case({"standard", {{"a", b}}, {"-s", "@a"}, lines, false, 255});
    run_case({"detailed", {{"a", b}}, {"@a"}, lines, false, 255});
    Bytes nested_cut = sized("RIFF", 100, "TEST") + sized("LIST", 20, "IN");
    run_case({"inside a list", {{"a", nested_cut}}, {"-s", "@a"},
              "00000000 RIFF (00000064) 'TEST'\n0000000C     LIST (00000014)\nchunk error.\n", false, 255});
}

// A strh whose stream type is cut off by the end of the file ends the
// detailed dump; the standard dump reads no data and passes.
TEST(Hostile, StreamHeaderWithoutItsType)
{
    const Bytes b = riff("AVI ", {lst("strl", {sized("strh", 2, "ab")})});
    const std::string lines = "00000000 RIFF (0000001A) 'AVI '\n0000000C     LIST (0000000E) 'strl'\n"
                              "00000018         strh (00000002)\n";
    run_case({"detailed", {{"a", b}}, {"@a"}, lines + "chunk error.\n", false, 255});
    run_case({"standard", {{"a", b}}, {"-s", "@a"}, lines, false, 0});
}

// Devices and files whose length reads as 0 hold no chunk: nothing is read
// past the length measured at open.
TEST(Hostile, DevicesAreMeasuredAtOpen)
{
    for (const char* path : {"/dev/zero", "/dev/urandom", "/proc/self/environ"})
        for (const char* mode : {"-s", "-S"}) {
            SCOPED_TRACE(std::string(path) + " " + mode);
            RunResult r = run({kExe, mode, path});
            EXPECT_EQ(r.out, "chunk error.\n");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 255);
        }
}

// A FIFO with no writer blocks neither the open nor the reading: it reads
// as an empty file, after the lines of the file before it.  timeout(1)
// turns a hang into status 124 and keeps what was written.
TEST(Hostile, FifoWithoutWriterDoesNotBlock)
{
    ScratchDir dir;
    std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* mode : {"-s", "-S"}) {
        RunResult r = run({"/usr/bin/timeout", "10", kExe, mode, dir.file("a.wav", small_wave()), fifo});
        EXPECT_EQ(r.out, kWaveLines + "chunk error.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
    }
}

// Lines of regular files wait in the buffer, but not behind an input
// whose reads may wait: before reading a FIFO that has a writer and no
// bytes yet, the lines of the files before it have been written.
TEST(Hostile, OutputGoesOutBeforeAnInputThatWaits)
{
    ScratchDir dir;
    const std::string a = dir.file("a.wav", small_wave()), b = dir.file("b.wav", small_wave());
    const std::string fifo = dir.path + "/fifo", out = dir.path + "/out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO has a writer from here on
    // (in this process alone: rifftree must see its end once it closes).
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    RunResult r;
    std::thread dump([&] { r = run({kExe, "-s", a, b, fifo}, {.stdout_to = out}); });
    std::string shown;
    for (int i = 0; i < 1000 && shown != kWaveLines + kWaveLines; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shown = read_file(out);
    }
    EXPECT_EQ(shown, kWaveLines + kWaveLines);
    const Bytes wave = small_wave();
    EXPECT_EQ(write(writer, wave.data(), wave.size()), static_cast<ssize_t>(wave.size()));
    close(writer);
    dump.join();
    EXPECT_EQ(read_file(out), kWaveLines + kWaveLines + kWaveLines);
    EXPECT_EQ(r.status, 0);
}

// reader's window is smaller, so it jumps over their data.
TEST(Hostile, ReadErrorFromTheDisk)
{
    std::vector<Bytes> chunks;
    for (int i = 0; i < 12; i++) chunks.push_back(chunk("c" + std::to_string(100 + i), Bytes(262144, 'x')));
    ScratchDir dir;
    const std::string path = dir.file("big", riff("TEST", chunks));
    std::string all = "00000000 RIFF (" + hex8(4 + 12 * 262152) + ") 'TEST'\n";
    std::vector<std::string> lines;
    for (int i = 0; i < 12; i++) lines.push_back(hex8(12 + 262152 * static_cast<std::size_t>(i)) + "     c" + std::to_string(100 + i) + " (00040000)\n");
    for (int n : {1, 2, 7, 12})
        for (const char* mode : {"-s", "-S", "-v", "-c", "-sc", "-vc"}) {
            SCOPED_TRACE(std::to_string(n) + " " + mode);
            RunResult r = run(with_shim("RIFFTREE_SHIM_PREAD_FAIL=" + std::to_string(n), {mode, path}));
            // The first pread holds the RIFF header and the first chunk's;
            // pread k > 1 that of chunk k - 1 (from 0).
            std::string want = n > 1 ? all : "";
            for (int i = 0; i + 1 < n; i++) want += lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.out, want + "chunk error.\n");
            EXPECT_EQ(r.err, kExe + ": " + path + ": read error: Input/output error\n");
            EXPECT_EQ(r.status, 255);
        }
    RunResult whole = run(with_shim("RIFFTREE_SHIM_PREAD_FAIL=100", {"-s", path}));
    std::string want = all;
    for (const std::string& l : lines) want += l;
    EXPECT_EQ(whole.out, want);
    EXPECT_EQ(whole.status, 0);
}

// 5,000 frames indexed in reverse order: the check reads the idx1 entries
// and the headers they point at on its own, apart from the walk.
Bytes reversed_index_avi()
{
    const std::vector<Bytes> frames(5000, chunk("00dc", "abcd"));
    Bytes index;
    for (std::uint32_t i = 5000; i-- > 0;) index += Bytes("00dc") + le32(0x10) + le32(4 + 12 * i) + le32(4);
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, 5000, 1, 64, 48))}), lst("movi", frames),
                         chunk("idx1", index)});
}

// Whichever pread fails first, in every mode with the check and without,
// the file ends as a read error: the stderr line, status 255 and "chunk
// error." (in JSON an error record and a failed end); never a verdict
// made of the bytes that could not be read.  Once no read fails the dump
// is whole.  The pad byte of the WAVE's last chunk lies past the reader's
// window, so that the check alone reads it.
TEST(Hostile, EveryFailedReadEndsInAReadError)
{
    ScratchDir dir;
    const std::string paths[] = {
        dir.file("pad.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8)), chunk("data", Bytes(262145, 'x'))})),
        dir.file("reversed.avi", reversed_index_avi())};
    const std::vector<std::vector<std::string>> modes = {{"-c"}, {"-s", "-c"}, {"-v", "-c"}, {"-j", "-c"},
                                                         {"-s"}, {},           {"-v"},       {"-j"}};
    for (const std::string& path : paths)
        for (const auto& mode : modes) {
            std::vector<std::string> args = mode;
            args.push_back(path);
            std::vector<std::string> argv{kExe};
            argv.insert(argv.end(), args.begin(), args.end());
            const RunResult whole = run(with_shim("RIFFTREE_SHIM_COUNT_TO=" + dir.path + "/count", args));
            ASSERT_NE(whole.status, 255) << path;
            const int preads = std::atoi(read_file(dir.path + "/count").c_str());
            ASSERT_GE(preads, 1) << path;
            const bool json = !mode.empty() && mode[0] == "-j";
            for (int n = 1; n <= preads + 1; n++) {
                SCOPED_TRACE(path + " " + (mode.empty() ? "" : mode[0]) + (mode.size() > 1 ? " -c" : "") +
                             ", failing from pread " + std::to_string(n) + " of " + std::to_string(preads));
                RunResult r = run(with_shim("RIFFTREE_SHIM_PREAD_FAIL=" + std::to_string(n), args));
                if (n > preads) {
                    EXPECT_EQ(r.out, whole.out);
                    EXPECT_EQ(r.status, whole.status);
                    break;
                }
                EXPECT_EQ(r.status, 255);
                EXPECT_EQ(r.err, kExe + ": " + path + ": read error: Input/output error\n");
                if (json) {
                    EXPECT_NE(r.out.find("\"record\":\"error\""), std::string::npos) << r.out;
                    EXPECT_NE(r.out.rfind("\"status\":\"failed\""), std::string::npos) << r.out;
                } else {
                    EXPECT_GE(r.out.size(), 13u);
                    EXPECT_EQ(r.out.substr(r.out.size() - 13), "chunk error.\n");
                }
            }
        }
}

// An AVI written by ffmpeg to a pipe keeps the placeholder sizes and ends
// where its last frame does: it passes in both modes.
TEST(Hostile, FfmpegAviWrittenToAPipe)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const std::string path = dir.path + "/piped.avi";
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=64x48:rate=5:duration=1 "
                      "-f lavfi -i sine=duration=1:sample_rate=8000 -c:v mjpeg -c:a pcm_s16le -f avi pipe:1 > '" +
                      path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* mode : {"-s", "-S"}) {
        SCOPED_TRACE(mode);
        RunResult r = run({kExe, mode, path});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("chunk error."), std::string::npos);
        EXPECT_EQ(r.out.rfind("00000000 RIFF (FFFFFFFF) 'AVI '\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(" LIST (FFFFFFFF) 'movi'\n"), std::string::npos) << r.out;
    }
}

// What stands before the id or the field name of a line at depth: the
// indentation grows up to level 64, a deeper line says its level instead.
std::string lead(int depth)
{
    return std::string(4 * static_cast<std::size_t>(std::min(depth, 64)), ' ') +
           (depth > 64 ? "[" + std::to_string(depth) + "] " : "");
}

// Lists nested 65 deep around one chunk: the lines of the chunk at level
// 66, its fields and its problems carry their level after 256 blanks.
TEST(Hostile, IndentationStopsAtLevel64)
{
    Bytes fmt_inner = chunk("fmt ", fmt_pcm(1, 8000, 8)), junk_inner = sized("JUNK", 100, "ab");
    for (int i = 0; i < 65; i++) {
        fmt_inner = lst("deep", {fmt_inner});
        junk_inner = lst("deep", {junk_inner});
    }
    std::string lists = "00000000 RIFF (00000328) 'WAVE'\n";
    for (int d = 1; d <= 65; d++) lists += hex8(12 * static_cast<std::size_t>(d)) + " " + lead(d) + "LIST (" + hex8(28 + 12 * (65 - d)) + ") 'deep'\n";
    EXPECT_NE(lists.find("0000030C " + std::string(256, ' ') + "[65] LIST (0000001C) 'deep'\n"), std::string::npos);
    const std::string f = std::string(13 + 256, ' ') + "[66] ";
    const std::string fmt_line = "00000318 " + std::string(256, ' ') + "[66] fmt  (00000010)\n";
    run_case({"standard", {{"a", riff("WAVE", {fmt_inner})}}, {"-s", "@a"}, lists + fmt_line, false, 0});
    run_case({"verbose", {{"a", riff("WAVE", {fmt_inner})}}, {"-v", "@a"},
              lists + fmt_line + f + "Format Tag : 0001h (PCM)\n" + f + "Channels : 1\n" + f + "Samples Per Sec : 8000\n" + f +
                  "Avg Bytes Per Sec : 8000\n" + f + "Block Align : 1\n" + f + "Bits Per Sample : 8\n",
              false, 0});
    std::string junk_lists = lists;
    for (std::size_t at; (at = junk_lists.find("'WAVE'")) != std::string::npos;) junk_lists.replace(at, 6, "'TEST'");
    for (std::size_t at; (at = junk_lists.find("0000001C) 'deep'")) != std::string::npos;) junk_lists.replace(at, 8, "0000000E");
    for (int d = 64; d >= 0; d--) {
        const std::string from = "(" + hex8(28 + 12 * (65 - d)) + ")", to = "(" + hex8(14 + 12 * (65 - d)) + ")";
        junk_lists.replace(junk_lists.find(from), from.size(), to);
    }
    run_case({"check", {{"a", riff("TEST", {junk_inner})}}, {"-c", "@a"},
              junk_lists + "00000318 " + std::string(256, ' ') + "[66] JUNK (00000064)\n" + f +
                  "! error [overrun] runs 98 bytes past the end of LIST 'deep' at 0000030C\n",
              false, 1});
    // JSON Lines keep the true depth and no marker.
    ScratchDir dir;
    RunResult j = run({kExe, "-j", "-v", dir.file("a", riff("WAVE", {fmt_inner}))});
    EXPECT_NE(j.out.find("\"offset\":792,\"parent\":780,\"depth\":66,\"id\":\"fmt \""), std::string::npos) << j.out.substr(j.out.size() - 400);
    EXPECT_EQ(j.out.find("[66]"), std::string::npos);
}

// However deep the nesting, each line stays short and the output grows
// with the file, in every mode: a 1 MiB file of nested lists printed
// 15 GB when each level indented further.
TEST(Hostile, OutputStaysLinearUnderDeepNesting)
{
    ScratchDir dir;
    const int levels = 87381;  // 1 MiB of list headers
    Bytes b;
    b.reserve(12 * levels);
    for (int i = 0; i < levels; i++) b += Bytes(i ? "LIST" : "RIFF") + le32(static_cast<std::uint32_t>(12 * (levels - i) - 8)) + "abcd";
    const std::string paths[] = {dir.file("mib", b), dir.file("bench", nested(20000))};
    for (const std::string& path : paths)
        for (const char* mode : {"-s", "-S", "-v", "-c"}) {
            SCOPED_TRACE(path + " " + mode);
            RunResult r = run({kExe, mode, path});
            EXPECT_NE(r.status, 255);
            std::size_t longest = 0, lines = 0;
            for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1, lines++)
                longest = std::max(longest, end - at + 1);
            EXPECT_LT(longest, 300u);
            EXPECT_GT(lines, 20000u);
            EXPECT_LT(r.out.size(), 25 * read_file(path).size());
        }
}

// On a terminal a byte of an id or a list type outside 0x20..0x7E shows as
// '?', so that a file cannot clear the screen or split a line; to a file
// or a pipe the bytes go out as they are.
TEST(Hostile, ControlBytesInIdsDoNotReachATerminal)
{
    const Bytes b = Bytes("RIFF") + le32(0x14) + "WAVE" + Bytes("\x1b[2J") + le32(0) + Bytes("a\nb ") + le32(0);
    const std::string tail = " (00000000)\n";
    ScratchDir dir;
    const std::string path = dir.file("esc.wav", b);
    RunOptions terminal;
    terminal.terminal = true;
    RunResult shown = run({kExe, "-s", path}, terminal);
    EXPECT_EQ(shown.out, "00000000 RIFF (00000014) 'WAVE'\n0000000C     ?[2J" + tail + "00000014     a?b " + tail);
    EXPECT_EQ(shown.status, 0);
    RunResult list = run({kExe, "-s", dir.file("list", riff("TEST", {lst(Bytes("\x7f\x80\t\xff"), {})}))}, terminal);
    EXPECT_EQ(list.out, "00000000 RIFF (00000010) 'TEST'\n0000000C     LIST (00000004) '" + std::string(4, '?') + "'\n");
    RunResult raw = run({kExe, "-s", path});
    EXPECT_EQ(raw.out, "00000000 RIFF (00000014) 'WAVE'\n0000000C     \x1b[2J" + tail + "00000014     a\nb " + tail);
}

TEST(CommandLine, HelpAndVersion)
{
    RunResult help = run({kExe, "--help"});
    expect_usage_screen(help.out);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
    RunResult version = run({kExe, "-s", "--version"});
    EXPECT_EQ(version.out, std::string("rifftree ") + RIFFTREE_VERSION_TEXT + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);
    // Every other option is refused with the usage screen on stderr.
    for (const char* bad : {"--helpx", "--verbose"})
        run_case({bad, {}, {bad}, "", true, 2, "{exe}: unknown option '" + std::string(bad) + "'\n"});
    run_case({"--", {}, {"--"}, "", true, 2});
}

}  // namespace
