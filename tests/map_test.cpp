// The HTML map (--map): the page around the data, and the data records
// exactly, for the cases that decide them; the browser tests in browser/
// check what the page's script makes of them.
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The data records of each section of a page, in order.
std::vector<std::string> sections(const std::string& page)
{
    static const std::string open = "<script type=\"application/x-rifftree\">\n", close = "</script>";
    std::vector<std::string> out;
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        std::size_t end = page.find(close, at);
        out.push_back(page.substr(at, end - at));
        at = end;
    }
    return out;
}

RunResult map_run(const ScratchDir& dir, std::vector<std::string> args)
{
    std::vector<std::string> argv{kExe, "--map"};
    for (std::string& a : args) argv.push_back(a.rfind('@', 0) == 0 ? dir.path + "/" + a.substr(1) : a);
    return run(argv);
}

// A Wave64 GUID is named as its chunk line names it: by its known name, or
// as the GUID.
TEST(Map, Wave64Names)
{
    ScratchDir dir;
    const Bytes unknown("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
    const Bytes marker("\x56\x62\xF7\xAB\x2D\x39\xD2\x11\x86\xC7\x00\xC0\x4F\x8E\xDB\x8A", 16);
    std::vector<Bytes> kids{w64_chunk(w64_id("list"), unknown + w64_chunk(marker, ""))};
    for (int i = 0; i < 4; i++) kids.push_back(w64_chunk(i % 2 ? marker : unknown, ""));
    dir.file("a.w64", w64_riff("wave", kids));
    RunResult r = map_run(dir, {"@a.w64"});
    EXPECT_EQ(r.err, "");
    const std::string u = "\"04030201-0605-0807-090A-0B0C0D0E0F10\"";
    EXPECT_EQ(sections(r.out), std::vector<std::string>{
        "[\"file\",\"" + dir.path + "/a.w64\"]\n"
        "[0,0,\"riff\",200,\"wave\",176,200]\n"
        "[1,40,\"list\",64," + u + ",40,104]\n"
        "[2,80,\"marker\",24,0,0,104]\n"
        "[1,104," + u + ",24,0,0,128]\n"
        "[1,128,\"marker\",24,0,0,152]\n"
        "[1,152," + u + ",24,0,0,176]\n"
        "[1,176,\"marker\",24,0,0,200]\n"
        "[\"length\",200]\n"
        "[\"end\",true,7]\n"});
}

TEST(Map, PageIsSelfContained)
{
    ScratchDir dir;
    dir.file("a.wav", small_wave());
    RunResult r = map_run(dir, {"@a.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_EQ(r.out.substr(r.out.size() - 22), "</main></body></html>\n");
    // Nothing is fetched: no address, no linked file, no font, and the
    // page's policy forbids any load.
    for (const char* s : {"://", "src=", "href=", "<link", "url(", "@import", "@font-face"})
        EXPECT_EQ(r.out.find(s), std::string::npos) << s;
    EXPECT_NE(r.out.find("content=\"default-src 'none';"), std::string::npos);
}

TEST(Map, Records)
{
    ScratchDir dir;
    // An INFO list whose child runs 6 bytes past it, then a data chunk that
    // runs past its form and the file.
    Bytes b = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), lst("INFO", {chunk("INAM", "ab")}),
                            sized("data", 100, "xy")});
    patch_u32(b, 12 + 24 + 12 + 4, 8);
    dir.file("a b<.wav", b);
    RunResult r = map_run(dir, {"-v", "-c", "@a b<.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const std::string name = dir.path + "/a b\\u003c.wav";
    EXPECT_EQ(sections(r.out), std::vector<std::string>{
        "[\"file\",\"" + name + "\"]\n"
        "[0,0,\"RIFF\",60,\"WAVE\"]\n"
        "[1,12,\"fmt \",16]\n"
        "[\"f\",\"Format Tag\",\"0001h (PCM)\"]\n"
        "[\"f\",\"Channels\",\"1\"]\n"
        "[\"f\",\"Samples Per Sec\",\"8000\"]\n"
        "[\"f\",\"Avg Bytes Per Sec\",\"16000\"]\n"
        "[\"f\",\"Block Align\",\"2\"]\n"
        "[\"f\",\"Bits Per Sample\",\"16\"]\n"
        "[1,36,\"LIST\",14,\"INFO\"]\n"
        "[2,48,\"INAM\",8,0,8,58]\n"
        "[\"f\",\"Text\",\"\\\"ab\\\"\"]\n"
        "[\"p\",48,2,\"error\",\"overrun\",\"runs 6 bytes past the end of LIST 'INFO' at 00000024\"]\n"
        "[1,58,\"data\",100,0,100,68]\n"
        "[\"f\",\"Duration\",\"0.006 s\"]\n"
        "[\"p\",58,1,\"error\",\"overrun\",\"runs 98 bytes past the end of RIFF 'WAVE' at 00000000\"]\n"
        "[\"length\",68]\n"
        "[\"end\",true,5,\"errors\"]\n"});
}

// Past 100,000 chunk records, plain chunks that follow one another in a
// list are one run record; a chunk with fields of its own leaves the run.
TEST(Map, RunsPastTheLimit)
{
    ScratchDir dir;
    Bytes frames;
    for (int i = 0; i < 100010; i++) frames += chunk(i % 3 == 2 ? "01wb" : "00dc", "");
    dir.file("a.avi", riff("AVI ", {lst("movi", {frames, chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("JUNK", "")}),
                                    chunk("idx1", "")}));
    RunResult r = map_run(dir, {"-s", "-v", "@a.avi"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> s = sections(r.out);
    ASSERT_EQ(s.size(), 1u);
    // RIFF, movi and 99,998 frames have records of their own; the frame
    // before the limit is at 24 + 8 * 99,997 = 800,000.
    const std::string tail = "[2,800000,\"00dc\",0]\n"
                             "[\"run\",2,800008,800104,12,\"01wb\",4,\"00dc\",8]\n"
                             "[2,800104,\"fmt \",16]\n";
    const std::size_t at = s[0].find(tail);
    ASSERT_NE(at, std::string::npos) << s[0].substr(s[0].size() - 400);
    EXPECT_EQ(std::count(s[0].begin(), s[0].begin() + static_cast<long>(at), '\n'), 1 + 100000 - 1);
    const std::string end = "[\"f\",\"Bits Per Sample\",\"16\"]\n"
                            "[2,800128,\"JUNK\",0]\n"
                            "[1,800136,\"idx1\",0]\n"
                            "[\"length\",800144]\n"
                            "[\"end\",true,100015]\n";
    EXPECT_EQ(s[0].substr(s[0].size() - end.size()), end);
}

// One page for the run, a section a file in the order named; the run goes
// on after a file that cannot be opened, whose message is in its section.
TEST(Map, OneSectionPerFile)
{
    ScratchDir dir;
    dir.file("a.wav", small_wave());
    dir.file("b.wav", small_wave());
    RunResult r = map_run(dir, {"@a.wav", "@none", "@b.wav"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, kExe + ": " + dir.path + "/none: No such file or directory\n");
    std::vector<std::string> s = sections(r.out);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].substr(s[0].find('\n')), s[2].substr(s[2].find('\n')));
    EXPECT_EQ(s[2].rfind("[\"file\",\"" + dir.path + "/b.wav\"]\n", 0), 0u);
    EXPECT_EQ(s[1], "[\"file\",\"" + dir.path + "/none\"]\n[\"m\",\"" + dir.path + "/none can not open.\"]\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 22), "</main></body></html>\n");
}

// The page of a file read from a pipe is the page of the file, but for
// its name: its length, which the pipe tells only at its end, comes with
// the end record for every file.  The files are small, cut, with bytes
// after the form, and longer than the reader's window, checked and not.
TEST(Map, PipeGivesTheFilesPage)
{
    ScratchDir dir;
    const Bytes wave = small_wave(), avi = small_avi();
    Bytes big = riff("WAVE", {chunk("fmt ", fmt_pcm(2, 48000, 16)), chunk("data", Bytes(6 << 20, '\1'))});
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"a.wav", wave}, {"cut.avi", avi.substr(0, avi.size() - 20)}, {"tail.wav", wave + "JUNKxx"},
        {"big.wav", big}, {"big cut.wav", big.substr(0, big.size() - 5000)}};
    for (const auto& [name, bytes] : files) {
        dir.file(name, bytes);
        const std::string path = dir.path + "/" + name;
        for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{{}, {"-s", "-v", "-c"}}) {
            SCOPED_TRACE(name + (mode.empty() ? "" : " -s -v -c"));
            std::vector<std::string> argv{kExe, "--map"};
            std::string line = "cat '" + path + "' | '" + kExe + "' --map";
            for (const std::string& m : mode) {
                argv.push_back(m);
                line += " " + m;
            }
            argv.push_back(path);
            const RunResult a = run(argv), b = run({"/bin/sh", "-c", line + " -"});
            std::string want = a.out;
            const std::string named = "[\"file\",\"" + path + "\"]\n";
            want.replace(want.find(named), named.size(), "[\"file\",\"-\"]\n");
            EXPECT_TRUE(b.out == want) << sections(b.out)[0].substr(0, 2000);
            EXPECT_EQ(b.status, a.status);
            EXPECT_NE(sections(a.out)[0].find("[\"length\"," + std::to_string(bytes.size()) + "]\n[\"end\","),
                      std::string::npos);
        }
    }
}

TEST(Map, NotWithJsonOrProblemsOnly)
{
    const Bytes wave = small_wave();
    for (const Case& c : std::vector<Case>{
             {"with -j", {{"a", wave}}, {"--map", "-j", "@a"}, "", true, 2, "{exe}: --map cannot be combined with -j\n"},
             {"with -q", {{"a", wave}}, {"-cq", "--map", "@a"}, "", true, 2, "{exe}: --map cannot be combined with -q\n"},
             {"a near miss", {{"a", wave}}, {"--maps", "@a"}, "", true, 2, "{exe}: unknown option '--maps'\n"},
         })
        run_case(c);
}

}  // namespace
