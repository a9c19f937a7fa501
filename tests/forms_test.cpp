// End-to-end tests of the forms beside RIFF: big-endian RIFX, Sony Wave64
// and IFF (AIFF, AIFF-C, and any other form as a tree), with exact output
// in each mode.
#include <fcntl.h>
#include <unistd.h>

#include "e2e.h"

namespace {

// Every byte differs, so a wrong byte order would show. The text form swaps the first three
// groups, 01 02 03 04 to 04030201, 05 06 to 0605 and 07 08 to 0807, and keeps the last eight bytes
// in file order.
const Bytes kUnknownGuid("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);

// The form size is 40 (0x28): 4 bytes of type, 8 + 16 for fmt and 8 + 4 for data. That puts the
// data header at 0x24 and the end of the file at 0x30, which the cut case below counts on.
Bytes rifx_wave()
{
    // Both layers have to be big-endian: the chunk sizes, through the _be builders, and the
    // numbers inside fmt, through fmt_pcm_be.
    return group_be("RIFX", "WAVE", {chunk_be("fmt ", fmt_pcm_be(2, 44100, 16)), chunk_be("data", Bytes(4, '\0'))});
}

// The riff size is 144 (0x90): a 40-byte head with its type, 40 for fmt, and 32 each for the other
// two chunks. Those two have sizes 27 and 28 in their headers; the bytes that align them to 8
// count in the riff size but not in their own.
Bytes w64_with_unknown()
{
    // The unknown chunk stands between two known ones, so the data line at 0x70 also proves that
    // its 3 bytes of content were stepped over with their alignment: 0x50 + 27 = 0x6B, rounded up
    // to 0x70.
    return w64_riff("wave", {w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16)), w64_chunk(kUnknownGuid, "abc"),
                             w64_chunk(w64_id("data"), Bytes(4, '\0'))});
}

// COMM holds 26 bytes (0x1A): 18 of fixed fields, 4 of compression type, then a count byte and the
// 3 letters of "odd". Count and letters together are already even, so an odd name length needs no
// pad byte here.
Bytes aifc_odd_name()
{
    // The one frame count and the samples agree: 2 frames of one 16-bit channel are 4 bytes, and
    // SSND adds 8 bytes of Offset and Block Size before them, giving the 0x0C of its line.
    return form("AIFC", {chunk_be("FVER", be32(0xA2805140)), chunk_be("COMM", comm_data(1, 2, 16, 22050, "NONE", "odd")),
                         chunk_be("SSND", ssnd_data(Bytes(4, '\0')))});
}

// The CAT size is 116 (0x74): 4 bytes of type, 62 for the whole AIFF form and 50 for the 8SVX
// form, headers included. The second form therefore starts at 0x0C + 62 = 0x4A.
Bytes iff_cat()
{
    return group_be("CAT ", "AIFF", {small_aiff(), form("8SVX", {chunk_be("VHDR", Bytes(20, '\0')), chunk_be("BODY", "ab")})});
}

// The FORM size still counts the byte that is cut off: it says 48 (0x30), so the form should end
// at 0x38, while the file ends at 0x37. A plain dump accepts this with status 0; with -c it gives
// a truncated error for the form and a pad warning for SSND.
Bytes aiff_without_pad()
{
    // One sample byte after the 8 bytes of Offset and Block Size makes SSND 9 bytes long. The odd
    // size is what makes the builder end the file with a pad byte.
    Bytes b = form("AIFF", {chunk_be("COMM", comm_data(1, 1, 8, 8000)), chunk_be("SSND", ssnd_data("x"))});
    // This takes off the pad byte, not sample data. It holds only while SSND is the last chunk and
    // its size is odd.
    return b.substr(0, b.size() - 1);
}

// Shared by the RIFX and the Wave64 case: the numbers are stored in opposite byte orders but must
// print the same text. The derived fields follow from the others: 2 channels x 2 bytes = 4 for
// Block Align, and 44100 x 4 = 176400 bytes per second.
const std::string kPcmFields = fields(1, {{"Format Tag", "0001h"},
                                          {"Channels", "2"},
                                          {"Samples Per Sec", "44100"},
                                          {"Avg Bytes Per Sec", "176400"},
                                          {"Block Align", "4"},
                                          {"Bits Per Sample", "16"}});

// Each case gives a name, the bytes of its files, the arguments, the exact output and, last, the
// exit status; "@a" in the arguments refers to the file listed as "a". Cases without -s expect the
// decoded fields under the chunk lines, those with -s the chunk lines alone.
TEST(Forms, Lines)
{
    // Numbers behind the less plain cases: the RIFX cut at 0x28 leaves 4 of the 8 header bytes of
    // data, hence "chunk error." and 255. The Wave64 data of 24 + 5 = 29 bytes at 0x28 ends at
    // 0x45, so junk follows at 0x48. A Wave64 list has a 40-byte head, so its first child is at
    // 0x28 + 40 = 0x50. The RIFF after the form has size bytes 28 00 00 00, which read big-endian
    // give 28000000.
    const std::vector<Case> cases = {
        // RIFX: the RIFF line, the sizes read big-endian; the WAVE layout too.
        {"rifx", {{"a", rifx_wave()}}, {"@a"},
         "00000000 RIFX (00000028) 'WAVE'\n0000000C     fmt  (00000010)\n" + kPcmFields + "00000024     data (00000004)\n",
         false, 0},
        {"rifx cut inside a header", {{"a", rifx_wave().substr(0, 0x28)}}, {"-s", "@a"},
         "00000000 RIFX (00000028) 'WAVE'\n0000000C     fmt  (00000010)\nchunk error.\n", false, 255},
        // Wave64: known GUIDs by name, the others as GUIDs; 64-bit sizes
        // that count the header; chunks aligned to 8 bytes.
        {"wave64 with an unknown GUID", {{"a", w64_with_unknown()}}, {"@a"},
         "00000000 riff (0000000000000090) 'wave'\n00000028     fmt  (0000000000000028)\n" + kPcmFields +
             "00000050     04030201-0605-0807-090A-0B0C0D0E0F10 (000000000000001B)\n"
             "00000070     data (000000000000001C)\n",
         false, 0},
        {"wave64 size not a multiple of 8",
         {{"a", w64_riff("wave", {w64_chunk(w64_id("data"), "abcde"), w64_chunk(w64_id("junk"), "")})}}, {"-s", "@a"},
         "00000000 riff (0000000000000060) 'wave'\n00000028     data (000000000000001D)\n"
         "00000048     junk (0000000000000018)\n",
         false, 0},
        {"wave64 list", {{"a", w64_riff("wave", {w64_chunk(w64_id("list"), kUnknownGuid + w64_chunk(w64_id("levl"), ""))})}},
         {"-s", "@a"},
         "00000000 riff (0000000000000068) 'wave'\n"
         "00000028     list (0000000000000040) '04030201-0605-0807-090A-0B0C0D0E0F10'\n"
         "00000050         levl (0000000000000018)\n",
         false, 0},
        // AIFF-C: the compression name is a counted text padded to even.
        {"aifc with a name of odd length", {{"a", aifc_odd_name()}}, {"@a"},
         "00000000 FORM (00000046) 'AIFC'\n0000000C     FVER (00000004)\n" + fields(1, {{"Timestamp", "A2805140h"}}) +
             "00000018     COMM (0000001A)\n" +
             fields(1, {{"Channels", "1"},
                        {"Sample Frames", "2"},
                        {"Sample Size", "16"},
                        {"Sample Rate", "22050"},
                        {"Compression Type", "4E4F4E45h 'NONE'"},
                        {"Compression Name", "\"odd\""}}) +
             "0000003A     SSND (0000000C)\n" + fields(1, {{"Offset", "0"}, {"Block Size", "0"}}),
         false, 0},
        // Any IFF form is walked as a tree: a CAT of an AIFF and an 8SVX.
        {"iff cat of two forms", {{"a", iff_cat()}}, {"-s", "@a"},
         "00000000 CAT  (00000074) 'AIFF'\n0000000C     FORM (00000036) 'AIFF'\n00000018         COMM (00000012)\n"
         "00000032         SSND (00000010)\n0000004A     FORM (0000002A) '8SVX'\n00000056         VHDR (00000014)\n"
         "00000072         BODY (00000002)\n",
         false, 0},
        {"aiff without its last pad byte", {{"a", aiff_without_pad()}}, {"-s", "@a"},
         "00000000 FORM (00000030) 'AIFF'\n0000000C     COMM (00000012)\n00000026     SSND (00000009)\n", false, 0},
        // The file starts the form: a RIFF after an IFF form is read as
        // IFF, and is no group of it.
        {"riff after a form", {{"a", small_aiff() + small_wave()}}, {"-s", "@a"},
         "00000000 FORM (00000036) 'AIFF'\n0000000C     COMM (00000012)\n00000026     SSND (00000010)\n"
         "0000003E RIFF (28000000)\n",
         false, 0},
    };
    for (const Case& c : cases) run_case(c);
}

// One file carries each of the AIFF text and instrument chunks, so a size or offset that is wrong
// in one of them moves all the lines after it. The FORM size 0x90 is 4 + 26 + 20 + 22 + 28 + 12 +
// 12 + 20, in chunk order with headers.
TEST(Forms, VerboseAiff)
{
    // One marker: the count, then ID 7, position 2 and a name led by its length byte. Length byte
    // and "one" make 4 bytes, so no pad is needed and the chunk is 2 + 2 + 4 + 4 = 12 bytes
    // (0x0C).
    Bytes mark = be16(1) + be16(7) + be32(2) + Bytes("\x03one", 4);
    // One comment: the count, timestamp, marker ID and a text length of 3. The fourth text byte is
    // padding to an even length, outside the counted text, so the output must be "abc" without it.
    // The explicit 4 keeps that zero byte in the string.
    Bytes comt = be16(1) + be32(0x1234) + be16(7) + be16(3) + Bytes("abc\0", 4);
    // The signed fields are the ones to watch: Detune FE must print as -2 and Gain FFFA as -6,
    // while 7F stays 127. The explicit length 6 matters because the third byte is zero and would
    // end a C string. Seven 16-bit values follow: Gain, then mode, begin and end marker of the
    // sustain loop and of the release loop, 20 bytes in all.
    Bytes inst = Bytes("\x3C\xFE\x00\x7F\x01\x7F", 6) + be16(0xFFFA) + be16(1) + be16(7) + be16(8) + be16(0) + be16(0) +
                 be16(0);
    // Marker 7 in INST is the one that MARK defines; marker 8 is defined nowhere in the file, and
    // the dump still shows its number as stored.
    Bytes file = form("AIFF", {chunk_be("COMM", comm_data(1, 2, 16, 22050)), chunk_be("MARK", mark), chunk_be("COMT", comt),
                               chunk_be("INST", inst), chunk_be("NAME", "tone"), chunk_be("(c) ", "2026"),
                               chunk_be("SSND", ssnd_data(Bytes(4, '\0')))});
    run_case({"aiff headers", {{"a", file}}, {"-v", "@a"},
              "00000000 FORM (00000090) 'AIFF'\n0000000C     COMM (00000012)\n" +
                  fields(1, {{"Channels", "1"}, {"Sample Frames", "2"}, {"Sample Size", "16"}, {"Sample Rate", "22050"}}) +
                  "00000026     MARK (0000000C)\n" +
                  fields(1, {{"Markers", "1"}, {"Marker ID", "7"}, {"Position", "2"}, {"Marker Name", "\"one\""}}) +
                  "0000003A     COMT (0000000E)\n" +
                  fields(1, {{"Comments", "1"}, {"Timestamp", "00001234h"}, {"Marker ID", "7"}, {"Text", "\"abc\""}}) +
                  "00000050     INST (00000014)\n" +
                  fields(1, {{"Base Note", "60"},
                             {"Detune", "-2"},
                             {"Low Note", "0"},
                             {"High Note", "127"},
                             {"Low Velocity", "1"},
                             {"High Velocity", "127"},
                             {"Gain", "-6"},
                             {"Sustain Play Mode", "1 (Forward)"},
                             {"Sustain Begin Marker", "7"},
                             {"Sustain End Marker", "8"},
                             {"Release Play Mode", "0 (No Looping)"},
                             {"Release Begin Marker", "0"},
                             {"Release End Marker", "0"}}) +
                  "0000006C     NAME (00000004)\n" + fields(1, {{"Text", "\"tone\""}}) + "00000078     (c)  (00000004)\n" +
                  fields(1, {{"Text", "\"2026\""}}) + "00000084     SSND (0000000C)\n" +
                  fields(1, {{"Offset", "0"}, {"Block Size", "0"}}),
              false, 0});
}

// Looks for pieces of the records instead of comparing the whole output, so a change to the other
// parts of a record does not fail this test, but a change in the order of the keys quoted here
// does.
TEST(Forms, Json)
{
    ScratchDir dir;
    // With -s the records describe the chunks alone, which is enough for the IDs, GUIDs and sizes
    // checked next.
    RunResult r = run({kExe, "-j", "-s", dir.file("a", w64_with_unknown())});
    EXPECT_EQ(r.status, 0);
    // A known GUID is given twice, by name in "id" and in full in "guid". Its first group 66666972
    // is the letters "riff" (72 69 66 66) read little-endian. The size is decimal here: 144 is the
    // 0x90 of the text dump.
    EXPECT_NE(r.out.find("\"offset\":0,\"depth\":0,\"id\":\"riff\",\"guid\":\"66666972-912E-11CF-A5D6-28DB04C10000\","
                         "\"size\":144,\"list_type\":\"wave\"}"),
              std::string::npos)
        << r.out;
    // Without a name, "id" repeats the GUID. The size is 27, the 24-byte header and 3 bytes of
    // content, without alignment. The closing brace straight after it also checks that a chunk
    // that is no list has no "list_type".
    EXPECT_NE(r.out.find("\"id\":\"04030201-0605-0807-090A-0B0C0D0E0F10\",\"guid\":\"04030201-0605-0807-090A-0B0C0D0E0F10\","
                         "\"size\":27}"),
              std::string::npos)
        << r.out;
    // Run without -s, since the decoded fields are what is looked at.
    RunResult a = run({kExe, "-j", dir.file("b", aifc_odd_name())});
    // The rate is stored in COMM as an 80-bit floating-point number; it must come out as a whole
    // number both as the JSON value and as the text.
    EXPECT_NE(a.out.find("\"name\":\"Sample Rate\",\"value\":22050,\"text\":\"22050\""), std::string::npos) << a.out;
}

// Each check code where it applies, in each form.
TEST(Forms, Check)
{
    // A problem line is indented to the level it belongs to, 4 more blanks per level. What
    // concerns a top-level form, such as a missing chunk or samples that do not match COMM, uses
    // at0; what concerns one chunk in it uses at1. For a form inside a CAT the form's own problems
    // move to at1.
    const std::string at0 = std::string(13, ' ') + "! ", at1 = std::string(17, ' ') + "! ";
    // The place of a line is tested too: a form cut short is told right after its own line, a
    // missing chunk after the last chunk of its form and before the next form. Warnings and errors
    // give status 1, notes 0. Worked numbers: in "aiff pad resync" NAME takes 8 + 3 bytes, so COMM
    // starts at 0x0C + 11 = 0x17. In "wave64 unknown guid cut" the file has 67 bytes (0x43), so
    // the riff lacks 200 - 67 = 133 and its chunk 40 + 40 - 67 = 13.
    const std::vector<Case> cases = {
        {"aiff sound", {{"a", small_aiff()}}, {"-c", "-s", "@a"},
         "00000000 FORM (00000036) 'AIFF'\n0000000C     COMM (00000012)\n00000026     SSND (00000010)\n", false, 0},
        {"no comm", {{"a", form("AIFF", {chunk_be("SSND", ssnd_data("ab"))})}}, {"-c", "-s", "@a"},
         "00000000 FORM (00000016) 'AIFF'\n0000000C     SSND (0000000A)\n" + at0 +
             "error [comm] no COMM chunk in FORM 'AIFF' at 00000000\n",
         false, 1},
        {"two comm",
         {{"a", form("AIFF", {chunk_be("COMM", comm_data(1, 0, 8, 8000)), chunk_be("COMM", comm_data(1, 0, 8, 8000))})}},
         {"-c", "-s", "@a"},
         "00000000 FORM (00000038) 'AIFF'\n0000000C     COMM (00000012)\n00000026     COMM (00000012)\n" + at1 +
             "error [comm] a second COMM chunk: the first is at 0000000C\n",
         false, 1},
        {"ssnd",
         {{"a", form("AIFF", {chunk_be("COMM", comm_data(2, 3, 16, 8000)), chunk_be("SSND", ssnd_data(Bytes(8, '\0')))})}},
         {"-c", "-s", "@a"},
         "00000000 FORM (00000036) 'AIFF'\n0000000C     COMM (00000012)\n00000026     SSND (00000010)\n" + at0 +
             "warning [ssnd] SSND at 00000026 holds 8 bytes of samples, not Sample Frames 3 x Channels 2 x 2 bytes per "
             "sample = 12\n",
         false, 1},
        // A pad byte left out inside the form: the walk goes on from the
        // byte after the data, as in RIFF.
        {"aiff pad resync",
         {{"a", form("AIFF", {chunk_be("NAME", "abc").substr(0, 11), chunk_be("COMM", comm_data(1, 2, 8, 8000)),
                              chunk_be("SSND", ssnd_data("xy"))})}},
         {"-c", "-s", "@a"},
         "00000000 FORM (0000003B) 'AIFF'\n0000000C     NAME (00000003)\n" + at1 +
             "warning [pad] pad byte missing: the next chunk starts at 00000017\n"
             "00000017     COMM (00000012)\n00000031     SSND (0000000A)\n",
         false, 1},
        {"aiff pad", {{"a", aiff_without_pad()}}, {"-c", "-s", "@a"},
         "00000000 FORM (00000030) 'AIFF'\n" + at0 +
             "error [truncated] the file ends at 00000037, 1 byte before the end of FORM 'AIFF' at 00000000\n"
             "0000000C     COMM (00000012)\n00000026     SSND (00000009)\n" +
             at1 + "warning [pad] the pad byte of SSND at 00000026 is missing at the end of the file\n",
         false, 1},
        // Each form inside a CAT is checked as a file's: its own COMM and SSND.
        {"aiff in cat",
         {{"a", group_be("CAT ", "AIFF",
                         {small_aiff(), form("AIFF", {chunk_be("SSND", ssnd_data("ab"))}),
                          form("AIFF", {chunk_be("COMM", comm_data(2, 3, 16, 8000)), chunk_be("SSND", ssnd_data(Bytes(8, '\0')))})})}},
         {"-c", "-s", "@a"},
         "00000000 CAT  (0000009E) 'AIFF'\n0000000C     FORM (00000036) 'AIFF'\n00000018         COMM (00000012)\n"
         "00000032         SSND (00000010)\n0000004A     FORM (00000016) 'AIFF'\n00000056         SSND (0000000A)\n" +
             at1 + "error [comm] no COMM chunk in FORM 'AIFF' at 0000004A\n"
                   "00000068     FORM (00000036) 'AIFF'\n00000074         COMM (00000012)\n0000008E         SSND (00000010)\n" +
             at1 + "warning [ssnd] SSND at 0000008E holds 8 bytes of samples, not Sample Frames 3 x Channels 2 x 2 bytes per "
                   "sample = 12\n",
         false, 1},
        {"rifx fmt", {{"a", group_be("RIFX", "WAVE", {chunk_be("data", "ab")})}}, {"-c", "-s", "@a"},
         "00000000 RIFX (0000000E) 'WAVE'\n0000000C     data (00000002)\n" + at0 +
             "error [fmt] no fmt chunk in RIFX 'WAVE' at 00000000\n",
         false, 1},
        {"rifx block align",
         {{"a", group_be("RIFX", "WAVE", {chunk_be("fmt ", cat({be16(1), be16(2), be32(8000), be32(24000), be16(3), be16(16)})),
                                          chunk_be("data", "abc")})}},
         {"-c", "-s", "@a"},
         "00000000 RIFX (00000028) 'WAVE'\n0000000C     fmt  (00000010)\n" + at1 +
             "warning [block-align] Block Align is 3, not Channels 2 x 2 bytes per sample = 4\n"
             "00000024     data (00000003)\n",
         false, 1},
        // sox -B writes a fact chunk for 24-bit and float samples: its count
        // is big-endian too.
        {"rifx fact",
         {{"a", group_be("RIFX", "WAVE",
                         {chunk_be("fmt ", fmt_pcm_be(2, 44100, 16)), chunk_be("fact", be32(2)), chunk_be("data", Bytes(8, '\0'))})}},
         {"-c", "-s", "@a"},
         "00000000 RIFX (00000038) 'WAVE'\n0000000C     fmt  (00000010)\n00000024     fact (00000004)\n"
         "00000030     data (00000008)\n",
         false, 0},
        // An animated cursor's counts in a RIFX form are big-endian too.
        {"rifx ani",
         {{"a", group_be("RIFX", "ACON",
                         {chunk_be("anih", be32(36) + be32(3) + be32(3) + Bytes(24, '\0')),
                          group_be("LIST", "fram", {chunk_be("icon", "ab"), chunk_be("icon", "ab"), chunk_be("icon", "ab")})})}},
         {"-c", "-s", "@a"},
         "00000000 RIFX (0000005A) 'ACON'\n0000000C     anih (00000024)\n00000038     LIST (00000022) 'fram'\n"
         "00000044         icon (00000002)\n0000004E         icon (00000002)\n00000058         icon (00000002)\n",
         false, 0},
        // The picture size and the index offsets of a RIFX AVI are big-endian.
        {"rifx avi", {{"a", rifx_small_avi()}}, {"-c", "-s", "@a"},
         "00000000 RIFX (000000F8) 'AVI '\n0000000C     LIST (000000C0) 'hdrl'\n00000018         avih (00000038)\n"
         "00000058         LIST (00000074) 'strl'\n00000064             strh (00000038)\n"
         "000000A4             strf (00000028)\n000000D4     LIST (0000000C) 'movi'\n000000E0         00db (00000000)\n"
         "000000E8     idx1 (00000010)\n",
         false, 0},
        // A GUID is named in a message as its chunk line shows it.
        {"wave64 unknown guid cut", {{"a", w64_sized(w64_id("riff"), 200, w64_id("wave") + w64_sized(kUnknownGuid, 40, "abc"))}}, {"-c", "-s", "@a"},
         
         "00000000 riff (00000000000000C8) 'wave'\n" + at0 + "error [truncated] the file ends at 00000043, 133 bytes before the end of riff 'wave' at 00000000\n"
             "00000028     04030201-0605-0807-090A-0B0C0D0E0F10 (0000000000000028)\n" +
             at1 + "error [truncated] the file ends at 00000043, 13 bytes before the end of 04030201-0605-0807-090A-0B0C0D0E0F10 at 00000028\n",
         false, 1},
        {"wave64 marker cut",
         {{"a", w64_sized(w64_id("riff"), 200, w64_id("wave") + w64_sized(Bytes("\x56\x62\xF7\xAB\x2D\x39\xD2\x11\x86\xC7\x00\xC0\x4F\x8E\xDB\x8A", 16), 40, "abc"))}},
         {"-c", "-s", "@a"}, 
         "00000000 riff (00000000000000C8) 'wave'\n" + at0 + "error [truncated] the file ends at 00000043, 133 bytes before the end of riff 'wave' at 00000000\n"
             "00000028     marker (0000000000000028)\n" +
             at1 + "error [truncated] the file ends at 00000043, 13 bytes before the end of marker at 00000028\n",
         false, 1},
        // A header cut inside its size has no line, as in RIFF.
        {"wave64 cut in a size", {{"a", w64_riff_head(40) + w64_id("wave") + w64_id("fmt ") + Bytes(4, '\0')}},
         {"-c", "-s", "@a"},
         "00000000 riff (0000000000000040) 'wave'\n" + at0 +
             "error [truncated] the file ends at 0000003C, 4 bytes before the end of riff 'wave' at 00000000\n" + at1 +
             "error [truncated] the file ends at 0000003C, 20 bytes into the chunk header at 00000028\n",
         false, 1},
        {"wave64 cut in a size, -s", {{"a", w64_riff_head(40) + w64_id("wave") + w64_id("fmt ") + Bytes(4, '\0')}},
         {"-s", "@a"}, "00000000 riff (0000000000000040) 'wave'\nchunk error.\n", false, 255},
        {"riff cut in a size", {{"a", Bytes("RIFF") + le32(12) + "WAVEfmt " + Bytes(2, '\0')}}, {"-c", "-s", "@a"},
         "00000000 RIFF (0000000C) 'WAVE'\n" + at0 +
             "error [truncated] the file ends at 00000012, 2 bytes before the end of RIFF 'WAVE' at 00000000\n" + at1 +
             "error [truncated] the file ends at 00000012, 6 bytes into the chunk header at 0000000C\n",
         false, 1},
        {"wave64 list cut", {{"a", w64_sized(w64_id("riff"), 200, w64_id("wave") + w64_sized(w64_id("list"), 60, kUnknownGuid + "abc"))}}, {"-c", "-s", "@a"},
         
         "00000000 riff (00000000000000C8) 'wave'\n" + at0 + "error [truncated] the file ends at 00000053, 117 bytes before the end of riff 'wave' at 00000000\n"
             "00000028     list (000000000000003C) '04030201-0605-0807-090A-0B0C0D0E0F10'\n" +
             at1 + "error [truncated] the file ends at 00000053, 17 bytes before the end of list '04030201-0605-0807-090A-0B0C0D0E0F10' at 00000028\n" +
             at0 + "error [bad-id] and 1 more problem in riff 'wave' after it\n",
         false, 1},
        {"wave64 partial frame",
         {{"a", w64_riff("wave", {w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16)), w64_chunk(w64_id("data"), "abcde")})}},
         {"-c", "-s", "@a"},
         "00000000 riff (0000000000000070) 'wave'\n00000028     fmt  (0000000000000028)\n"
         "00000050     data (000000000000001D)\n" +
             at1 + "warning [partial-frame] the data size 5 is not a multiple of Block Align 4 (1 left over)\n",
         false, 1},
        {"wave64 no data", {{"a", w64_riff("wave", {w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16))})}}, {"-c", "-s", "@a"},
         "00000000 riff (0000000000000050) 'wave'\n00000028     fmt  (0000000000000028)\n" + at0 +
             "error [data] no data chunk in riff 'wave' at 00000000\n",
         false, 1},
        // A list that holds only its 16-byte type is not entered: the
        // problems of its form are still told.
        {"wave64 empty list last",
         {{"a", w64_riff("wave", {w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16)), w64_chunk(w64_id("list"), kUnknownGuid)})}},
         {"-c", "-s", "@a"},
         "00000000 riff (0000000000000078) 'wave'\n00000028     fmt  (0000000000000028)\n"
         "00000050     list (0000000000000028) '04030201-0605-0807-090A-0B0C0D0E0F10'\n" +
             at0 + "error [data] no data chunk in riff 'wave' at 00000000\n",
         false, 1},
        // Writers leave out the bytes that would align the last chunk, and
        // its readers do not want them: a note, not a warning.
        {"wave64 alignment left out at the end",
         {{"a", w64_riff_head(16 + 40 + 29) + w64_id("wave") + w64_chunk(w64_id("fmt "), fmt_pcm(1, 8000, 8)) +
                    w64_sized(w64_id("data"), 29, "abcde")}},
         {"-c", "-s", "@a"},
         "00000000 riff (000000000000006D) 'wave'\n00000028     fmt  (0000000000000028)\n"
         "00000050     data (000000000000001D)\n" +
             at1 + "note [pad] the alignment bytes of data at 00000050 are left out at the end of the file\n",
         false, 0},
        {"wave64 trailing", {{"a", small_w64() + w64_chunk(kUnknownGuid, "")}}, {"-c", "-s", "@a"},
         "00000000 riff (0000000000000070) 'wave'\n00000028     fmt  (0000000000000028)\n"
         "00000050     data (000000000000001C)\n"
         "00000070 04030201-0605-0807-090A-0B0C0D0E0F10 (0000000000000018)\n" +
             at0 + "warning [trailing] 24 bytes after the end of riff 'wave' at 00000000 are not a Wave64 riff chunk\n",
         false, 1},
    };
    // One Wave64 file, cut 20 bytes into a chunk header, is run twice to fix the difference
    // between the modes: with -c the cut is described and the status is 1, with -s alone the dump
    // ends in "chunk error." and 255. Its riff size prints as 0x40 because w64_riff_head adds the
    // 24 header bytes to the 40 it is given.
    for (const Case& c : cases) run_case(c);
}

// A Wave64 data chunk of 5 GiB, its size past 32 bits, in a sparse file.
TEST(Forms, Wave64BeyondFourGiB)
{
    ScratchDir dir;
    const std::string path = dir.path + "/big.w64";
    // A plain descriptor is used because the file is written at chosen offsets, not built in
    // memory as the other tests do.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The cast comes before the shift: 5 << 30 does not fit a 32-bit int. The result is
    // 0x140000000, a multiple of 8 and of Block Align 4, so neither alignment bytes nor a partial
    // frame come into play.
    const std::uint64_t data = std::uint64_t{5} << 30;
    // The two size arguments count differently. w64_riff_head takes what follows its 24-byte
    // header: 16 for the type, 40 for fmt, 24 for the data header and the data, which prints as
    // 0x140000068. w64_sized takes the full chunk size with its header, 0x140000018, and is given
    // no content here, so the head ends where the samples begin.
    const Bytes head = w64_riff_head(16 + 40 + 24 + data) + w64_id("wave") + w64_chunk(w64_id("fmt "), fmt_pcm(2, 44100, 16)) +
                       w64_sized(w64_id("data"), 24 + data);
    // Comparing with the full length also catches a short write, which would leave a broken head
    // and a misleading failure later.
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    const Bytes tail = w64_chunk(w64_id("junk"), "");
    // Writing past the end leaves a hole that reads as zeros, so the 5 GiB of samples need not be
    // written. The offset 104 + 0x140000000 is exactly where the riff form ends.
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(head.size() + data)), ssize_t(tail.size()));
    close(fd);
    // The junk chunk after the data lies past the riff form: it is trailing.
    RunResult r = run({kExe, "-c", "-s", path});
    // Offsets are padded to 8 digits but grow when needed: the junk line starts with 9. It has no
    // indentation, as it stands beside the riff form and not in it. The 24 trailing bytes are the
    // bare header of junk. If sizes were cut to 32 bits, the walk would look for the next chunk at
    // 0x68, inside the hole.
    EXPECT_EQ(r.out, "00000000 riff (0000000140000068) 'wave'\n00000028     fmt  (0000000000000028)\n"
                     "00000050     data (0000000140000018)\n"
                     "140000068 junk (0000000000000018)\n" +
                         std::string(13, ' ') +
                         "! warning [trailing] 24 bytes after the end of riff 'wave' at 00000000 are not a Wave64 riff "
                         "chunk\n");
    // The trailing warning alone raises the status to 1; the large sizes themselves are no
    // problem.
    EXPECT_EQ(r.status, 1);
}

}  // namespace
