// Writes the sample files into the folder named on the command line:
//   sample.wav, sample.avi  small sound files
//   cut.wav                 an INFO list whose first child runs past the
//                           list, and a data chunk cut short by the end of
//                           the file
//   trailing.wav            a whole WAVE form followed by bytes that no
//                           chunk holds
// The broken two are the map's examples in the README and its browser tests.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "builder.h"

namespace {

// A 440 Hz tone, 16-bit mono at 8 kHz.
Bytes tone(int samples)
{
    Bytes out;
    for (int i = 0; i < samples; i++)
        out += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(9000 * std::sin(i * 2 * M_PI * 440 / 8000))));
    return out;
}

Bytes cut_wave()
{
    const Bytes info = lst("INFO", {chunk("INAM", Bytes("A cut tone\0", 11)), chunk("ISFT", Bytes("builder\0", 8))});
    Bytes b = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), info, chunk("cue ", Bytes(28, '\0')),
                            chunk("data", tone(500))});
    // INAM at 12 + 24 + 12 declares 40 bytes in a list that holds 28.
    patch_u32(b, 12 + 24 + 12 + 4, 40);
    b.resize(b.size() - 300);
    return b;
}

Bytes trailing_wave()
{
    return riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("data", tone(2000))}) + Bytes(1000, '\x55');
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::ofstream(dir + "/sample.wav", std::ios::binary) << small_wave();
    std::ofstream(dir + "/sample.avi", std::ios::binary) << small_avi();
    std::ofstream(dir + "/cut.wav", std::ios::binary) << cut_wave();
    std::ofstream(dir + "/trailing.wav", std::ios::binary) << trailing_wave();
    return 0;
}
