// Writes a seed corpus for the fuzz target into the folder named on the
// command line: AVI and WAVE shapes, lists, odd sizes, truncations and
// fields of all ones, all made with the chunk builder.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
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

// The other forms of the family: RIFX, an AIFF-C with markers, comments
// and a name of odd length, an IFF CAT of two forms, and a Wave64 with
// an unknown GUID and a list.
Bytes rifx_wave()
{
    return group_be("RIFX", "WAVE", {chunk_be("fmt ", fmt_pcm_be(2, 44100, 16)), chunk_be("data", "abcd"),
                                     group_be("LIST", "INFO", {chunk_be("ISFT", "ab")})});
}

Bytes aifc()
{
    Bytes mark = be16(1) + be16(1) + be32(0) + Bytes("\x03one", 4);
    Bytes comt = be16(1) + be32(0) + be16(1) + be16(3) + Bytes("abc\0", 4);
    Bytes inst = Bytes(6, '\x01') + be16(0) + Bytes(12, '\0');
    return form("AIFC", {chunk_be("FVER", be32(0xA2805140)), chunk_be("COMM", comm_data(1, 2, 16, 22050, "NONE", "odd")),
                         chunk_be("MARK", mark), chunk_be("COMT", comt), chunk_be("INST", inst), chunk_be("NAME", "abc"),
                         chunk_be("SSND", ssnd_data("abcd"))});
}

Bytes iff_cat()
{
    return group_be("CAT ", "AIFF", {small_aiff(), form("8SVX", {chunk_be("VHDR", Bytes(20, '\0')), chunk_be("BODY", "ab")})});
}

Bytes w64_wave()
{
    const Bytes unknown("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
    return w64_riff("wave", {w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16)), w64_chunk(unknown, "abc"),
                             w64_chunk(w64_id("list"), w64_id("adtl") + w64_chunk(w64_id("labl"), "x")),
                             w64_chunk(w64_id("data"), "abcde")});
}

// Runs of plain chunks that the check passes in the walk's quick loops,
// among ids it has rules for (fmt after data, a second COMM), a chunk of a
// pad byte not zero, one not printable: in RIFF, RIFX and IFF forms.
Bytes plain_run(bool big, const std::vector<std::pair<std::string, Bytes>>& among)
{
    Bytes run;
    for (int i = 0; i < 24; i++) {
        const std::string id = "c0" + std::to_string(10 + i);
        const Bytes data(static_cast<std::size_t>(i % 5), 'x');
        run += big ? chunk_be(id, data) : chunk(id, data);
        if (i % 8 == 3) {
            const auto& [rule, bytes] = among[static_cast<std::size_t>(i / 8) % among.size()];
            run += big ? chunk_be(rule, bytes) : chunk(rule, bytes);
        }
    }
    Bytes odd = big ? chunk_be("odd ", "abc") : chunk("odd ", "abc");
    odd.back() = '\x01';
    return run + odd + (big ? chunk_be("\x01\x02" "ab", "") : chunk("\x01\x02" "ab", ""));
}

Bytes plain_runs_wave()
{
    return riff("WAVE", {plain_run(false, {{"data", "abcd"}, {"fmt ", fmt_pcm(1, 8000, 8)}, {"fmt ", fmt_pcm(1, 8000, 8)}})});
}

Bytes plain_runs_rifx()
{
    return group_be("RIFX", "WAVE", {plain_run(true, {{"fmt ", fmt_pcm_be(1, 8000, 8)}, {"data", "ab"}, {"fact", be32(1)}})});
}

Bytes plain_runs_aiff()
{
    return form("AIFF", {plain_run(true, {{"COMM", comm_data(1, 2, 16, 8000)}, {"SSND", ssnd_data("ab")},
                                          {"COMM", comm_data(1, 2, 16, 8000)}})});
}

Bytes plain_runs_unknown()
{
    return riff("BNCH", {plain_run(false, {{"fmt ", "ab"}}), lst("INFO", {plain_run(false, {{"data", "x"}})})});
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
        rifx_wave(),
        small_aiff(),
        aifc(),
        iff_cat(),
        small_w64(),
        w64_wave(),
        plain_runs_wave(),
        plain_runs_rifx(),
        plain_runs_aiff(),
        plain_runs_unknown(),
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
