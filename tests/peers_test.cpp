// The verbose dump of files written by real encoders, against what the
// tools media engineers use (sndfile-info, exiftool, webpinfo) say of the
// same files.  Each test skips when a tool it needs is absent.
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "e2e.h"

namespace {

#define NEED(tool) \
    if (!have(tool)) GTEST_SKIP() << tool " is not installed"

// Standard output of a shell command.
std::string shell(const std::string& cmd)
{
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

void make(const std::string& cmd) { ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd; }

// Every value of field lines with this label, in order.
std::vector<std::string> values(const std::string& out, const std::string& label)
{
    std::vector<std::string> all;
    std::regex re("\n +" + label + " : ([^\n]*)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        all.push_back((*it)[1]);
    return all;
}

// The first value of the label after the line holding head.
std::string value(const std::string& out, const std::string& head, const std::string& label)
{
    std::size_t at = out.find(head);
    if (at == std::string::npos) return "<no " + head + ">";
    auto v = values(out.substr(at), label);
    return v.empty() ? "<no " + label + ">" : v[0];
}

// A text value back to its bytes: quotes off, \xNN undone.
std::string unquote(const std::string& v)
{
    std::string out;
    if (v.size() < 2 || v.front() != '"') return "<not text: " + v + ">";
    for (std::size_t i = 1; i + 1 < v.size(); i++) {
        if (v[i] == '\\' && i + 3 < v.size()) {
            out += static_cast<char>(std::stoi(v.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += v[i];
        }
    }
    return out;
}

// The number of a hex value "0000003Fh (...)".
unsigned long hex_value(const std::string& v) { return std::strtoul(v.c_str(), nullptr, 16); }

// "  Label : value" lines of sndfile-info and exiftool -s.
std::string tool_field(const std::string& out, const std::string& label)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("(^|\n) *" + label + " *: ?([^\n]*)"))) return "<no " + label + ">";
    return m[2];
}

TEST(Peers, SurroundWaveAgainstSndfileInfo)
{
    NEED("ffmpeg");
    NEED("sox");
    NEED("sndfile-info");
    ScratchDir dir;
    const std::string ff = dir.path + "/ff.wav", sx = dir.path + "/sox.wav";
    make("ffmpeg -y -f lavfi -i sine=sample_rate=48000:duration=0.1 -af "
         "'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a pcm_s24le '" + ff + "'");
    make("sox -n -r 48000 -c 4 -b 24 '" + sx + "' synth 0.1 sine 440");
    for (const std::string& path : {ff, sx}) {
        SCOPED_TRACE(path);
        RunResult r = run({kExe, "-v", path});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string info = shell("sndfile-info '" + path + "'");
        EXPECT_EQ(value(r.out, "fmt  (", "Format Tag"), "FFFEh (Extensible)");
        EXPECT_EQ(tool_field(info, "Format"), "0xFFFE => WAVE_FORMAT_EXTENSIBLE");
        EXPECT_EQ(value(r.out, "fmt  (", "Channels"), tool_field(info, "Channels"));
        EXPECT_EQ(value(r.out, "fmt  (", "Valid Bits Per Sample"), tool_field(info, "Valid Bits"));
        std::string mask = value(r.out, "fmt  (", "Channel Mask");
        EXPECT_EQ(hex_value(mask), std::strtoul(tool_field(info, "Channel Mask").c_str(), nullptr, 16)) << mask;
        EXPECT_EQ(value(r.out, "fmt  (", "Sub Format"), "00000001-0000-0010-8000-00AA00389B71 (PCM)");
        EXPECT_EQ(tool_field(info, "format"), "pcm");
    }
    RunResult r = run({kExe, "-v", ff});
    EXPECT_EQ(value(r.out, "fmt  (", "Channel Mask"), "0000003Fh (FL FR FC LFE BL BR)");
    EXPECT_EQ(value(run({kExe, "-v", sx}).out, "fmt  (", "Channel Mask"), "00000033h (FL FR BL BR)");
    // The detailed dump of the same file stops at the extra size, as ever.
    RunResult d = run({kExe, ff});
    EXPECT_EQ(d.out.find("Valid Bits"), std::string::npos);
    EXPECT_EQ(value(d.out, "fmt  (", "Format Tag"), "FFFEh");
}

// The extra bytes of compressed formats, decoded by their format tag, in
// the fmt of a WAVE file and the strf of an AVI audio stream: against what
// sndfile-info prints of the fmt, and what ffprobe makes of the stream.
TEST(Peers, CompressedFormatsAgainstSndfileInfoAndFfprobe)
{
    NEED("ffmpeg");
    NEED("sox");
    NEED("sndfile-info");
    NEED("ffprobe");
    ScratchDir dir;
    const std::string ms = dir.path + "/ms.wav", ima = dir.path + "/ima.wav", mp3 = dir.path + "/mp3.wav",
                      mp2 = dir.path + "/mp2.wav", avi = dir.path + "/mp2.avi";
    make("sox -n -r 22050 -c 2 -e ms-adpcm '" + ms + "' synth 0.3 sine 440");
    make("sox -n -r 22050 -c 1 -e ima-adpcm '" + ima + "' synth 0.3 sine 440");
    const std::string ff = "ffmpeg -y -f lavfi -i sine=duration=0.3 ";
    make(ff + "-c:a libmp3lame '" + mp3 + "'");
    make(ff + "-c:a mp2 -b:a 192k '" + mp2 + "'");
    make("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=duration=0.3 -t 0.3 -c:v mjpeg -c:a mp2 '" +
         avi + "'");
    auto probe = [&](const std::string& path, const std::string& what) {
        std::string v = shell("ffprobe -v error -select_streams a -show_entries " + what +
                              " -of default=nw=1:nk=1 -read_intervals %+#1 '" + path + "'");
        return v.substr(0, v.find('\n'));
    };

    for (const std::string& path : {ms, ima}) {
        SCOPED_TRACE(path);
        RunResult r = run({kExe, "-v", path});
        ASSERT_EQ(r.status, 0) << r.out;
        std::string info = shell("sndfile-info '" + path + "'");
        EXPECT_EQ(value(r.out, "fmt  (", "Samples Per Block"), tool_field(info, "Samples/Block"));
        EXPECT_EQ(value(r.out, "fmt  (", "Samples Per Block"), probe(path, "frame=nb_samples"));
        EXPECT_EQ(r.out.find("Extra Bytes"), std::string::npos);
    }
    RunResult r = run({kExe, "-v", ms});
    std::string info = shell("sndfile-info '" + ms + "'");
    EXPECT_EQ(value(r.out, "fmt  (", "Coefficients"), tool_field(info, "No. of Coeffs"));
    std::vector<std::string> c1 = values(r.out, "Coefficient 1"), c2 = values(r.out, "Coefficient 2");
    std::regex row("\n +(\\d+) +(-?\\d+) +(-?\\d+)");
    std::size_t n = 0;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), row); it != std::sregex_iterator(); ++it, n++) {
        ASSERT_LT(n, c1.size());
        EXPECT_EQ(c1[n], (*it)[2]);
        EXPECT_EQ(c2[n], (*it)[3]);
    }
    EXPECT_EQ(n, c1.size());
    EXPECT_EQ(n, 7u);

    r = run({kExe, "-v", mp3});
    ASSERT_EQ(r.status, 0) << r.out;
    info = shell("sndfile-info '" + mp3 + "'");
    EXPECT_EQ(value(r.out, "fmt  (", "ID"), "1 (MPEG)");
    EXPECT_EQ(tool_field(info, "ID"), "MPEGLAYER3_ID_MPEG");
    EXPECT_EQ(value(r.out, "fmt  (", "Block Size"), tool_field(info, "Block Size"));
    EXPECT_EQ(value(r.out, "fmt  (", "Frames Per Block"), tool_field(info, "Samples/Block"));
    EXPECT_EQ(probe(mp3, "stream=codec_name"), "mp3");

    // A 40-byte fmt and the strf of an AVI stream: layer, bit rate and mode
    // of MPEG-1 audio, never the names of the extensible format.
    for (const std::string& path : {mp2, avi}) {
        SCOPED_TRACE(path);
        r = run({kExe, "-v", path});
        ASSERT_EQ(r.status, 0) << r.out;
        // The audio stream's strf in the AVI: after the video's.
        const std::string head = path == avi ? "strf (00000028)\n                         Format Tag : 0050h" : "fmt  (";
        EXPECT_EQ(value(r.out, head, "Format Tag"), "0050h (MPEG)");
        EXPECT_EQ(probe(path, "stream=codec_name"), "mp2");
        EXPECT_EQ(value(r.out, head, "Layer"), "0002h (Layer 2)");
        EXPECT_EQ(value(r.out, head, "Bitrate"), probe(path, "stream=bit_rate"));
        EXPECT_EQ(probe(path, "stream=channel_layout"), "mono");
        EXPECT_EQ(value(r.out, head, "Mode"), "0008h (SINGLE_CHANNEL)");
        EXPECT_EQ(value(r.out, head, "Flags"), "0010h (ID_MPEG1)");
        EXPECT_EQ(r.out.find("Channel Mask"), std::string::npos);
        EXPECT_EQ(r.out.find("Valid Bits"), std::string::npos);
    }
    EXPECT_EQ(value(run({kExe, "-v", mp2}).out, "fmt  (", "Bitrate"), "192000");
}

// The values worked out from the headers: durations and frame rates as
// ffprobe gives them, rounded to what the dump shows.
TEST(Peers, DurationsAndFrameRatesAgainstFfprobe)
{
    NEED("ffmpeg");
    NEED("ffprobe");
    NEED("sox");
    ScratchDir dir;
    const struct {
        const char* name;
        std::string make;  // {out} is the file
        const char* chunk;  // whose Duration line it is
    } files[] = {
        {"pcm.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 0.5 sine 440", "data ("},
        {"adpcm.wav", "sox -n -r 22050 -c 2 -e ms-adpcm {out} synth 0.3 sine 440", "fact ("},
        {"mp3.wav", "ffmpeg -y -f lavfi -i sine=duration=0.3 -c:a libmp3lame {out}", "fact ("},
        {"ntsc.avi", "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30000/1001 -t 0.5 -c:v mjpeg {out}", "avih ("},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.path + "/" + f.name;
        std::string cmd = f.make;
        cmd.replace(cmd.find("{out}"), 5, "'" + path + "'");
        make(cmd);
        RunResult r = run({kExe, "-v", path});
        ASSERT_EQ(r.status, 0) << r.out;
        double probed = std::strtod(
            shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'").c_str(), nullptr);
        char want[32];
        std::snprintf(want, sizeof want, "%.3f s", probed);
        EXPECT_EQ(value(r.out, f.chunk, "Duration"), want);
        EXPECT_EQ(values(r.out, "Duration").size(), 1u) << r.out;
        if (std::string(f.name) == "pcm.wav" && have("sndfile-info")) {
            EXPECT_EQ(tool_field(shell("sndfile-info '" + path + "'"), "Duration"), "00:00:00.500");
        }
    }
    RunResult r = run({kExe, "-v", dir.path + "/ntsc.avi"});
    std::string rate = shell("ffprobe -v error -show_entries stream=r_frame_rate -of default=nw=1:nk=1 '" + dir.path +
                             "/ntsc.avi'");
    ASSERT_EQ(rate, "30000/1001\n");
    EXPECT_EQ(value(r.out, "strh (", "Frame Rate"), "29.970");
    EXPECT_EQ(value(r.out, "vprp (", "Frame Aspect Ratio"), "00040003h (4:3)");
}

TEST(Peers, BextAndInfoAgainstExiftool)
{
    NEED("ffmpeg");
    NEED("exiftool");
    ScratchDir dir;
    const std::string path = dir.path + "/meta.wav";
    make("ffmpeg -y -f lavfi -i sine=sample_rate=44100:duration=0.1 -metadata title='A \"quoted\" title' "
         "-metadata artist=Someone -metadata comment='caf\xC3\xA9 \\ back' -metadata encoded_by=rt -write_bext 1 "
         "-metadata description='Bext desc' -metadata originator=Orig -metadata origination_date=2026-01-02 "
         "-metadata origination_time=03:04:05 -metadata time_reference=123456789012 "
         "-metadata coding_history=A=PCM,F=44100 '" + path + "'");
    RunResult r = run({kExe, "-v", path});
    ASSERT_EQ(r.status, 0) << r.out;
    auto exif = [&](const std::string& tag) {
        std::string v = shell("exiftool -charset RIFF=UTF8 -s3 -" + tag + " '" + path + "'");
        if (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    };
    const struct {
        const char* chunk;
        const char* label;
        const char* tag;
    } texts[] = {
        {"bext (", "Description", "Description"},        {"bext (", "Originator", "Originator"},
        {"bext (", "Coding History", "CodingHistory"},   {"INAM (", "Text", "Title"},
        {"IART (", "Text", "Artist"},                    {"ICMT (", "Text", "Comment"},
        {"ISFT (", "Text", "Software"},                  {"ITCH (", "Text", "Technician"},
    };
    for (const auto& t : texts) EXPECT_EQ(unquote(value(r.out, t.chunk, t.label)), exif(t.tag)) << t.tag;
    EXPECT_EQ(value(r.out, "bext (", "Time Reference"), exif("TimeReference"));
    // 123456789012 samples at 44100 Hz after midnight.
    EXPECT_EQ(value(r.out, "bext (", "Time Reference Seconds"), "2799473.674 s");
    EXPECT_EQ(value(r.out, "bext (", "Version"), exif("BWFVersion"));
    EXPECT_EQ(value(r.out, "bext (", "UMID").substr(0, 64), exif("BWF_UMID"));
    std::string date = unquote(value(r.out, "bext (", "Origination Date")) + " " +
                       unquote(value(r.out, "bext (", "Origination Time"));
    EXPECT_EQ(std::regex_replace(date, std::regex("-"), ":"), exif("DateTimeOriginal"));
    EXPECT_EQ(value(r.out, "ICMT (", "Text"), "\"caf\xC3\xA9 \\x5C back\"");
}

TEST(Peers, AnimatedWebpAgainstWebpinfo)
{
    NEED("ffmpeg");
    NEED("webpinfo");
    ScratchDir dir;
    const std::string path = dir.path + "/anim.webp";
    make("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=5 -t 0.6 -c:v libwebp_anim -loop 2 '" + path + "'");
    RunResult r = run({kExe, "-v", path});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string info = shell("webpinfo '" + path + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Canvas size (\\d+) x (\\d+)"))) << info;
    EXPECT_EQ(value(r.out, "VP8X (", "Canvas Width"), m[1]);
    EXPECT_EQ(value(r.out, "VP8X (", "Canvas Height"), m[2]);
    EXPECT_EQ(value(r.out, "VP8X (", "Flags"), "02h (ANIMATION)");
    EXPECT_EQ(value(r.out, "ANIM (", "Loop Count"), tool_field(info, "Loop count"));
    // Each frame: its header, then its VP8 chunk one level deeper, at the
    // position webpinfo gives.
    auto tool_all = [&](const std::string& label) {
        std::vector<std::string> all;
        std::regex re("\n  " + label + ": *([^\n]*)");
        for (auto it = std::sregex_iterator(info.begin(), info.end(), re); it != std::sregex_iterator(); ++it)
            all.push_back((*it)[1]);
        return all;
    };
    std::vector<std::string> widths = tool_all("Width"), heights = tool_all("Height");
    std::vector<std::string> ours_w = values(r.out, "Frame Width"), ours_h = values(r.out, "Frame Height");
    std::vector<std::string> vp8_w = values(r.out, "    Width"), vp8_h = values(r.out, "    Height");
    ASSERT_EQ(ours_w.size(), 3u) << r.out;
    ASSERT_EQ(widths.size(), 6u) << info;  // a frame's and its VP8 chunk's, in turn
    ASSERT_EQ(vp8_w.size(), 3u);
    for (std::size_t i = 0; i < 3; i++) {
        EXPECT_EQ(ours_w[i], widths[2 * i]);
        EXPECT_EQ(ours_h[i], heights[2 * i]);
        EXPECT_EQ(vp8_w[i], widths[2 * i + 1]);
        EXPECT_EQ(vp8_h[i], heights[2 * i + 1]);
    }
    EXPECT_EQ(values(r.out, "Frame X"), tool_all("Offset_X"));
    EXPECT_EQ(values(r.out, "Frame Y"), tool_all("Offset_Y"));
    EXPECT_EQ(values(r.out, "Duration"), tool_all("Duration"));
    std::regex pos("Chunk (VP8 |ANMF) at offset +(\\d+)");
    std::size_t n = 0;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), pos); it != std::sregex_iterator(); ++it, n++) {
        char line[64];
        std::snprintf(line, sizeof line, "\n%08lX %s%s (", std::stol((*it)[2]), (*it)[1] == "ANMF" ? "    " : "        ",
                      std::string((*it)[1]).c_str());
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(n, 6u);
}

// An AVI past 1 GiB, so that ffmpeg writes the OpenDML headers: dmlh, the
// super index in each stream list and an ix00 index in each movi list.
TEST(Peers, OpenDmlAviFromFfmpeg)
{
    NEED("ffmpeg");
    ScratchDir dir;
    const std::string path = dir.path + "/big.avi";
    make("ffmpeg -y -f lavfi -i color=c=blue:size=1920x1080:rate=25 -frames:v 180 -c:v rawvideo -pix_fmt bgr24 '" +
         path + "'");
    RunResult r = run({kExe, "-v", path});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(value(r.out, "dmlh (", "Total Frames"), "180");
    EXPECT_EQ(value(r.out, "indx (", "Index Type"), "00h (INDEX_OF_INDEXES)");
    EXPECT_EQ(value(r.out, "indx (", "Chunk Id"), "63643030h '00dc'");
    std::vector<std::string> offsets = values(r.out, "Offset"), durations;
    // The durations of the entries, not those in seconds of the file.
    for (const std::string& d : values(r.out, "Duration"))
        if (d.find(" s") == std::string::npos) durations.push_back(d);
    // The avih counts the frames of the first RIFF form only, dmlh all of
    // them: the file's duration as ffprobe gives it.
    EXPECT_EQ(value(r.out, "avih (", "Duration"), "6.960 s");
    EXPECT_EQ(value(r.out, "dmlh (", "Duration"), "7.200 s");
    if (have("ffprobe")) {
        EXPECT_EQ(shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'"),
                  "7.200000\n");
    }
    EXPECT_EQ(value(r.out, "strh (", "Frame Rate"), "25.000");
    ASSERT_EQ(value(r.out, "indx (", "Entries In Use"), std::to_string(offsets.size()));
    ASSERT_EQ(offsets.size(), 2u) << r.out;
    // Each super index entry points at an ix00 that the standard dump shows,
    // and the standard indexes count the frames the entries say.
    RunResult s = run({kExe, "-s", "-v", path});
    ASSERT_EQ(s.status, 0);
    std::vector<std::string> in_use = values(s.out, "Entries In Use");
    long frames = 0;
    for (std::size_t i = 0; i < offsets.size(); i++) {
        char line[32];
        std::snprintf(line, sizeof line, "%08lX ", std::stol(offsets[i]));
        std::size_t at = s.out.find(std::string("\n") + line);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(s.out.substr(at + 1 + 9 + 8, 4), "ix00");
        frames += std::stol(durations[i]);
        EXPECT_EQ(value(s.out.substr(at), "ix00 (", "Entries In Use"), durations[i]);
    }
    EXPECT_EQ(frames, 180);
    EXPECT_EQ(value(r.out, "avih (", "Flags"), "00000910h (HASINDEX ISINTERLEAVED TRUSTCKTYPE)");
    // The detailed dump of the same file is the one it always was: no names.
    EXPECT_EQ(value(run({kExe, path}).out, "avih (", "Flags"), "00000910h");
}

// A SoundFont that Debian ships (timgm6mb-soundfont): each pdta table is a
// whole number of its records, the record count of the size the line shows.
TEST(Peers, DebianSoundFont)
{
    const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::system(("test -r " + path).c_str()) != 0) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    RunResult r = run({kExe, "-v", path});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(value(r.out, "ifil (", "Major"), "2");
    EXPECT_EQ(unquote(value(r.out, "INAM (", "Text")), "TimGM6mb1.sf2");
    const struct {
        const char* id;
        long record;
    } tables[] = {{"phdr", 38}, {"pbag", 4}, {"pmod", 10}, {"pgen", 4}, {"inst", 22},
                  {"ibag", 4},  {"imod", 10}, {"igen", 4}, {"shdr", 46}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.id);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(std::string(t.id) + " \\(([0-9A-F]{8})\\)\n +Records : (\\d+)\n")));
        long size = std::stol(m[1], nullptr, 16);
        EXPECT_EQ(size % t.record, 0);
        EXPECT_EQ(std::stol(m[2]), size / t.record);
    }
    EXPECT_EQ(r.out.find("smpl (0057F4F0)\n "), std::string::npos);  // sample data, not a sampler chunk
}

// The same SoundFont with one sample byte more and its pad byte left out,
// as a writer that forgets it makes it: the walk finds pdta where it is,
// with the presets fluidsynth finds there.
TEST(Peers, SoundFontWithoutItsPadByte)
{
    const std::string original = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::system(("test -r " + original).c_str()) != 0) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    Bytes b = read_file(original);
    const std::size_t sdta = 0x64, smpl = 0x70;
    auto size_at = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(b[at + 4 + static_cast<std::size_t>(i)]);
        return v;
    };
    ASSERT_EQ(b.substr(smpl, 4), "smpl");
    b.insert(smpl + 8 + size_at(smpl), 1, '\0');
    for (std::size_t at : {std::size_t{0}, sdta, smpl}) patch_u32(b, at + 4, size_at(at) + 1);
    ScratchDir dir;
    const std::string path = dir.file("odd.sf2", b);
    RunResult r = run({kExe, "-c", "-s", path});
    EXPECT_EQ(problems(r.out), std::vector<std::string>{std::string(17, ' ') +
                                                         "! warning [pad] pad byte missing: the next chunk starts at 0057F569"});
    EXPECT_NE(r.out.find("\n0057F569     LIST (0003220C) 'pdta'\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    RunResult v = run({kExe, "-v", path});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(v.out, m, std::regex("phdr \\([0-9A-F]{8}\\)\n +Records : (\\d+)\n"))) << v.out;
    if (!have("fluidsynth")) GTEST_SKIP() << "fluidsynth is not installed";
    // fluidsynth lists the presets, all but the terminal record.
    const std::string cmds = dir.file("cmds", "inst 1\n");
    auto presets = [&](const std::string& font) {
        return shell("fluidsynth -n -i -q -a file -o audio.file.name=/dev/null -m oss -f '" + cmds + "' '" + font +
                     "' 2>/dev/null | grep -c '^[0-9][0-9][0-9]-'");
    };
    EXPECT_EQ(presets(path), presets(original));
    EXPECT_EQ(presets(path), std::to_string(std::stol(m[1]) - 1) + "\n");
}

// The value of "KEY=value" in ffprobe's flat output, quotes removed.
std::string probe_field(const std::string& out, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("streams\\.stream\\.0\\." + key + "=\"?([^\"\n]*)"))) return "<no " + key + ">";
    return m[1];
}

// The data size of the chunk line that starts with head: the size in its
// parentheses, less the header a Wave64 size counts.
unsigned long long data_size(const std::string& out, const std::string& head, bool w64)
{
    std::size_t at = out.find(head);
    if (at == std::string::npos) return 0;
    unsigned long long size = std::strtoull(out.c_str() + at + head.size(), nullptr, 16);
    return w64 ? size - 24 : size;
}

// AIFF, AIFF-C, RIFX and Wave64 from sox and ffmpeg: channels, rate,
// frames and sample format as the dump decodes them, against sndfile-info
// and ffprobe.
TEST(Peers, OtherFormsAgainstSndfileInfoAndFfprobe)
{
    NEED("sox");
    NEED("ffmpeg");
    NEED("ffprobe");
    NEED("sndfile-info");
    ScratchDir dir;
    struct Made {
        std::string path, command;
        bool aiff, w64, big;
    };
    const std::string d = dir.path;
    const std::vector<Made> files = {
        {d + "/a.aiff", "sox -n -r 44100 -c 2 -b 16 '" + d + "/a.aiff' synth 0.1 sine 440", true, false, true},
        {d + "/a.aifc", "sox -n -r 22050 -c 2 -b 24 '" + d + "/a.aifc' synth 0.1 sine 440", true, false, true},
        {d + "/x.wav", "sox -n -r 8000 -c 2 -b 16 -B '" + d + "/x.wav' synth 0.1 sine 440", false, false, true},
        {d + "/s.w64", "sox -n -r 48000 -c 2 -b 24 '" + d + "/s.w64' synth 0.1 sine 440", false, true, false},
        {d + "/f.aiff", "ffmpeg -f lavfi -i sine=sample_rate=11025:duration=0.2 -f aiff -y '" + d + "/f.aiff'", true, false, true},
        {d + "/f.w64", "ffmpeg -f lavfi -i sine=sample_rate=16000:duration=0.2 -ac 2 -f w64 -y '" + d + "/f.w64'", false, true,
         false},
    };
    for (const Made& f : files) {
        SCOPED_TRACE(f.path);
        make(f.command);
        RunResult r = run({kExe, "-v", f.path});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string info = shell("sndfile-info '" + f.path + "'");
        const std::string probe = shell("ffprobe -v error -show_streams -of flat '" + f.path + "'");
        std::string channels, rate, bits;
        unsigned long long frames;
        if (f.aiff) {
            channels = value(r.out, "COMM (", "Channels");
            rate = value(r.out, "COMM (", "Sample Rate");
            bits = value(r.out, "COMM (", "Sample Size");
            frames = std::stoull(value(r.out, "COMM (", "Sample Frames"));
        } else {
            channels = value(r.out, "fmt  (", "Channels");
            rate = value(r.out, "fmt  (", "Samples Per Sec");
            bits = value(r.out, "fmt  (", "Bits Per Sample");
            frames = data_size(r.out, "     data (", f.w64) / std::stoul(value(r.out, "fmt  (", "Block Align"));
        }
        // The second sndfile-info section sums up the file.
        const std::string summary = info.substr(info.rfind("------"));
        EXPECT_EQ(channels, tool_field(summary, "Channels"));
        EXPECT_EQ(rate, tool_field(summary, "Sample Rate"));
        EXPECT_EQ(std::to_string(frames), tool_field(summary, "Frames"));
        // libsndfile's sub format of signed PCM is its bytes per sample.
        EXPECT_EQ(std::strtoul(tool_field(summary, "Format").c_str(), nullptr, 16) & 0xFFFF, std::stoul(bits) / 8);
        EXPECT_EQ(channels, probe_field(probe, "channels"));
        EXPECT_EQ(rate, probe_field(probe, "sample_rate"));
        EXPECT_EQ(std::to_string(frames), probe_field(probe, "duration_ts"));
        // ffprobe names a RIFX file's samples little-endian: its codec is not compared.
        if (f.aiff || f.w64) {
            EXPECT_EQ(probe_field(probe, "codec_name"), "pcm_s" + bits + (f.big ? "be" : "le"));
        }
        // The check finds nothing wrong with any of them.
        RunResult c = run({kExe, "-c", f.path});
        EXPECT_EQ(c.status, 0) << c.out;
    }
}

}  // namespace
