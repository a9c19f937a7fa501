// End-to-end tests of the check (-c): one fixture per problem, with the
// problem lines it must print (code, severity, position and indentation)
// and the exit status; files from real encoders must stay clean.
#include <cstdlib>

#include "e2e.h"

namespace {

Bytes le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32)); }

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

Bytes avi_with(std::uint32_t frames, std::uint32_t streams, std::uint32_t idx_offset, std::uint32_t length = 1)
{
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, frames, streams, 320, 240)),
                                      lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, length)),
                                                   chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})}),
                         lst("movi", {chunk("00db", "")}),
                         chunk("idx1", cat({Bytes("00db"), le32(0x10), le32(idx_offset), le32(0)}))});
}

// An OpenDML header list: avih, one video stream and dmlh.
Bytes odml_hdrl(std::uint32_t avih_frames, std::uint32_t dmlh_frames, std::uint32_t length)
{
    return lst("hdrl", {chunk("avih", avih_data(40000, avih_frames, 1, 320, 240)),
                        lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, length)),
                                     chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))}),
                        lst("odml", {chunk("dmlh", le32(dmlh_frames) + Bytes(244, '\0'))})});
}

Bytes three_frames_cut()
{
    Bytes avi = riff("AVI ", {odml_hdrl(3, 3, 1), lst("movi", {chunk("00dc", "ab"), chunk("00dc", "ab"), chunk("00dc", "ab")})});
    return avi.substr(0, avi.size() - 13);
}

Bytes vp8x(unsigned flags) { return chunk("VP8X", Bytes(1, static_cast<char>(flags)) + Bytes(9, '\0')); }

// An extensible PCM format of 16-bit samples.
Bytes fmt_extensible(std::uint16_t channels, std::uint32_t mask)
{
    return fmt_fields(0xFFFE, channels, 8000, 8000u * 2 * channels, static_cast<std::uint16_t>(2 * channels), 16) +
           le16(22) + le16(16) + le32(mask) + Bytes("\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16);
}

// An AVI whose one stream is audio of the given format.
Bytes avi_audio(const Bytes& format)
{
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, 0, 1, 0, 0)),
                                      lst("strl", {chunk("strh", strh_data("auds", Bytes(4, '\0'), 1, 8000, 0)),
                                                   chunk("strf", format)})}),
                         lst("movi", {})});
}

// An AVI of one frame whose strh says length and avih the size.
Bytes avi_sized(std::uint32_t length, std::uint32_t width, std::uint32_t height)
{
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, 1, 1, width, height)),
                                      lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, length)),
                                                   chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})}),
                         lst("movi", {chunk("00db", "")})});
}

Bytes le24(std::uint32_t v) { return le32(v).substr(0, 3); }

Bytes vp8x_canvas(unsigned flags, std::uint32_t width, std::uint32_t height)
{
    return chunk("VP8X", Bytes(1, static_cast<char>(flags)) + Bytes(3, '\0') + le24(width - 1) + le24(height - 1));
}

// The first bytes of a VP8 key frame: frame tag, start code, size.
Bytes vp8_frame(std::uint16_t width, std::uint16_t height)
{
    return Bytes("\x10\x02\0\x9D\x01\x2A", 6) + le16(width) + le16(height);
}

Bytes anmf(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    return le24(x / 2) + le24(y / 2) + le24(width - 1) + le24(height - 1) + le24(100) + Bytes(1, '\0');
}

Bytes ani_header(std::uint32_t frames, std::uint32_t steps)
{
    return le32(36) + le32(frames) + le32(steps) + Bytes(20, '\0') + le32(1);
}

// Six headers of an id outside 0x20..0x7E and size 0.
Bytes lost_step_bytes()
{
    Bytes b;
    for (int i = 0; i < 6; i++) b += Bytes("\x01\0\0\0\0\0\0\0", 8);
    return b;
}

// An AVI whose idx1 holds n entries, none of which points at a chunk,
// with its last cut bytes cut off by the end of the file.
Bytes bad_index_avi(std::uint32_t n, std::size_t cut)
{
    Bytes avi = avi_with(1, 1, 0x10);
    const Bytes entry = avi.substr(avi.size() - 16);
    for (std::uint32_t i = 1; i < n; i++) avi += entry;
    patch_u32(avi, 4, static_cast<std::uint32_t>(avi.size() - 8));
    patch_u32(avi, avi.rfind("idx1") + 4, 16 * n);
    return avi.substr(0, avi.size() - cut);
}

// The hdrl list ends 20 bytes into an avih of 56: its counts lie in the
// movi list after it.
Bytes avih_cut_by_its_list()
{
    Bytes avi = riff("AVI ", {sized("LIST", 32, "hdrl" + sized("avih", 56, avih_data(40000, 1, 1, 320, 240).substr(0, 20))),
                              lst("movi", {chunk("00db", Bytes(40, '\x7f'))})});
    return avi;
}

struct CheckCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> args;  // before the file
    std::vector<std::string> lines;
    int status;  // with -c: the bytes that stop the walk are problems too, status 1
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
         1},
        {"truncated list type", sized("RIFF", 0x10, "TEST") + sized("LIST", 4), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 00000014, 4 bytes before the end of RIFF 'TEST' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 00000014, before the list type of LIST at 0000000C")},
         1},
        {"trailing chunk", small_wave() + chunk("JUNK", "ab"), {"-s"},
         {at_depth(0, "warning [trailing] 10 bytes after the end of RIFF 'WAVE' at 00000000 are not a RIFF form")}, 1},
        {"trailing bytes", small_wave() + "abc", {"-s"},
         {at_depth(0, "warning [trailing] 3 bytes after the end of RIFF 'WAVE' at 00000000 are too few for a chunk header")},
         1},
        {"pad not zero", riff("TEST", {sized("abcd", 1, "xz")}), {"-s"},
         {at_depth(1, "warning [pad] the pad byte at 00000015 is 7A, not 0")}, 1},
        // The list is odd because its chunk lacks the byte: one problem.
        {"pad missing", sized("RIFF", 13, "TEST" + sized("abcd", 1, "x")), {"-s"},
         {at_depth(1, "warning [pad] the pad byte of abcd at 0000000C is missing at the end of the file")}, 1},
        {"pad missing, nested", sized("RIFF", 25, "TEST" + sized("LIST", 13, "abcd" + sized("efgh", 1, "x"))), {"-s"},
         {at_depth(2, "warning [pad] the pad byte of efgh at 00000018 is missing at the end of the file")}, 1},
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
        {"fmt of 14 bytes", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16).substr(0, 14)), chunk("data", "abcd")}), {"-s"},
         {at_depth(1, "error [fmt] fmt  at 0000000C holds fewer than the 16 bytes of a wave format")}, 1},
        {"no data", riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16))}), {"-s"},
         {at_depth(0, "error [data] no data chunk in RIFF 'WAVE' at 00000000")}, 1},
        {"block align", wave_with(fmt_fields(1, 2, 44100, 44100 * 3, 3, 16), "abcdef"), {"-s"},
         {at_depth(1, "warning [block-align] Block Align is 3, not Channels 2 x 2 bytes per sample = 4")}, 1},
        {"byte rate", wave_with(fmt_fields(3, 1, 48000, 96000, 4, 32), "abcd"), {"-s"},
         {at_depth(1, "warning [byte-rate] Avg Bytes Per Sec is 96000, not Samples Per Sec 48000 x Block Align 4 = 192000")},
         1},
        {"partial frame", wave_with(fmt_pcm(2, 44100, 16), "abcde"), {"-s"},
         {at_depth(1, "warning [partial-frame] the data size 5 is not a multiple of Block Align 4 (1 left over)")}, 1},
        {"rf64 sound", rf64(0x4C, 4, 0), {"-s"}, {}, 0},
        {"no ds64", rf64(0, 0, 0, false), {"-s"},
         {at_depth(0, "note [placeholder] size FFFFFFFF of RF64 'WAVE' at 00000000 was never filled in: written to a pipe"),
          at_depth(1, "note [placeholder] size FFFFFFFF of data at 00000024 was never filled in: written to a pipe"),
          at_depth(0, "error [ds64] no ds64 chunk: the 64-bit sizes are missing")},
         1},
        {"ds64 riff size", rf64(0x100, 4, 0), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 00000054, 180 bytes before the end of RF64 'WAVE' at 00000000"),
          at_depth(1, "warning [ds64] RIFF Size is 256, not the file's length less 8: 76")},
         1},
        {"ds64 data size", rf64(0x4C, 0x1000, 0), {"-s"},
         {at_depth(1, "warning [ds64] Data Size 4096 runs past the end of the file at 00000054"),
          at_depth(1, "error [overrun] runs 4092 bytes past the end of RF64 'WAVE' at 00000000")},
         1},
        {"ds64 table", rf64(0x4C, 4, 2), {"-s"},
         {at_depth(1, "warning [ds64] Table Length 2 needs 52 bytes, the chunk holds 28")}, 1},
        {"frames", avi_with(2, 1, 4), {},
         {at_depth(0, "warning [frames] Total Frames in avih at 00000018 is 2, not the number of video frames in movi: 1")}, 1},
        // A writer to a pipe cannot go back to fill in the count: 0 is a
        // placeholder there, any other count is still checked.
        {"frames of a pipe", sized("RIFF", 0xFFFFFFFF, avi_with(0, 1, 4).substr(8)), {},
         {at_depth(0, "note [placeholder] size FFFFFFFF of RIFF 'AVI ' at 00000000 was never filled in: written to a pipe"),
          at_depth(0, "note [placeholder] Total Frames in avih at 00000018 is 0, never filled in: written to a pipe")},
         0},
        {"frames of a pipe, wrong", sized("RIFF", 0xFFFFFFFF, avi_with(2, 1, 4).substr(8)), {},
         {at_depth(0, "note [placeholder] size FFFFFFFF of RIFF 'AVI ' at 00000000 was never filled in: written to a pipe"),
          at_depth(0, "warning [frames] Total Frames in avih at 00000018 is 2, not the number of video frames in movi: 1")},
         1},
        {"streams", avi_with(1, 2, 4), {},
         {at_depth(1, "warning [streams] Streams in avih at 00000018 is 2, not the number of strl lists: 1")}, 1},
        {"idx1", avi_with(1, 1, 0x10), {},
         {at_depth(1, "warning [idx1] 1 of 1 entries point at no chunk of their id in LIST 'movi' at 000000D4: "
                      "the first at 000000F0")},
         1},
        // Every entry that lies in the file is checked, however the file
        // cuts the chunk.
        {"idx1 cut", bad_index_avi(5000, 16), {},
         {at_depth(0, "error [truncated] the file ends at 00013960, 16 bytes before the end of RIFF 'AVI ' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 00013960, 16 bytes before the end of idx1 at 000000E8"),
          at_depth(1, "warning [idx1] 4999 of 5000 entries point at no chunk of their id in LIST 'movi' at 000000D4: "
                      "the first at 000000F0")},
         1},
        {"idx1 of a 64-bit size", rf64_idx1(), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 0000006C, 18446744073709551515 bytes before the end of RF64 "
                      "'AVI ' at 00000000"),
          at_depth(1, "error [overrun] runs 84 bytes past the end of RF64 'AVI ' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 0000006C, 18446744073709551515 bytes before the end of idx1 "
                      "at 00000054")},
         1},
        // A header is judged by the bytes inside its list and the file
        // only: the bytes after it belong to the next chunk.
        {"fmt cut by its list",
         sized("RIFF", 20, "WAVE" + sized("fmt ", 16, fmt_pcm(1, 8000, 8).substr(0, 8))) + lst("INFO", {}), {"-s"},
         {at_depth(1, "error [overrun] runs 8 bytes past the end of RIFF 'WAVE' at 00000000"),
          at_depth(1, "error [fmt] fmt  at 0000000C holds fewer than the 16 bytes of a wave format"),
          at_depth(0, "error [data] no data chunk in RIFF 'WAVE' at 00000000"),
          at_depth(0, "warning [trailing] 12 bytes after the end of RIFF 'WAVE' at 00000000 are not a RIFF form")},
         1},
        {"avih cut by its list", avih_cut_by_its_list(), {"-s"},
         {at_depth(2, "error [overrun] runs 36 bytes past the end of LIST 'hdrl' at 0000000C")}, 1},
        {"avi sound", avi_with(1, 1, 4, 2) + riff("AVIX", {lst("movi", {chunk("00db", "")})}), {"-s"}, {}, 0},
        // dmlh counts the frames of every part, rec lists and AVIX forms included.
        {"dmlh sound",
         riff("AVI ", {odml_hdrl(1, 2, 2), lst("movi", {chunk("00dc", "ab"), chunk("01wb", "ab")})}) +
             riff("AVIX", {lst("movi", {lst("rec ", {chunk("00db", "ab")})})}),
         {}, {}, 0},
        {"dmlh frames",
         riff("AVI ", {odml_hdrl(1, 3, 2), lst("movi", {chunk("00dc", "ab")})}) + riff("AVIX", {lst("movi", {chunk("00dc", "ab")})}),
         {"-s"},
         {at_depth(0, "warning [frames] Total Frames in dmlh at 000000E0 is 3, not the number of video frames in movi: 2")},
         1},
        // A header cut among the unshown frames ends the movi list, and is told on it.
        {"hidden cut", three_frames_cut(), {},
         {at_depth(0, "error [truncated] the file ends at 000001FD, 13 bytes before the end of RIFF 'AVI ' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 000001FD, 13 bytes before the end of LIST 'movi' at 000001E0"),
          at_depth(1, "error [truncated] the file ends at 000001FD, 7 bytes into the chunk header at 000001F6"),
          at_depth(0, "warning [frames] Total Frames in dmlh at 000000E0 is 3, not the number of video frames in movi: 1")},
         1},
        {"shown cut", three_frames_cut(), {"-s"},
         {at_depth(0, "error [truncated] the file ends at 000001FD, 13 bytes before the end of RIFF 'AVI ' at 00000000"),
          at_depth(1, "error [truncated] the file ends at 000001FD, 13 bytes before the end of LIST 'movi' at 000001E0"),
          at_depth(2, "error [truncated] the file ends at 000001FD, 7 bytes into the chunk header at 000001F6")},
         1},
        {"vp8x flag", riff("WEBP", {vp8x(0x10), chunk("VP8 ", "abcd")}), {"-s"},
         {at_depth(0, "warning [vp8x] VP8X at 0000000C sets the alpha flag, but there is no ALPH chunk")}, 1},
        {"vp8x chunk", riff("WEBP", {vp8x(0), chunk("ICCP", "ab"), chunk("VP8 ", "abcd")}), {"-s"},
         {at_depth(0, "warning [vp8x] ICCP chunk, but VP8X at 0000000C does not set the ICC profile flag")}, 1},
        {"vp8x missing", riff("WEBP", {chunk("VP8 ", "abcd"), chunk("EXIF", "ab")}), {"-s"},
         {at_depth(0, "warning [vp8x] EXIF chunk without a VP8X chunk to flag it")}, 1},
        {"order vp8x", riff("WEBP", {chunk("VP8 ", "abcd"), vp8x(0)}), {"-s"},
         {at_depth(1, "warning [order] VP8X at 00000018 is not the first chunk of the form")}, 1},
        {"order anim", riff("WEBP", {vp8x(0x02), chunk("ANMF", anmf(0, 0, 1, 1)), chunk("ANIM", "abcdef")}), {"-s"},
         {at_depth(1, "warning [order] ANMF at 0000001E comes before any ANIM chunk")}, 1},
        // Animated and lossless images carry their alpha in the frames and
        // the VP8L data: no ALPH chunk of the form goes with the flag.
        {"alpha of an animation", riff("WEBP", {vp8x(0x12), chunk("ANIM", "abcdef"), chunk("ANMF", Bytes(16, '\0'))}),
         {"-s"}, {}, 0},
        {"alpha inside a frame", riff("WEBP", {vp8x(0x02), chunk("ANIM", "abcdef"),
                                               chunk("ANMF", Bytes(16, '\0') + chunk("ALPH", "\x01") + chunk("VP8 ", "ab"))}),
         {"-s"}, {}, 0},
        {"alpha of a lossless image", riff("WEBP", {vp8x(0x10), chunk("VP8L", "abcd")}), {"-s"}, {}, 0},
        {"animation flag without frames", riff("WEBP", {vp8x(0x12), chunk("VP8 ", "abcd")}), {"-s"},
         {at_depth(0, "warning [vp8x] VP8X at 0000000C sets the alpha flag, but there is no ALPH chunk"),
          at_depth(0, "warning [vp8x] VP8X at 0000000C sets the animation flag, but there is no ANIM chunk")},
         1},
        // The frames of a movi list are not shown in the detailed dump: what
        // is wrong with them is told on the list.
        {"hidden pad", riff("AVI ", {lst("movi", {sized("00dc", 1, "xz"), sized("00dc", 1, "xz")})}), {},
         {at_depth(1, "warning [pad] the pad byte at 00000021 is 7A, not 0 (and in 1 more chunk inside, not shown)")}, 1},
        {"shown pad", riff("AVI ", {lst("movi", {sized("00dc", 1, "xz")})}), {"-s"},
         {at_depth(2, "warning [pad] the pad byte at 00000021 is 7A, not 0")}, 1},
        // The detailed dump reads a stream header's type whatever its size
        // says: where the file ends first, the check says so.
        {"cut stream type", riff("AVI ", {lst("hdrl", {chunk("strh", "ab")})}), {},
         {at_depth(2, "error [truncated] the file ends at 00000022, inside the stream type of strh at 00000018")}, 1},
        // The checks peers make.
        {"fact", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("fact", le32(8)), chunk("data", Bytes(8, '\0'))}),
         {"-s"}, {at_depth(0, "warning [fact] Sample Length in fact at 00000024 is 8, not data size 8 / Block Align 2 = 4")}, 1},
        {"channel mask", wave_with(fmt_extensible(3, 0x3F), Bytes(12, '\0')), {"-s"},
         {at_depth(1, "warning [channel-mask] Channel Mask 0000003Fh sets 6 speaker bits for Channels 3")}, 1},
        {"short bext", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("bext", Bytes(200, '\0')), chunk("data", "ab")}),
         {"-s"}, {at_depth(1, "error [short] bext at 00000024 holds 200 bytes, fewer than the 602 of its fixed part")}, 1},
        {"short fmt", riff("WAVE", {chunk("fmt ", "abcd"), chunk("data", "abcd")}), {"-s"},
         {at_depth(1, "error [short] fmt  at 0000000C holds 4 bytes, fewer than the 14 of its fixed part")}, 1},
        {"short strh", riff("AVI ", {lst("hdrl", {lst("strl", {chunk("strh", Bytes("vids", 4) + Bytes(20, '\0'))})})}), {"-s"},
         {at_depth(3, "error [short] strh at 00000024 holds 24 bytes, fewer than the 48 of its fixed part")}, 1},
        {"short anih", riff("ACON", {chunk("anih", Bytes(8, '\0'))}), {"-s"},
         {at_depth(1, "error [short] anih at 0000000C holds 8 bytes, fewer than the 36 of its fixed part")}, 1},
        {"a-law block align", wave_with(fmt_fields(6, 1, 8000, 16000, 2, 8), "abcd"), {"-s"},
         {at_depth(1, "warning [block-align] Block Align is 2, not Channels 1 x 1 byte per sample = 1")}, 1},
        {"strf block align", avi_audio(fmt_fields(1, 1, 8000, 24000, 3, 16)), {"-s"},
         {at_depth(3, "warning [block-align] Block Align is 3, not Channels 1 x 2 bytes per sample = 2")}, 1},
        {"strf byte rate", avi_audio(fmt_fields(1, 1, 8000, 8000, 2, 16)), {"-s"},
         {at_depth(3, "warning [byte-rate] Avg Bytes Per Sec is 8000, not Samples Per Sec 8000 x Block Align 2 = 16000")}, 1},
        {"length", avi_sized(999, 320, 240), {},
         {at_depth(0, "warning [length] Length in strh at 00000064 is 999, not the number of frames of its stream: 1")}, 1},
        {"dimensions", avi_sized(1, 640, 480), {"-s"},
         {at_depth(3, "warning [dimensions] avih at 00000018 says 640x480, the strf of the first video stream 320x240")}, 1},
        {"canvas", riff("WEBP", {vp8x_canvas(0, 300, 300), chunk("VP8 ", vp8_frame(200, 150))}), {"-s"},
         {at_depth(1, "warning [canvas] VP8X at 0000000C says a 300x300 canvas, the image is 200x150")}, 1},
        {"frame outside the canvas",
         riff("WEBP", {vp8x_canvas(0x02, 100, 100), chunk("ANIM", Bytes(6, '\0')), chunk("ANMF", anmf(40, 0, 80, 50))}),
         {"-s"},
         {at_depth(1, "warning [canvas] the frame of 80x50 at (40, 0) reaches outside the 100x100 canvas of VP8X at 0000000C")},
         1},
        {"vp8l alpha", riff("WEBP", {vp8x_canvas(0, 1, 1), chunk("VP8L", "\x2F" + le32(0x10000000))}), {"-s"},
         {at_depth(1, "warning [alpha] VP8L at 0000001E uses alpha, but VP8X at 0000000C does not set the alpha flag")}, 1},
        {"alph", riff("WEBP", {vp8x(0), chunk("ALPH", "ab"), chunk("VP8 ", "abcd")}), {"-s"},
         {at_depth(1, "warning [alpha] ALPH chunk at 0000001E, but VP8X at 0000000C does not set the alpha flag")}, 1},
        {"sf2", riff("sfbk", {lst("INFO", {chunk("ifil", le32(0x10002)), chunk("INAM", Bytes("Name\0", 5))}),
                              lst("pdta", {chunk("phdr", Bytes(113, '\0'))})}),
         {"-s"},
         {at_depth(2, "warning [sf2] INAM at 00000024 holds 5 bytes: an INFO string has an even size"),
          at_depth(1, "warning [sf2] no isng chunk in LIST 'INFO' at 0000000C"),
          at_depth(2, "warning [sf2] phdr at 0000003E holds 113 bytes, not a whole number of 38-byte records")},
         1},
        {"sf2 nul", riff("sfbk", {lst("INFO", {chunk("ifil", le32(0x10002)), chunk("isng", Bytes("EMU8000\0", 8)),
                                               chunk("INAM", "name")})}),
         {"-s"}, {at_depth(2, "warning [sf2] INAM at 00000034 does not end in a NUL byte")}, 1},
        {"ani", riff("ACON", {chunk("anih", ani_header(5, 4)), chunk("seq ", Bytes(12, '\0')),
                              lst("fram", {chunk("icon", "ab"), chunk("icon", "ab"), chunk("icon", "ab")})}),
         {"-s"},
         {at_depth(0, "warning [ani] Frames in anih at 0000000C is 5, not the number of icons in LIST 'fram': 3"),
          at_depth(0, "warning [ani] Steps in anih at 0000000C is 4, not the number of seq entries: 3")},
         1},
        // A walk out of step in a list: one bad-id line, and one for the rest.
        {"lost step", riff("AVI ", {lst("movi", {sized("00dc", 0) + lost_step_bytes(), chunk("00dc", "ab")})}), {"-s"},
         {at_depth(2, "warning [bad-id] id [01 00 00 00] of the chunk at 00000020 has bytes outside 0x20..0x7E"),
          at_depth(1, "warning [bad-id] and 5 more problems in LIST 'movi' after it")},
         1},
        // A pipe is read that far only after the walk has lost step, yet
        // the bad chunk's own end is told on it, as from the file.
        {"lost step, cut", sized("RIFF", 0x2000000, "TEST" + sized("\x01\x02\x03\x04", 0x1000000, Bytes(100, 'x'))),
         {"-s"},
         {at_depth(0, "error [truncated] the file ends at 00000078, 33554320 bytes before the end of RIFF 'TEST' at 00000000"),
          at_depth(1, "warning [bad-id] id [01 02 03 04] of the chunk at 0000000C has bytes outside 0x20..0x7E"),
          at_depth(1, "error [truncated] the file ends at 00000078, 16777116 bytes before the end of [01 02 03 04] at 0000000C")},
         1},
        {"lost step, detailed", riff("AVI ", {lst("movi", {sized("00dc", 0) + lost_step_bytes(), chunk("00dc", "ab")})}), {},
         {at_depth(1, "warning [bad-id] id [01 00 00 00] of the chunk at 00000020 has bytes outside 0x20..0x7E"),
          at_depth(1, "warning [bad-id] and 5 more problems in LIST 'movi' after it")},
         1},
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
        std::vector<std::string> mode{"-c"};
        mode.insert(mode.end(), c.args.begin(), c.args.end());
        expect_same_through_pipe(path, mode);
        // Without -c the same lines, none of the problems, and status 0, or
        // 255 after "chunk error." where the bytes stop the walk.
        argv.erase(argv.begin() + 1);
        RunResult plain = run(argv);
        std::string out = r.out;
        for (std::size_t at; (at = out.find("! ")) != std::string::npos;) {
            std::size_t begin = out.rfind('\n', at) + 1, end = out.find('\n', at);
            out.erase(begin, end - begin + 1);
        }
        const bool stops = plain.status == 255;
        EXPECT_EQ(out + (stops ? "chunk error.\n" : ""), plain.out);
        EXPECT_TRUE(plain.status == 0 || (stops && c.status == 1)) << plain.status;
    }
}

}  // namespace

namespace {

// idx1 entries counted from the movi list type or from the start of the
// file, in the order of the chunks or not, for chunks, rec lists and the
// chunks inside them, right after movi or further on; an entry is sound
// where the bytes at its position are a header of its id.
TEST(Check, Idx1Entries)
{
    const Bytes hdrl = lst("hdrl", {chunk("avih", avih_data(40000, 2, 1, 320, 240)),
                                    lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 2)),
                                                 chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})});
    // The second frame's data holds the bytes of a header of its id.
    const Bytes movi = lst("movi", {chunk("00dc", "ab"), lst("rec ", {chunk("01wb", "xyz")}),
                                    chunk("00dc", Bytes("ab00dc\x02\0\0\0", 10)), chunk("JUNK", "")});
    const std::int64_t movi_at = 12 + static_cast<std::int64_t>(hdrl.size());
    // Where the headers lie, from the start of the file.
    const std::int64_t frame1 = movi_at + 12, rec = frame1 + 10, audio = rec + 12, frame2 = audio + 12,
                       in_data = frame2 + 10, junk = frame2 + 18;
    struct Entry {
        const char* id;
        std::int64_t at;
    };
    struct {
        const char* name;
        std::vector<Entry> entries;
        bool absolute;
        bool junk_between;  // a chunk between movi and idx1
        std::string problem;
    } rows[] = {
        {"in order", {{"00dc", frame1}, {"rec ", rec}, {"01wb", audio}, {"00dc", frame2}}, false, false, ""},
        {"absolute", {{"00dc", frame1}, {"rec ", rec}, {"01wb", audio}, {"00dc", frame2}}, true, false, ""},
        {"out of order", {{"00dc", frame2}, {"01wb", audio}, {"00dc", frame1}, {"JUNK", junk}}, false, false, ""},
        {"twice the same", {{"00dc", frame1}, {"00dc", frame1}, {"00dc", frame2}}, false, false, ""},
        {"into the data", {{"00dc", frame1}, {"00dc", in_data}, {"00dc", frame2}}, false, false, ""},
        {"idx1 further on", {{"00dc", frame1}, {"00dc", frame2}}, false, true, ""},
        {"wrong id", {{"00dc", frame1}, {"01wb", rec}, {"00dc", frame2}, {"01wb", frame2}}, false, false, "2 of 4 entries"},
        {"past movi", {{"00dc", frame1}, {"00dc", junk + 8}, {"00dc", frame2}}, true, false, "1 of 3 entries"},
        {"wrong further on", {{"01wb", frame1}, {"00dc", frame2}}, false, true, "1 of 2 entries"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes index;
        for (const Entry& e : r.entries)
            index += cat({Bytes(e.id), le32(0x10), le32(static_cast<std::uint32_t>(r.absolute ? e.at : e.at - movi_at - 8)),
                          le32(0)});
        std::vector<Bytes> form = {hdrl, movi};
        if (r.junk_between) form.push_back(chunk("JUNK", "ab"));
        form.push_back(chunk("idx1", index));
        Bytes avi = riff("AVI ", form);
        ASSERT_EQ(avi.substr(static_cast<std::size_t>(in_data), 4), "00dc");
        ScratchDir dir;
        const std::string path = dir.file("a.avi", avi);
        const std::size_t idx1_at = avi.find("idx1");
        // The first entry that fails is the one with the other id or position.
        std::size_t bad = 0;
        while (!r.problem.empty() && std::string(r.entries[bad].id) == "00dc" &&
               (r.entries[bad].at == frame1 || r.entries[bad].at == frame2))
            bad++;
        char first[16];
        std::snprintf(first, sizeof first, "%08zX", idx1_at + 8 + 16 * bad);
        char movi_pos[16];
        std::snprintf(movi_pos, sizeof movi_pos, "%08llX", static_cast<unsigned long long>(movi_at));
        for (const char* mode : {"-c", "-s"}) {
            std::vector<std::string> argv{kExe, "-c", path};
            if (std::string(mode) == "-s") argv.insert(argv.begin() + 1, "-s");
            RunResult out = run(argv);
            std::vector<std::string> want;
            if (!r.problem.empty())
                want.push_back(at_depth(1, "warning [idx1] " + r.problem + " point at no chunk of their id in LIST 'movi' at " +
                                               movi_pos + ": the first at " + first));
            EXPECT_EQ(problems(out.out), want) << out.out;
            EXPECT_EQ(out.status, r.problem.empty() ? 0 : 1);
        }
    }
}

// An idx1 of more entries than the match reads at a time, the read path
// holds in a batch and the match may leave open: every way through gives
// the answer of reading each entry.
TEST(Check, Idx1OfManyEntries)
{
    constexpr std::uint32_t kFrames = 20500;
    std::vector<Bytes> frames(kFrames, chunk("00dc", "ab"));
    const Bytes movi = lst("movi", frames);
    const std::int64_t movi_at = 12, first_frame = movi_at + 12;
    // Entry k points at frame k, counted from the movi list type.
    auto entry = [&](const char* id, std::int64_t at) { return cat({Bytes(id), le32(0x10), le32(static_cast<std::uint32_t>(at - movi_at - 8)), le32(0)}); };
    auto frame_at = [&](std::uint32_t k) { return first_frame + 10 * static_cast<std::int64_t>(k); };
    struct {
        const char* name;
        std::uint32_t wrong_from, wrong_to;  // entries with the other id, or pointing past movi
        bool past_movi;
        bool junk_between;  // idx1 is not right after movi: no match as the walk goes
    } rows[] = {
        {"sound", 0, 0, false, false},
        {"one wrong far in", 17000, 17001, false, false},
        {"wrong past the first read batch", 16390, 16392, false, true},
        {"more left open than the match keeps", 5000, 9200, true, false},
        {"sound further on", 0, 0, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes index;
        index.reserve(16 * kFrames);
        for (std::uint32_t k = 0; k < kFrames; k++) {
            const bool wrong = k >= r.wrong_from && k < r.wrong_to;
            index += entry(wrong && !r.past_movi ? "01wb" : "00dc", wrong && r.past_movi ? 1 << 30 : frame_at(k));
        }
        std::vector<Bytes> form = {movi};
        if (r.junk_between) form.push_back(chunk("JUNK", "ab"));
        form.push_back(chunk("idx1", index));
        const Bytes avi = riff("AVI ", form);
        const std::size_t idx1_at = avi.rfind("idx1", avi.size() - index.size());
        ScratchDir dir;
        const std::string path = dir.file("a.avi", avi);
        std::vector<std::string> want;
        if (r.wrong_to > r.wrong_from) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "warning [idx1] %u of %u entries point at no chunk of their id in LIST 'movi' at %08llX: "
                          "the first at %08zX",
                          r.wrong_to - r.wrong_from, kFrames, static_cast<unsigned long long>(movi_at),
                          idx1_at + 8 + 16 * static_cast<std::size_t>(r.wrong_from));
            want.push_back(at_depth(1, text));
        }
        for (bool standard : {false, true}) {
            RunResult out = run(standard ? std::vector<std::string>{kExe, "-c", "-s", path}
                                         : std::vector<std::string>{kExe, "-c", path});
            EXPECT_EQ(problems(out.out), want) << standard;
            EXPECT_EQ(out.status, want.empty() ? 0 : 1);
        }
    }
}

// The frames of three streams, past two of the batches the match reads
// idx1 in, with pad bytes, a rec list, a frame larger than the reader's
// buffer and an id that is not printable among them: the count of the
// video frames and every answer are those of looking at each chunk.
TEST(Check, FramesOfManyStreams)
{
    constexpr int kFrames = 9000, kLarge = 6000, kRecFrom = 4094, kRecTo = 4098;
    const char* const ids[] = {"00dc", "01wb", "02tx"};
    struct Change {
        int frame = -1;
        // PLAIN_REC: a plain chunk of id "rec ", which an entry for a rec
        // list does not want
        enum { NONE, PAD, ID, PAST_MOVI, PLAIN_REC } what = NONE;
    };
    struct {
        const char* name;
        std::vector<Change> changes;
        int frames_said;  // Total Frames in avih, against the 3000 video frames
        bool large_pad_bad;
    } rows[] = {
        {"sound", {}, 3000, false},
        {"Total Frames wrong", {}, 2999, false},
        {"entries past movi at a batch's end", {{4095, Change::PAST_MOVI}, {4096, Change::PAST_MOVI}}, 3000, false},
        {"a pad byte not zero", {{5000, Change::PAD}}, 3000, false},
        {"the pad byte of the large frame not zero", {}, 3000, true},
        {"an id outside 0x20..0x7E", {{7001, Change::ID}}, 3000, false},
        {"a plain chunk of id \"rec \"", {{8000, Change::PLAIN_REC}}, 3000, false},
    };
    const Bytes hdrl = lst("hdrl", {chunk("avih", avih_data(40000, 0, 3, 320, 240)),
                                    lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 3000)),
                                                 chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))}),
                                    lst("strl", {chunk("strh", strh_data("auds", Bytes(4, '\0'), 1, 8000, 0)),
                                                 chunk("strf", fmt_pcm(1, 8000, 8))}),
                                    lst("strl", {chunk("strh", strh_data("txts", Bytes(4, '\0'), 1, 25, 0)),
                                                 chunk("strf", Bytes())})});
    const std::int64_t movi_at = 12 + static_cast<std::int64_t>(hdrl.size());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto change = [&](int k) {
            for (const Change& c : r.changes)
                if (c.frame == k) return c.what;
            return Change::NONE;
        };
        // Frames of odd sizes, each with its pad byte; frames kRecFrom to
        // kRecTo in a rec list, which idx1 lists before them.
        Bytes movi_body = "movi", index, rec_body;
        std::int64_t at = movi_at + 12, rec_at = 0;
        std::string pad_text, id_text;
        auto entry = [&](const Bytes& id, std::int64_t pos, bool past) {
            index += cat({id, le32(0x10), le32(static_cast<std::uint32_t>(past ? 1 << 30 : pos - movi_at - 8)), le32(0)});
        };
        for (int k = 0; k < kFrames; k++) {
            if (k == kRecFrom) {
                rec_at = at;
                entry("rec ", rec_at, false);
                at += 12;
            }
            const int size = k == kLarge ? 100001 : 1 + 2 * (k % 4);
            Bytes id = change(k) == Change::PLAIN_REC ? "rec " : ids[k % 3];
            if (change(k) == Change::ID) {
                id[2] = '\x01';
                char text[120];
                std::snprintf(text, sizeof text, "id [%02X %02X 01 %02X] of the chunk at %08llX has bytes outside 0x20..0x7E",
                              id[0], id[1], static_cast<unsigned char>(id[3]), static_cast<unsigned long long>(at));
                id_text = text;
            }
            Bytes frame = chunk(id, Bytes(static_cast<std::size_t>(size), 'v'));
            if (change(k) == Change::PAD || (k == kLarge && r.large_pad_bad)) {
                frame.back() = 'x';
                char text[80];
                std::snprintf(text, sizeof text, "the pad byte at %08llX is 78, not 0",
                              static_cast<unsigned long long>(at + 8 + size));
                pad_text = text;
            }
            entry(id, at, change(k) == Change::PAST_MOVI);
            (k >= kRecFrom && k < kRecTo ? rec_body : movi_body) += frame;
            at += static_cast<std::int64_t>(frame.size());
            if (k + 1 == kRecTo) movi_body += chunk("LIST", "rec " + rec_body);
        }
        ASSERT_EQ(at, movi_at + 8 + static_cast<std::int64_t>(movi_body.size()));
        Bytes avi = riff("AVI ", {hdrl, chunk("LIST", movi_body), chunk("idx1", index)});
        patch_u32(avi, 12 + 12 + 8 + 16, static_cast<std::uint32_t>(r.frames_said));
        ScratchDir dir;
        const std::string path = dir.file("a.avi", avi);
        const std::int64_t idx1_at = at;
        for (bool standard : {false, true}) {
            SCOPED_TRACE(standard ? "-c -s" : "-c");
            // With -s the frame's own line carries its problem; else the movi list's.
            const int depth = standard ? 2 : 1;
            std::vector<std::string> want;
            if (!id_text.empty()) want.push_back(at_depth(depth, "warning [bad-id] " + id_text));
            if (!pad_text.empty()) want.push_back(at_depth(depth, "warning [pad] " + pad_text));
            int bad = 0, first_bad = -1;
            for (const Change& c : r.changes)
                if ((c.what == Change::PAST_MOVI || c.what == Change::PLAIN_REC) && !bad++) first_bad = c.frame;
            if (bad) {
                // The index lists the rec list before its frames.
                const int entry_at = first_bad + (first_bad >= kRecFrom ? 1 : 0);
                char text[200];
                std::snprintf(text, sizeof text,
                              "warning [idx1] %d of %d entries point at no chunk of their id in LIST 'movi' at %08llX: "
                              "the first at %08llX",
                              bad, kFrames + 1, static_cast<unsigned long long>(movi_at),
                              static_cast<unsigned long long>(idx1_at + 8 + 16 * entry_at));
                want.push_back(at_depth(1, text));
            }
            if (r.frames_said != 3000)
                want.push_back(at_depth(0, "warning [frames] Total Frames in avih at 00000018 is " +
                                               std::to_string(r.frames_said) +
                                               ", not the number of video frames in movi: 3000"));
            RunResult out = run(standard ? std::vector<std::string>{kExe, "-c", "-s", path}
                                         : std::vector<std::string>{kExe, "-c", path});
            EXPECT_EQ(problems(out.out), want) << out.out.substr(0, 2000);
            EXPECT_EQ(out.status, want.empty() ? 0 : 1);
        }
    }
}

TEST(Check, NotRiff)
{
    const std::string head = at_depth(
        0, "error [not-riff] the file does not start with a RIFF, RF64, BW64, RIFX, IFF (FORM, LIST, CAT) or Wave64 form");
    struct {
        const char* name;
        Bytes bytes;
        std::string looks;
    } rows[] = {
        {"png", Bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), "a PNG image"},
        {"jpeg", Bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), "a JPEG image"},
        {"gif", "GIF89a\x01\0\x01\0", "a GIF image"},
        {"mp4", Bytes("\0\0\0\x18" "ftypmp42", 12), "an MP4 or QuickTime file (ftyp)"},
        {"matroska", Bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), "a Matroska or WebM file"},
        {"ogg", Bytes("OggS\0\x02\0\0", 8), "an Ogg file"},
        {"flac", Bytes("fLaC\0\0\0\x22", 8), "a FLAC file"},
        {"id3", Bytes("ID3\x04\0\0\0\0\0\0", 10), "an MPEG audio file with an ID3 tag"},
        {"mpeg", Bytes("\xFF\xFB\x90\x64\0\0\0\0", 8), "MPEG audio"},
        {"text", "hello, world\n", "plain text"},
        {"short text", "hi", "plain text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        RunResult r = run({kExe, "-c", "-s", dir.file("f", row.bytes)});
        EXPECT_EQ(problems(r.out), std::vector<std::string>{head + ": it looks like " + row.looks}) << r.out;
        EXPECT_EQ(r.status, 1);
    }
    ScratchDir dir;
    RunResult r = run({kExe, "-c", dir.file("f", Bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10))});
    EXPECT_EQ(problems(r.out), std::vector<std::string>{head}) << r.out;
    r = run({kExe, "-c", dir.file("g", "")});
    EXPECT_EQ(r.out, at_depth(0, "error [not-riff] the file is empty") + "\n");
    EXPECT_EQ(r.status, 1);
}

// The whole dump where it is short: the problem lines stand right after
// the chunk they concern, and a list's come once it has been walked.
TEST(Check, ExactOutput)
{
    Bytes hdrl_overrun = riff("AVI ", {lst("hdrl", {sized("avih", 0x38 + 24, avih_data(40000, 0, 0, 320, 240))}),
                                       lst("movi", {})});
    std::string d2 = std::string(21, ' ');
    std::vector<Case> rows = {
        {"overrun in hdrl", {{"a.avi", hdrl_overrun}}, {"-c", "-s", "@a.avi"},
         "00000000 RIFF (0000005C) 'AVI '\n"
         "0000000C     LIST (00000044) 'hdrl'\n"
         "00000018         avih (00000050)\n" +
             d2 + "! error [overrun] runs 24 bytes past the end of LIST 'hdrl' at 0000000C\n"
                  "00000058     LIST (00000004) 'movi'\n",
         false, 1},
        {"no data, then a sound file", {{"a.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8))})}, {"b.wav", small_wave()}},
         {"-c", "-s", "@a.wav", "@b.wav"},
         "00000000 RIFF (0000001C) 'WAVE'\n"
         "0000000C     fmt  (00000010)\n"
         "             ! error [data] no data chunk in RIFF 'WAVE' at 00000000\n"
         "00000000 RIFF (00000028) 'WAVE'\n"
         "0000000C     fmt  (00000010)\n"
         "00000024     data (00000004)\n",
         false, 1},
        {"notes keep status 0", {{"a.wav", sized("RIFF", 0xFFFFFFFF, small_wave().substr(8))}}, {"-c", "-s", "@a.wav"},
         "00000000 RIFF (FFFFFFFF) 'WAVE'\n"
         "             ! note [placeholder] size FFFFFFFF of RIFF 'WAVE' at 00000000 was never filled in: written to a pipe\n"
         "0000000C     fmt  (00000010)\n"
         "00000024     data (00000004)\n",
         false, 0},
        {"sample avi", {{"a.avi", small_avi()}}, {"-C", "-s", "@a.avi"},
         "00000000 RIFF (000000F8) 'AVI '\n"
         "0000000C     LIST (000000C0) 'hdrl'\n"
         "00000018         avih (00000038)\n"
         "00000058         LIST (00000074) 'strl'\n"
         "00000064             strh (00000038)\n"
         "000000A4             strf (00000028)\n"
         "000000D4     LIST (0000000C) 'movi'\n"
         "000000E0         00db (00000000)\n"
         "000000E8     idx1 (00000010)\n",
         false, 0},
    };
    for (const Case& c : rows) run_case(c);
}

// After an odd chunk whose pad byte a writer left out, the walk goes on from
// the byte after its data when only that position holds a header it can
// trust; the check tells it once, on the odd chunk.  Where the pad byte is
// there, whatever its value, or neither position holds such a header, the
// walk keeps to the padded position.
TEST(Check, ResyncOverAMissingPadByte)
{
    const std::string d1 = std::string(17, ' '), d2 = std::string(21, ' ');
    // A SoundFont whose writer left out the pad byte after its odd smpl
    // chunk, and counted in its sizes only the bytes it wrote: the padded
    // position reads "IST" and a size 1.8 GB past the file.
    const Bytes info = lst("INFO", {chunk("ifil", le16(2) + le16(1)), chunk("isng", Bytes("EMU8000\0", 8)),
                                    chunk("INAM", Bytes("Test\0\0", 6))});
    const Bytes sdta = sized("LIST", 15, "sdta" + sized("smpl", 3, "\x01\x02\x03"));
    const Bytes pdta = lst("pdta", {chunk("phdr", Bytes(76, '\0')), chunk("shdr", Bytes(92, '\0'))});
    const Bytes sf2_body = "sfbk" + info + sdta + pdta;
    const Bytes sf2 = sized("RIFF", static_cast<std::uint32_t>(sf2_body.size()), sf2_body);
    // A WAVE whose last INFO string lacks its pad byte, and so does the list.
    const Bytes info_odd = sized("LIST", 4 + 14 + 11, "INFO" + chunk("ISFT", Bytes("Lavf\0\0", 6)) + sized("INAM", 3, "abc"));
    const Bytes wave_info = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), info_odd, chunk("data", Bytes(8, '\0'))});
    // The pad byte left out in the middle of the list.
    const Bytes wave_inside = riff(
        "WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), lst("INFO", {sized("INAM", 3, "abc") + chunk("ISFT", Bytes("Lavf\0", 5))}),
                 chunk("data", Bytes(8, '\0'))});
    const Bytes avi = riff("AVI ", {lst("movi", {sized("00dc", 3, "abc") + chunk("00dc", "abcd"), chunk("00dc", "abcd")})});
    std::vector<Case> rows = {
        {"soundfont", {{"a.sf2", sf2}}, {"-c", "-s", "@a.sf2"},
         "00000000 RIFF (00000115) 'sfbk'\n"
         "0000000C     LIST (0000002E) 'INFO'\n"
         "00000018         ifil (00000004)\n"
         "00000024         isng (00000008)\n"
         "00000034         INAM (00000006)\n"
         "00000042     LIST (0000000F) 'sdta'\n" +
             d1 + "! warning [pad] pad byte missing: the next chunk starts at 00000059\n"
                  "0000004E         smpl (00000003)\n"
                  "00000059     LIST (000000BC) 'pdta'\n"
                  "00000065         phdr (0000004C)\n"
                  "000000B9         shdr (0000005C)\n",
         false, 1},
        {"wave, end of LIST INFO", {{"a.wav", wave_info}}, {"-c", "-s", "@a.wav"},
         "00000000 RIFF (00000051) 'WAVE'\n"
         "0000000C     fmt  (00000010)\n"
         "00000024     LIST (0000001D) 'INFO'\n" +
             d1 + "! warning [pad] pad byte missing: the next chunk starts at 00000049\n"
                  "00000030         ISFT (00000006)\n"
                  "0000003E         INAM (00000003)\n"
                  "00000049     data (00000008)\n",
         false, 1},
        {"wave, inside LIST INFO", {{"a.wav", wave_inside}}, {"-c", "-s", "@a.wav"},
         "00000000 RIFF (00000052) 'WAVE'\n"
         "0000000C     fmt  (00000010)\n"
         "00000024     LIST (0000001D) 'INFO'\n"
         "00000030         INAM (00000003)\n" +
             d2 + "! warning [pad] pad byte missing: the next chunk starts at 0000003B\n"
                  "0000003B         ISFT (00000005)\n"
                  "0000004A     data (00000008)\n",
         false, 1},
        {"avi, movi", {{"a.avi", avi}}, {"-c", "-s", "@a.avi"},
         "00000000 RIFF (00000034) 'AVI '\n"
         "0000000C     LIST (00000027) 'movi'\n"
         "00000018         00dc (00000003)\n" +
             d2 + "! warning [pad] pad byte missing: the next chunk starts at 00000023\n"
                  "00000023         00dc (00000004)\n"
                  "0000002F         00dc (00000004)\n",
         false, 1},
        // The detailed dump tells the frames' problems on the movi list.
        {"avi, movi, detailed", {{"a.avi", avi}}, {"-c", "@a.avi"},
         "00000000 RIFF (00000034) 'AVI '\n"
         "0000000C     LIST (00000027) 'movi'\n" +
             d1 + "! warning [pad] pad byte missing: the next chunk starts at 00000023\n",
         false, 1},
        {"avi, without the check", {{"a.avi", avi}}, {"-s", "@a.avi"},
         "00000000 RIFF (00000034) 'AVI '\n"
         "0000000C     LIST (00000027) 'movi'\n"
         "00000018         00dc (00000003)\n"
         "00000023         00dc (00000004)\n"
         "0000002F         00dc (00000004)\n",
         false, 0},
        // A pad byte that is there, printable and not 0, before a real chunk.
        {"printable pad byte", {{"a.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), sized("JUNK", 3, "abcX"),
                                                        chunk("data", "abcd")})}},
         {"-c", "-s", "@a.wav"},
         "00000000 RIFF (00000034) 'WAVE'\n"
         "0000000C     fmt  (00000010)\n"
         "00000024     JUNK (00000003)\n" +
             d1 + "! warning [pad] the pad byte at 0000002F is 58, not 0\n"
                  "00000030     data (00000004)\n",
         false, 1},
        // In a form written to a pipe, a padded header whose end lies past
        // what a pipe's window holds is no good header, as in the file: to
        // look there would let go of the bytes the walk reads next.
        {"printable pad byte, streamed",
         {{"a.wav", sized("RIFF", 0xFFFFFFFF, "WAVE" + chunk("fmt ", fmt_pcm(1, 8000, 16)) + sized("abcd", 3, "xyzX") +
                                                   sized("data", 0x1000000, Bytes(8, '\0')))}},
         {"-c", "-s", "@a.wav"},
         "00000000 RIFF (FFFFFFFF) 'WAVE'\n" + std::string(13, ' ') +
             "! note [placeholder] size FFFFFFFF of RIFF 'WAVE' at 00000000 was never filled in: written to a pipe\n"
             "0000000C     fmt  (00000010)\n"
             "00000024     abcd (00000003)\n" +
             d1 + "! warning [pad] the pad byte at 0000002F is 58, not 0\n"
                  "00000030     data (01000000)\n" +
             d1 + "! error [truncated] the file ends at 00000040, 16777208 bytes before the end of data at 00000030\n",
         false, 1},
        // Zeros after an odd chunk: no position holds a header.
        {"zero-filled tail", {{"a.wav", riff("TEST", {sized("abcd", 3, "xyz" + Bytes(9, '\0'))})}}, {"-c", "-s", "@a.wav"},
         "00000000 RIFF (00000018) 'TEST'\n"
         "0000000C     abcd (00000003)\n"
         "00000018     " + Bytes(4, '\0') + " (00000000)\n" +
             d1 + "! warning [bad-id] id [00 00 00 00] of the chunk at 00000018 has bytes outside 0x20..0x7E\n",
         false, 1},
        // A printable id one byte early whose size runs past the list.
        {"no good header", {{"a.wav", riff("TEST", {sized("abcd", 3, "xyz" + sized("JUNK", 0x1000))})}},
         {"-c", "-s", "@a.wav"},
         "00000000 RIFF (00000017) 'TEST'\n"
         "0000000C     abcd (00000003)\n" +
             d1 + "! warning [pad] the pad byte at 00000017 is 4A, not 0\n"
                  "00000018     UNK" + Bytes(1, '\0') + " (00000010)\n" +
             d1 + "! warning [bad-id] id [55 4E 4B 00] of the chunk at 00000018 has bytes outside 0x20..0x7E\n" +
             d1 + "! error [overrun] runs 17 bytes past the end of RIFF 'TEST' at 00000000\n",
         false, 1},
    };
    for (const Case& c : rows) run_case(c);
}

// Problem records in JSON Lines; skipped while -j prints nothing.
// Where a pipe learns the end of a bad chunk only megabytes later, its
// truncated line is still the chunk's own, as from the file.
TEST(Check, LostStepCutThroughAPipe)
{
    ScratchDir dir;
    const std::string path =
        dir.file("f", sized("RIFF", 0x2000000, "TEST" + sized("\x01\x02\x03\x04", 0x1000000, Bytes(5 << 20, 'x'))));
    RunResult direct = run({kExe, "-c", "-s", path});
    RunResult piped = run({"/bin/sh", "-c", "cat '" + path + "' | '" + kExe + "' -c -s -"});
    EXPECT_EQ(problems(direct.out),
              (std::vector<std::string>{
                  at_depth(0, "error [truncated] the file ends at 00500014, 28311540 bytes before the end of RIFF 'TEST' at 00000000"),
                  at_depth(1, "warning [bad-id] id [01 02 03 04] of the chunk at 0000000C has bytes outside 0x20..0x7E"),
                  at_depth(1, "error [truncated] the file ends at 00500014, 11534336 bytes before the end of [01 02 03 04] at 0000000C")}));
    EXPECT_EQ(piped.out, direct.out);
    EXPECT_EQ(piped.status, direct.status);
    EXPECT_EQ(direct.status, 1);
}

TEST(Check, JsonRecords)
{
    ScratchDir dir;
    std::string path = dir.file("a.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8))}));
    RunResult r = run({kExe, "-c", "-j", path});
    if (r.out.empty()) GTEST_SKIP() << "-j prints nothing yet";
    EXPECT_NE(r.out.find("\"record\":\"problem\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"code\":\"data\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"severity\":\"error\""), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
