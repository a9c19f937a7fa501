// End-to-end tests of the verbose dump (-v) on built files: every layout
// on a header cut short, counts that claim more than the chunk holds, text
// escapes, the chunks inside a WebP animation frame, and ds64.
#include <utility>

#include "e2e.h"

namespace {

// The verbose dump of one chunk of the given id and data directly inside
// a RIFF form, and the field lines it must show.
struct ChunkCase {
    const char* name;
    Bytes file;
    std::string out;
};

// The length is passed because the bytes hold NULs, at which a plain C string would end after its
// first byte. The dump prints the first three groups from little-endian integers and the last
// eight bytes in file order, so 01 00 00 00 shows as 00000001 while 80 00 stays 8000.
const Bytes kGuidPcm("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16);

// Builds the 40-byte extensible wave format: 18 bytes up to and including the size word, then the
// 22 bytes which that word announces (valid bits, channel mask and the 16-byte sub format). The
// sample rate is fixed at 48000, and the valid bits repeat the container bits.
Bytes fmt_ext(std::uint16_t channels, std::uint16_t bits, std::uint32_t mask)
{
    // Bytes per sample frame, on which the byte rate below is built: 6 channels of 24 bits give 6
    // * 24 / 8 = 18, and 48000 * 18 = 864000. The division is exact only for a bit depth and
    // channel count whose product is a multiple of 8.
    std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    return cat({le16(0xFFFE), le16(channels), le32(48000), le32(48000u * align), le16(align), le16(bits), le16(22),
                le16(bits), le32(mask), kGuidPcm});
}

// The rows for the first 16 bytes of fmt_ext(6, 24, ...). They are tied to those arguments:
// another channel count or depth changes the channels, byte rate, align or bits rows, so such a
// caller needs rows of its own.
const Rows kFmtHead = {{"Format Tag", "FFFEh (Extensible)"}, {"Channels", "6"},        {"Samples Per Sec", "48000"},
                       {"Avg Bytes Per Sec", "864000"},      {"Block Align", "18"},    {"Bits Per Sample", "24"}};

// Takes the first list by value, so the caller's list, often a shared constant such as kFmtHead,
// stays as it was while the copy grows. Row order is kept, which matters because the rows are
// compared as consecutive lines of output.
Rows plus(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A wave format of tag with extra bytes after its Size, and the lines of
// its fixed part (names of tags as the verbose dump gives them).
Bytes fmt_with(std::uint16_t tag, const Bytes& extra)
{
    // The size word is taken from extra itself, so the two cannot disagree as long as extra stays
    // below 65536 bytes. The fixed part is 18 bytes long, so a cut at 18 + n keeps n bytes of
    // extra. The byte rate of 16000 and the sample rate of 44100 also serve the duration sums in
    // DerivedValues.
    return cat({le16(tag), le16(1), le32(44100), le32(16000), le16(1152), le16(0),
                le16(static_cast<std::uint16_t>(extra.size())), extra});
}

Rows fmt_head(const std::string& tag, std::size_t extra)
{
    // These values mirror the constants in fmt_with and must change together with them. The caller
    // passes the length of the extra bytes by hand, for example 12 for the MP3 block of 2 + 4 + 2
    // + 2 + 2 bytes.
    return {{"Format Tag", tag},       {"Channels", "1"},        {"Samples Per Sec", "44100"},
            {"Avg Bytes Per Sec", "16000"}, {"Block Align", "1152"}, {"Bits Per Sample", "0"},
            {"Size", std::to_string(extra)}};
}

// Each layout whole, and cut short inside its chunk: the lines stop at the
// last whole field; nothing is read from the bytes after the chunk.
TEST(VerboseDump, HeadersWholeAndCut)
{
    const Bytes fmt = fmt_ext(6, 24, 0x3F);
    const Rows ext = {{"Size", "22"},
                      {"Valid Bits Per Sample", "24"},
                      {"Channel Mask", "0000003Fh (FL FR FC LFE BL BR)"},
                      {"Sub Format", "00000001-0000-0010-8000-00AA00389B71 (PCM)"}};
    // A count of 2 and two points of 24 bytes, 52 bytes in all. The second point has a different
    // id, position and sample offset, so rows repeated from the first point would be noticed.
    const Bytes cue = cat({le32(2), le32(1), le32(0), Bytes("data"), le32(0), le32(0), le32(0), le32(2), le32(10),
                           Bytes("data"), le32(0), le32(0), le32(4410)});
    const Rows cue_rows = {{"Cue Points", "2"},  {"Cue Point ID", "1"},  {"Position", "0"},
                           {"Data Chunk ID", "61746164h 'data'"},       {"Chunk Start", "0"},
                           {"Block Start", "0"}, {"Sample Offset", "0"}, {"Cue Point ID", "2"},
                           {"Position", "10"},   {"Data Chunk ID", "61746164h 'data'"},
                           {"Chunk Start", "0"}, {"Block Start", "0"},  {"Sample Offset", "4410"}};
    // Nine 32-bit header fields (36 bytes), then one loop of six (24 bytes). The header's loop
    // count of 1 is what announces that loop.
    const Bytes smpl = cat({le32(0), le32(0), le32(22675), le32(60), le32(0), le32(0), le32(0), le32(1), le32(0),
                            le32(7), le32(1), le32(100), le32(200), le32(0), le32(3)});
    const Rows smpl_rows = {{"Manufacturer", "00000000h"}, {"Product", "00000000h"},   {"Sample Period", "22675"},
                            {"MIDI Unity Note", "60"},      {"MIDI Pitch Fraction", "00000000h"},
                            {"SMPTE Format", "0"},          {"SMPTE Offset", "00000000h"}, {"Sample Loops", "1"},
                            {"Sampler Data", "0"},          {"Cue Point ID", "7"},     {"Type", "1 (Alternating)"},
                            {"Start", "100"},               {"End", "200"},            {"Fraction", "0"},
                            {"Play Count", "3"}};
    // The last four bytes are the little-endian float 0x42F00000, which is 120. The 0x8000 word
    // and the 32-bit zero after it lie between the root note and the beats and have no row of
    // their own, so a decoder has to step over those six bytes to find the 8 beats.
    const Bytes acid = cat({le32(0x3), le16(60), le16(0x8000), le32(0), le32(8), le16(4), le16(4),
                            Bytes("\0\0\xf0\x42", 4)});
    const Rows acid_rows = {{"Flags", "00000003h (ONE_SHOT ROOT_NOTE_SET)"}, {"Root Note", "60"}, {"Beats", "8"},
                            {"Meter Denominator", "4"}, {"Meter Numerator", "4"}, {"Tempo", "120"}};
    // The text fields are padded with NULs to their fixed widths of 256, 32 and 32 bytes, while
    // the date (10) and time (8) fill theirs. That puts the time reference at offset 338, the
    // version at 346 and the UMID at 348. The coding history has no fixed width: it is what
    // remains after the 602 fixed bytes.
    Bytes bext = cat({Bytes("Desc"), Bytes(252, '\0'), Bytes("Orig"), Bytes(28, '\0'), Bytes(32, '\0'),
                      Bytes("2026-01-02"), Bytes("03:04:05"), le32(0xB3A73CE4), le32(0x1C), le16(2),
                      Bytes("\x06\x0a\x2b\x34") + Bytes(60, '\0'), le16(0xF9C0), le16(500), le16(0xFF9C), le16(0),
                      le16(0), Bytes(180, '\0'), Bytes("A=PCM\r\n")});
    // The time reference joins two 32-bit halves, low half first: 0x1C * 2^32 + 0xB3A73CE4 =
    // 123273166052. Loudness values are signed hundredths: 0xF9C0 is -1600 and shows as -16.00,
    // 0xFF9C is -100 and shows as -1.00. The CR and LF that end the history appear as escapes,
    // which keeps the row on one line.
    const Rows bext_rows = {{"Description", "\"Desc\""},
                            {"Originator", "\"Orig\""},
                            {"Originator Reference", "\"\""},
                            {"Origination Date", "\"2026-01-02\""},
                            {"Origination Time", "\"03:04:05\""},
                            {"Time Reference", "123273166052"},
                            {"Version", "2"},
                            {"UMID", "060A2B34" + std::string(120, '0')},
                            {"Loudness Value", "-16.00"},
                            {"Loudness Range", "5.00"},
                            {"Max True Peak Level", "-1.00"},
                            {"Max Momentary Loudness", "0.00"},
                            {"Max Short Term Loudness", "0.00"},
                            {"Coding History", "\"A=PCM\\x0D\\x0A\""}};
    // Versions 0 and 1 keep the loudness bytes reserved: no loudness rows.
    auto bext_of = [](std::uint16_t version) {
        // The layout is that of the version 2 chunk, but the ten loudness bytes are 0x7F instead
        // of zero. Should they be decoded, they would give visible values such as 326.39 (0x7F7F =
        // 32639), so a decoder that ignores the version cannot pass by luck.
        return cat({Bytes("Desc"), Bytes(252, '\0'), Bytes("Orig"), Bytes(28, '\0'), Bytes(32, '\0'),
                    Bytes("2026-01-02"), Bytes("03:04:05"), le32(44100), le32(0), le16(version),
                    Bytes("\x06\x0a\x2b\x34") + Bytes(60, '\0'), Bytes(10, '\x7f'), Bytes(180, '\0'), Bytes("A=PCM")});
    };
    const Bytes bext_v1 = bext_of(1), bext_v0 = bext_of(0);
    auto bext_old_rows = [](const char* version) {
        // Nine rows: the UMID is expected for both versions and is followed directly by the coding
        // history, with the loudness and reserved bytes stepped over in silence. The history must
        // therefore still be found at offset 602.
        return Rows{{"Description", "\"Desc\""},         {"Originator", "\"Orig\""},
                    {"Originator Reference", "\"\""},     {"Origination Date", "\"2026-01-02\""},
                    {"Origination Time", "\"03:04:05\""}, {"Time Reference", "44100"},
                    {"Version", version},                 {"UMID", "060A2B34" + std::string(120, '0')},
                    {"Coding History", "\"A=PCM\""}};
    };
    const Rows bext_v1_rows = bext_old_rows("1"), bext_v0_rows = bext_old_rows("0");
    // The canvas sizes are stored as 24-bit little-endian values less one: 0x00013F is 319 and
    // shows as 320, 0x0000EF is 239 and shows as 240. Three bytes without a row lie between the
    // flags and the width.
    const Bytes vp8x = cat({Bytes("\x30", 1), Bytes(3, '\0'), Bytes("\x3f\x01\0", 3), Bytes("\xef\0\0", 3)});
    // Nine 32-bit fields, 36 bytes, the first of which holds that same length. The short version
    // keeps 35 bytes, so just the flags at the end lose a byte and drop out.
    const Bytes anih = cat({le32(36), le32(4), le32(6), le32(32), le32(32), le32(0), le32(0), le32(10), le32(3)});
    const Rows anih_rows = {{"Size", "36"},   {"Frames", "4"},    {"Steps", "6"},        {"Width", "32"},
                            {"Height", "32"}, {"Bit Count", "0"}, {"Planes", "0"},       {"Display Rate", "10"},
                            {"Flags", "00000003h (ICON SEQUENCE)"}};
    // Some one-byte and one-word headers pack several rows. ALPH 0x25 is binary 10 01 01: from the
    // low bits up, compression 1, filtering 1, pre-processing 2. VP8L keeps size, alpha and
    // version in one 32-bit word, 0x103BC03F: the low 14 bits are 63, so the width is 64, and the
    // next 14 are 239, so the height is 240. Cutting one byte from that word therefore removes
    // four rows and leaves the signature alone.
    struct {
        const char* name;
        const char* id;
        Bytes data;
        Rows rows;   // the fields of the whole header
        // Most cuts fall inside a field, to prove that a partial value is not shown. With 39 of
        // the 40 bytes of the extensible format, the sub format has 15 of its 16 bytes and is
        // dropped. The cue cut of 4 + 24 + 23 leaves the second point one byte short.
        std::size_t cut;  // data bytes kept in the short version
        // Must be counted by hand from the cut. Repeated entries count as a unit: MS ADPCM cut at
        // 28 bytes still holds the first half of the second coefficient pair, yet 11 rows are
        // expected (7 fixed, 2 counts, 1 whole pair). In the same way a partial cue point or
        // sampler loop adds no rows, even for those of its fields that are whole.
        std::size_t shown;  // fields it shows
    } cases[] = {
        {"extensible", "fmt ", fmt, plus(kFmtHead, ext), 39, 9},
        {"MPEG", "fmt ", fmt_with(0x50, cat({le16(2), le32(384000), le16(8), le16(0), le16(1), le16(0x18), le64(90000)})),
         plus(fmt_head("0050h (MPEG)", 22), {{"Layer", "0002h (Layer 2)"}, {"Bitrate", "384000"},
                                              {"Mode", "0008h (SINGLE_CHANNEL)"}, {"Mode Extension", "0000h"},
                                              {"Emphasis", "1 (none)"}, {"Flags", "0018h (PROTECTION_BIT ID_MPEG1)"},
                                              {"PTS", "90000"}}),
         25, 9},
        {"MP3", "fmt ", fmt_with(0x55, cat({le16(1), le32(2), le16(417), le16(1), le16(1393)})),
         plus(fmt_head("0055h (MP3)", 12), {{"ID", "1 (MPEG)"}, {"Flags", "00000002h (PADDING_OFF)"},
                                            {"Block Size", "417"}, {"Frames Per Block", "1"}, {"Codec Delay", "1393"}}),
         29, 11},
        {"MS ADPCM", "fmt ", fmt_with(0x02, cat({le16(1012), le16(2), le16(256), le16(0), le16(512), le16(0xFF00)})),
         plus(fmt_head("0002h (MS ADPCM)", 12), {{"Samples Per Block", "1012"}, {"Coefficients", "2"},
                                                 {"Coefficient 1", "256"}, {"Coefficient 2", "0"},
                                                 {"Coefficient 1", "512"}, {"Coefficient 2", "-256"}}),
         28, 11},
        {"IMA ADPCM", "fmt ", fmt_with(0x11, le16(505)),
         plus(fmt_head("0011h (IMA ADPCM)", 2), {{"Samples Per Block", "505"}}), 19, 7},
        {"other format tag", "fmt ", fmt_with(0x161, Bytes("\x00\x88\x01\x00\x1f\x00\x00\x00\x00\x00", 10)),
         plus(fmt_head("0161h (WMA v2)", 10), {{"Extra Bytes", "008801001F0000000000"}}), 18, 7},
        {"fmt short", "fmt ", fmt, plus(kFmtHead, ext), 15, 5},
        {"fact", "fact", le32(4800), {{"Sample Length", "4800"}}, 3, 0},
        {"cue", "cue ", cue, cue_rows, 4 + 24 + 23, 7},
        {"smpl", "smpl", smpl, smpl_rows, 36 + 20, 9},
        {"inst", "inst", Bytes("\x3c\xfe\x03\x00\x7f\x01\x7f", 7),
         {{"Unshifted Note", "60"}, {"Fine Tune", "-2"}, {"Gain", "3"}, {"Low Note", "0"}, {"High Note", "127"},
          {"Low Velocity", "1"}, {"High Velocity", "127"}},
         6, 6},
        {"acid", "acid", acid, acid_rows, 22, 5},
        {"dmlh", "dmlh", le32(180) + Bytes(244, '\0'), {{"Total Frames", "180"}}, 2, 0},
        {"VP8X", "VP8X", vp8x, {{"Flags", "30h (ICC ALPHA)"}, {"Canvas Width", "320"}, {"Canvas Height", "240"}}, 9, 2},
        {"ANIM", "ANIM", le32(0xFF102030) + le16(3), {{"Background Color", "FF102030h"}, {"Loop Count", "3"}}, 5, 1},
        {"VP8L", "VP8L", Bytes("\x2f\x3f\xc0\x3b\x10", 5),
         {{"Signature", "2Fh"}, {"Width", "64"}, {"Height", "240"}, {"Alpha Is Used", "1"}, {"Version", "0"}},
         4, 1},
        {"VP8", "VP8 ", Bytes("\x50\x07\x00\x9d\x01\x2a\x40\x00\x30\x00", 10), {{"Width", "64"}, {"Height", "48"}},
         9, 1},
        {"ALPH", "ALPH", Bytes("\x25", 1), {{"Compression", "1 (lossless)"}, {"Filtering", "1 (horizontal)"},
                                             {"Pre-processing", "2"}}, 0, 0},
        {"anih", "anih", anih, anih_rows, 35, 8},
        {"bext version 2", "bext", bext, bext_rows, 350, 7},
        {"bext version 1", "bext", bext_v1, bext_v1_rows, 350, 7},
        {"bext version 0", "bext", bext_v0, bext_v0_rows, 350, 7},
        {"avih", "avih", avih_data(40000, 1, 1, 320, 240),
         {{"Micro Sec Per Frame", "40000"}, {"Max Byte Per Sec", "0"}, {"Padding Granularity", "0"},
          {"Flags", "00000010h (HASINDEX)"}, {"Total Frames", "1"}, {"Initial Frames", "0"}, {"Streams", "1"},
          {"Suggested Buffer Size", "0"}, {"Width", "320"}, {"Height", "240"}, {"Duration", "0.040 s"}},
         19, 4},
        {"strh", "strh", strh_data("vids", "DIB ", 1, 25, 1),
         {{"Type", "73646976h 'vids'"}, {"Handler", "20424944h 'DIB '"}, {"Flags", "00000000h"}, {"Priority", "0"},
          {"Language", "0"}, {"Initial Frames", "0"}, {"Scale", "1"}, {"Rate", "25"}, {"Start", "0"},
          {"Length", "1"}, {"Suggested Buffer Size", "0"}, {"Quality", "-1"}, {"Sample Size", "0"},
          {"Frame Left", "0"}, {"Frame Top", "0"}, {"Frame Right", "320"}, {"Frame Bottom", "240"},
          {"Frame Rate", "25.000"}},
         11, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole header shows that the layout is right, and the short one that it stops in
        // time. Both go through the same expected-output code below, and differ in the data kept
        // and the number of rows.
        for (bool whole : {true, false}) {
            // The header's own inner counts and sizes are left untouched by the cut. A short MP3
            // format, for example, still says Size 12, so the bounds have to come from the chunk
            // size and not from the header.
            Bytes data = whole ? c.data : c.data.substr(0, c.cut);
            Rows rows = c.rows;
            // Rows are listed in file order, so keeping the first few matches a cut at the end.
            // The count must not exceed the length of the full list, or resize would add empty
            // rows.
            if (!whole) rows.resize(c.shown);
            // The bytes after the short chunk would make more fields.
            Bytes file = riff("TEST", {chunk(c.id, data), chunk("JUNK", c.data)});
            // The chunk under test is the first in the form, after the 12 bytes of the RIFF id,
            // size and form type, hence the offset 0000000C.
            std::string line = "0000000C     " + std::string(c.id) + " (";
            char size[16];
            std::snprintf(size, sizeof size, "%08zX", data.size());
            char junk[40];
            // The second chunk starts after the 12-byte form header, the 8-byte chunk header, the
            // data and a pad byte if the data length is odd. For 39 bytes that is 20 + 39 + 1 =
            // 60, printed as 0000003C, while the tested chunk's own size is still printed as
            // 00000027, without the pad.
            std::snprintf(junk, sizeof junk, "%08zX     JUNK (%08zX)\n", 20 + data.size() + data.size() % 2,
                          c.data.size());
            char top[40];
            // The RIFF size does not count its own id and size words, hence the 8 bytes less than
            // the file. It follows from the file just built, so it is right for whole and cut data
            // alike.
            std::snprintf(top, sizeof top, "00000000 RIFF (%08zX) 'TEST'\n", file.size() - 8);
            // The rows must stand directly between the chunk's line and the JUNK line. An extra
            // row, whether from a cut field or from the JUNK data, breaks the comparison.
            run_case({c.name, {{"a", file}}, {"-v", "@a"},
                      std::string(top) + line + size + ")\n" + fields(1, rows) + junk, false, 0});
        }
    }
}

// An audio stream's strf is a wave format too, its extra bytes decoded by
// its format tag; a video stream's is not.
// idx1 has no layout: the ix## layouts match by the first two characters,
// and "id" is not "ix".
TEST(VerboseDump, Idx1HasNoFields)
{
    // One complete 16-byte idx1 entry, so the absence of rows cannot be put down to a chunk too
    // short to decode.
    const Bytes entry = cat({Bytes("00dc"), le32(0x10), le32(4), le32(2)});
    // A well-formed chunk index: a 24-byte header with a count of 1, then one 8-byte entry, 32
    // bytes in all. It is the counterpart to idx1 and must produce rows.
    const Bytes ix00 = cat({le16(2), Bytes(1, '\0'), Bytes(1, '\x01'), le32(1), Bytes("00dc"), le64(0), le32(0),
                            le32(8), le32(2)});
    // The expectation is the same in both modes: the chunk line and nothing beneath it.
    for (const char* mode : {"-v", "-v -s"}) {
        SCOPED_TRACE(mode);
        run_case({"idx1", {{"a", riff("AVI ", {chunk("idx1", entry)})}},
                  std::string(mode) == "-v" ? std::vector<std::string>{"-v", "@a"} : std::vector<std::string>{"-v", "-s", "@a"},
                  "00000000 RIFF (0000001C) 'AVI '\n0000000C     idx1 (00000010)\n", false, 0});
    }
    ScratchDir dir;
    RunResult r = run({kExe, "-v", dir.file("b", riff("AVI ", {chunk("ix00", ix00)}))});
    // The indentation after the chunk line is enough to prove that a row follows. Without this
    // half, a dump that had lost the index layouts altogether would still satisfy the idx1 checks
    // above.
    EXPECT_NE(r.out.find("0000000C     ix00 (00000020)\n                 "), std::string::npos) << r.out;
}

// The stream header of type auds stands before the format in the same strl list, which is what
// tells the dump how to read strf. The format is the 30-byte MP3 block (18 fixed bytes and 12
// extra), the same data that HeadersWholeAndCut decodes as fmt.
TEST(VerboseDump, AudioStreamFormatByTag)
{
    const Bytes mp3 = fmt_with(0x55, cat({le16(1), le32(2), le16(417), le16(1), le16(1393)}));
    const Bytes file = riff("AVI ", {lst("strl", {chunk("strh", strh_data("auds", "", 1, 44100, 100)), chunk("strf", mp3)})});
    ScratchDir dir;
    RunResult r = run({kExe, "-v", dir.file("a", file)});
    EXPECT_EQ(r.status, 0);
    const std::string at = "strf (0000001E)\n";
    ASSERT_NE(r.out.find(at), std::string::npos) << r.out;
    // strf is the last chunk of the file, so everything after its line has to be its rows and
    // nothing else. They are indented for level 2, because the chunk lies in a list inside the
    // form.
    EXPECT_EQ(r.out.substr(r.out.find(at) + at.size()),
              fields(2, plus(fmt_head("0055h (MP3)", 12), {{"ID", "1 (MPEG)"}, {"Flags", "00000002h (PADDING_OFF)"},
                                                           {"Block Size", "417"}, {"Frames Per Block", "1"},
                                                           {"Codec Delay", "1393"}})));
    // The detailed dump stops at the count of the extra bytes, as ever.
    r = run({kExe, dir.path + "/a"});
    // Codec Delay is the last of the MP3 rows and so stands for a format decoded to its end; the
    // Size row checked next shows that the fixed part is still printed.
    EXPECT_EQ(r.out.find("Codec Delay"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Size : 12\n"), std::string::npos) << r.out;
}

// The fmt of a CD track file is where the track lies on the disc, not a
// wave format: the verbose dump decodes it so, the detailed dump not at all.
TEST(VerboseDump, CdTrack)
{
    // The two times are stored as frame, second, minute and a fourth byte, and print in the
    // reverse order: 00 2A 03 gives 03:42:00. The length's five frames make it differ from what
    // 22500 sectors at 75 a second would give (exactly 05:00:00), so that row has to come from the
    // stored bytes.
    const Bytes track = cat({le16(1), le16(2), le32(0x12345678), le32(16500), le32(22500), Bytes("\0\x2a\x03\0", 4),
                             Bytes("\x05\0\x05\0", 4)});
    const Bytes file = riff("CDDA", {chunk("fmt ", track)});
    // Shared by the verbose and the detailed case on the same file; in the detailed case it is the
    // whole expected output. The size 18h is the 24 bytes of the track data.
    const std::string head = "00000000 RIFF (00000024) 'CDDA'\n0000000C     fmt  (00000018)\n";
    // The cut case keeps 19 bytes: the 16 up to the sector length and three of the start time's
    // four. Those three already hold frame, second and minute, yet no time row is expected,
    // because the field is not whole. The RIFF size of 20h includes the pad byte after the odd
    // data.
    const std::vector<Case> cases = {
        {"verbose", {{"a", file}}, {"-v", "@a"},
         head + fields(1, {{"Version", "1"},
                           {"Track", "2"},
                           {"Serial Number", "12345678h"},
                           {"Start Sector", "16500"},
                           {"Length In Sectors", "22500"},
                           {"Start Time", "03:42:00"},
                           {"Length Time", "05:00:05"}}),
         false, 0},
        {"cut", {{"a", riff("CDDA", {chunk("fmt ", track.substr(0, 19))})}}, {"-v", "@a"},
         "00000000 RIFF (00000020) 'CDDA'\n0000000C     fmt  (00000013)\n" +
             fields(1, {{"Version", "1"}, {"Track", "2"}, {"Serial Number", "12345678h"}, {"Start Sector", "16500"},
                        {"Length In Sectors", "22500"}}),
         false, 0},
        {"detailed", {{"a", file}}, {"@a"}, head, false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// The values worked out from several fields, each on a line of its own
// after the fields of the chunk that completes it.
TEST(VerboseDump, DerivedValues)
{
    // Places the time reference at offset 338, behind the text fields, and fills the chunk up to
    // the 602 fixed bytes. With no bytes left for the coding history, its row is empty, and this
    // is the line after which the derived one is looked for.
    auto bext_at = [](std::uint64_t time_reference) {
        return cat({Bytes(338, '\0'), le64(time_reference), le16(1), Bytes(254, '\0')});
    };
    const Bytes mp3 = fmt_with(0x55, cat({le16(1), le32(2), le16(417), le16(1), le16(1393)}));
    const Bytes fact = le32(22050);  // 0.5 s at 44100 Hz
    // The last row of a 16-bit PCM format. When bext comes first, the sample rate is not known
    // until fmt has been read, so the derived line has to appear after this row instead of after
    // the bext rows.
    const std::string pcm_rate = "Bits Per Sample : 16\n";
    // PCM uses the byte rate: 4000 / (8000 * 2) = 0.250 s. Extensible PCM does so too: 864 /
    // 864000 = 0.001 s, despite a fact chunk. Compressed audio prefers the fact count, 22050 /
    // 44100 = 0.500 s, and falls back to 8000 / 16000 = 0.500 s. A time reference of 88200 at
    // 44100 Hz is 2.000 s. In the AVI, 300 frames of 33367 microseconds last 10.010 s and 30000 /
    // 1001 is 29.970 frames a second.
    const struct {
        const char* name;
        Bytes file;
        std::vector<std::string> lines;  // each a chunk's last line and the derived line after it
        // Catches derived lines that the searches for expected text would pass over. In the AVI
        // case it is 3 because the audio stream header must not add a rate; in the cases with no
        // lines it is the check that nothing was derived, as with a scale of 0, which cannot serve
        // as a divisor.
        std::size_t count;               // derived lines in all
    } cases[] = {
        {"PCM: data over the byte rate", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 16)), chunk("data", Bytes(4000, 'x'))}),
         {"data (00000FA0)\n                 Duration : 0.250 s\n"}, 1},
        {"extensible PCM", riff("WAVE", {chunk("fmt ", fmt_ext(6, 24, 0x3F)), chunk("fact", le32(1)), chunk("data", Bytes(864, 'x'))}),
         {"data (00000360)\n                 Duration : 0.001 s\n"}, 1},
        {"compressed: the fact count over the sample rate", riff("WAVE", {chunk("fmt ", mp3), chunk("fact", fact), chunk("data", "ab")}),
         {"Sample Length : 22050\n                 Duration : 0.500 s\n"}, 1},
        {"compressed without fact", riff("WAVE", {chunk("fmt ", mp3), chunk("data", Bytes(8000, 'x'))}),
         {"data (00001F40)\n                 Duration : 0.500 s\n"}, 1},
        // An RF64 writer leaves the fact count at 0xFFFFFFFF: the count is ds64's.
        {"RF64: the fact count in ds64",
         rf64("RF64", "WAVE", {ds64(0, 2, 22050), chunk("fmt ", mp3), chunk("fact", le32(0xFFFFFFFF)),
                               sized("data", 0xFFFFFFFF, "ab")}),
         {"Sample Length : 4294967295\n                 Duration : 0.500 s\n"}, 1},
        // A writer to a pipe leaves sizes and counts unknown: no duration.
        {"pipe: placeholder fact count",
         sized("RIFF", 0xFFFFFFFF, "WAVE" + chunk("fmt ", mp3) + chunk("fact", le32(0xFFFFFFFF)) + chunk("data", "ab")), {}, 0},
        {"pipe: placeholder data size",
         sized("RIFF", 0xFFFFFFFF, "WAVE" + chunk("fmt ", fmt_pcm(1, 8000, 16)) + sized("data", 0xFFFFFFFF, Bytes(4000, 'x'))),
         {}, 0},
        {"no fmt, no duration", riff("WAVE", {chunk("fact", fact), chunk("data", "ab")}), {}, 0},
        {"bext after fmt", riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), chunk("bext", bext_at(88200))}),
         {"Coding History : \"\"\n                 Time Reference Seconds : 2.000 s\n"}, 1},
        {"bext before fmt: on the fmt", riff("WAVE", {chunk("bext", bext_at(88200)), chunk("fmt ", fmt_pcm(2, 44100, 16))}),
         {pcm_rate + "                 Time Reference Seconds : 2.000 s\n"}, 1},
        {"AVI", riff("AVI ", {lst("hdrl", {chunk("avih", avih_data(33367, 300, 1, 320, 240)),
                                            lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1001, 30000, 300))}),
                                            lst("strl", {chunk("strh", strh_data("auds", "", 1, 44100, 441000))}),
                                            lst("odml", {chunk("dmlh", le32(900))})})}),
         {"Height : 240\n                     Duration : 10.010 s\n",
          "Frame Bottom : 240\n                         Frame Rate : 29.970\n",
          "Total Frames : 900\n                         Duration : 30.030 s\n"},
         3},
        {"a stream of scale 0 has no rate", riff("AVI ", {lst("strl", {chunk("strh", strh_data("vids", "MJPG", 0, 25, 1))})}),
         {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        RunResult r = run({kExe, "-v", dir.file("a", c.file)});
        EXPECT_EQ(r.status, 0);
        // Each string joins the chunk's last line to the derived one, so the search checks the
        // position and the indentation as well as the value.
        for (const std::string& l : c.lines) EXPECT_NE(r.out.find(l), std::string::npos) << l << "\n" << r.out;
        std::size_t n = 0;
        // Counts each derived name over the whole output, stepping one character past each hit so
        // that the search moves on. A new kind of derived value has to be added to this list, or
        // the count will not see it.
        for (const char* name : {"Duration : ", "Frame Rate : ", "Time Reference Seconds : "})
            for (std::size_t at = r.out.find(name); at != std::string::npos; at = r.out.find(name, at + 1)) n++;
        EXPECT_EQ(n, c.count) << r.out;
        // The detailed dump works out none of them.
        EXPECT_EQ(run({kExe, dir.path + "/a"}).out.find(" s\n"), std::string::npos);
        expect_json_pairs({kExe, "-v", dir.path + "/a"}, r);
    }
    ScratchDir dir;
    // Index 2 is the compressed case with a fact chunk, so the order of the table matters here: a
    // case inserted before it would change the file being tested. The JSON must carry the duration
    // both as the number 0.5 and as the text of the plain dump, under the id of the chunk that
    // completed it.
    RunResult j = run({kExe, "-j", "-v", dir.file("a", cases[2].file)});
    EXPECT_NE(j.out.find("\"id\":\"fact\",\"name\":\"Duration\",\"value\":0.5,\"text\":\"0.500 s\"}"), std::string::npos)
        << j.out;
}

// A count from the file shows only the entries that fit in the chunk.
TEST(VerboseDump, CountsHeldToTheChunk)
{
    // One whole cue point of 24 bytes. The cases below use it whole and cut to 20 bytes.
    const Bytes point = cat({le32(1), le32(0), Bytes("data"), le32(0), le32(0), le32(9)});
    const Rows one = {{"Cue Point ID", "1"}, {"Position", "0"},    {"Data Chunk ID", "61746164h 'data'"},
                      {"Chunk Start", "0"},  {"Block Start", "0"}, {"Sample Offset", "9"}};
    // A 24-byte header and one 16-byte entry. The claimed 2147483647 entries of 16 bytes come to
    // 34359738352 bytes, more than 32 bits can hold, so a bound worked out in 32-bit arithmetic
    // would go wrong here. The entry's offset is 64 bits wide, low half first: 2^32 + 0x1000 =
    // 4294971392.
    const Bytes indx = cat({le16(4), Bytes(1, '\0'), Bytes(1, '\0'), le32(0x7FFFFFFF), Bytes("00dc"), Bytes(12, '\0'),
                            cat({le32(0x1000), le32(1), le32(0x5A8), le32(173)})});
    // The count row repeats the number in the file, however large; just the entries are held to
    // the chunk. In the second case 20 of the second point's 24 bytes are there, enough for five
    // of its fields, but a partial point adds no row.
    const std::vector<Case> cases = {
        {"cue of a million points holding one", {{"a", riff("WAVE", {chunk("cue ", le32(1000000) + point)})}},
         {"-v", "@a"},
         "00000000 RIFF (00000028) 'WAVE'\n0000000C     cue  (0000001C)\n" +
             fields(1, plus({{"Cue Points", "1000000"}}, one)),
         false, 0},
        {"cue whose size cuts the second point", {{"a", riff("WAVE", {chunk("cue ", le32(2) + point + point.substr(0, 20))})}},
         {"-v", "@a"},
         "00000000 RIFF (0000003C) 'WAVE'\n0000000C     cue  (00000030)\n" +
             fields(1, plus({{"Cue Points", "2"}}, one)),
         false, 0},
        {"super index claiming 2^31 entries", {{"a", riff("AVI ", {chunk("indx", indx)})}}, {"-v", "@a"},
         "00000000 RIFF (00000034) 'AVI '\n0000000C     indx (00000028)\n" +
             fields(1, {{"Longs Per Entry", "4"},
                        {"Index Sub Type", "00h (FRAMES)"},
                        {"Index Type", "00h (INDEX_OF_INDEXES)"},
                        {"Entries In Use", "2147483647"},
                        {"Chunk Id", "63643030h '00dc'"},
                        {"Offset", "4294971392"},
                        {"Size", "1448"},
                        {"Duration", "173"}}),
         false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// Text: up to the first NUL, escapes for what is not plain ASCII, and the
// same for every text chunk of an INFO list.
TEST(VerboseDump, Text)
{
    // The explicit length keeps the NUL and four bytes behind it in the chunk, so text that ran
    // past the NUL would show. The quote and the backslash come out as \x22 and \x5C, because
    // unescaped they would be confused with the closing quote and with the escapes themselves; the
    // two bytes C3 A9 are valid UTF-8 and stay.
    const Bytes odd = Bytes("a\"b\\c\x7f\xc3\xa9\x01 z\0after", 16);
    // In the UTF-8 case C2 9B is well formed but encodes a control character, E2 82 lacks its
    // third byte, ED A0 80 encodes a surrogate and C0 AF is an overlong form, so these are escaped
    // byte by byte. The four-byte F0 9F 98 80 is valid and passes through. The XML case shows the
    // limit: 256 of 300 characters, with the dots outside the quotes to mark the cut. An empty
    // chunk still gets a row with empty quotes.
    const std::vector<Case> cases = {
        {"escapes and NUL", {{"a", riff("WAVE", {lst("INFO", {chunk("INAM", odd), chunk("IART", "")})})}}, {"-v", "@a"},
         "00000000 RIFF (00000030) 'WAVE'\n0000000C     LIST (00000024) 'INFO'\n00000018         INAM (00000010)\n" +
             fields(2, {{"Text", "\"a\\x22b\\x5Cc\\x7F\xC3\xA9\\x01 z\""}}) + "00000030         IART (00000000)\n" +
             fields(2, {{"Text", "\"\""}}),
         false, 0},
        {"UTF-8 as it is; C1 controls and broken sequences escaped",
         {{"a", riff("WAVE", {lst("INFO", {chunk("INAM", Bytes("\xC2\x9B" "1m \xC3\xA9 \xE2\x82 \xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\xAF"))})})}},
         {"-v", "@a"},
         "00000000 RIFF (0000002E) 'WAVE'\n0000000C     LIST (00000022) 'INFO'\n00000018         INAM (00000016)\n" +
             fields(2, {{"Text", "\"\\xC2\\x9B1m \xC3\xA9 \\xE2\\x82 \xF0\x9F\x98\x80 \\xED\\xA0\\x80 \\xC0\\xAF\""}}),
         false, 0},
        {"the detailed dump shows no text", {{"a", riff("WAVE", {lst("INFO", {chunk("INAM", "x")})})}}, {"@a"},
         "00000000 RIFF (0000001A) 'WAVE'\n0000000C     LIST (0000000E) 'INFO'\n00000018         INAM (00000001)\n",
         false, 0},
        {"strn outside INFO, adtl label", {{"a", riff("AVI ", {chunk("strn", "cam 1"),
                                                               lst("adtl", {chunk("labl", le32(4) + "Verse")})})}},
         {"-v", "@a"},
         "00000000 RIFF (00000030) 'AVI '\n0000000C     strn (00000005)\n" + fields(1, {{"Text", "\"cam 1\""}}) +
             "0000001A     LIST (00000016) 'adtl'\n00000026         labl (00000009)\n" +
             fields(2, {{"Cue Point ID", "4"}, {"Text", "\"Verse\""}}),
         false, 0},
        {"long XML cut", {{"a", riff("WAVE", {chunk("iXML", std::string(300, 'x'))})}}, {"-v", "@a"},
         "00000000 RIFF (00000138) 'WAVE'\n0000000C     iXML (0000012C)\n" +
             fields(1, {{"Text", "\"" + std::string(256, 'x') + "\"..."}}),
         false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// The chunks of a WebP animation frame show one level deeper in -v, after
// the 16-byte frame header; they end where the frame ends.
TEST(VerboseDump, AnimationFrameChildren)
{
    // Five 24-bit little-endian fields and a flags byte, 16 bytes. The offsets are stored halved
    // and the sizes less one: a stored 2 gives Frame Y 4, 0x3F gives width 64 and 0x2F gives
    // height 48. The duration, 0x64 = 100, is stored as it is.
    const Bytes frame_head = cat({Bytes(3, '\0'), Bytes("\x02\0\0", 3), Bytes("\x3f\0\0", 3), Bytes("\x2f\0\0", 3),
                                  Bytes("\x64\0\0", 3), Bytes("\x02", 1)});
    const Bytes vp8 = chunk("VP8 ", Bytes("\x50\x07\x00\x9d\x01\x2a\x40\x00\x30\x00", 10));
    const Rows frame = {{"Frame X", "0"},      {"Frame Y", "4"},     {"Frame Width", "64"},
                        {"Frame Height", "48"}, {"Duration", "100"}, {"Flags", "02h (NO_BLEND)"}};
    // The frame data is 16 bytes of header, 10 for ALPH (8 + 1 + a pad byte) and 18 for VP8, 44 in
    // all. The first child thus starts at 14h + 10h = 24h and the second at 2Eh.
    const Bytes webp = riff("WEBP", {chunk("ANMF", frame_head + chunk("ALPH", "\x01") + vp8)});
    const std::string head = "00000000 RIFF (00000038) 'WEBP'\n0000000C     ANMF (0000002C)\n";
    // A frame whose VP8 chunk claims more than the frame holds: the child is
    // clamped to the frame and decodes only what lies inside it.
    Bytes cut = riff("WEBP", {chunk("ANMF", frame_head + sized("VP8 ", 100, vp8.substr(8, 8)))});
    // It is -v that opens a frame, with or without -s; otherwise the frame is a leaf with no rows.
    // The last case nests both kinds of container: the inner frame decodes its own header one
    // level deeper, and the list shows its type.
    const std::vector<Case> cases = {
        {"frame with two chunks", {{"a", webp}}, {"-v", "@a"},
         head + fields(1, frame) + "00000024         ALPH (00000001)\n" +
             fields(2, {{"Compression", "1 (lossless)"}, {"Filtering", "0 (none)"}, {"Pre-processing", "0 (none)"}}) +
             "0000002E         VP8  (0000000A)\n" + fields(2, {{"Width", "64"}, {"Height", "48"}}),
         false, 0},
        {"detailed: a leaf", {{"a", webp}}, {"@a"}, head, false, 0},
        {"standard: a leaf", {{"a", webp}}, {"-s", "@a"}, head, false, 0},
        {"standard verbose", {{"a", webp}}, {"-s", "-v", "@a"},
         head + fields(1, frame) + "00000024         ALPH (00000001)\n" +
             fields(2, {{"Compression", "1 (lossless)"}, {"Filtering", "0 (none)"}, {"Pre-processing", "0 (none)"}}) +
             "0000002E         VP8  (0000000A)\n" + fields(2, {{"Width", "64"}, {"Height", "48"}}),
         false, 0},
        {"frame cut inside its child", {{"a", cut}}, {"-v", "@a"},
         "00000000 RIFF (0000002C) 'WEBP'\n0000000C     ANMF (00000020)\n" + fields(1, frame) +
             "00000024         VP8  (00000064)\n" + fields(2, {{"Width", "64"}}),
         false, 0},
        {"frame header only", {{"a", riff("WEBP", {chunk("ANMF", frame_head)})}}, {"-v", "@a"},
         "00000000 RIFF (0000001C) 'WEBP'\n0000000C     ANMF (00000010)\n" + fields(1, frame), false, 0},
        {"a frame in a frame, a list in a frame",
         {{"a", riff("WEBP", {chunk("ANMF", frame_head + chunk("ANMF", frame_head) + lst("INFO", {}))})}},
         {"-v", "@a"},
         "00000000 RIFF (00000040) 'WEBP'\n0000000C     ANMF (00000034)\n" + fields(1, frame) +
             "00000024         ANMF (00000010)\n" + fields(2, frame) + "0000003C         LIST (00000004) 'INFO'\n",
         false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// ds64 in the detailed dump (the detailed read rule) and in -v.
TEST(VerboseDump, Ds64)
{
    // Three 64-bit values, each written as low and high halves, then the table length at offset 24
    // and two 12-byte entries, 52 bytes in all. The axml size has a high half of 1, so it reads
    // 2^32 + 5 = 4294967301; dropping that half would show 5.
    const Bytes ds64 = cat({le32(0x60), le32(0), le32(0x10), le32(0), le32(4), le32(0), le32(2), Bytes("axml"),
                            le32(5), le32(1), Bytes("JUNK"), le32(7), le32(0)});
    const Bytes file = list("RF64", "WAVE", {chunk("ds64", ds64), chunk("fmt ", fmt_pcm(1, 8000, 8))});
    // The RIFF size of 96 is the number stored in ds64 and differs from the 58h (88) in the file's
    // own header. The row therefore reports the field as stored, not a size worked out from the
    // file.
    const std::string fixed = fields(1, {{"RIFF Size", "96"}, {"Data Size", "16"}, {"Sample Count", "4"},
                                         {"Table Length", "2"}, {"Chunk Id", "6C6D7861h 'axml'"},
                                         {"Chunk Size", "4294967301"}, {"Chunk Id", "4B4E554Ah 'JUNK'"},
                                         {"Chunk Size", "7"}});
    // A table that claims more entries than the chunk holds.
    Bytes claims = ds64.substr(0, 24) + le32(100) + ds64.substr(28, 12);
    // The detailed dump prints the ds64 rows even without -v. With 100 entries claimed, the one
    // that fits is shown. With 20 bytes, the third 64-bit value has four of its eight bytes and is
    // left out, and the table length is not reached.
    const std::vector<Case> cases = {
        {"detailed", {{"a", file}}, {"@a"},
         "00000000 RF64 (00000058) 'WAVE'\n0000000C     ds64 (00000034)\n" + fixed +
             "00000048     fmt  (00000010)\n" +
             fields(1, {{"Format Tag", "0001h"}, {"Channels", "1"}, {"Samples Per Sec", "8000"},
                        {"Avg Bytes Per Sec", "8000"}, {"Block Align", "1"}, {"Bits Per Sample", "8"}}),
         false, 0},
        {"table claims 100", {{"a", list("RF64", "WAVE", {chunk("ds64", claims)})}}, {"-v", "@a"},
         "00000000 RF64 (00000034) 'WAVE'\n0000000C     ds64 (00000028)\n" +
             fields(1, {{"RIFF Size", "96"}, {"Data Size", "16"}, {"Sample Count", "4"}, {"Table Length", "100"},
                        {"Chunk Id", "6C6D7861h 'axml'"}, {"Chunk Size", "4294967301"}}),
         false, 0},
        {"ds64 of 20 bytes in -v", {{"a", list("RF64", "WAVE", {chunk("ds64", ds64.substr(0, 20))})}}, {"-v", "@a"},
         "00000000 RF64 (00000020) 'WAVE'\n0000000C     ds64 (00000014)\n" +
             fields(1, {{"RIFF Size", "96"}, {"Data Size", "16"}}),
         false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// A SoundFont: versions and texts in its INFO list, record counts in pdta;
// its sample data (smpl in sdta) is not a sampler chunk.
TEST(VerboseDump, SoundFont)
{
    // The record tables are sized to test rounding down: 76 / 38 = 2 for phdr, 9 / 4 = 2 for pbag
    // with a byte over, 22 / 22 = 1 for inst, and 45 / 46 = 0 for shdr. The 40 bytes of smpl would
    // be enough for the nine sampler header fields, so rows would appear if the id alone chose the
    // layout.
    const Bytes sf2 = riff("sfbk", {lst("INFO", {chunk("ifil", le16(2) + le16(1)), chunk("INAM", Bytes("Piano\0", 6))}),
                                    lst("sdta", {chunk("smpl", Bytes(40, '\0'))}),
                                    lst("pdta", {chunk("phdr", Bytes(2 * 38, '\0')), chunk("pbag", Bytes(9, '\0')),
                                                 chunk("inst", Bytes(22, '\0')), chunk("shdr", Bytes(45, '\0'))})});
    // The inst chunk shows a record count here and not the note and velocity rows it has in
    // HeadersWholeAndCut, so the enclosing pdta list decides its meaning. The name stops before
    // its NUL although the chunk size of 6 counts it.
    run_case({"sf2", {{"a", sf2}}, {"-v", "@a"},
              "00000000 RIFF (0000012C) 'sfbk'\n0000000C     LIST (0000001E) 'INFO'\n00000018         ifil (00000004)\n" +
                  fields(2, {{"Major", "2"}, {"Minor", "1"}}) + "00000024         INAM (00000006)\n" +
                  fields(2, {{"Text", "\"Piano\""}}) +
                  "00000032     LIST (00000034) 'sdta'\n0000003E         smpl (00000028)\n"
                  "0000006E     LIST (000000BE) 'pdta'\n0000007A         phdr (0000004C)\n" +
                  fields(2, {{"Records", "2"}}) + "000000CE         pbag (00000009)\n" + fields(2, {{"Records", "2"}}) +
                  "000000E0         inst (00000016)\n" + fields(2, {{"Records", "1"}}) +
                  "000000FE         shdr (0000002D)\n" + fields(2, {{"Records", "0"}}),
              false, 0});
}

// A table cut by the end of the file counts the records that are there;
// the check says the chunk is truncated.
TEST(VerboseDump, SoundFontRecordsInTheFile)
{
    const Bytes sf2 = riff("sfbk", {lst("pdta", {chunk("shdr", Bytes(10 * 46, '\0'))})});
    // Removes 100 of the 460 record bytes but leaves the sizes in the headers as they were. The
    // 360 bytes left hold 360 / 46 = 7 whole records, against the 10 that the chunk size claims.
    const Bytes cut = sf2.substr(0, sf2.size() - 100);
    const std::string lines = "00000000 RIFF (000001E4) 'sfbk'\n0000000C     LIST (000001D8) 'pdta'\n"
                              "00000018         shdr (000001CC)\n" +
                              fields(2, {{"Records", "7"}});
    // Without the check, the cut file is still dumped with status 0, and the sizes printed are the
    // claimed ones.
    run_case({"cut", {{"a", cut}}, {"-v", "@a"}, lines, false, 0});
    ScratchDir dir;
    RunResult r = run({kExe, "-v", "-c", dir.file("a", cut)});
    EXPECT_NE(r.out.find(lines.substr(lines.find("00000018"))), std::string::npos) << r.out;
    // The file is 492 - 100 = 392 bytes long, which is the 188h in the message. An error found by
    // -c also turns the exit status to 1.
    EXPECT_NE(r.out.find("! error [truncated] the file ends at 00000188, 100 bytes before the end of shdr at 00000018"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

// The standard dump with -v decodes the chunks of movi lists too.
TEST(VerboseDump, StandardVerboseShowsMovi)
{
    // An index header with no entry behind it: 24 bytes, although the count says 1. The base
    // offset is written as two 32-bit halves, 0x100 and 0, and followed by four more header bytes
    // that have no row.
    const Bytes ix = cat({le16(2), Bytes(1, '\0'), Bytes("\x01", 1), le32(1), Bytes("00dc"), le32(0x100), le32(0),
                          le32(0)});
    const Bytes avi = riff("AVI ", {lst("movi", {chunk("ix00", ix)})});
    // The rows end with the base offset, since the one claimed entry has no bytes in the chunk.
    // Level 2 is the depth of a chunk inside the movi list.
    const std::string rows = fields(2, {{"Longs Per Entry", "2"}, {"Index Sub Type", "00h (FRAMES)"},
                                        {"Index Type", "01h (INDEX_OF_CHUNKS)"}, {"Entries In Use", "1"},
                                        {"Chunk Id", "63643030h '00dc'"}, {"Base Offset", "256"}});
    const std::vector<Case> cases = {
        {"-s -v", {{"a", avi}}, {"-s", "-v", "@a"},
         "00000000 RIFF (00000030) 'AVI '\n0000000C     LIST (00000024) 'movi'\n00000018         ix00 (00000018)\n" +
             rows,
         false, 0},
        {"-v", {{"a", avi}}, {"-V", "@a"}, "00000000 RIFF (00000030) 'AVI '\n0000000C     LIST (00000024) 'movi'\n",
         false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

}  // namespace
