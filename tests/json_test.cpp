// The JSON Lines output (-j): exact records for the cases that decide the
// format, and the pairing of text and JSON runs over fixtures, odd names
// and encoder-made files in every mode.
#include <cstdlib>

#include "e2e.h"

namespace {

// A file name's JSON members, for the exact cases.
std::string rec(const std::string& kind, const std::string& rest, const std::string& file = "{dir}/a")
{
    // Both rest and file go in as they are, so callers must already have written them as JSON.
    // That also lets a case close the file string itself and slip in a member after it, as the
    // names with "file_bytes" do.
    return "{\"record\":\"" + kind + "\",\"file\":\"" + file + "\"," + rest + "}\n";
}

std::string end_ok(int chunks, const std::string& file = "{dir}/a")
{
    // The count takes in lists as well as plain chunks: small_wave() gives 3, for RIFF, fmt and
    // data.
    return rec("end", "\"status\":\"ok\",\"chunks\":" + std::to_string(chunks), file);
}

// RF64 WAVE whose form and data sizes are placeholders that ds64 resolves:
// 88 bytes.
Bytes rf64_wave()
{
    // The 28 bytes are 64-bit values, low half first: form size 80 (88 less the 8-byte header),
    // data size 8, sample count 2 (8 bytes at 4 a frame), then a table length of 0. They must
    // agree with the chunks below, which put ds64 at 12, fmt at 48 and data at 72.
    Bytes ds64 = chunk("ds64", cat({le32(80), le32(0), le32(8), le32(0), le32(2), le32(0), le32(0)}));
    Bytes b = sized("RF64", 0xFFFFFFFF, "WAVE") + ds64 + chunk("fmt ", fmt_pcm(2, 44100, 16)) +
              sized("data", 0xFFFFFFFF, Bytes(8, '\0'));
    return b;
}

// The length has to be given, since the id starts with a NUL and would otherwise be taken as an
// empty string.
const Bytes kOddId = Bytes("\0\x80\xff\"", 4);

// A movi list of 3,000 frames of three streams and sizes from 0 to 40,
// an odd id among them, and a last frame that claims 150,000,000 bytes.
Bytes many_frames()
{
    Bytes frames;
    const char* const ids[] = {"00dc", "01wb", "02tx", "\x01\x02\x03\x04"};
    // Every seventh frame, from the first on, takes the odd id; the rest go by i % 3. So i = 7
    // gives the odd id with 7 bytes, and i = 8 gives "02tx" with 8.
    for (int i = 0; i < 3000; i++) frames += chunk(ids[i % 7 == 0 ? 3 : i % 3], Bytes(static_cast<std::size_t>(i % 41), 'f'));
    // Only two bytes follow this header, so the claimed size runs far past the end of both its
    // list and the file.
    frames += sized("00dc", 150000000, "ab");
    return riff("AVI ", {lst("movi", {frames})});
}

TEST(JsonOutput, Records)
{
    // Kept apart from wave_data because a chunk's field records come after its own record and
    // before the next chunk's. RIFF's 40 is 4 for the list type, 24 for fmt and 12 for data, which
    // places data at 36.
    const std::string wave = rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"RIFF\",\"size\":40,\"list_type\":\"WAVE\"") +
                             rec("chunk", "\"offset\":12,\"parent\":0,\"depth\":1,\"id\":\"fmt \",\"size\":16");
    const std::string wave_data = rec("chunk", "\"offset\":36,\"parent\":0,\"depth\":1,\"id\":\"data\",\"size\":4");
    // The value is put in without quotes so that a number stays a JSON number, while text is
    // always a string. The chunk offset is fixed at 12, where fmt starts in small_wave().
    auto field = [](const std::string& name, const std::string& value, const std::string& text) {
        return rec("field", "\"chunk\":12,\"id\":\"fmt \",\"name\":\"" + name + "\",\"value\":" + value +
                                ",\"text\":\"" + text + "\"");
    };
    // The output is compared exactly, so member order counts too. A list type of which only "WA"
    // is there gives "cut":true in place of "list_type", and the chunk still counts in the end
    // record. A file that can't be opened gets an error record but no end record. In a name that
    // is not UTF-8, each bad run becomes one U+FFFD: \xff is one and the unfinished \xe2\x82
    // another. "file_bytes" then spells the name with one character a byte, so it can still be
    // told from other names.
    const std::vector<Case> cases = {
        {"standard", {{"a", small_wave()}}, {"-j", "-s", "@a"}, wave + wave_data + end_ok(3), false, 0},
        {"upper-case J", {{"a", small_wave()}}, {"-s", "@a", "-J"}, wave + wave_data + end_ok(3), false, 0},
        {"fields", {{"a", small_wave()}}, {"-j", "@a"},
         wave + field("Format Tag", "1", "0001h") + field("Channels", "2", "2") + field("Samples Per Sec", "44100", "44100") +
             field("Avg Bytes Per Sec", "176400", "176400") + field("Block Align", "4", "4") +
             field("Bits Per Sample", "16", "16") + wave_data + end_ok(3),
         false, 0},
        {"ids of any byte", {{"a", list("LIST", "\\\x01~\x7f", {sized(kOddId, 0)})}}, {"-j", "-s", "@a"},
         rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"LIST\",\"size\":12,\"list_type\":\"\\u005c\\u0001~\\u007f\"") +
             rec("chunk", "\"offset\":12,\"parent\":0,\"depth\":1,\"id\":\"\\u0000\\u0080\\u00ff\\u0022\",\"size\":0") + end_ok(2),
         false, 0},
        {"RF64 sizes", {{"a", rf64_wave()}}, {"-j", "-s", "@a"},
         rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"RF64\",\"size\":4294967295,\"size64\":80,\"list_type\":\"WAVE\"") +
             rec("chunk", "\"offset\":12,\"parent\":0,\"depth\":1,\"id\":\"ds64\",\"size\":28") +
             rec("chunk", "\"offset\":48,\"parent\":0,\"depth\":1,\"id\":\"fmt \",\"size\":16") +
             rec("chunk", "\"offset\":72,\"parent\":0,\"depth\":1,\"id\":\"data\",\"size\":4294967295,\"size64\":8") +
             end_ok(4),
         false, 0},
        {"list type cut by the end of the file", {{"a", sized("RIFF", 20, "WA")}}, {"-j", "-s", "@a"},
         rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"RIFF\",\"size\":20,\"cut\":true") +
             rec("error", "\"message\":\"chunk error.\"") + rec("end", "\"status\":\"failed\",\"chunks\":1"),
         false, 255},
        {"empty file", {{"a", ""}}, {"-j", "@a"},
         rec("error", "\"message\":\"chunk error.\"") + rec("end", "\"status\":\"failed\",\"chunks\":0"), false, 255},
        {"two files, then one missing", {{"a", sized("JUNK", 0)}, {"b", sized("JUNK", 0)}}, {"-j", "-s", "@a", "@b", "@c"},
         rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"JUNK\",\"size\":0") + end_ok(1) +
             rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"JUNK\",\"size\":0", "{dir}/b") + end_ok(1, "{dir}/b") +
             rec("error", "\"message\":\"{dir}/c can not open.\"", "{dir}/c"),
         false, 255, "{exe}: {dir}/c: No such file or directory\n"},
        {"name with a quote, a backslash, a newline and UTF-8", {{"q\"b\\n\nu\xc3\xa9", sized("JUNK", 0)}},
         {"-j", "@q\"b\\n\nu\xc3\xa9"},
         rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"JUNK\",\"size\":0", "{dir}/q\\\"b\\\\n\\nu\xc3\xa9") +
             end_ok(1, "{dir}/q\\\"b\\\\n\\nu\xc3\xa9"),
         false, 0},
        {"name that is not UTF-8", {{"x\xff\xe2\x82", sized("JUNK", 0)}}, {"-j", "@x\xff\xe2\x82", "@\x01\xc0"},
         rec("chunk", "\"offset\":0,\"depth\":0,\"id\":\"JUNK\",\"size\":0",
             "{dir}/x\xef\xbf\xbd\xef\xbf\xbd\",\"file_bytes\":\"{dir}/x\\u00ff\\u00e2\\u0082") +
             end_ok(1, "{dir}/x\xef\xbf\xbd\xef\xbf\xbd\",\"file_bytes\":\"{dir}/x\\u00ff\\u00e2\\u0082") +
             rec("error", "\"message\":\"{dir}/\\u0001\xef\xbf\xbd can not open.\"",
                 "{dir}/\\u0001\xef\xbf\xbd\",\"file_bytes\":\"{dir}/\\u0001\\u00c0"),
         false, 255, "{exe}: {dir}/\x01\xc0: No such file or directory\n"},
    };
    for (const Case& c : cases) run_case(c);
}

// Four-character codes are strings, other values numbers (floats too), as
// the text shows; a field names its chunk's id, an entry of a repeated
// table its place; a chunk names the chunk that holds it.
TEST(JsonOutput, FieldValues)
{
    ScratchDir dir;
    RunResult r = run({kExe, "-j", dir.file("a", small_avi())});
    EXPECT_EQ(r.status, 0);
    // The type's text is the little-endian number, so 'vids' reads 73646976h with the s on top. A
    // zero compression is still a code, hence four NUL characters and not the number 0. The parent
    // of strh is strl at 88, its nearest list, and not the RIFF.
    for (const char* want :
         {"\"chunk\":100,\"id\":\"strh\",\"name\":\"Type\",\"value\":\"vids\",\"text\":\"73646976h 'vids'\"}",
          "\"chunk\":100,\"id\":\"strh\",\"name\":\"Quality\",\"value\":-1,\"text\":\"-1\"}",
          "\"chunk\":164,\"id\":\"strf\",\"name\":\"Compression\",\"value\":\"\\u0000\\u0000\\u0000\\u0000\",\"text\":\"00000000h\"}",
          "\"chunk\":24,\"id\":\"avih\",\"name\":\"Flags\",\"value\":16,\"text\":\"00000010h\"}",
          "\"offset\":100,\"parent\":88,\"depth\":3,\"id\":\"strh\""})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;

    // A cue point is 24 bytes, so with the 4-byte count and two points the body is 52 bytes. The
    // chunk at 12 then ends at 72, the offset expected for acid below.
    const Bytes point = cat({le32(7), le32(0), Bytes("data"), le32(0), le32(0), le32(0)});
    // 0x42F10000 is the float 120.5: exponent 133 - 127 = 6, and 64 * (1 + 113/128) = 120.5. It is
    // exact in binary, so the printed value has no rounding to allow for.
    const Bytes acid = cat({le32(0), le16(60), le16(0), le32(0), le32(8), le16(4), le16(4), le32(0x42F10000)});
    r = run({kExe, "-j", "-v", dir.file("b", riff("WAVE", {chunk("cue ", le32(2) + point + point), chunk("acid", acid)}))});
    EXPECT_EQ(r.status, 0);
    // The count comes without an index, as it belongs to the chunk and not to an entry. The comma
    // after each value keeps 7 from matching 70.
    for (const char* want : {"\"chunk\":12,\"id\":\"cue \",\"name\":\"Cue Points\",\"value\":2,",
                             "\"chunk\":12,\"id\":\"cue \",\"index\":0,\"name\":\"Cue Point ID\",\"value\":7,",
                             "\"chunk\":12,\"id\":\"cue \",\"index\":1,\"name\":\"Sample Offset\",\"value\":0,",
                             "\"chunk\":72,\"id\":\"acid\",\"name\":\"Tempo\",\"value\":120.5,\"text\":\"120.5\"}"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    // Two points have the places 0 and 1; an index of 2 would mean that the table was read past
    // its count.
    EXPECT_EQ(r.out.find("\"index\":2"), std::string::npos) << r.out;
}

// A text value holds at most the first 65,536 bytes of its text; a field
// whose text goes on past them says "cut":true.  Exactly 65,536 bytes, or
// a NUL after them, is the whole text.
TEST(JsonOutput, LongTextIsMarkedCut)
{
    // One text goes past the limit, one ends right at it with the chunk, and one ends at it with
    // NULs still in the chunk. The last two tell a full buffer from a text that was really cut.
    const Bytes info = lst("INFO", {chunk("ICMT", Bytes(70000, 'a')), chunk("INAM", Bytes(65536, 'b')),
                                    chunk("ISFT", Bytes(65536, 'c') + Bytes(2, '\0'))});
    ScratchDir dir;
    RunResult r = run({kExe, "-j", "-v", dir.file("a", riff("WAVE", {info}))});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> fields;
    // Splitting at newlines is sound because a newline inside a string is written as an escape.
    // The 17 compared characters are the whole opening of a field record, so chunk and end records
    // are passed over.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (r.out.compare(at, 17, "{\"record\":\"field\"") == 0) fields.push_back(r.out.substr(at, end - at));
    // Must stop the test on a mismatch, as the lines below index the three fields in file order.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_NE(fields[0].find("\"value\":\"" + std::string(65536, 'a') + "\",\"cut\":true,\"text\":"),
              std::string::npos);
    // With "text" required straight after the value, a stray "cut" member would break the match.
    EXPECT_NE(fields[1].find("\"value\":\"" + std::string(65536, 'b') + "\",\"text\":"), std::string::npos);
    EXPECT_NE(fields[2].find("\"value\":\"" + std::string(65536, 'c') + "\",\"text\":"), std::string::npos);
}

// Every mode over every kind of fixture: the records stand for the text.
TEST(JsonOutput, PairsWithTextInEveryMode)
{
    // Without Python, add() and check() do nothing and the test would pass having compared
    // nothing, so it is reported as skipped.
    if (!JsonPairing::available()) GTEST_SKIP() << "python3 was not found";
    ScratchDir dir;
    Bytes avi = small_avi();
    // Byte 150 falls inside the body of strh, which runs from 108 to 164, so the headers are whole
    // and the fields are not.
    Bytes cut_avi = avi.substr(0, 150);
    Bytes bad_strh = small_avi();
    // 0x68 is 104, the size field of the strh chunk at 100.
    patch_u32(bad_strh, 0x68, 2);  // a stream header of two bytes
    // The first two entries and the fifth are picked by position for the runs over several files
    // below, so new fixtures belong at the end. The name is also the file name, which is how
    // quotes, newlines and bad UTF-8 get into the records. The non-UTF-8 one mixes a lone
    // continuation byte, an encoded surrogate and a cut sequence with a valid four-byte character.
    const std::vector<std::pair<std::string, Bytes>> fixtures = {
        {"wave", small_wave()},
        {"avi", avi},
        {"cut avi", cut_avi},
        {"short strh", bad_strh},
        {"rf64", rf64_wave()},
        {"nested", nested(40)},
        {"animation frame", riff("WEBP", {chunk("ANMF", Bytes(16, '\0') + lst("INFO", {chunk("ISFT", "ab")}) + chunk("VP8 ", "xy"))})},
        {"overlap", overlapping_lists()},
        {"odd ids", riff("\x80\xff\0\\", {sized(kOddId, 2, "ab"), lst(Bytes(4, '\0'), {chunk("\n\r\t\"", "x")})})},
        {"cut list type", sized("RIFF", 20, "WA")},
        {"cut size", small_wave().substr(0, 42)},
        {"empty", ""},
        {"past the end", small_wave() + "abc"},
        {"quote\" backslash\\ newline\n", small_wave()},
        {"not UTF-8 \xff\x80\xed\xa0\x80\xf0\x9f\x98 ok \xf0\x9f\x98\x80", avi},
        // Records longer than a quarter of a kilobyte, many times the
        // output buffer, the last of a size of nine digits.
        {std::string(200, 'n'), many_frames()},
    };
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : fixtures) paths.push_back(dir.file(name, bytes));
    // Shared by all modes, so that Python is started once for the whole test.
    JsonPairing pairing;
    const std::vector<std::vector<std::string>> modes = {{"-s"}, {}, {"-v"}, {"-c"}, {"-s", "-c"}, {"-v", "-c"}};
    for (const auto& mode : modes) {
        for (const std::string& path : paths) {
            std::vector<std::string> argv{kExe};
            argv.insert(argv.end(), mode.begin(), mode.end());
            argv.push_back(path);
            pairing.run_and_add(argv);
        }
        // All files in one run, and a run that stops at a missing file.
        std::vector<std::string> all{kExe};
        all.insert(all.end(), mode.begin(), mode.end());
        all.insert(all.end(), paths.begin(), paths.begin() + 2);
        all.push_back(paths[4]);
        pairing.run_and_add(all);
        // Extends the run above: the missing name is itself not UTF-8, and the wave after it shows
        // that both outputs stop at the same place.
        all.push_back(dir.path + "/missing \xff");
        all.push_back(paths[0]);
        pairing.run_and_add(all);
    }
    // Until here only exit status and standard error have been compared; the records are matched
    // with the text in this call.
    pairing.check();
}

// A pipe has no length: chunk open error, then the end record.
TEST(JsonOutput, PipeIsReadForward)
{
    // The shell's printf makes the 12 bytes, with a size of 4 that the list type uses up. The walk
    // therefore ends exactly where the pipe does, and the status is ok. A pipeline exits with its
    // last command's status, which is the one checked below.
    RunResult r = run({"/bin/sh", "-c", "printf 'RIFF\\004\\0\\0\\0WAVE' | '" + kExe + "' -j /dev/stdin"});
    EXPECT_EQ(r.out, "{\"record\":\"chunk\",\"file\":\"/dev/stdin\",\"offset\":0,\"depth\":0,\"id\":\"RIFF\","
                     "\"size\":4,\"list_type\":\"WAVE\"}\n"
                     "{\"record\":\"end\",\"file\":\"/dev/stdin\",\"status\":\"ok\",\"chunks\":1}\n");
    EXPECT_EQ(r.status, 0);
}

// A write error is reported on standard error, as without -j.
TEST(JsonOutput, WriteError)
{
    ScratchDir dir;
    RunOptions opt;
    // This device can be opened but refuses every write with "no space left", which gives the
    // message below its wording.
    opt.stdout_to = "/dev/full";
    RunResult r = run({kExe, "-j", "-s", dir.file("deep", nested(2000))}, opt);
    EXPECT_EQ(r.status, 255);
    // The match is exact, so the failure has to be reported once and not for each record.
    EXPECT_EQ(r.err, kExe + ": write error on standard output: No space left on device\n");
}

// Files made by encoders, paired in every mode.
TEST(JsonOutput, PairsOnEncoderFiles)
{
    if (!JsonPairing::available()) GTEST_SKIP() << "python3 was not found";
    ScratchDir dir;
    struct Maker {
        std::string ext, command;  // "{out}" is the file to write
    };
    std::vector<Maker> makers;
    if (have("sox")) {
        makers.push_back({".wav", "sox -n -r 8000 -c 1 -b 8 {out} synth 0.1 sine 440"});
        makers.push_back({".wav", "sox -n -r 44100 -c 2 -b 24 {out} synth 0.1 sine 440"});
        makers.push_back({".wav", "sox -n -r 22050 -c 2 -e ms-adpcm {out} synth 0.1 sine 440"});
    }
    if (have("ffmpeg")) {
        const std::string ff = "ffmpeg -loglevel error -f lavfi ";
        // Two streams in one file, so that video and audio format fields both occur.
        makers.push_back({".avi", ff + "-i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                                       "-t 1 -c:v mjpeg -c:a pcm_s16le -ac 1 -y {out}"});
        makers.push_back({".wav", ff + "-i sine=duration=0.2 -rf64 always -y {out}"});
        makers.push_back({".webp", ff + "-i testsrc=size=64x48 -frames:v 1 -y {out}"});
        makers.push_back({".wav", ff + "-i sine=duration=0.2 -c:a mp2 -y {out}"});
    }
    // Either tool will do; with neither there is nothing to pair, and a pass would say too much.
    if (makers.empty()) GTEST_SKIP() << "neither sox nor ffmpeg is installed";
    JsonPairing pairing;
    for (std::size_t i = 0; i < makers.size(); i++) {
        // The index keeps apart the files that share an extension.
        std::string path = dir.path + "/" + std::to_string(i) + makers[i].ext;
        std::string cmd = makers[i].command;
        // The path is quoted for the shell. A command without "{out}" would make replace() throw,
        // so each maker needs it once.
        cmd.replace(cmd.find("{out}"), 5, "'" + path + "'");
        SCOPED_TRACE(cmd);
        // Ends the test, since without the file the runs below would only pair failures.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        for (const std::vector<std::string>& mode :
             std::vector<std::vector<std::string>>{{"-s"}, {}, {"-v"}, {"-c"}, {"-v", "-c"}}) {
            std::vector<std::string> argv{kExe};
            argv.insert(argv.end(), mode.begin(), mode.end());
            argv.push_back(path);
            RunResult r = pairing.run_and_add(argv);
            // Unlike the damaged fixtures above, these files must also dump without failure, in
            // the -c modes too; the pairing alone would accept two runs that fail alike.
            EXPECT_EQ(r.status, 0) << r.out;
        }
    }
    pairing.check();
}

}  // namespace
