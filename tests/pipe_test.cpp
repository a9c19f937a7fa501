// Files read from pipes, FIFOs and standard input: forward through the
// reader's window, with the output of a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "e2e.h"

namespace {

// "cat FILE | rifftree MODE -" as a shell line.
std::string piped(const std::string& writer, const std::vector<std::string>& mode)
{
    std::string line = writer + " | '" + kExe + "'";
    for (const std::string& m : mode) line += " " + m;
    return line + " -";
}

// Real encoders' files, through a pipe, in the check and the plain dumps:
// the table of files, their verdicts and whether the pipe said the same.
TEST(Pipes, EncoderFilesAsFromTheFile)
{
    ScratchDir dir;
    std::vector<std::pair<std::string, std::string>> makers;
    if (have("sox")) {
        makers.push_back({"sox-8k-mono-8.wav", "sox -n -r 8000 -c 1 -b 8 {} synth 0.1 sine 440"});
        makers.push_back({"sox-44k-stereo-24.wav", "sox -n -r 44100 -c 2 -b 24 {} synth 0.2 sine 440"});
        makers.push_back({"sox-48k-stereo-16-60s.wav", "sox -n -r 48000 -c 2 -b 16 {} synth 60 sine 440 vol 0.5"});
    }
    if (have("ffmpeg")) {
        const std::string ff = "ffmpeg -loglevel error -y ";
        const std::string av = "-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=sample_rate=22050 ";
        makers.push_back({"ffmpeg-clip.avi", ff + av + "-t 1 -c:v mjpeg -c:a pcm_s16le -ac 1 {}"});
        makers.push_back({"ffmpeg-piped.avi", ff + av + "-t 1 -c:v mjpeg -c:a pcm_s16le -ac 1 -f avi - > {}"});
        makers.push_back({"ffmpeg-piped.wav", ff + "-f lavfi -i sine -t 0.5 -c:a pcm_s16le -f wav - > {}"});
        makers.push_back({"ffmpeg-rf64.wav", ff + "-f lavfi -i sine -t 0.5 -rf64 always {}"});
        makers.push_back({"ffmpeg-anim.webp", ff + "-f lavfi -i testsrc=size=64x64:rate=10 -t 0.5 {}"});
        makers.push_back({"ffmpeg-still.webp", ff + "-f lavfi -i testsrc=size=64x64 -frames:v 1 {}"});
        makers.push_back({"ffmpeg-opendml.avi", ff + "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v rawvideo "
                                                     "-pix_fmt bgr24 {}"});
    }
    if (makers.empty()) GTEST_SKIP() << "neither sox nor ffmpeg is installed";
    std::printf("%-28s %-8s %-8s %s\n", "file", "direct", "pipe", "-c -s");
    for (const auto& [name, maker] : makers) {
        SCOPED_TRACE(name);
        const std::string path = dir.path + "/" + name;
        std::string cmd = maker;
        cmd.replace(cmd.find("{}"), 2, "'" + path + "'");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        bool same = true;
        int direct_status = 0, pipe_status = 0;
        for (const std::vector<std::string>& mode :
             std::vector<std::vector<std::string>>{{"-c", "-s"}, {"-c"}, {"-s"}, {"-v"}, {"-j", "-c", "-s"},
                                                  {"--map", "-c", "-v"}}) {
            std::vector<std::string> argv{kExe};
            argv.insert(argv.end(), mode.begin(), mode.end());
            argv.push_back(path);
            RunResult a = run(argv), b = run({"/bin/sh", "-c", piped("cat '" + path + "'", mode)});
            std::string want = a.out;
            // JSON Lines name the file as the command line does.
            for (std::size_t at; (at = want.find("\"file\":\"" + path + "\"")) != std::string::npos;)
                want.replace(at, path.size() + 9, "\"file\":\"-\"");
            // And so does the map.
            const std::string named = "[\"file\",\"" + path + "\"]";
            if (const std::size_t at = want.find(named); at != std::string::npos) want.replace(at, named.size(), "[\"file\",\"-\"]");
            EXPECT_EQ(b.out, want);
            EXPECT_EQ(b.status, a.status);
            same = same && b.out == want && b.status == a.status;
            if (mode.size() == 2) {
                direct_status = a.status;
                pipe_status = b.status;
            }
        }
        std::printf("%-28s %-8d %-8d %s\n", name.c_str(), direct_status, pipe_status, same ? "same" : "DIFFERENT");
    }
}

// A writer that stops halfway leaves what a file cut there holds: the same
// lines, problems and status, wherever the cut falls.
TEST(Pipes, WriterThatStopsHalfway)
{
    ScratchDir dir;
    const Bytes avi = small_avi();
    const Bytes wave = rf64("RF64", "WAVE", {ds64(0, 1000, 250), chunk("fmt ", fmt_pcm(1, 8000, 16)),
                                             sized("data", 0xFFFFFFFF, Bytes(1000, '\1'))});
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{{"avi", avi}, {"rf64", wave}}) {
        for (std::size_t cut : {std::size_t{6}, std::size_t{14}, bytes.size() / 3, bytes.size() / 2,
                                bytes.size() - 1}) {
            SCOPED_TRACE(name + " cut at " + std::to_string(cut));
            const std::string whole = dir.file(name, bytes), part = dir.file(name + ".cut", bytes.substr(0, cut));
            for (const std::vector<std::string>& mode :
                 std::vector<std::vector<std::string>>{{"-c", "-s"}, {"-c"}, {"-s"}}) {
                std::vector<std::string> argv{kExe};
                argv.insert(argv.end(), mode.begin(), mode.end());
                argv.push_back(part);
                RunResult a = run(argv);
                RunResult b = run({"/bin/sh", "-c", piped("head -c " + std::to_string(cut) + " '" + whole + "'", mode)});
                EXPECT_EQ(b.out, a.out);
                EXPECT_EQ(b.status, a.status);
            }
        }
    }
}

// A pipe that delivers one byte at a time (a writer that waits between
// bytes) changes nothing.
TEST(Pipes, OneByteAtATime)
{
    if (!have("perl")) GTEST_SKIP() << "perl is not installed";
    ScratchDir dir;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
             {"avi", small_avi()}, {"streamed", streamed_avi(false)}, {"wave", small_wave() + "JUNK"}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name, bytes);
        const std::string writer = "perl -e '$| = 1; open(F, \"<\", $ARGV[0]) or die; binmode F; "
                                   "while (read(F, $c, 1)) { print $c; select(undef, undef, undef, 0.0003) }' '" +
                                   path + "'";
        RunResult a = run({kExe, "-c", "-s", path});
        RunResult b = run({"/bin/sh", "-c", piped(writer, {"-c", "-s"})});
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.status, a.status);
    }
}

// The lines of what has arrived show while the writer still writes: an
// encoder's AVI written to a pipe, whose writer waits after its second
// frame until the test has seen the lines of both.
TEST(Pipes, LinesShowAsTheChunksArrive)
{
    ScratchDir dir;
    const Bytes avi = streamed_avi(true);
    const std::string head = dir.file("head", avi), tail = dir.file("tail", chunk("01wb", "pcm!"));
    const std::string out = dir.path + "/out", go = dir.path + "/go";
    const std::string writer = "{ cat '" + head + "'; while [ ! -e '" + go + "' ]; do sleep 0.02; done; cat '" + tail +
                               "'; }";
    const std::string line = piped(writer, {"-c", "-s"}) + " > '" + out + "'";
    std::thread reader([&] { std::system(line.c_str()); });
    const std::string seen = "000000EC         00dc (00000003)\n";
    bool shown = false;
    for (int i = 0; i < 500 && !shown; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shown = read_file(out).find(seen) != std::string::npos;
    }
    write_file(go, "");
    reader.join();
    EXPECT_TRUE(shown) << read_file(out);
    RunResult whole = run({kExe, "-c", "-s", dir.file("whole", avi + chunk("01wb", "pcm!"))});
    EXPECT_EQ(read_file(out), whole.out);
}

// A FIFO that a writer has opened is read like a pipe.
TEST(Pipes, Fifo)
{
    ScratchDir dir;
    const std::string fifo = dir.path + "/fifo", file = dir.file("a.avi", small_avi());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer opens first: its open waits for the reader.
    RunResult b = run({"/bin/sh", "-c", "cat '" + file + "' > '" + fifo + "' & sleep 0.2; '" + kExe + "' -c -s '" +
                                            fifo + "'; s=$?; wait; exit $s"});
    RunResult a = run({kExe, "-c", "-s", file});
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(b.err, "");
}

// 5 GiB of an RF64 WAVE through a pipe, generated as it is read: the check
// prints what it prints for the same bytes as a (sparse) file, and the
// reader's memory stays that of a small file.
TEST(Pipes, FiveGibRf64InFlatMemory)
{
    if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "/usr/bin/time is not installed";
    ScratchDir dir;
    const std::uint64_t data = 5ull << 30;
    Bytes fmt = chunk("fmt ", fmt_pcm(2, 48000, 16));
    const std::uint64_t riff = 4 + 36 + fmt.size() + 8 + data;
    Bytes head = sized("RF64", 0xFFFFFFFF, "WAVE") + ds64(riff, data, data / 4) + fmt + sized("data", 0xFFFFFFFF);
    const std::string header = dir.file("header", head), sparse = dir.path + "/sparse.wav";
    {
        std::ofstream f(sparse, std::ios::binary);
        f << head;
    }
    ASSERT_EQ(truncate(sparse.c_str(), static_cast<off_t>(head.size() + data)), 0);
    RunResult a = run({kExe, "-c", "-s", sparse});
    const std::string writer = "{ cat '" + header + "'; head -c " + std::to_string(data) + " /dev/zero; }";
    RunResult b = run({"/bin/sh", "-c", writer + " | /usr/bin/time -f '%M' '" + kExe + "' -c -s -"});
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(a.status, 0) << a.out;
    // time(1) prints the peak resident set size in KiB.
    const long peak = std::atol(b.err.c_str());
    EXPECT_GT(peak, 0) << b.err;
    // (Most of it is the binary: the sanitizers' build, whose instrumented
    // code and check sites grow with every loop the walk has.)
    EXPECT_LT(peak, 28 * 1024) << b.err;
    std::printf("5 GiB RF64 through a pipe: peak %ld KiB\n", peak);
}

}  // namespace
