// A run over a folder of files, as a validator is used: sound, broken,
// cut, not RIFF, unreadable, failing and missing files side by side.  In
// every mode with -c each file is reported, with its own verdict, and the
// run's status is the worst of them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::string kShim = FAIL_SHIM;

struct Entry {
    std::string name;
    Bytes bytes;      // written unless the file is to be missing
    bool made;        // false: the name is given, the file does not exist
    std::string verdict;
};

Bytes cut_in_frames()
{
    Bytes avi = riff("AVI ", {lst("movi", {chunk("00dc", "ab"), chunk("00dc", "ab"), chunk("00dc", "ab")})});
    return avi.substr(0, avi.size() - 5);
}

const std::vector<Entry>& folder()
{
    static const std::vector<Entry> entries = {
        {"sound.wav", small_wave(), true, "sound"},
        {"sound.avi", small_avi(), true, "sound"},
        {"streamed.wav", sized("RIFF", 0xFFFFFFFF, small_wave().substr(8)), true, "sound"},  // a note only
        {"trailing.wav", small_wave() + chunk("JUNK", "ab"), true, "warnings"},
        {"no data.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8))}), true, "errors"},
        {"cut header.wav", small_wave().substr(0, 42), true, "errors"},
        {"cut list type.wav", sized("RIFF", 20, "WA"), true, "errors"},
        {"cut frames.avi", cut_in_frames(), true, "errors"},
        {"size past the end.wav", [] { Bytes b = small_wave(); patch_u32(b, 4, 1000); return b; }(), true, "errors"},
        {"empty.wav", "", true, "errors"},
        {"notes.txt", "hello, world\n", true, "errors"},
        {"unreadable.wav", small_wave(), true, "not-checked"},
        {"failing disk.wav", small_wave(), true, "not-checked"},
        {"missing.wav", "", false, "not-checked"},
        {"last.wav", small_wave(), true, "sound"},
    };
    return entries;
}

struct Folder {
    ScratchDir dir;
    std::vector<std::string> paths;
    Folder()
    {
        for (const Entry& e : folder()) paths.push_back(e.made ? dir.file(e.name, e.bytes) : dir.path + "/" + e.name);
    }
    std::string path(const std::string& name) const { return dir.path + "/" + name; }
    // rifftree under the shim: the unreadable file is refused at open, the
    // failing one fails every read.
    std::vector<std::string> argv(const std::vector<std::string>& options, const std::vector<std::string>& files) const
    {
        std::vector<std::string> a{"/usr/bin/env", "ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" + kShim,
                                   "RIFFTREE_SHIM_DENY_OPEN=" + path("unreadable.wav"),
                                   "RIFFTREE_SHIM_EIO_PATH=" + path("failing disk.wav"), kExe};
        a.insert(a.end(), options.begin(), options.end());
        a.insert(a.end(), files.begin(), files.end());
        return a;
    }
};

// The verdict of each file, from the end records of a JSON run.
std::map<std::string, std::string> verdicts(const std::string& json)
{
    std::map<std::string, std::string> v;
    const std::regex end(R"re(\{"record":"end","file":"([^"]*)",.*"verdict":"([a-z-]+)"\})re");
    for (std::sregex_iterator it(json.begin(), json.end(), end), stop; it != stop; ++it) {
        std::string name = (*it)[1];
        v[name.substr(name.rfind('/') + 1)] = (*it)[2];
    }
    return v;
}

TEST(ManyFiles, EveryFileGetsItsVerdictInEveryMode)
{
    Folder f;
    std::map<std::string, std::string> want;
    for (const Entry& e : folder()) want[e.name] = e.verdict;

    // The verdicts, in each dump with JSON Lines, alone and with -q.
    for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{
             {"-c", "-j"}, {"-cjs"}, {"-cjv"}, {"-cjsv"}, {"-jq"}, {"-jqs"}}) {
        SCOPED_TRACE(mode[0]);
        RunResult r = run(f.argv(mode, f.paths));
        EXPECT_EQ(verdicts(r.out), want) << r.out;
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err.find(f.path("unreadable.wav") + ": Permission denied\n") != std::string::npos, true) << r.err;
        EXPECT_EQ(r.err.find(f.path("failing disk.wav") + ": read error: Input/output error\n") != std::string::npos,
                  true)
            << r.err;
        EXPECT_EQ(r.err.find(f.path("missing.wav") + ": No such file or directory\n") != std::string::npos, true)
            << r.err;
    }

    // -q with -j keeps exactly the problem, error and end records of -c -j.
    for (const char* dump : {"", "s", "v"}) {
        SCOPED_TRACE(dump);
        RunResult all = run(f.argv({std::string("-cj") + dump}, f.paths));
        RunResult quiet = run(f.argv({std::string("-qj") + dump}, f.paths));
        std::string kept;
        std::size_t start = 0;
        for (std::size_t end; (end = all.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string l = all.out.substr(start, end - start + 1);
            if (l.rfind("{\"record\":\"problem\"", 0) == 0 || l.rfind("{\"record\":\"error\"", 0) == 0 ||
                l.rfind("{\"record\":\"end\"", 0) == 0)
                kept += l;
        }
        EXPECT_EQ(quiet.out, kept);
        EXPECT_EQ(quiet.status, all.status);
    }

    // The text of each dump: every file is reached, and the status is the same.
    for (const std::vector<std::string>& mode :
         std::vector<std::vector<std::string>>{{"-c"}, {"-cs"}, {"-cv"}, {"-csv"}}) {
        SCOPED_TRACE(mode[0]);
        RunResult r = run(f.argv(mode, f.paths));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find(f.path("missing.wav") + " can not open.\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(f.path("unreadable.wav") + " can not open.\n"), std::string::npos) << r.out;
        // Only the file that could not be read gets "chunk error.".
        EXPECT_EQ(r.out.find("chunk error."), r.out.rfind("chunk error.")) << r.out;
        // The last file is dumped whole (with -v, to the duration of its data).
        const bool verbose = mode[0].find('v') != std::string::npos;
        const std::string tail =
            "00000024     data (00000004)\n" + std::string(verbose ? "                 Duration : 0.000 s\n" : "");
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    }

    // Problems only: one line per problem, named by file, and the summary.
    RunResult q = run(f.argv({"-q"}, f.paths));
    EXPECT_EQ(q.status, 255);
    EXPECT_NE(q.err.find(kExe + ": 15 files: 4 sound, 1 with warnings, 7 with errors, 3 not checked\n"),
              std::string::npos)
        << q.err;
    std::map<std::string, int> lines;
    const std::regex line("^" + f.dir.path + "/([^:]+):(([0-9A-F]{8,}: (error|warning|note): .* \\[[a-z0-9-]+\\])|"
                                             " fatal error: .*)$");
    std::size_t start = 0;
    for (std::size_t end; (end = q.out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::smatch m;
        std::string l = q.out.substr(start, end - start);
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        lines[m[1]]++;
    }
    for (const Entry& e : folder())
        EXPECT_EQ(lines.count(e.name) > 0, e.verdict != "sound" || e.name == "streamed.wav") << e.name;
}

// The status is the worst verdict: without the files that cannot be
// checked it is 1, with only sound files 0, in every mode.
TEST(ManyFiles, StatusIsTheWorstVerdict)
{
    Folder f;
    std::vector<std::string> checked, sound;
    for (std::size_t i = 0; i < folder().size(); i++) {
        if (folder()[i].verdict != "not-checked") checked.push_back(f.paths[i]);
        if (folder()[i].verdict == "sound") sound.push_back(f.paths[i]);
    }
    for (const char* mode : {"-c", "-cs", "-cv", "-cj", "-q", "-qj"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(run(f.argv({mode}, checked)).status, 1);
        EXPECT_EQ(run(f.argv({mode}, sound)).status, 0);
    }
    // The plain dumps stop at the first failure, as before.
    RunResult plain = run(f.argv({"-s"}, {f.path("sound.wav"), f.path("cut header.wav"), f.path("last.wav")}));
    EXPECT_EQ(plain.out, "00000000 RIFF (00000028) 'WAVE'\n0000000C     fmt  (00000010)\n00000024     data (00000004)\n"
                         "00000000 RIFF (00000028) 'WAVE'\n0000000C     fmt  (00000010)\nchunk error.\n");
    EXPECT_EQ(plain.status, 255);
}

// Parallel runs write each problem line whole: through one pipe, eight
// processes at once never mix two lines.
TEST(ManyFiles, ParallelRunsKeepLinesWhole)
{
    ScratchDir dir;
    // Files with many problems each: long streams of lines per process.
    std::vector<Bytes> chunks;
    for (int i = 0; i < 2000; i++) chunks.push_back(sized("odd ", 1, "xz"));
    const Bytes broken = riff("TEST", chunks);
    const int files = 48;
    for (int i = 0; i < files; i++) dir.file("f" + std::to_string(i) + ".riff", broken);
    RunResult r = run({"/bin/sh", "-c",
                       "cd '" + dir.path + "' && ls *.riff | xargs -P 8 -n 1 '" + kExe + "' -q 2>/dev/null | cat"});
    std::size_t lines = 0, start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1, lines++) {
        const std::string l = r.out.substr(start, end - start);
        const std::size_t at = l.find(".riff:");
        ASSERT_TRUE(l[0] == 'f' && at != std::string::npos && l.find(": warning: the pad byte at ") == at + 14 &&
                    l.size() == at + 14 + 54 && l.find(".riff", at + 1) == std::string::npos)
            << l;
    }
    EXPECT_EQ(lines, std::size_t{files} * 2000);
}

}  // namespace
