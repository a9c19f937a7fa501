// End-to-end tests of the check (-c): one fixture per problem, with the
// problem lines it must print (code, severity, position and indentation)
// and the exit status; files from real encoders must stay clean.
#include <cstdlib>

#include "e2e.h"

namespace {

Bytes le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

// The problem lines of a dump, in order.
std::vector<std::string> problems(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        if (line.find("! ") != std::string::npos && line.find_first_not_of(' ') == line.find("! ")) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string at_depth(int depth, const std::string& text) { return std::string(4 * depth + 13, ' ') + "! " + text; }

Bytes wave_with(const Bytes& fmt, const Bytes& data) { return riff("WAVE", {chunk("fmt ", fmt), chunk("data", data)}); }

Bytes fmt_fields(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg, std::uint16_t align,
                 std::uint16_t bits)
{
    return cat({le16(tag), le16(channels), le32(rate), le32(avg), le16(align), le16(bits)});
}

// An RF64 WAVE form with the given ds64 values and four bytes of samples.
Bytes rf64(std::uint64_t riff_size, std::uint64_t data_size, std::uint32_t table, bool with_ds64 = true)
{
    Bytes ds64 = chunk("ds64", cat({le64(riff_size), le64(data_size), le64(1), le32(table)}));
    Bytes body = "WAVE" + (with_ds64 ? ds64 : Bytes()) + chunk("fmt ", fmt_pcm(2, 44100, 16)) +
                 sized("data", 0xFFFFFFFF, "abcd");
    return sized("RF64", 0xFFFFFFFF, body);
}

Bytes avi_with(std::uint32_t frames, std::uint32_t streams, std::uint32_t idx_offset)
{
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, frames, streams, 320, 240)),
                                      lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 1)),
                                                   chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})}),
                         lst("movi", {chunk("00db", "")}),
                         chunk("idx1", cat({Bytes("00db"), le32(0x10), le32(idx_offset), le32(0)}))});
}

Bytes vp8x(unsigned flags) { return chunk("VP8X", Bytes(1, static_cast<char>(flags)) + Bytes(9, '\0')); }

struct CheckCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> args;  // before the file
    std::vector<std::string> lines;
    int status;
};

const std::vector<CheckCase>& cases()
{
    static const std::vector<CheckCase> table = {
        {"overrun", riff("TEST", {lst("abcd", {sized("JUNK", 0x20)})}), {"-s"},
         {at_depth(2, "error [overrun] runs 32 bytes past the end of LIST 'abcd' at 0000000C")}, 1},
        {"truncated", small_wave().substr(0, 46), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 0000002E, 2 bytes before the end of RIFF 'WAVE' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 0000002E, 2 bytes before the end of data at 00000024")},
         1},
        {"truncated header", small_wave().substr(0, 0x29), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 00000029, 7 bytes before the end of RIFF 'WAVE' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 00000029, 5 bytes into the chunk header at 00000024")},
         255},
        {"truncated list type", sized("RIFF", 0x10, "TEST") + sized("LIST", 4), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 00000014, 4 bytes before the end of RIFF 'TEST' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 00000014, before the list type of LIST at 0000000C")},
         255},
        {"trailing chunk", small_wave() + chunk("JUNK", "ab"), {"-s"},
         {at_depth(0, "warning [trailing] 10 bytes after the end of RIFF 'WAVE' at 00000000 are not a RIFF form")}, 1},
        {"trailing bytes", small_wave() + "abc", {"-s"},
         {at_depth(0, "warning [trailing] 3 bytes after the end of RIFF 'WAVE' at 00000000 are too few for a chunk header")},
         255},
        {"pad not zero", riff("TEST", {sized("abcd", 1, "xz")}), {"-s"},
         {at_depth(1, "warning [pad] the pad byte at 00000015 is 7A, not 0")}, 1},
        {"pad missing", sized("RIFF", 13, "TEST" + sized("abcd", 1, "x")), {"-s"},
         {at_depth(0, "warning [pad] the pad byte of RIFF 'TEST' at 00000000 is missing at the end of the file"),
          at_depth(1, "warning [pad] the pad byte of abcd at 0000000C is missing at the end of the file")},
         1},
        {"bad id", riff("TEST", {chunk(Bytes("ab\x01" "d"), "")}), {"-s"},
         {at_depth(1, "warning [bad-id] id [61 62 01 64] of the chunk at 0000000C has bytes outside 0x20..0x7E")}, 1},
        {"bad list type", riff("TEST", {lst(Bytes("\0\0\0\0", 4), {})}), {"-s"},
         {at_depth(1, "warning [bad-id] list type [00 00 00 00] of the chunk at 0000000C has bytes outside 0x20..0x7E")}, 1},
        {"placeholder", sized("RIFF", 0xFFFFFFFF, small_wave().substr(8)), {"-s"},
         {at_depth(0, "note [placeholder] size FFFFFFFF of RIFF 'WAVE' at 00000000 was never filled in: written to a pipe")},
         0},
        {"placeholder 0", sized("RIFF", 0, small_wave().substr(8)), {"-s"},
         {at_depth(0, "note [placeholder] size 00000000 of RIFF 'WAVE' at 00000000 was never filled in: written to a pipe")},
         0},
        {"no fmt", riff("WAVE", {chunk("data", "abcd")}), {},
         {at_depth(0, "error [fmt] no fmt chunk in RIFF 'WAVE' at 00000000")}, 1},
        {"fmt after data", riff("WAVE", {chunk("data", "abcd"), chunk("fmt ", fmt_pcm(2, 44100, 16))}), {},
         {at_depth(0, "error [fmt] fmt at 00000018 comes after data at 0000000C")}, 1},
        {"two fmt", riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), chunk("fmt ", fmt_pcm(2, 44100, 16)), chunk("data", "abcd")}),
         {"-s"}, {at_depth(1, "error [fmt] a second fmt chunk: the first is at 0000000C")}, 1},
        {"short fmt", riff("WAVE", {chunk("fmt ", "abcd"), chunk("data", "abcd")}), {"-s"},
         {at_depth(1, "error [fmt] fmt  at 0000000C holds fewer than the 16 bytes of a wave format")}, 1},
        {"no data", riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16))}), {"-s"},
         {at_depth(0, "error [data] no data chunk in RIFF 'WAVE' at 00000000")}, 1},
        {"block align", wave_with(fmt_fields(1, 2, 44100, 44100 * 3, 3, 16), "abcdef"), {"-s"},
         {at_depth(1, "warning [block-align] Block Align is 3, not Channels 2 x 2 bytes per sample = 4")}, 1},
        {"byte rate", wave_with(fmt_fields(3, 1, 48000, 96000, 4, 32), "abcd"), {"-s"},
         {at_depth(1, "warning [byte-rate] Avg Bytes Per Sec is 96000, not Samples Per Sec 48000 x Block Align 4 = 192000")},
         1},
        {"partial frame", wave_with(fmt_pcm(2, 44100, 16), "abcde"), {"-s"},
         {at_depth(1, "warning [partial-frame] the data size 5 is not a multiple of Block Align 4: 1 bytes left over")}, 1},
        {"rf64 sound", rf64(0x4C, 4, 0), {"-s"}, {}, 0},
        {"no ds64", rf64(0, 0, 0, false), {"-s"},
         {at_depth(0, "note [placeholder] size FFFFFFFF of RF64 'WAVE' at 00000000 was never filled in: written to a pipe"),
          at_depth(1, "note [placeholder] size FFFFFFFF of data at 00000024 was never filled in: written to a pipe"),
          at_depth(0, "error [ds64] no ds64 chunk: the 64-bit sizes are missing")},
         1},
        {"ds64 riff size", rf64(0x100, 4, 0), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 00000054, 180 bytes before the end of RF64 'WAVE' at 00000000"),
          at_depth(1, "warning [ds64] RIFF Size is 256, not the file's length less 8: 76")},
         255},
        {"ds64 data size", rf64(0x4C, 0x1000, 0), {"-s"},
         {at_depth(1, "warning [ds64] Data Size 4096 runs past the end of the file at 00000054"),
          at_depth(1, "error [overrun] runs 4092 bytes past the end of RF64 'WAVE' at 00000000")},
         1},
        {"ds64 table", rf64(0x4C, 4, 2), {"-s"},
         {at_depth(1, "warning [ds64] Table Length 2 needs 52 bytes, the chunk holds 28")}, 1},
        {"frames", avi_with(2, 1, 4), {},
         {at_depth(0, "warning [frames] avih at 00000018 says 2 Total Frames, the movi list holds 1 video frames")}, 1},
        {"streams", avi_with(1, 2, 4), {},
         {at_depth(1, "warning [streams] avih at 00000018 says 2 streams, the list holds 1 strl lists")}, 1},
        {"idx1", avi_with(1, 1, 0x10), {},
         {at_depth(1, "warning [idx1] 1 of 1 entries do not point at a chunk of their id in LIST 'movi' at 000000D4: "
                      "the first at 000000F0")},
         1},
        {"avi sound", avi_with(1, 1, 4) + riff("AVIX", {lst("movi", {chunk("00db", "")})}), {"-s"}, {}, 0},
        {"vp8x flag", riff("WEBP", {vp8x(0x10), chunk("VP8 ", "abcd")}), {"-s"},
         {at_depth(0, "warning [vp8x] VP8X at 0000000C sets the alpha flag, but there is no ALPH chunk")}, 1},
        {"vp8x chunk", riff("WEBP", {vp8x(0), chunk("ICCP", "ab"), chunk("VP8 ", "abcd")}), {"-s"},
         {at_depth(0, "warning [vp8x] ICCP chunk, but VP8X at 0000000C does not set the ICC profile flag")}, 1},
        {"vp8x missing", riff("WEBP", {chunk("VP8 ", "abcd"), chunk("EXIF", "ab")}), {"-s"},
         {at_depth(0, "warning [vp8x] EXIF chunk without a VP8X chunk to flag it")}, 1},
        {"order vp8x", riff("WEBP", {chunk("VP8 ", "abcd"), vp8x(0)}), {"-s"},
         {at_depth(1, "warning [order] VP8X at 00000018 is not the first chunk of the form")}, 1},
        {"order anim", riff("WEBP", {vp8x(0x02), chunk("ANMF", "ab"), chunk("ANIM", "abcdef")}), {"-s"},
         {at_depth(1, "warning [order] ANMF at 0000001E comes before any ANIM chunk")}, 1},
        // The frames of a movi list are not shown in the detailed dump: what
        // is wrong with them is told on the list.
        {"hidden pad", riff("AVI ", {lst("movi", {sized("00dc", 1, "xz"), sized("00dc", 1, "xz")})}), {},
         {at_depth(1, "warning [pad] the pad byte at 00000021 is 7A, not 0 (and 1 more chunks inside, not shown)")}, 1},
        {"shown pad", riff("AVI ", {lst("movi", {sized("00dc", 1, "xz")})}), {"-s"},
         {at_depth(2, "warning [pad] the pad byte at 00000021 is 7A, not 0")}, 1},
    };
    return table;
}

TEST(Check, OneProblemEach)
{
    for (const CheckCase& c : cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string path = dir.file("f", c.bytes);
        std::vector<std::string> argv{kExe, "-c"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(path);
        RunResult r = run(argv);
        EXPECT_EQ(problems(r.out), c.lines) << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        // Without -c the same lines, none of the problems, and status 0 or 255.
        argv.erase(argv.begin() + 1);
        RunResult plain = run(argv);
        std::string out = r.out;
        for (std::size_t at; (at = out.find("! ")) != std::string::npos;) {
            std::size_t begin = out.rfind('\n', at) + 1, end = out.find('\n', at);
            out.erase(begin, end - begin + 1);
        }
        EXPECT_EQ(out, plain.out);
        EXPECT_EQ(plain.status, c.status == 255 ? 255 : 0);
    }
}

}  // namespace
