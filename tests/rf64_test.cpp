// End-to-end: RF64 and BW64 files in both modes, from the chunk builder, a
// sparse file of more than 4 GiB, and the files real encoders write.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <utility>

#include "e2e.h"

namespace {

Rows ds64_rows(const std::string& riff, const std::string& data, const std::string& samples, const std::string& table,
               const Rows& entries = {})
{
    Rows r = {{"RIFF Size", riff}, {"Data Size", data}, {"Sample Count", samples}, {"Table Length", table}};
    for (const auto& [id, size] : entries) {
        r.emplace_back("Chunk Id", id);
        r.emplace_back("Chunk Size", size);
    }
    return r;
}

const Bytes kFmt = chunk("fmt ", fmt_pcm(2, 48000, 16));
const std::string kFmtRows = fields(1, {{"Format Tag", "0001h"},
                                        {"Channels", "2"},
                                        {"Samples Per Sec", "48000"},
                                        {"Avg Bytes Per Sec", "192000"},
                                        {"Block Align", "4"},
                                        {"Bits Per Sample", "16"}});

// A chunk line followed, in the detailed dump only, by its field lines.
struct Line {
    std::string line;
    std::string detail;
};

struct Rf64Case {
    const char* name;
    Bytes bytes;
    std::vector<Line> lines;
    int status;
};

std::string expected(const Rf64Case& c, bool detailed)
{
    std::string out;
    for (const Line& l : c.lines) out += l.line + (detailed ? l.detail : "");
    return out + (c.status ? "chunk error.\n" : "");
}

Bytes table_overclaimed()
{
    // One entry fits in the 40 bytes; the bytes after them, the JUNK
    // header, would read as an entry (JUNK, 4) if it counted.
    Bytes d = ds64_data(130, 4, 1, {{"axml", 2}});
    patch_u32(d, 24, 3);
    return rf64("RF64", "WAVE", {chunk("ds64", d), chunk("JUNK", Bytes(4, '\0')), kFmt, sized("data", 0xFFFFFFFF, "abcd"),
                                 sized("axml", 0xFFFFFFFF, "ab"), sized("JUNK", 0xFFFFFFFF, "cdef"), chunk("tail", "")});
}

TEST(Rf64, BothModes)
{
    const Bytes sizes_only = le64(82) + le64(4) + le64(1);
    const std::string open_form = "00000000 RF64 (FFFFFFFF) 'WAVE'\n";
    const std::string ds64_line = "0000000C     ds64 (0000001C)\n";
    const std::vector<Rf64Case> cases = {
        {"BW64 with a table: first entry of an id, an entry of 0 stands",
         rf64("BW64", "WAVE", {ds64(142, 8, 2, {{"axml", 5}, {"axml", 99}, {"chna", 0}}), kFmt,
                               sized("data", 0xFFFFFFFF, Bytes(8, '\0')), sized("axml", 0xFFFFFFFF, Bytes("<x/>\n\0", 6)),
                               sized("chna", 0xFFFFFFFF, "abcd")}),
         {{"00000000 BW64 (FFFFFFFF) 'WAVE'\n", ""},
          {"0000000C     ds64 (00000040)\n",
           fields(1, ds64_rows("142", "8", "2", "3",
                               {{"6C6D7861h 'axml'", "5"}, {"6C6D7861h 'axml'", "99"}, {"616E6863h 'chna'", "0"}}))},
          {"00000054     fmt  (00000010)\n", kFmtRows},
          {"0000006C     data (FFFFFFFF)\n", ""},
          {"0000007C     axml (FFFFFFFF)\n", ""},
          {"0000008A     chna (FFFFFFFF)\n", ""}},
         0},
        {"no ds64: the sizes stand, the data ends the file",
         rf64("RF64", "WAVE", {kFmt, sized("data", 0xFFFFFFFF, "abcd")}),
         {{open_form, ""}, {"0000000C     fmt  (00000010)\n", kFmtRows}, {"00000024     data (FFFFFFFF)\n", ""}},
         0},
        {"ds64 not first: not read",
         rf64("RF64", "WAVE", {kFmt, ds64(82, 4, 1), sized("data", 0xFFFFFFFF, "abcd"), chunk("JUNK", "xy")}),
         {{open_form, ""},
          {"0000000C     fmt  (00000010)\n", kFmtRows},
          {"00000024     ds64 (0000001C)\n", fields(1, ds64_rows("82", "4", "1", "0"))},
          {"00000048     data (FFFFFFFF)\n", ""}},
         0},
        {"ds64 cut short",
         rf64("RF64", "WAVE", {sized("ds64", 28, le64(100) + le64(50) + le32(7))}),
         {{open_form, ""}, {ds64_line, fields(1, ds64_rows("100", "50", "18374403900888317959", "-16843009"))}},
         255},
        {"ds64 cut after its three sizes: they count",
         rf64("RF64", "WAVE", {sized("ds64", 28, le64(36) + le64(0) + le64(0))}),
         {{open_form, ""}, {ds64_line, fields(1, ds64_rows("36", "0", "0", "-16843009"))}},
         0},
        {"ds64 of 24 bytes: no table",
         rf64("RF64", "WAVE", {chunk("ds64", sizes_only), kFmt, sized("data", 0xFFFFFFFF, "abcd"), chunk("JUNK", "xy")}),
         {{open_form, ""},
          // The table length is there only in a chunk of 28 bytes or more.
          {"0000000C     ds64 (00000018)\n", fields(1, {{"RIFF Size", "82"}, {"Data Size", "4"}, {"Sample Count", "1"}})},
          {"0000002C     fmt  (00000010)\n", kFmtRows},
          {"00000044     data (FFFFFFFF)\n", ""},
          {"00000050     JUNK (00000002)\n", ""}},
         0},
        {"ds64 all zero, as written to a pipe: the form ends with the file",
         rf64("RF64", "WAVE", {ds64(0, 0, 0), kFmt, sized("data", 0xFFFFFFFF, "abcde")}),
         {{open_form, ""},
          {ds64_line, fields(1, ds64_rows("0", "0", "0", "0"))},
          {"00000030     fmt  (00000010)\n", kFmtRows},
          {"00000048     data (FFFFFFFF)\n", ""}},
         0},
        {"a real 32-bit data size wins over dataSize",
         rf64("RF64", "WAVE", {ds64(86, 1000, 250), kFmt, chunk("data", "abcd"), chunk("JUNK", "xy")}),
         {{open_form, ""},
          {ds64_line, fields(1, ds64_rows("86", "1000", "250", "0"))},
          {"00000030     fmt  (00000010)\n", kFmtRows},
          {"00000048     data (00000004)\n", ""},
          {"00000054     JUNK (00000002)\n", ""}},
         0},
        {"a table that claims more entries than its size holds", table_overclaimed(),
         {{open_form, ""},
          {"0000000C     ds64 (00000028)\n", fields(1, ds64_rows("130", "4", "1", "3", {{"6C6D7861h 'axml'", "2"}}))},
          {"0000003C     JUNK (00000004)\n", ""},
          {"00000048     fmt  (00000010)\n", kFmtRows},
          {"00000060     data (FFFFFFFF)\n", ""},
          {"0000006C     axml (FFFFFFFF)\n", ""},
          {"00000076     JUNK (FFFFFFFF)\n", ""}},
         0},
    };
    for (const Rf64Case& c : cases) {
        run_case({c.name, {{"a", c.bytes}}, {"-s", "@a"}, expected(c, false), false, c.status});
        run_case({c.name, {{"a", c.bytes}}, {"@a"}, expected(c, true), false, c.status});
    }
}

// 5 GiB of samples in a sparse file: only the header and the LIST after
// the data are written.
TEST(Rf64, FiveGibSparse)
{
    const std::uint64_t data = std::uint64_t{5} << 30;
    const Bytes head = rf64("RF64", "WAVE", {ds64(0x140000062, data, data / 4), kFmt, sized("data", 0xFFFFFFFF)});
    const Bytes tail = lst("INFO", {chunk("ISFT", "tester")});
    ASSERT_EQ(head.size(), 80u);
    ScratchDir dir;
    std::string path = dir.path + "/big.rf64";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    bool written = pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                   pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(80 + data)) == static_cast<ssize_t>(tail.size());
    close(fd);
    if (!written) GTEST_SKIP() << "no room for a sparse file of 5 GiB in " << dir.path;
    const std::string lines_head = "00000000 RF64 (FFFFFFFF) 'WAVE'\n0000000C     ds64 (0000001C)\n";
    const std::string lines_tail = "00000048     data (FFFFFFFF)\n"
                                   "140000050     LIST (00000012) 'INFO'\n"
                                   "14000005C         ISFT (00000006)\n";
    RunResult s = run({kExe, "-s", path});
    EXPECT_EQ(s.out, lines_head + "00000030     fmt  (00000010)\n" + lines_tail);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    RunResult d = run({kExe, path});
    EXPECT_EQ(d.out, lines_head + fields(1, ds64_rows("5368709218", "5368709120", "1342177280", "0")) +
                         "00000030     fmt  (00000010)\n" + kFmtRows + lines_tail);
    EXPECT_EQ(d.err, "");
    EXPECT_EQ(d.status, 0);
}

std::string file_length(const std::string& path) { return std::to_string(read_file(path).size()); }

// The position of the data chunk's line, and where its bytes begin.
std::int64_t data_start(const std::string& out)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("\n([0-9A-F]+) +data \\("))) return -1;
    return std::stoll(m[1], nullptr, 16) + 8;
}

// sndfile-info prints the ds64 fields too: the values must agree.
void same_as_sndfile_info(const ScratchDir& dir, const std::string& path, const std::string& out)
{
    if (!have("sndfile-info")) return;
    std::string txt = dir.path + "/info.txt";
    ASSERT_EQ(std::system(("sndfile-info '" + path + "' >'" + txt + "'").c_str()), 0);
    std::string info = read_file(txt);
    EXPECT_EQ(field_value(info, "ds64", "Riff size"), field_value(out, "ds64 (", "RIFF Size")) << info;
    EXPECT_EQ(field_value(info, "ds64", "Data size"), field_value(out, "ds64 (", "Data Size")) << info;
    EXPECT_EQ(field_value(info, "ds64", "Frames"), field_value(out, "ds64 (", "Sample Count")) << info;
    EXPECT_EQ(field_value(info, "ds64", "Table length"), field_value(out, "ds64 (", "Table Length")) << info;
}

struct Encoded {
    std::string dir;
    std::string in;
    bool ok;
};

// A tenth of a second of 16-bit mono sine at 8000 Hz: 1600 bytes of samples.
Encoded source(const ScratchDir& dir)
{
    std::string in = dir.path + "/in.wav";
    std::string cmd = "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.1 -c:a pcm_s16le -y '" +
                      in + "'";
    return {dir.path, in, std::system(cmd.c_str()) == 0};
}

// The detailed dump of an RF64 copy of source(): ds64 holds the true
// sizes, the samples end the file, and sndfile-info reads the same.
RunResult expect_rf64_of_the_source(const ScratchDir& dir, const std::string& path)
{
    RunResult r = run({kExe, path});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("00000000 RF64 (FFFFFFFF) 'WAVE'\n0000000C     ds64 (0000001C)\n", 0), 0u) << r.out;
    const std::string length = file_length(path);
    EXPECT_EQ(field_value(r.out, "ds64 (", "RIFF Size"), std::to_string(std::stoll(length) - 8));
    EXPECT_EQ(field_value(r.out, "ds64 (", "Data Size"), "1600");
    EXPECT_EQ(field_value(r.out, "ds64 (", "Sample Count"), "800");
    EXPECT_EQ(data_start(r.out) + 1600, std::stoll(length)) << r.out;
    same_as_sndfile_info(dir, path, r.out);
    return r;
}

TEST(Rf64Encoders, FfmpegAlways)
{
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    Encoded e = source(dir);
    ASSERT_TRUE(e.ok);
    std::string path = dir.path + "/always.wav";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -i '" + e.in + "' -rf64 always -y '" + path + "'").c_str()), 0);
    RunResult r = expect_rf64_of_the_source(dir, path);
    EXPECT_EQ(field_value(r.out, "ds64 (", "Table Length"), "0");
    EXPECT_NE(r.out.find("     data (FFFFFFFF)\n"), std::string::npos) << r.out;
    RunResult s = run({kExe, "-s", path});
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out.find(" : "), std::string::npos);
    EXPECT_EQ(s.out.substr(s.out.size() - 21), "     data (FFFFFFFF)\n") << s.out;
}

TEST(Rf64Encoders, FfmpegAutoOnASmallFile)
{
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    Encoded e = source(dir);
    ASSERT_TRUE(e.ok);
    std::string path = dir.path + "/auto.wav";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -i '" + e.in + "' -rf64 auto -y '" + path + "'").c_str()), 0);
    RunResult r = run({kExe, "-s", path});
    ASSERT_EQ(r.status, 0) << r.out;
    // The room for a ds64 is kept as JUNK, and the form is plain RIFF.
    char head[64];
    std::snprintf(head, sizeof head, "00000000 RIFF (%08llX) 'WAVE'\n0000000C     JUNK (0000001C)\n",
                  std::stoull(file_length(path)) - 8);
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("     data (00000640)\n"), std::string::npos) << r.out;
}

TEST(Rf64Encoders, SndfileConvert)
{
    if (!have("ffmpeg") || !have("sndfile-convert")) GTEST_SKIP() << "ffmpeg or sndfile-convert is not installed";
    ScratchDir dir;
    Encoded e = source(dir);
    ASSERT_TRUE(e.ok);
    std::string path = dir.path + "/out.rf64";
    ASSERT_EQ(std::system(("sndfile-convert '" + e.in + "' '" + path + "' >/dev/null").c_str()), 0);
    expect_rf64_of_the_source(dir, path);
}

}  // namespace

namespace {

// Sizes from ds64 near 2^64: where a chunk ends is worked out exactly, so
// which of two far ends comes first still decides between stepping on past
// the end of the file (a cut file) and the end of the form.
TEST(Rf64, FarSizesCompareExactly)
{
    const std::uint64_t e61 = std::uint64_t{1} << 61, e62 = std::uint64_t{1} << 62, e63 = std::uint64_t{1} << 63;
    struct {
        const char* name;
        std::uint64_t riff, data;
        bool cut;  // the data ends inside the form: its sibling is past the file
    } cases[] = {
        {"data ends before the form", e62, e61, true},
        {"both past 2^63", UINT64_MAX, e63, true},
        {"data reaches past the form", e61, e62, false},
        {"both at the largest", UINT64_MAX, UINT64_MAX, false},
        // Past 2^64 both, the data 4 bytes before the form: the 65th bit
        // of each end decides.
        {"both past 2^64", UINT64_MAX, UINT64_MAX - 0x34, true},
    };
    for (const auto& c : cases) {
        const Bytes file = rf64("RF64", "WAVE", {ds64(c.riff, c.data, 0), sized("data", 0xFFFFFFFF)});
        run_case({c.name, {{"a", file}}, {"-s", "@a"},
                  std::string("00000000 RF64 (FFFFFFFF) 'WAVE'\n0000000C     ds64 (0000001C)\n"
                              "00000030     data (FFFFFFFF)\n") + (c.cut ? "chunk error.\n" : ""),
                  false, c.cut ? 255 : 0});
    }
}

}  // namespace

namespace {

// How far a chunk runs past its form, both ends past 2^64 or one on each
// side of it, is counted exactly.
TEST(Rf64, FarOverrunsCountExactly)
{
    struct {
        std::uint64_t riff, data;
        const char* over;
    } cases[] = {{UINT64_MAX, UINT64_MAX, "48 bytes"}, {UINT64_MAX - 0x10, UINT64_MAX, "64 bytes"}};
    for (const auto& c : cases) {
        const Bytes file = rf64("RF64", "WAVE", {ds64(c.riff, c.data, 0), sized("data", 0xFFFFFFFF)});
        ScratchDir dir;
        dir.file("a", file);
        const RunResult r = run({kExe, "-c", "-s", dir.path + "/a"});
        SCOPED_TRACE(r.out);
        EXPECT_NE(r.out.find(std::string("\n00000030     data (FFFFFFFF)\n                 ! error [overrun] runs ") +
                             c.over + " past the end of RF64 'WAVE' at 00000000\n"),
                  std::string::npos);
        EXPECT_EQ(r.status, 1);
    }
}

// A form and a chunk of sizes near 2^64 from ds64: the verbose decoders
// stop at the end of the file, where the sums of their ends would not fit
// in a file offset (found by the fuzzer, under UBSan).
TEST(Rf64, FarSpansDecodeUpToTheEndOfTheFile)
{
    const Bytes file = rf64("BW64", "WAVE", {ds64(0xFFFFFFFF0000007Aull, 4, 2, {{"axml", 0xC200000000000000ull}}),
                                             sized("axml", 0xFFFFFFFF, "<x/>")});
    run_case({"far spans", {{"a", file}}, {"-v", "@a"},
              "00000000 BW64 (FFFFFFFF) 'WAVE'\n0000000C     ds64 (00000028)\n" +
                  fields(1, {{"RIFF Size", "18446744069414584442"},
                             {"Data Size", "4"},
                             {"Sample Count", "2"},
                             {"Table Length", "1"},
                             {"Chunk Id", "6C6D7861h 'axml'"},
                             {"Chunk Size", "13979173243358019584"}}) +
                  "0000003C     axml (FFFFFFFF)\n" + fields(1, {{"Text", "\"<x/>\""}}) + "chunk error.\n",
              false, 255});
}

}  // namespace
