// Files written by real encoders: the decoded headers show what the encoder
// was asked for.  sox is installed by the test script; ffmpeg is optional.
#include <cstdlib>
#include <regex>

#include "e2e.h"

namespace {

TEST(Encoders, SoxWaveFormats)
{
    if (!have("sox")) GTEST_SKIP() << "sox is not installed";
    ScratchDir dir;
    struct {
        int rate, channels, bits;
    } cases[] = {{8000, 1, 8}, {8000, 2, 16}, {44100, 1, 16}, {44100, 2, 24}, {8000, 1, 24}, {44100, 2, 8}};
    for (const auto& c : cases) {
        std::string name = std::to_string(c.rate) + "-" + std::to_string(c.channels) + "-" + std::to_string(c.bits);
        SCOPED_TRACE(name);
        std::string path = dir.path + "/" + name + ".wav";
        std::string cmd = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b " +
                          std::to_string(c.bits) + " '" + path + "' synth 0.1 sine 440";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        RunResult r = run({kExe, path});
        ASSERT_EQ(r.status, 0) << r.out;
        int align = c.channels * c.bits / 8;
        EXPECT_EQ(r.out.rfind("00000000 RIFF (", 0), 0u);
        EXPECT_EQ(field_value(r.out, "fmt  (", "Samples Per Sec"), std::to_string(c.rate));
        EXPECT_EQ(field_value(r.out, "fmt  (", "Channels"), std::to_string(c.channels));
        EXPECT_EQ(field_value(r.out, "fmt  (", "Bits Per Sample"), std::to_string(c.bits));
        EXPECT_EQ(field_value(r.out, "fmt  (", "Block Align"), std::to_string(align));
        EXPECT_EQ(field_value(r.out, "fmt  (", "Avg Bytes Per Sec"), std::to_string(c.rate * align));
        EXPECT_NE(r.out.find("     data ("), std::string::npos);
        // The standard dump lists the same chunks and no fields.
        RunResult s = run({kExe, "-s", path});
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.out.find(" : "), std::string::npos);
    }
}

TEST(Encoders, FfmpegAvi)
{
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    std::string path = dir.path + "/clip.avi";
    std::string cmd = "ffmpeg -loglevel error -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi "
                      "-i sine=frequency=440:sample_rate=22050 -t 1 -c:v mjpeg -c:a pcm_s16le -ac 1 -y '" +
                      path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    RunResult r = run({kExe, path});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(field_value(r.out, "avih (", "Width"), "176");
    EXPECT_EQ(field_value(r.out, "avih (", "Height"), "144");
    EXPECT_EQ(field_value(r.out, "strh (", "Type"), "73646976h 'vids'");
    EXPECT_EQ(field_value(r.out, "strh (", "Scale"), "1");
    EXPECT_EQ(field_value(r.out, "strh (", "Rate"), "25");
    EXPECT_EQ(field_value(r.out, "strf (", "Width"), "176");
    EXPECT_EQ(field_value(r.out, "strf (", "Compression"), "47504A4Dh 'MJPG'");
    std::size_t audio = r.out.find("Type : 73647561h 'auds'");
    ASSERT_NE(audio, std::string::npos) << r.out;
    std::string rest = r.out.substr(audio);
    EXPECT_EQ(field_value(rest, "strf (", "Samples Per Sec"), "22050");
    EXPECT_EQ(field_value(rest, "strf (", "Channels"), "1");
    EXPECT_EQ(field_value(rest, "strf (", "Bits Per Sample"), "16");
    EXPECT_NE(r.out.find("'movi'\n"), std::string::npos);
}

}  // namespace
