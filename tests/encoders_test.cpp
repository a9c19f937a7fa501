// Files written by real encoders: the decoded headers show what the encoder
// was asked for, and the check finds nothing wrong with them.  sox is
// installed by the test script; the other tools are optional.
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "e2e.h"

namespace {

// Runs outside encoders through the shell, dumps the files they make and compares the decoded
// header fields with the settings on the encoder's command line. Expected values come from that
// command or from arithmetic on it, such as the block align from channels and bits. The broad test
// instead compares a checked dump with a plain one, after taking out the notes it allows. A
// missing tool skips a test or a row and does not fail it, so a pass says nothing about tools that
// are not installed. Each test writes to a scratch folder of its own.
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
        // Bytes in one frame across all channels: 2 channels of 24 bits give 6, and at 44100 Hz
        // the byte rate expected below is 264600.
        int align = c.channels * c.bits / 8;
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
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
        // A decoded field is printed as "label : value", so the absence of that separator shows
        // that -s decoded nothing.
        EXPECT_EQ(s.out.find(" : "), std::string::npos);
    }
}

// One AVI file takes 176x144 video at 25 frames a second and mono audio at 22050 Hz, so it has two
// stream headers and two formats, the video ones first.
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
    // The number is the four letters read as a little-endian value: v is 76 and s is 73, so 'vids'
    // shows as 73646976.
    EXPECT_EQ(field_value(r.out, "strh (", "Type"), "73646976h 'vids'");
    EXPECT_EQ(field_value(r.out, "strh (", "Scale"), "1");
    EXPECT_EQ(field_value(r.out, "strh (", "Rate"), "25");
    EXPECT_EQ(field_value(r.out, "strf (", "Width"), "176");
    EXPECT_EQ(field_value(r.out, "strf (", "Compression"), "47504A4Dh 'MJPG'");
    // field_value takes the first match after the head it is given, which in the whole dump is the
    // video stream's. The text is therefore cut at the audio stream header; without that, strf
    // would give the video format.
    std::size_t audio = r.out.find("Type : 73647561h 'auds'");
    ASSERT_NE(audio, std::string::npos) << r.out;
    std::string rest = r.out.substr(audio);
    EXPECT_EQ(field_value(rest, "strf (", "Samples Per Sec"), "22050");
    EXPECT_EQ(field_value(rest, "strf (", "Channels"), "1");
    EXPECT_EQ(field_value(rest, "strf (", "Bits Per Sample"), "16");
    EXPECT_NE(r.out.find("'movi'\n"), std::string::npos);
}

// Every encoder at hand, in the formats it writes: under -c exactly the
// plain dump, status 0, in both dumps; a stream written to a pipe may earn
// placeholder notes, nothing else.  The run prints how many files each
// encoder made and what the check said.
TEST(Encoders, CheckFindsNothingWrong)
{
    // One folder serves all the tools because commands build on files made before them: sndfile
    // commands read in.wav and in6.wav, webp commands read a.png, b.png and a.gif. A new command
    // must not reuse a name another one still needs.
    ScratchDir dir;
    const std::string d = dir.path + "/";
    struct Tool {
        const char* name;
        std::vector<const char*> needs;     // the commands the files need
        // The loop below finds the file by this rule, so a new command has to name its output
        // after its inputs, and the name must end at a space or at the end of the command.
        std::vector<std::string> commands;  // each makes the file named last in it
    };
    const std::string sox = "sox -n -r 8000 -c 1 ", tone = " synth 0.1 sine 440";
    const std::string sine = "ffmpeg -nostdin -loglevel error -f lavfi -i sine=sample_rate=8000 -t 0.1 ";
    const std::string av = "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi "
                           "-i sine=sample_rate=22050 -t 1 ";
    const std::string testsrc = "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 ";
    // Makes the two pictures the webp commands use. It is joined to the first of them, so that
    // command has to stay first.
    const std::string png = "ffmpeg -nostdin -loglevel error -f lavfi -i \"color=c=red@0.5:s=64x48,format=rgba\" "
                            "-frames:v 1 -y " + d + "a.png && ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=s=64x48 "
                            "-frames:v 1 -y " + d + "b.png && ";
    const std::string gif = "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -t 0.6 -y " + d + "a.gif && ";
    const std::string gst = "gst-launch-1.0 -q audiotestsrc num-buffers=10 ! ";
    const std::string python = "python3 -c \"import wave; w = wave.open('%s', 'wb'); w.setnchannels(%d); "
                               "w.setsampwidth(%d); w.setframerate(8000); w.writeframes(bytes(%d)); w.close()\" ";
    auto py = [&](const char* name, int channels, int width, int frames) {
        char cmd[400];
        // The whole command has to fit in 399 characters, path included, since snprintf cuts off
        // the rest. bytes(n) wants a count of bytes: 2 channels of 1 byte and 801 frames make
        // 1602, which is even and needs no pad byte.
        std::snprintf(cmd, sizeof cmd, python.c_str(), (d + name).c_str(), channels, width, channels * width * frames);
        // The path is added once more as an argument the script does not read, which makes it the
        // last name in the command. Inside the script a quote and a comma follow it, and the
        // search below would take them as part of the name.
        return std::string(cmd) + d + name;
    };
    // Order counts within a tool, as with in.wav, which the first sndfile command makes for the
    // others. The SoundFont entries run true, which does nothing but succeed, so that files
    // already on the machine go through the same loop.
    std::vector<Tool> tools = {
        {"sox", {"sox"},
         {sox + "-b 8 " + d + "s8.wav synth 0.1001 sine 440", "sox -n -r 44100 -c 2 -b 24 " + d + "s24.wav" + tone,
          "sox -n -r 44100 -c 1 -b 32 " + d + "s32.wav" + tone, "sox -n -r 44100 -c 6 -b 16 " + d + "s6.wav" + tone,
          "sox -n -r 44100 -c 1 -e floating-point -b 32 " + d + "sf.wav" + tone,
          "sox -n -r 44100 -c 1 -e floating-point -b 64 " + d + "sd.wav" + tone, sox + "-e u-law " + d + "su.wav" + tone,
          "sox -n -r 8000 -c 2 -e a-law " + d + "sa.wav" + tone, sox + "-e ima-adpcm " + d + "si.wav" + tone,
          sox + "-e ms-adpcm " + d + "sm.wav" + tone, sox + "-e gsm-full-rate " + d + "sg.wav" + tone,
          sox + "-b 16 -t wav - synth 0.1 sine 440 > " + d + "sp.wav"}},
        {"ffmpeg", {"ffmpeg"},
         {sine + "-c:a pcm_u8 -y " + d + "f8.wav", sine + "-c:a pcm_s24le -y " + d + "f24.wav",
          sine + "-c:a pcm_f32le -y " + d + "ff.wav", sine + "-c:a pcm_f64le -y " + d + "fd.wav",
          sine + "-c:a pcm_alaw -y " + d + "fa.wav", sine + "-c:a pcm_mulaw -y " + d + "fu.wav",
          sine + "-c:a adpcm_ima_wav -y " + d + "fi.wav", sine + "-c:a adpcm_ms -y " + d + "fm.wav",
          sine + "-c:a mp2 -y " + d + "f2.wav", sine + "-c:a libmp3lame -y " + d + "f3.wav",
          sine + "-ac 6 -c:a pcm_s16le -y " + d + "f6.wav", sine + "-c:a pcm_s24le -rf64 always -y " + d + "frf64.wav",
          sine + "-c:a pcm_s16le -write_bext 1 -metadata title=T -y " + d + "fb.wav",
          sine + "-c:a pcm_s16le -f wav - > " + d + "fp.wav", av + "-c:v mjpeg -c:a pcm_s16le -y " + d + "f.avi",
          av + "-c:v mpeg4 -c:a mp2 -y " + d + "f2.avi", av + "-c:v mpeg4 -c:a libmp3lame -y " + d + "f3.avi",
          av + "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_alaw -y " + d + "fr.avi",
          testsrc + "-c:v mjpeg -f avi - > " + d + "fp.avi", testsrc + "-c:v libwebp -y " + d + "f.webp",
          testsrc + "-c:v libwebp -lossless 1 -y " + d + "fl.webp",
          testsrc + "-c:v libwebp_anim -f webp -loop 0 -y " + d + "fa.webp"}},
        {"sndfile-convert", {"sndfile-convert", "sox"},
         {sox + "-b 16 " + d + "in.wav" + tone + " && sndfile-convert -pcm24 " + d + "in.wav " + d + "n24.wav",
          "sndfile-convert -float32 " + d + "in.wav " + d + "nf.wav", "sndfile-convert -ulaw " + d + "in.wav " + d + "nu.wav",
          "sndfile-convert -alaw " + d + "in.wav " + d + "na.wav",
          "sndfile-convert -ima-adpcm " + d + "in.wav " + d + "ni.wav",
          "sndfile-convert -ms-adpcm " + d + "in.wav " + d + "nm.wav",
          "sndfile-convert -gsm610 " + d + "in.wav " + d + "ng.wav",
          "sndfile-convert -pcm16 " + d + "in.wav " + d + "n.rf64",
          "sox -n -r 44100 -c 6 -b 16 " + d + "in6.wav" + tone + " && sndfile-convert -pcm16 " + d + "in6.wav " + d + "n6.wav"}},
        {"webp", {"cwebp", "img2webp", "gif2webp", "ffmpeg"},
         {png + "cwebp -quiet " + d + "a.png -o " + d + "ca.webp", "cwebp -quiet " + d + "b.png -o " + d + "c.webp",
          "cwebp -quiet -lossless " + d + "a.png -o " + d + "cl.webp",
          "cwebp -quiet -metadata all " + d + "a.png -o " + d + "cm.webp",
          "img2webp -loop 0 " + d + "a.png " + d + "b.png -o " + d + "i.webp",
          "img2webp -lossy " + d + "a.png " + d + "b.png -o " + d + "il.webp",
          gif + "gif2webp -quiet " + d + "a.gif -o " + d + "g.webp",
          "gif2webp -quiet -lossy " + d + "a.gif -o " + d + "gl.webp"}},
        {"gstreamer", {"gst-launch-1.0"},
         {gst + "audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! filesink location=" + d + "g16.wav",
          gst + "audio/x-raw,format=F32LE,rate=44100,channels=2 ! wavenc ! filesink location=" + d + "gf.wav",
          gst + "audio/x-raw,format=S24LE,rate=48000,channels=6 ! wavenc ! filesink location=" + d + "g6.wav",
          gst + "audio/x-raw,rate=8000,channels=1 ! alawenc ! wavenc ! filesink location=" + d + "ga.wav",
          gst + "audio/x-raw,rate=8000,channels=1 ! mulawenc ! wavenc ! filesink location=" + d + "gu.wav",
          "gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48 ! jpegenc ! mux. "
              "audiotestsrc num-buffers=10 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! mux. avimux name=mux ! filesink location=" + d + "g.avi"}},
        // Even sizes: Python leaves out the pad byte after odd data (below).
        {"python wave", {"python3"},
         {py("p8.wav", 2, 1, 801), py("p16.wav", 2, 2, 800), py("p24.wav", 1, 3, 800), py("p32.wav", 2, 4, 800)}},
        {"Debian SoundFonts", {},
         {"true /usr/share/sounds/sf2/FluidR3_GM.sf2", "true /usr/share/sounds/sf2/TimGM6mb.sf2"}},
    };
    for (const Tool& t : tools) {
        bool missing = false;
        for (const char* need : t.needs) missing = missing || !have(need);
        if (missing) {
            std::printf("%s: not installed\n", t.name);
            continue;
        }
        int made = 0, notes = 0;
        for (const std::string& cmd : t.commands) {
            // The last path in the folder is the output: with in.wav and then n24.wav it is
            // n24.wav. Words after the name, such as sox's synth, are cut at the next space. With
            // no space left, find gives npos and substr takes the rest.
            std::size_t at = cmd.rfind(d);
            // SoundFont paths lie outside the folder, so the last word is taken instead.
            if (at == std::string::npos) at = cmd.rfind(' ') + 1;
            const std::string file = cmd.substr(at, cmd.find(' ', at) - at);
            // The brackets put a whole chain of commands under one redirection, and test -s also
            // turns away an empty file left by a failed encoder.
            if (std::system(("(" + cmd + ") >/dev/null 2>&1 && test -s " + file).c_str()) != 0)
                continue;  // a codec or plugin this build lacks
            made++;
            // -d is not passed to the program: it stands for the default dump and is taken out of
            // both command lines below.
            for (const char* mode : {"-d", "-s"}) {
                SCOPED_TRACE(file + " " + mode);
                std::vector<std::string> plain_argv{kExe, mode, file}, check_argv{kExe, "-c", mode, file};
                if (std::string(mode) == "-d") {
                    plain_argv.erase(plain_argv.begin() + 1);
                    check_argv.erase(check_argv.begin() + 2);
                }
                RunResult plain = run(plain_argv), checked = run(check_argv);
                EXPECT_EQ(checked.status, 0) << checked.out;
                std::string out = checked.out;
                // problems returns copies of the lines, so erasing from out inside the loop does
                // not disturb those still to come.
                for (const std::string& p : problems(out)) {
                    EXPECT_NE(p.find("! note [placeholder]"), std::string::npos) << p;
                    // Counted in the -s pass alone, or a note that shows in both dumps would count
                    // twice.
                    notes += std::string(mode) == "-s";
                    out.erase(out.find(p + "\n"), p.size() + 1);
                }
                EXPECT_EQ(out, plain.out);
            }
        }
        std::printf("%s: %d files, -c: %s\n", t.name, made,
                    notes ? (std::to_string(notes) + " placeholder notes on files written to a pipe").c_str()
                          : "nothing wrong");
    }
}

// Python's wave module writes no pad byte after data of odd size: the
// check says so once, on the data chunk.
TEST(Encoders, PythonWaveLeavesThePadOut)
{
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    ScratchDir dir;
    const std::string path = dir.path + "/odd.wav";
    // One channel of 1-byte samples makes 801 bytes of data, an odd size, which is what calls for
    // a pad byte.
    const std::string cmd = "python3 -c \"import wave; w = wave.open('" + path +
                            "', 'wb'); w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000); "
                            "w.writeframes(bytes(801)); w.close()\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RunResult r = run({kExe, "-c", "-s", path});
    // Comparing the whole list shows that this is the one problem found. The 17 spaces are the
    // indentation of a chunk at depth 1, 4 * 1 + 13 as in fields.
    EXPECT_EQ(problems(r.out),
              std::vector<std::string>{std::string(17, ' ') +
                                       "! warning [pad] the pad byte of data at 00000024 is missing at the end of the file"});
    EXPECT_EQ(r.status, 1);
}


// The other forms of the family, as the encoders write them: the same
// audio in AIFF, AIFF-C, big-endian RIFX and Sony Wave64.
struct FormCase {
    const char* name;
    const char* tool;
    std::string command;  // {out} is the file written, less its ending
    // Kept apart from the command because one base name can serve both input and output: the RIFX
    // row converts .wav into .big.wav.
    const char* ending;
    const char* line;     // the start of the first chunk line
    const char* head;     // the line of the chunk the fields are under
    std::vector<std::pair<std::string, std::string>> fields;
};

TEST(Encoders, OtherForms)
{
    // What 16-bit mono at 8000 Hz must show whatever the container. RIFX and Wave64 rows share it,
    // so a byte order mistake in one of them shows up as a wrong number.
    const std::vector<std::pair<std::string, std::string>> pcm16 = {
        {"Channels", "1"}, {"Samples Per Sec", "8000"}, {"Bits Per Sample", "16"}, {"Block Align", "2"}};
    // Sample frames are the rate times 0.1 s: 4410 at 44100 Hz, 800 at 8000 Hz. Compression types
    // read in the order of their letters, 4E4F4E45 for 'NONE', because AIFF-C is big-endian,
    // unlike the AVI codes above.
    const std::vector<FormCase> cases = {
        {"sox aiff", "sox", "sox -n -r 44100 -c 2 -b 16 {out}.aiff synth 0.1 sine 440", ".aiff", "00000000 FORM (", "COMM (",
         {{"Channels", "2"}, {"Sample Frames", "4410"}, {"Sample Size", "16"}, {"Sample Rate", "44100"}}},
        {"sox aifc", "sox", "sox -n -r 22050 -c 1 -b 16 {out}.aifc synth 0.1 sine 440", ".aifc", "00000000 FORM (", "COMM (",
         {{"Channels", "1"}, {"Sample Rate", "22050"}, {"Compression Type", "4E4F4E45h 'NONE'"},
          {"Compression Name", "\"not compressed\""}}},
        {"sox rifx", "sox", "sox -n -r 8000 -c 1 -b 16 -B {out}.wav synth 0.1 sine 440", ".wav", "00000000 RIFX (", "fmt  (",
         pcm16},
        {"sox w64", "sox", "sox -n -r 48000 -c 2 -b 24 {out}.w64 synth 0.1 sine 440", ".w64", "00000000 riff (", "fmt  (",
         {{"Channels", "2"}, {"Samples Per Sec", "48000"}, {"Bits Per Sample", "24"}, {"Block Align", "6"}}},
        {"ffmpeg aiff", "ffmpeg", "ffmpeg -loglevel error -f lavfi -i sine=sample_rate=8000:duration=0.1 -f aiff -y {out}.aiff",
         ".aiff", "00000000 FORM (", "COMM (", {{"Channels", "1"}, {"Sample Frames", "800"}, {"Sample Rate", "8000"}}},
        {"ffmpeg w64", "ffmpeg", "ffmpeg -loglevel error -f lavfi -i sine=sample_rate=8000:duration=0.1 -f w64 -y {out}.w64",
         ".w64", "00000000 riff (", "fmt  (", pcm16},
        {"sndfile aiff", "sndfile-convert", "sox -n -r 8000 -c 1 -b 16 {out}.wav synth 0.1 sine 440 && sndfile-convert {out}.wav {out}.aif",
         ".aif", "00000000 FORM (", "COMM (", {{"Channels", "1"}, {"Sample Frames", "800"}, {"Sample Rate", "8000"}}},
        {"sndfile aifc", "sndfile-convert",
         "sox -n -r 8000 -c 1 -b 16 {out}.wav synth 0.1 sine 440 && sndfile-convert -ulaw {out}.wav {out}.aif",
         ".aif", "00000000 FORM (", "COMM (", {{"Sample Size", "8"}, {"Compression Type", "756C6177h 'ulaw'"}, {"Compression Name", "\"\""}}},
        {"sndfile rifx", "sndfile-convert",
         "sox -n -r 8000 -c 1 -b 16 {out}.wav synth 0.1 sine 440 && sndfile-convert -endian=big {out}.wav {out}.big.wav",
         ".big.wav", "00000000 RIFX (", "fmt  (", pcm16},
        {"sndfile w64", "sndfile-convert", "sox -n -r 8000 -c 1 -b 16 {out}.wav synth 0.1 sine 440 && sndfile-convert {out}.wav {out}.w64",
         ".w64", "00000000 riff (", "fmt  (", pcm16},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // sox is asked for in each row because the sndfile commands make their input with it. A
        // row without its tools is passed over and the rest still run.
        if (!have(c.tool) || !have("sox")) continue;
        // A new folder for each row, as they all use the base name f.
        ScratchDir dir;
        const std::string base = dir.path + "/f";
        // Fills in every {out} of the command. The path is quoted and the ending follows outside
        // the quotes, which the shell joins into one word. The braces are escaped because they are
        // special in a regular expression.
        std::string cmd = std::regex_replace(c.command, std::regex("\\{out\\}"), "'" + base + "'");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string path = base + c.ending;
        RunResult r = run({kExe, path});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
        for (const auto& [label, want] : c.fields) EXPECT_EQ(field_value(r.out, c.head, label), want) << label << "\n" << r.out;
        // Nothing is wrong with what the encoders write.
        RunResult k = run({kExe, "-c", path});
        EXPECT_EQ(k.status, 0) << k.out;
        // Status 0 still allows notes, so the output is searched for problem marks as well.
        EXPECT_EQ(k.out.find("! "), std::string::npos) << k.out;
        RunResult s = run({kExe, "-s", path});
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.out.find(" : "), std::string::npos);
        RunResult v = run({kExe, "-v", path});
        EXPECT_EQ(v.status, 0) << v.out;
    }
}

}  // namespace
