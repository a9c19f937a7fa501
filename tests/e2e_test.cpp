// End-to-end: runs the built rifftree on fixtures made by the chunk builder
// and compares its exact stdout, stderr (from "Usage:" on) and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Runs the program as a child process on small built fixtures and compares its exact output and
// exit status. Table rows go to run_case, which writes the fixtures to a scratch folder, fills in
// the "{dir}" and "{exe}" marks, sends small fixtures through a pipe as well and hands the run to
// expect_json_pairs. Tests that need a shell, a resource limit, a full device or a sparse file
// call run themselves. The listing below is what small_wave gives; several tests share it, so a
// change to that fixture reaches them all.
const std::string kWaveLines =
    "00000000 RIFF (00000028) 'WAVE'\n"
    "0000000C     fmt  (00000010)\n"
    "00000024     data (00000004)\n";

// A WAVE file whose sizes were never filled in: the RIFF chunk and the data chunk both claim
// FFFFFFFF bytes, while 8 bytes of samples follow.
Bytes streamed_wave()
{
    Bytes b = riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), sized("data", 0xFFFFFFFF, Bytes(8, '\0'))});
    patch_u32(b, 4, 0xFFFFFFFF);
    return b;
}

// A whole small WAVE file whose RIFF header claims 1000 bytes (3E8 in the listing) where 40
// follow. The chunks inside are intact, so a walk lists all three before the file runs out.
Bytes size_past_file()
{
    Bytes b = small_wave();
    patch_u32(b, 4, 1000);
    return b;
}

// Every form of command line: options and names in any order, letters
// combined in any case, "--" and "-", help and misuse.  A command line that
// cannot be used gets status 2 and the usage screen on standard error.
TEST(CommandLine, OptionsFilesAndMessages)
{
    const Bytes wave = small_wave();
    const std::string no_such = ": No such file or directory\n";
    // The rows with status 2 expect nothing on stdout, even where a readable file is named, so the
    // options are judged before a file is dumped. With a missing file in front of -x, the option
    // is reported and the file is not.
    const std::vector<Case> cases = {
        {"no arguments", {}, {}, "", true, 2},
        {"only the option", {}, {"-s"}, "", true, 2},
        {"only combined options", {}, {"-cs"}, "", true, 2},
        {"only the end of options", {}, {"--"}, "", true, 2},
        {"unknown option first", {{"a", wave}}, {"-x", "@a"}, "", true, 2, "{exe}: unknown option '-x'\n"},
        {"unknown option after a missing file", {}, {"@missing", "-x"}, "", true, 2, "{exe}: unknown option '-x'\n"},
        {"unknown letter after the s", {{"a", wave}}, {"-sx", "@a"}, "", true, 2, "{exe}: unknown option '-x'\n"},
        {"unknown long option", {{"a", wave}}, {"--s", "@a"}, "", true, 2, "{exe}: unknown option '--s'\n"},
        {"a near miss of --help", {}, {"--helpx"}, "", true, 2, "{exe}: unknown option '--helpx'\n"},
        {"upper-case S after the file", {{"a", wave}}, {"@a", "-S"}, kWaveLines, false, 0},
        {"combined, any order and case", {{"a", wave}}, {"-Sc", "@a"}, kWaveLines, false, 0},
        {"a repeated letter", {{"a", wave}}, {"-ssS", "@a"}, kWaveLines, false, 0},
        {"combined with the check and quiet", {{"a", wave}}, {"-SQC", "@a"}, "", false, 0,
         "{exe}: 1 file: 1 sound, 0 with warnings, 0 with errors, 0 not checked\n"},
        {"help among other options", {{"a", wave}}, {"-sh", "@a"}, "", false, 0, "{usage}"},
        {"names after --", {{"-s", wave}}, {"-s", "--", "@-s"}, kWaveLines, false, 0},
        {"-s after -- is a name", {}, {"-s", "--", "-s"}, "-s can not open.\n", false, 255, "{exe}: -s" + no_such},
        {"two files, nothing between", {{"a", wave}, {"b", wave}}, {"-s", "@a", "@b"}, kWaveLines + kWaveLines, false, 0},
        {"empty argument", {}, {"-s", ""}, " can not open.\n", false, 255, "{exe}: " + no_such},
        {"second of three missing", {{"a", wave}, {"c", wave}}, {"-s", "@a", "@b", "@c"},
         kWaveLines + "{dir}/b can not open.\n", false, 255, "{exe}: {dir}/b" + no_such},
        {"a directory", {}, {"-s", "{dir}"}, "{dir} can not open.\n", false, 255, "{exe}: {dir}: Is a directory\n"},
        {"slash is no option mark", {}, {"/s"}, "/s can not open.\n", false, 255, "{exe}: /s" + no_such},
        {"a device opens and holds no chunk", {}, {"-s", "/dev/null"}, "chunk error.\n", false, 255},
        {"failing file stops the plain run", {{"a", wave}, {"e", ""}}, {"-s", "@e", "@a"}, "chunk error.\n", false, 255},
        {"the check goes on after a missing file", {{"a", wave}}, {"-c", "-s", "@b", "@a"},
         "{dir}/b can not open.\n" + kWaveLines, false, 255, "{exe}: {dir}/b" + no_such},
    };
    for (const Case& c : cases) {
        // -h shows the usage screen on standard output.
        if (c.err == "{usage}") {
            // run_case cannot take this row: it looks for the usage screen on stderr and would
            // compare stdout with the row's empty text. "{usage}" is a mark for this branch and is
            // compared with nothing.
            SCOPED_TRACE(c.name);
            ScratchDir dir;
            RunResult r = run({kExe, c.args[0], dir.file("a", wave)});
            expect_usage_screen(r.out);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            continue;
        }
        run_case(c);
    }
}

// "-" is standard input, read through the same path as a named file.
TEST(CommandLine, DashIsStandardInput)
{
    ScratchDir dir;
    const std::string path = dir.file("a", small_wave());
    RunResult r = run({"/bin/sh", "-c", "'" + kExe + "' -s - < '" + path + "'"});
    EXPECT_EQ(r.out, kWaveLines);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run({"/bin/sh", "-c", "'" + kExe + "' -c -j - < '" + path + "'"});
    EXPECT_NE(r.out.find("{\"record\":\"end\",\"file\":\"-\",\"status\":\"ok\",\"chunks\":3,\"verdict\":\"sound\"}"),
              std::string::npos)
        << r.out;
    // A closed standard input cannot be opened, and says why.
    r = run({"/bin/sh", "-c", "'" + kExe + "' -s - <&-"});
    // The <&- above starts the program with descriptor 0 closed. The dash is then treated like a
    // file that will not open: a line on stdout, the reason on stderr, status 255.
    EXPECT_EQ(r.out, "- can not open.\n");
    EXPECT_EQ(r.err, kExe + ": -: Bad file descriptor\n");
    EXPECT_EQ(r.status, 255);
}

// Output that cannot be written: the usage screen, --help and --version
// say so on standard error, as the dumps do.
TEST(CommandLine, FailedWritesOfHelpAndVersion)
{
    RunOptions opt;
    // On Linux each write to /dev/full fails with ENOSPC, which gives a full disk on demand.
    opt.stdout_to = "/dev/full";
    for (const char* arg : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(arg);
        RunResult r = run({kExe, arg}, opt);
        EXPECT_EQ(r.err, kExe + ": write error on standard output: No space left on device\n");
        EXPECT_EQ(r.status, 255);
    }
}

TEST(StandardDump, ChunkLines)
{
    // Built in two parts because a literal taken without a length ends at its zero byte. The four
    // bytes must come out in the listing unescaped.
    Bytes unprintable = Bytes("\x01\x80\xfe", 3) + Bytes(1, '\0');
    // Positions follow from 8 header bytes, the body and a pad byte after an odd body: "odd " at
    // 0C holds 3 bytes, so the next chunk is at 0C + 8 + 3 + 1 = 18. A size of FFFFFFF8 at 0C
    // leads to 10000000C, which in 32 bits is 0C again, so narrow arithmetic would go round for
    // ever. The inner overlapping list claims an end at 34 but is held to its parent's end at 24.
    const std::vector<Case> cases = {
        {"wave example", {{"a", small_wave()}}, {"-s", "@a"}, kWaveLines, false, 0},
        {"odd size and its pad byte", {{"a", riff("TEST", {chunk("odd ", "abc"), chunk("next", "")})}}, {"-s", "@a"},
         "00000000 RIFF (00000018) 'TEST'\n0000000C     odd  (00000003)\n00000018     next (00000000)\n", false, 0},
        {"list of size 4", {{"a", riff("TEST", {sized("LIST", 4, "abcd"), chunk("next", "")})}}, {"-s", "@a"},
         "00000000 RIFF (00000018) 'TEST'\n0000000C     LIST (00000004) 'abcd'\n00000018     next (00000000)\n", false, 0},
        {"list of size 0", {{"a", riff("TEST", {sized("LIST", 0), chunk("next", "xy")})}}, {"-s", "@a"},
         "00000000 RIFF (00000016) 'TEST'\n0000000C     LIST (00000000) 'next'\n00000014     next (00000002)\n", false, 0},
        {"movi children are listed", {{"a", riff("AVI ", {lst("movi", {chunk("00dc", "ab"), chunk("01wb", "c")})})}}, {"-s", "@a"},
         "00000000 RIFF (00000024) 'AVI '\n0000000C     LIST (00000018) 'movi'\n"
         "00000018         00dc (00000002)\n00000022         01wb (00000001)\n", false, 0},
        {"chunk after the RIFF chunk", {{"a", small_wave() + chunk("JUNK", "xy")}}, {"-s", "@a"},
         kWaveLines + "00000030 JUNK (00000002)\n", false, 0},
        {"short remainder after the RIFF chunk", {{"a", small_wave() + chunk("JUNK", "xy") + "abc"}}, {"-s", "@a"},
         kWaveLines + "00000030 JUNK (00000002)\nchunk error.\n", false, 255},
        {"not a RIFF file", {{"a", sized("abcd", 2, "xy") + sized("efgh", 0)}}, {"-s", "@a"},
         "00000000 abcd (00000002)\n0000000A efgh (00000000)\n", false, 0},
        {"unprintable id bytes", {{"a", sized(unprintable, 0)}}, {"-s", "@a"}, "00000000 " + unprintable + " (00000000)\n", false, 0},
        {"id of four 0xFF bytes", {{"a", sized(Bytes(4, '\xff'), 0)}}, {"-s", "@a"}, "00000000 \xff\xff\xff\xff (00000000)\n", false, 0},
        {"lower-case riff is a plain chunk", {{"a", sized("riff", 4, "WAVE")}}, {"-s", "@a"}, "00000000 riff (00000004)\n", false, 0},
        {"streamed sizes of 0xFFFFFFFF", {{"a", streamed_wave()}}, {"-s", "@a"},
         "00000000 RIFF (FFFFFFFF) 'WAVE'\n0000000C     fmt  (00000010)\n00000024     data (FFFFFFFF)\n", false, 0},
        {"size 0xFFFFFFF8 ends the level", {{"a", riff("TEST", {sized("big ", 0xFFFFFFF8, "abcd"), chunk("next", "")})}}, {"-s", "@a"},
         "00000000 RIFF (00000018) 'TEST'\n0000000C     big  (FFFFFFF8)\n", false, 0},
        {"child runs past its parent", {{"a", riff("TEST", {lst("sub ", {sized("over", 100, "abcd")}), chunk("next", "")})}}, {"-s", "@a"},
         "00000000 RIFF (00000024) 'TEST'\n0000000C     LIST (00000010) 'sub '\n00000018         over (00000064)\n"
         "00000024     next (00000000)\n", false, 0},
        {"RIFF size past the end of the file", {{"a", size_past_file()}}, {"-s", "@a"},
         "00000000 RIFF (000003E8) 'WAVE'\n0000000C     fmt  (00000010)\n00000024     data (00000004)\nchunk error.\n", false, 255},
        {"cut inside a size", {{"a", small_wave().substr(0, 42)}}, {"-s", "@a"},
         "00000000 RIFF (00000028) 'WAVE'\n0000000C     fmt  (00000010)\nchunk error.\n", false, 255},
        {"cut inside a list type", {{"a", sized("RIFF", 20, "WA")}}, {"-s", "@a"}, "00000000 RIFF (00000014)\nchunk error.\n", false, 255},
        {"a list is clamped to the list that holds it", {{"a", overlapping_lists()}}, {"-s", "@a"},
         "00000000 RIFF (00000024) 'TEST'\n0000000C     LIST (00000010) 'one '\n00000018         LIST (00000014) 'two '\n"
         "00000024     data (00000000)\n0000002C tail (00000000)\n", false, 0},
        {"list type of four 0xFF bytes", {{"a", sized("LIST", 4, Bytes(4, '\xff'))}}, {"-s", "@a"},
         "00000000 LIST (00000004) '\xff\xff\xff\xff'\n", false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// Files of 0 to 7 bytes hold no chunk header; 8 bytes of a RIFF header
// leave its type unread.
TEST(StandardDump, TinyFiles)
{
    const Bytes header = sized("RIFF", 4);
    for (std::size_t n = 0; n <= 8; n++) {
        // With 8 bytes the header can be printed before the type fails to arrive, so this is the
        // one length with a chunk line. Length 0 is the empty file.
        std::string out = n == 8 ? "00000000 RIFF (00000004)\nchunk error.\n" : "chunk error.\n";
        run_case({"tiny", {{"a", header.substr(0, n)}}, {"-s", "@a"}, out, false, 255});
    }
}

// 20,000 levels of nesting under a 256 KiB stack, in both modes.
TEST(StandardDump, DeepNestingUnderSmallStack)
{
    ScratchDir dir;
    std::string path = dir.file("deep", nested(20000));
    RunOptions opt;
    // For 20,000 levels, 256 KiB is about 13 bytes a level, too little for a stack frame each, so
    // a walk that calls itself for every list would crash here.
    opt.stack_limit = 256 * 1024;
    // Each level is indented four columns more, so the -s listing grows with the square of the
    // depth, to some 800 MB. It is thrown away, and the exact text is checked on three levels
    // below.
    opt.stdout_to = "/dev/null";
    for (const char* mode : {"-s", "-S"}) {
        RunResult r = run({kExe, mode, path}, opt);
        EXPECT_EQ(r.status, 0) << mode;
        EXPECT_EQ(r.err, "");
    }
    RunResult r = run({kExe, path}, opt);
    EXPECT_EQ(r.status, 0);
    // Each list adds 12 bytes, its header and type, so the sizes fall from 26 to 1A to 0E (38, 26,
    // 14). The innermost holds its type and a JUNK chunk of 8 + 2 bytes.
    RunResult small = run({kExe, "-s", dir.file("three", nested(3))});
    EXPECT_EQ(small.out,
              "00000000 LIST (00000026) 'deep'\n0000000C     LIST (0000001A) 'deep'\n"
              "00000018         LIST (0000000E) 'deep'\n00000024             JUNK (00000002)\n");
}

// A pipe opens but has no length to find.
TEST(CommandLine, PipeIsReadForward)
{
    RunResult r = run({"/bin/sh", "-c", "printf 'RIFF\\004\\0\\0\\0WAVE' | '" + kExe + "' -s /dev/stdin"});
    EXPECT_EQ(r.out, "00000000 RIFF (00000004) 'WAVE'\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Output that cannot be written is a failure, reported on standard error,
// and it stops the walk instead of letting it run on through the file.
TEST(CommandLine, WriteErrorOnStandardOutput)
{
    ScratchDir dir;
    RunOptions opt;
    opt.stdout_to = "/dev/full";
    for (const char* mode : {"-s", "-S"}) {
        // Two files are named but a single message is expected, so the first failure has to end
        // the run. At 2,000 levels the output is far larger than a usual buffer, so the failure
        // comes during the walk.
        RunResult r = run({kExe, mode, dir.file("deep", nested(2000)), dir.file("a", small_wave())}, opt);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, kExe + ": write error on standard output: No space left on device\n");
    }
    // The loop above has written this file. So short a dump may sit in a buffer until the end, and
    // a failure at that point must set the status too.
    RunResult small = run({kExe, dir.path + "/a"}, opt);
    EXPECT_EQ(small.status, 255);
}

// One process dumps 10,000 files in turn, closing each after its dump: it
// gets by with 16 open descriptors.
TEST(CommandLine, ManyFilesUnderALowDescriptorLimit)
{
    ScratchDir dir;
    std::vector<std::string> argv{kExe, "-s"};
    for (int i = 0; i < 10000; i++) argv.push_back(dir.file(std::to_string(i) + ".wav", small_wave()));
    RunOptions opt;
    // A program that kept its files open would run out after about a dozen, as descriptors 0, 1
    // and 2 count towards the 16.
    opt.open_files = 16;
    RunResult r = run(argv, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string want;
    for (int i = 0; i < 10000; i++) want += kWaveLines;
    // EXPECT_TRUE keeps a mismatch from printing two texts of 900,000 bytes (90 a file); the first
    // 400 characters are shown instead.
    EXPECT_TRUE(r.out == want) << r.out.substr(0, 400);
}

// A sparse file of about 6 GiB: a RIFF chunk that ends just below 4 GiB,
// a second one reaching past 6 GiB and a chunk after it, all at their true
// positions.
TEST(StandardDump, PositionsBeyondFourGiB)
{
    ScratchDir dir;
    std::string path = dir.path + "/big";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Writing at chosen offsets leaves holes between the pieces, so the file needs little disk
    // space where the file system supports them. A failed ASSERT here leaves the lambda, not the
    // test.
    auto put = [fd](off_t at, const Bytes& b) { ASSERT_EQ(pwrite(fd, b.data(), b.size(), at), ssize_t(b.size())); };
    put(0, sized("RIFF", 0xFFFFFF00, "AVI ") + sized("JUNK", 0xFFFFFEF4));
    // The first RIFF chunk ends at 8 + FFFFFF00 = FFFFFF08, so this one starts there. Its body
    // begins at FFFFFF10 and ends at 17FFFFF2C; its JUNK child ends at 17FFFFF1C, 16 bytes
    // earlier.
    put(0xFFFFFF08, sized("RIFF", 0x8000001C, "AVIX") + sized("JUNK", 0x80000000));
    put(0x17FFFFF1C, sized("00dc", 16));
    // This chunk stands at the end of the second RIFF chunk, not at 17FFFFF34 where the 16 bytes
    // of 00dc would lead: a child does not carry the walk past its parent.
    put(0x17FFFFF2C, sized("JUNK", 4, "end!"));
    close(fd);
    const std::string lines =
        "00000000 RIFF (FFFFFF00) 'AVI '\n"
        "0000000C     JUNK (FFFFFEF4)\n"
        "FFFFFF08 RIFF (8000001C) 'AVIX'\n"
        "FFFFFF14     JUNK (80000000)\n"
        "17FFFFF1C     00dc (00000010)\n"
        "17FFFFF2C JUNK (00000004)\n";
    // The first element names its type because a nested braced list gives the compiler nothing to
    // deduce from. No chunk here has fields to decode, so the default dump must equal that of -s.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{kExe, "-s", path}, {kExe, path}}) {
        RunResult r = run(argv);
        EXPECT_EQ(r.out, lines);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace

namespace {

// -q: one line per problem, a summary on standard error; with -j only the
// problem, error and end records.
TEST(CommandLine, ProblemsOnly)
{
    // Keeps 42 of 48 bytes. The file then ends 6 bytes before the end of the RIFF chunk and, as
    // the data header starts at 36, also 6 bytes into that header, hence two problems and 2 chunks
    // counted.
    const Bytes cut = small_wave().substr(0, 42);
    const Bytes no_data = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8))});
    const std::string summary = "{exe}: 4 files: 1 sound, 0 with warnings, 2 with errors, 1 not checked\n";
    const std::vector<Case> cases = {
        {"text", {{"a", small_wave()}, {"cut", cut}, {"nd", no_data}}, {"-q", "@a", "@cut", "@missing", "@nd"},
         "{dir}/cut:00000000: error: the file ends at 0000002A, 6 bytes before the end of RIFF 'WAVE' at 00000000 [truncated]\n"
         "{dir}/cut:00000024: error: the file ends at 0000002A, 6 bytes into the chunk header at 00000024 [truncated]\n"
         "{dir}/missing: fatal error: can not open.\n"
         "{dir}/nd:00000000: error: no data chunk in RIFF 'WAVE' at 00000000 [data]\n",
         false, 255, "{exe}: {dir}/missing: No such file or directory\n" + summary},
        {"json", {{"a", small_wave()}, {"cut", cut}, {"nd", no_data}}, {"-jq", "@a", "@cut", "@missing", "@nd"},
         "{\"record\":\"end\",\"file\":\"{dir}/a\",\"status\":\"ok\",\"chunks\":3,\"verdict\":\"sound\"}\n"
         "{\"record\":\"problem\",\"file\":\"{dir}/cut\",\"chunk\":0,\"severity\":\"error\",\"code\":\"truncated\","
         "\"text\":\"the file ends at 0000002A, 6 bytes before the end of RIFF 'WAVE' at 00000000\"}\n"
         "{\"record\":\"problem\",\"file\":\"{dir}/cut\",\"chunk\":36,\"severity\":\"error\",\"code\":\"truncated\","
         "\"text\":\"the file ends at 0000002A, 6 bytes into the chunk header at 00000024\"}\n"
         "{\"record\":\"end\",\"file\":\"{dir}/cut\",\"status\":\"failed\",\"chunks\":2,\"verdict\":\"errors\"}\n"
         "{\"record\":\"error\",\"file\":\"{dir}/missing\",\"message\":\"{dir}/missing can not open.\"}\n"
         "{\"record\":\"end\",\"file\":\"{dir}/missing\",\"status\":\"failed\",\"chunks\":0,\"verdict\":\"not-checked\"}\n"
         "{\"record\":\"problem\",\"file\":\"{dir}/nd\",\"chunk\":0,\"severity\":\"error\",\"code\":\"data\","
         "\"text\":\"no data chunk in RIFF 'WAVE' at 00000000\"}\n"
         "{\"record\":\"end\",\"file\":\"{dir}/nd\",\"status\":\"ok\",\"chunks\":2,\"verdict\":\"errors\"}\n",
         false, 255, "{exe}: {dir}/missing: No such file or directory\n" + summary},
        {"sound files print nothing", {{"a", small_wave()}}, {"-q", "-s", "@a", "@a"}, "", false, 0,
         "{exe}: 2 files: 2 sound, 0 with warnings, 0 with errors, 0 not checked\n"},
    };
    for (const Case& c : cases) run_case(c);
}

}  // namespace
