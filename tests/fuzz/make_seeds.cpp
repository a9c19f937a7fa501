// Writes a seed corpus for the fuzz target into the folder named on the
// command line: AVI and WAVE shapes, lists, odd sizes, truncations and
// fields of all ones, all made with the chunk builder.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../builder.h"

namespace {

Bytes streamed_wave()
{
    Bytes b = riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), sized("data", 0xFFFFFFFF, Bytes(8, '\0'))});
    patch_u32(b, 4, 0xFFFFFFFF);
    return b;
}

Bytes two_streams()
{
    return riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(40000, 1, 2, 320, 240)),
                                      lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1, 25, 1)),
                                                   chunk("strf", bitmap_info(320, 240, "MJPG"))}),
                                      lst("strl", {chunk("strh", strh_data("auds", Bytes(4, '\0'), 1, 44100, 0)),
                                                   chunk("strf", fmt_pcm(2, 44100, 16) + le16(0))})}),
                         lst("movi", {chunk("00dc", "abc"), lst("rec ", {chunk("01wb", "de")})}),
                         chunk("idx1", Bytes(16, '\0'))});
}

// An RF64 file with a LIST after its data, a BW64 file whose table sizes a
// chunk after the data, and an RF64 written to a pipe (ds64 left at zero).
Bytes rf64_wave()
{
    return rf64("RF64", "WAVE", {ds64(98, 4, 1), chunk("fmt ", fmt_pcm(2, 44100, 16)), sized("data", 0xFFFFFFFF, "abcd"),
                                 lst("INFO", {chunk("ISFT", "ab")})});
}

Bytes bw64_wave()
{
    return rf64("BW64", "WAVE", {ds64(122, 4, 1, {{"axml", 4}, {"chna", 0}}), chunk("fmt ", fmt_pcm(1, 48000, 24)),
                                 sized("data", 0xFFFFFFFF, "abcd"), sized("axml", 0xFFFFFFFF, "<x/>"),
                                 sized("chna", 0xFFFFFFFF, "ab")});
}

Bytes piped_rf64()
{
    return rf64("RF64", "WAVE", {ds64(0, 0, 0), chunk("fmt ", fmt_pcm(2, 44100, 16)), sized("data", 0xFFFFFFFF, "abcde")});
}

std::vector<Bytes> shapes()
{
    std::vector<Bytes> base = {
        small_avi(),
        small_wave(),
        streamed_wave(),
        two_streams(),
        nested(40),
        nested(700),  // lines that would outgrow the longest allowed if each level indented further
        riff("movi", {chunk("00dc", "")}),
        riff("TEST", {chunk("odd ", "abc"), sized("LIST", 0), sized("LIST", 4, "INFO"), chunk("fmt ", "x")}),
        riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8).substr(0, 14)), chunk("data", "ab")}),
        riff("TEST", {sized("big ", 0xFFFFFFF8, "abcd")}),
        sized(Bytes(4, '\xff'), 0xFFFFFFFF, Bytes(12, '\xff')),
        small_wave() + chunk("JUNK", "xy") + "abc",
        overlapping_lists(),
        overlap_blocks(84),
        streamed_avi(true),
        streamed_avi(false),
        streamed_avi(true).substr(0, streamed_avi(true).size() - 5),
        sized("RIFF", 0xFFFFFFFF, "AVI ") + sized("LIST", 0xFFFFFFFF, "movi") + sized("LIST", 0xFFFFFFFF, "rec ") +
            chunk("01wb", "abc"),
        rf64_wave(),
        bw64_wave(),
        piped_rf64(),
        rf64_idx1(),
    };
    std::vector<Bytes> out = base;
    for (const Bytes& b : base) {
        for (std::size_t cut : {std::size_t{3}, std::size_t{9}, b.size() / 2, b.size() - 1})
            if (cut < b.size()) out.push_back(b.substr(0, cut));
        Bytes ones = b;
        if (ones.size() >= 28) patch_u32(ones, 24, 0xFFFFFFFF);
        out.push_back(ones);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const Bytes& b : shapes()) std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary) << b;
    return 0;
}
