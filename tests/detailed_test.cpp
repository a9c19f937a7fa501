// End-to-end tests of the default (detailed) dump.
#include <utility>

#include "e2e.h"

namespace {

// Bits are rounded up to whole bytes per sample: 2 channels of 24 bits give an align of 2 * 3 = 6,
// and at 48000 samples that is 288000 bytes per second.
Rows wave_rows(int channels, int rate, int bits)
{
    int align = channels * ((bits + 7) / 8);
    return {{"Format Tag", "0001h"},
            {"Channels", std::to_string(channels)},
            {"Samples Per Sec", std::to_string(rate)},
            {"Avg Bytes Per Sec", std::to_string(rate * align)},
            {"Block Align", std::to_string(align)},
            {"Bits Per Sample", std::to_string(bits)}};
}

// rows is taken by value, so the caller's list stays as it was and can be extended again for
// another case.
Rows with(Rows rows, const std::string& label, const std::string& value)
{
    rows.emplace_back(label, value);
    return rows;
}

// Offsets and sizes are hexadecimal, and each nesting level indents by four spaces. An offset
// follows from the sizes before it: the list at 0C ends at 0C + 8 + C0 = D4, where movi starts.
const std::string kAviHead =
    "00000000 RIFF (000000F8) 'AVI '\n"
    "0000000C     LIST (000000C0) 'hdrl'\n"
    "00000018         avih (00000038)\n";

const Rows kAvihRows = {{"Micro Sec Per Frame", "40000"}, {"Max Byte Per Sec", "0"}, {"Padding Granularity", "0"},
                        {"Flags", "00000010h"},           {"Total Frames", "1"},     {"Initial Frames", "0"},
                        {"Streams", "1"},                 {"Suggested Buffer Size", "0"},
                        {"Width", "320"},                 {"Height", "240"}};

// A four-character code is printed as its little-endian value and then as text, so the hex digits
// run backwards: in 73646976h the lowest byte, 76, is the 'v'. Quality is shown signed.
const Rows kStrhRows = {{"Type", "73646976h 'vids'"}, {"Handler", "20424944h 'DIB '"}, {"Flags", "00000000h"},
                        {"Priority", "0"},            {"Language", "0"},                {"Initial Frames", "0"},
                        {"Scale", "1"},               {"Rate", "25"},                   {"Start", "0"},
                        {"Length", "1"},              {"Suggested Buffer Size", "0"},   {"Quality", "-1"},
                        {"Sample Size", "0"},         {"Frame Left", "0"},              {"Frame Top", "0"},
                        {"Frame Right", "320"},       {"Frame Bottom", "240"}};

// Size Image is 320 * 240 * 3 = 230400. A zero Compression has no text after it, unlike MJPG
// further down.
const Rows kStrfRows = {{"Size", "40"},           {"Width", "320"},           {"Height", "240"},
                        {"Planes", "1"},          {"Bit Count", "24"},        {"Compression", "00000000h"},
                        {"Size Image", "230400"}, {"X Pels Per Meter", "0"}, {"Y Pels Per Meter", "0"},
                        {"Color Used", "0"},      {"Color Important", "0"}};

// The number given to fields is the nesting level of the chunk above: 2 for avih, 3 for strh and
// strf.
const std::string kSmallAviDump = kAviHead + fields(2, kAvihRows) +
                                  "00000058         LIST (00000074) 'strl'\n"
                                  "00000064             strh (00000038)\n" +
                                  fields(3, kStrhRows) + "000000A4             strf (00000028)\n" + fields(3, kStrfRows) +
                                  "000000D4     LIST (0000000C) 'movi'\n"
                                  "000000E8     idx1 (00000010)\n";

// An AVI with a video stream and an audio stream whose format has the given
// bytes, and a movi list of two frames.
Bytes video_and_audio(const Bytes& audio_format)
{
    // The audio stream comes second, so its strf gets the right table only if the second strh
    // replaces the type left by the first. Its offset, 120h, does not depend on the length of
    // audio_format.
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, 1, 2, 320, 240)),
                                      lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 1)),
                                                   chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))}),
                                      lst("strl", {chunk("strh", strh_data("auds", Bytes(4, '\0'), 1, 44100, 0)),
                                                   chunk("strf", audio_format)})}),
                         lst("movi", {chunk("00dc", "abcd"), chunk("01wb", "ef")})});
}

// The field lines printed after the chunk line that contains head, up to
// the next chunk line.
std::string block_after(const std::string& out, const std::string& head)
{
    std::size_t at = out.find(head);
    // A missing head gives a text unlike a block of fields, so the comparison fails and names the
    // head sought.
    if (at == std::string::npos) return "<no " + head + ">";
    // Field lines start with a space and chunk lines with their hex offset, so a line's first
    // character decides where the block ends. A chunk without fields gives an empty text.
    std::size_t from = out.find('\n', at) + 1, to = from;
    while (to < out.size() && out[to] == ' ') to = out.find('\n', to) + 1;
    return out.substr(from, to - from);
}

std::string run_out(const std::vector<std::string>& args, int* status = nullptr)
{
    std::vector<std::string> argv{kExe};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv);
    if (status) *status = r.status;
    return r.out;
}

TEST(DetailedDump, SmallAviExample)
{
    run_case({"small avi", {{"a", small_avi()}}, {"@a"}, kSmallAviDump, false, 0});
}

TEST(DetailedDump, VideoThenAudioStream)
{
    ScratchDir dir;
    const Bytes fmt16 = fmt_pcm(2, 44100, 16);
    // The chunk sizes are 16, 16 + 2 = 18 (12h) and 16 + 2 + 22 = 40 (28h). The 16-bit count after
    // the base format adds a Size row; the 22 bytes it counts add none.
    struct {
        Bytes format;
        std::string head;
        std::string want;
    } cases[] = {
        {fmt16, "strf (00000010)", fields(3, wave_rows(2, 44100, 16))},
        {fmt16 + le16(0), "strf (00000012)", fields(3, with(wave_rows(2, 44100, 16), "Size", "0"))},
        {fmt16 + le16(22) + Bytes(22, 'x'), "strf (00000028)", fields(3, with(wave_rows(2, 44100, 16), "Size", "22"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        int status = -1;
        std::string out = run_out({dir.file("av", video_and_audio(c.format))}, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(block_after(out, "000000A4             strf (00000028)"), fields(3, kStrfRows));
        // In the last case the audio strf has the same size as the video one, 28h, so only the
        // offset tells them apart.
        EXPECT_EQ(block_after(out, "00000120             " + c.head), c.want);
        EXPECT_NE(out.find("    LIST (0000001A) 'movi'\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("00dc"), std::string::npos) << "movi children are not listed";
    }
}

TEST(DetailedDump, StreamTypeChoosesTheFormatTable)
{
    const Bytes strf = chunk("strf", bitmap_info(64, 48, "MJPG"));
    const Bytes text_stream = riff("AVI ", {lst("strl", {chunk("strh", strh_data("txts", "    ", 1, 1, 1)), strf})});
    // The auds strh comes after the strf, too late to choose its table.
    const Bytes strf_first = riff("AVI ", {strf, lst("strl", {chunk("strh", strh_data("auds", "    ", 1, 8000, 1))})});
    const std::string none = "";
    ScratchDir dir;
    // Before any strh of the run there is no type: no fields.
    EXPECT_EQ(block_after(run_out({dir.file("first", strf_first)}), "0000000C     strf"), none);
    EXPECT_EQ(block_after(run_out({dir.file("text", text_stream)}), "strf (00000028)"), none);
    // The type carries over into the next file of the same run.
    std::string both = run_out({dir.file("video", small_avi()), dir.path + "/first"});
    // Starting at 1 skips the first file's own RIFF line at 0.
    std::size_t second = both.find("00000000 RIFF", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(both.substr(0, second), kSmallAviDump);
    // These are video fields because the small AVI's strh left the type vids behind. Size Image is
    // 64 * 48 * 3 = 9216.
    Rows vids = {{"Size", "40"},       {"Width", "64"},          {"Height", "48"},
                 {"Planes", "1"},      {"Bit Count", "24"},      {"Compression", "47504A4Dh 'MJPG'"},
                 {"Size Image", "9216"}, {"X Pels Per Meter", "0"}, {"Y Pels Per Meter", "0"},
                 {"Color Used", "0"},  {"Color Important", "0"}};
    EXPECT_EQ(block_after(both.substr(second), "0000000C     strf (00000028)"), fields(1, vids));
}

TEST(DetailedDump, FormatChunkSizes)
{
    const Bytes fmt = fmt_pcm(1, 8000, 8);
    const Rows six = wave_rows(1, 8000, 8);
    Rows fourteen = six;
    // 'd' is 64h and 'a' is 61h, so read little-endian they give 6164h = 24932: 16 bytes are taken
    // even when the chunk holds 14.
    fourteen.back().second = "24932";  // the two bytes "da" of the next chunk's id
    // Of these cases, those longer than 16 bytes get a Size row. With 17 bytes its low byte is the
    // 07 and its high byte the zero pad.
    struct {
        Bytes data;
        Rows want;
    } cases[] = {
        {fmt.substr(0, 14), fourteen},
        {fmt, six},
        {fmt + "\x07", with(six, "Size", "7")},  // 07 and the pad byte
        {fmt + le16(0), with(six, "Size", "0")},
        {fmt + le16(2) + "zz", with(six, "Size", "2")},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        std::string out = run_out({dir.file("w", riff("WAVE", {chunk("fmt ", c.data), chunk("data", "ab")}))});
        EXPECT_EQ(block_after(out, "fmt  ("), fields(1, c.want));
        // The walk must go on by the chunk's size, however many bytes the fields took.
        EXPECT_NE(out.find("     data (00000002)\n"), std::string::npos) << out;
    }
}

TEST(DetailedDump, OddFilesAndFailures)
{
    Bytes streamed = riff("WAVE", {chunk("fmt ", fmt_pcm(2, 48000, 24)), sized("data", 0xFFFFFFFF, Bytes(6, '\0'))});
    // Overwrites the RIFF size that riff filled in.
    patch_u32(streamed, 4, 0xFFFFFFFF);
    Bytes cut_avih = riff("AVI ", {lst("hdrl", {chunk("avih", le32(33366) + le32(7))})});
    Rows cut_rows = {{"Micro Sec Per Frame", "33366"}, {"Max Byte Per Sec", "7"}};
    // The file ends after 8 bytes of avih, so only the first two fields have data. The other eight
    // show one bit pattern: FEFEFEFFh as a signed 32-bit number is -16843009.
    for (const char* label : {"Padding Granularity", "Flags", "Total Frames", "Initial Frames", "Streams",
                              "Suggested Buffer Size", "Width", "Height"})
        cut_rows.emplace_back(label, std::string(label) == "Flags" ? "FEFEFEFFh" : "-16843009");
    // A short avih still ends with status 0, but a strh one byte short of its type and a RIFF cut
    // inside its type give 255. Sizes of FFFFFFFF are printed as they stand and end the walk
    // without an error. The nested movi hides its 00dc but not its sibling, found at 2C + 8 + 0C =
    // 40h. A list of size 4 holds only its type, so fmt follows at 0C + 8 + 4 = 18h.
    const std::vector<Case> cases = {
        {"streamed wave", {{"a", streamed}}, {"@a"},
         "00000000 RIFF (FFFFFFFF) 'WAVE'\n0000000C     fmt  (00000010)\n" + fields(1, wave_rows(2, 48000, 24)) +
             "00000024     data (FFFFFFFF)\n", false, 0},
        {"avih cut by the end of the file", {{"a", cut_avih}}, {"@a"},
         "00000000 RIFF (00000020) 'AVI '\n0000000C     LIST (00000014) 'hdrl'\n00000018         avih (00000008)\n" +
             fields(2, cut_rows), false, 0},
        {"strh with three bytes left", {{"a", riff("AVI ", {}) + sized("strh", 56, "vid")}}, {"@a"},
         "00000000 RIFF (00000004) 'AVI '\n0000000C strh (00000038)\nchunk error.\n", false, 255},
        {"movi as RIFF type and nested", {{"a", riff("movi", {chunk("00dc", "")}) + riff("AVIX", {lst("rec ", {lst("movi", {chunk("00dc", "")}), chunk("next", "")})})}}, {"@a"},
         "00000000 RIFF (0000000C) 'movi'\n00000014 RIFF (0000002C) 'AVIX'\n00000020     LIST (00000020) 'rec '\n"
         "0000002C         LIST (0000000C) 'movi'\n00000040         next (00000000)\n", false, 0},
        {"list of size 4", {{"a", riff("TEST", {sized("LIST", 4, "INFO"), chunk("fmt ", fmt_pcm(1, 8000, 8))})}}, {"@a"},
         "00000000 RIFF (00000028) 'TEST'\n0000000C     LIST (00000004) 'INFO'\n00000018     fmt  (00000010)\n" +
             fields(1, wave_rows(1, 8000, 8)), false, 0},
        {"cut inside a list type", {{"a", sized("RIFF", 20, "WA")}}, {"@a"}, "00000000 RIFF (00000014)\nchunk error.\n", false, 255},
    };
    for (const Case& c : cases) run_case(c);
}

}  // namespace
