// The layout printer: one line per row, values by kind, both read rules,
// and the widths of every layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "capture.h"
#include "derive.h"
#include "dump.h"
#include "fields.h"
#include "layouts.h"
#include "out.h"
#include "stream_fixture.h"

namespace {

// Runs dump_layout over bytes (the layout's data at 0, the chunk as long
// as the bytes unless told) and returns what it printed.
std::string layout_text(const Bytes& bytes, const Row* rows, int depth, bool verbose = false, std::int64_t size = -1)
{
    std::FILE* f = std::tmpfile();
    TestStream t(bytes, Source::Memory);
    DumpRun run(f);
    LayoutRead r{};
    r.chunk_size = size < 0 ? static_cast<std::int64_t>(bytes.size()) : size;
    r.limit = std::min<std::int64_t>(r.chunk_size, static_cast<std::int64_t>(bytes.size()));
    r.verbose = verbose;
    dump_layout(&run, t.get(), r, rows, depth);
    run.out.flush();
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    std::size_t got = std::fread(text.data(), 1, text.size(), f);
    text.resize(got);
    std::fclose(f);
    return text;
}

std::string line(const std::string& label, const std::string& value, int depth = 0)
{
    return std::string(4 * depth + 13, ' ') + label + " : " + value + "\n";
}

struct ValueCase {
    Row row;
    Bytes bytes;
    const char* want;  // the value part of the line
};

TEST(Fields, ValuesByKind)
{
    const ValueCase cases[] = {
        {fourcc("X"), "\x76\x69\x64\x73", "73646976h 'vids'"},
        {fourcc("X"), Bytes(4, '\0'), "00000000h"},
        {fourcc("X"), "AVI ", "20495641h 'AVI '"},
        {fourcc("X"), "ab\x7f" "c", "637F6261h"},
        {fourcc("X"), "ab\x80" "c", "63806261h"},
        {fourcc("X"), "ab\x1f" "c", "631F6261h"},
        {fourcc("X"), "a'~ ", "207E2761h 'a'~ '"},
        {fourcc("X"), "\xff\xff\xff\xff", "FFFFFFFFh"},
        {dec(4, "X"), "\xff\xff\xff\xff", "-1"},
        {dec(4, "X"), Bytes("\0\0\0\x80", 4), "-2147483648"},
        {dec(4, "X"), Bytes("\x44\xac\0\0", 4), "44100"},
        {dec(2, "X"), "\xff\xff", "65535"},
        {dec(1, "X"), "\x80", "128"},
        {hex(2, "X"), "\xfe\xff", "FFFEh"},
        {hex(4, "X"), Bytes("\x10\0\0\0", 4), "00000010h"},
        {hex(1, "X"), "\x0a", "0Ah"},
        {hex(3, "X"), Bytes("\x05\0\0", 3), "000005h"},
        {hex(8, "X"), Bytes("\x01\0\0\0\0\0\0\x80", 8), "8000000000000001h"},
        {udec(8, "X"), "\xff\xff\xff\xff\xff\xff\xff\xff", "18446744073709551615"},
        {udec(3, "X"), "\xff\xff\xff", "16777215"},
        {sdec(1, "X"), "\xff", "-1"},
        {sdec(2, "X"), Bytes("\x00\x80", 2), "-32768"},
        {sdec(3, "X"), "\xfe\xff\xff", "-2"},
        {sdec(8, "X"), "\xff\xff\xff\xff\xff\xff\xff\xff", "-1"},
        {udec(3, "X").scaled(1, 1), Bytes("\x7f\0\0", 3), "128"},
        {udec(3, "X").scaled(2, 0), Bytes("\x05\0\0", 3), "10"},
        {udec(2, "X").bits(0, 0x3FFF), "\xff\xff", "16383"},
        {guid("X"), Bytes("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16), "00000001-0000-0010-8000-00AA00389B71"},
        {hex_bytes(3, "X"), "\x0a\xbc\xff", "0ABCFF"},
        {float32("X"), Bytes("\0\0\xf0\x42", 4), "120"},
        {text(4, "X"), "ab\0c", "\"ab\""},
        {text_to_end("X"), "q\"\\\x7f\x80\xff\x1f~", "\"q\\x22\\x5C\\x7F\\x80\\xFF\\x1F~\""},
        {text_to_end("X"), "", "\"\""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.want);
        const Row rows[] = {c.row, end_row()};
        EXPECT_EQ(layout_text(c.bytes, rows, 0, true), line("X", c.want));
    }
}

// Names after the value, in the verbose dump only.
// Rows that depend on others name them; the indices are worked out when
// the layout compiles (a wrong name does not compile).
TEST(Fields, RowsReferToRowsByName)
{
    constexpr auto rows = layout({udec(2, "Count"), udec(2, "Kind"), repeat(bag_rows, "Count").if_value("Kind", 1, 2),
                                  udec(2, "Kind"), skip(2).if_value("Kind", 0, 0), end_row()});
    static_assert(rows.rows[2].count == 0 && rows.rows[2].when == 1);
    // The nearest row before of that name.
    static_assert(rows.rows[4].when == 3);
    static_assert(bext_rows.rows[8].when == 6 && smpl_rows.rows[9].count == 7);
    EXPECT_EQ(wave_format_rows.rows[7].count, 0);
    EXPECT_EQ(wave_format_rows.rows[7].sized_by, 6);
}

// The key headers' one decoder each, as far as their bytes go.
TEST(Fields, KeyHeaderRecords)
{
    const Bytes pcm = fmt_pcm(2, 44100, 16);
    const auto* p = reinterpret_cast<const unsigned char*>(pcm.data());
    WaveFormat f = decode_wave_format(p, pcm.size(), ByteOrder::little);
    EXPECT_EQ(f.tag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.sample_rate, 44100u);
    EXPECT_EQ(f.byte_rate, 176400u);
    EXPECT_EQ(f.block_align, 4);
    EXPECT_EQ(f.bits, 16);
    EXPECT_FALSE(f.has_size);
    const Bytes ext = pcm.substr(0, 0) + le16(0xFFFE) + pcm.substr(2) + le16(22) + le16(16) + le32(3) + le16(3) +
                      Bytes("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    f = decode_wave_format(reinterpret_cast<const unsigned char*>(ext.data()), ext.size(), ByteOrder::little);
    EXPECT_TRUE(f.has_size && f.has_sub && f.sub_is_tag);
    EXPECT_EQ(f.size, 22);
    EXPECT_EQ(f.channel_mask, 3u);
    EXPECT_EQ(f.sub_tag, 3);
    const Bytes avih = avih_data(40000, 7, 2, 320, 240);
    const AviMainHeader a = decode_avi_main_header(reinterpret_cast<const unsigned char*>(avih.data()), avih.size(),
                                                   ByteOrder::little);
    EXPECT_EQ(a.usec_per_frame, 40000u);
    EXPECT_EQ(a.total_frames, 7u);
    EXPECT_EQ(a.streams, 2u);
    EXPECT_EQ(a.width, 320u);
    EXPECT_EQ(a.height, 240u);
    const Bytes strh = strh_data("vids", "DIB ", 1, 25, 9);
    const StreamHeader h = decode_stream_header(reinterpret_cast<const unsigned char*>(strh.data()), strh.size(),
                                                ByteOrder::little);
    EXPECT_EQ(h.type, make_fourcc("vids"));
    EXPECT_EQ(h.scale, 1u);
    EXPECT_EQ(h.rate, 25u);
    EXPECT_EQ(h.length, 9u);
    EXPECT_EQ(decode_stream_header(reinterpret_cast<const unsigned char*>(strh.data()), 4, ByteOrder::little).has_rate,
              false);
    // A picture stored top down has a negative height.
    const Bytes strf = bitmap_info(320, static_cast<std::uint32_t>(-240), "MJPG");
    const BitmapInfo b = decode_bitmap_info(reinterpret_cast<const unsigned char*>(strf.data()), strf.size(),
                                            ByteOrder::little);
    EXPECT_EQ(b.width, 320u);
    EXPECT_EQ(b.height, -240);
    EXPECT_EQ(b.bit_count, 24u);
    EXPECT_EQ(b.compression, make_fourcc("MJPG"));
    EXPECT_EQ(decode_bitmap_info(reinterpret_cast<const unsigned char*>(strf.data()), 12, ByteOrder::little).has_format,
              false);
    const Bytes ds = ds64_data(100, 50, 25, {{"axml", 1}, {"bext", 2}});
    const auto* q = reinterpret_cast<const unsigned char*>(ds.data());
    const Ds64Header d = decode_ds64_header(q, ds.size(), ByteOrder::little);
    EXPECT_EQ(d.riff_size, 100u);
    EXPECT_EQ(d.data_size, 50u);
    EXPECT_EQ(d.sample_count, 25u);
    EXPECT_EQ(d.table_length, 2u);
    EXPECT_EQ(decode_ds64_header(q, 24, ByteOrder::little).has_table, false);
}

// The first chunk inside the form of bytes (a memory stream over them):
// its header, read by the cursor.
ChunkHeader first_child(TestStream& t)
{
    ChunkHeader h{};
    ChunkStack* st = chunk_open(t.get());
    EXPECT_EQ(chunk_read_header(t.get(), st, &h), 0);
    EXPECT_EQ(chunk_descend(t.get(), st, &h), 0);
    EXPECT_EQ(chunk_read_header(t.get(), st, &h), 0);
    chunk_free(st);
    return h;
}

// A key header's fixed part is read once, as far as the chunk's span and
// the file hold it: asked again for the same chunk, the bytes come from
// the record, whatever the file says now; a failed read is told apart
// from the end of the file.
TEST(Fields, KeyHeaderReadOnce)
{
    const Bytes wave = riff("WAVE", {chunk("fmt ", fmt_pcm(2, 44100, 16)), chunk("data", "abcd")});
    TestStream t(wave, Source::Memory);
    const ChunkHeader h = first_child(t);
    KeyHeader k;
    key_read(&k, t.get(), h, KEY_WAVE_FORMAT);
    EXPECT_EQ(k.want, 16u);  // the span holds 16 of the 40 bytes
    EXPECT_EQ(k.got, 16u);
    EXPECT_FALSE(k.failed());
    EXPECT_EQ(stream_tell(t.get()), h.offset);
    t.bytes[22] = 6;  // the channels, in the file the stream reads
    EXPECT_EQ(key_wave_format(&key_read(&k, t.get(), h, KEY_WAVE_FORMAT))->channels, 2);
    key_forget(&k);
    EXPECT_EQ(key_wave_format(&key_read(&k, t.get(), h, KEY_WAVE_FORMAT))->channels, 6);

    Stream failing;
    stream_open_memory_failing(&failing, t.bytes.data(), t.bytes.size(), 30);
    key_forget(&k);
    key_read(&k, &failing, h, KEY_WAVE_FORMAT);
    EXPECT_EQ(k.got, 10u);
    EXPECT_TRUE(k.failed());
    EXPECT_EQ(key_wave_format(&k), nullptr);
    stream_close(&failing);
}

// The printer shows a key header's fixed part from the record, and what
// lies past it from the file: a ds64 table, or under the detailed rule the
// rows past a chunk cut short.
TEST(Fields, KeyHeaderPrintedFromItsRecord)
{
    const Bytes avih = avih_data(40000, 7, 2, 320, 240);
    const Bytes file = riff("AVI ", {chunk("avih", avih.substr(0, 20))}) + avih.substr(20);
    TestStream t(file, Source::Memory);
    const ChunkHeader h = first_child(t);
    KeyHeader k;
    key_read(&k, t.get(), h, KEY_AVI_MAIN);
    ASSERT_EQ(k.got, 20u);
    k.bytes[16] = 9;  // Total Frames, as the record holds it
    const std::string text = captured_output([&](DumpRun& run) {
        LayoutRead r{};
        r.chunk_size = 20;
        r.data = h.data;
        r.limit = static_cast<std::int64_t>(file.size());
        r.key = &k;
        dump_layout(&run, t.get(), r, avih_rows, 0);
    });
    EXPECT_NE(text.find(line("Total Frames", "9")), std::string::npos) << text;
    EXPECT_NE(text.find(line("Streams", "2")), std::string::npos) << text;
    EXPECT_NE(text.find(line("Height", "240")), std::string::npos) << text;
}

TEST(Fields, Names)
{
    const Row tag[] = {hex(2, "Format Tag").named(kFormatTags), end_row()};
    EXPECT_EQ(layout_text(le16(1), tag, 0, true), line("Format Tag", "0001h (PCM)"));
    EXPECT_EQ(layout_text(le16(0xFFFE), tag, 0, true), line("Format Tag", "FFFEh (Extensible)"));
    EXPECT_EQ(layout_text(le16(0x1234), tag, 0, true), line("Format Tag", "1234h"));
    EXPECT_EQ(layout_text(le16(1), tag, 0, false), line("Format Tag", "0001h"));
    const Row flags[] = {hex(4, "Flags").named(kAvihFlags), end_row()};
    EXPECT_EQ(layout_text(le32(0x910), flags, 0, true), line("Flags", "00000910h (HASINDEX ISINTERLEAVED TRUSTCKTYPE)"));
    EXPECT_EQ(layout_text(le32(0x1), flags, 0, true), line("Flags", "00000001h"));
    const Row mask[] = {hex(4, "Channel Mask").named(kSpeakers), end_row()};
    EXPECT_EQ(layout_text(le32(0x3F), mask, 0, true), line("Channel Mask", "0000003Fh (FL FR FC LFE BL BR)"));
    EXPECT_EQ(layout_text(le32(0x3FFFF), mask, 0, true),
              line("Channel Mask", "0003FFFFh (FL FR FC LFE BL BR FLC FRC BC SL SR TC TFL TFC TFR TBL TBC TBR)"));
    const Row sub[] = {guid("Sub Format").named(kSubFormats), end_row()};
    EXPECT_EQ(layout_text(Bytes("\x03\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16), sub, 0, true),
              line("Sub Format", "00000003-0000-0010-8000-00AA00389B71 (IEEE Float)"));
    EXPECT_EQ(layout_text(Bytes("\x03\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x72", 16), sub, 0, true),
              line("Sub Format", "00000003-0000-0010-8000-00AA00389B72"));
}

// Texts past 256 bytes are cut; the quote and dots stay outside.
TEST(Fields, LongText)
{
    const Row rows[] = {text_to_end("T"), end_row()};
    EXPECT_EQ(layout_text(Bytes(256, 'a'), rows, 0, true), line("T", "\"" + std::string(256, 'a') + "\""));
    EXPECT_EQ(layout_text(Bytes(257, 'a'), rows, 0, true), line("T", "\"" + std::string(256, 'a') + "\"..."));
    EXPECT_EQ(layout_text(Bytes(300, 'a') + Bytes(1, '\0') + "b", rows, 0, true),
              line("T", "\"" + std::string(256, 'a') + "\"..."));
    // A character of UTF-8 is never split by the cut.
    EXPECT_EQ(layout_text(Bytes(255, 'a') + "\xC3\xA9" "b", rows, 0, true),
              line("T", "\"" + std::string(255, 'a') + "\xC3\xA9\"..."));
}

TEST(Fields, IndentedByDepthAndReadInOrder)
{
    Bytes fmt = cat({le16(1), le16(2), le32(44100), le32(176400), le16(4), le16(16)});
    EXPECT_EQ(layout_text(fmt + "rest", wave_format_rows, 1, false, 16),
              line("Format Tag", "0001h", 1) + line("Channels", "2", 1) + line("Samples Per Sec", "44100", 1) +
                  line("Avg Bytes Per Sec", "176400", 1) + line("Block Align", "4", 1) +
                  line("Bits Per Sample", "16", 1));
    std::string text = layout_text(Bytes(2, '\0'), wave_format_rows, 3, false, 16);
    EXPECT_EQ(text.substr(0, 26), std::string(25, ' ') + "F");
}

// The detailed rule: bytes past the end of the file read as -1 in their
// place, and the printer goes on to the last row.
TEST(Fields, DetailedPastTheEndOfTheFile)
{
    const Row rows[] = {dec(4, "A"), dec(2, "B"), hex(2, "C"), fourcc("D"), udec(8, "E"), end_row()};
    EXPECT_EQ(layout_text("\x01\x02", rows, 0, false, 100),
              line("A", "-16842239") + line("B", "-257") + line("C", "FFFFFEFFh") + line("D", "FEFEFEFFh") +
                  line("E", "18374403900871474943"));
}

// The verbose rule: a header cut short shows the whole fields there and
// stops, at the end of the chunk or of the file.
TEST(Fields, VerboseStopsAtTheEnd)
{
    const Row rows[] = {dec(4, "A"), dec(2, "B"), hex(2, "C"), end_row()};
    EXPECT_EQ(layout_text(le32(7) + le16(8) + "\x01", rows, 0, true), line("A", "7") + line("B", "8"));
    EXPECT_EQ(layout_text(le32(7) + le16(8) + le16(9), rows, 0, true, 5), line("A", "7"));
    EXPECT_EQ(layout_text("", rows, 0, true), "");
    const Row fixed_text[] = {text(8, "T"), dec(1, "N"), end_row()};
    EXPECT_EQ(layout_text("abc", fixed_text, 0, true), line("T", "\"abc\""));
}

// A count from the file is held to the entries that fit.
TEST(Fields, RepeatedEntries)
{
    Bytes cue = le32(1000) + cat({le32(1), le32(0), Bytes("data"), le32(0), le32(0), le32(44)});
    EXPECT_EQ(layout_text(cue + "short", cue_rows, 0, true),
              line("Cue Points", "1000") + line("Cue Point ID", "1") + line("Position", "0") +
                  line("Data Chunk ID", "61746164h 'data'") + line("Chunk Start", "0") + line("Block Start", "0") +
                  line("Sample Offset", "44"));
    Bytes two = le32(0) + Bytes(48, '\0');
    EXPECT_EQ(layout_text(two, cue_rows, 0, true), line("Cue Points", "0"));
}

// Rows present by chunk size, by an earlier value, and in verbose only.
TEST(Fields, ConditionalRows)
{
    Bytes fmt = cat({le16(0xFFFE), le16(6), le32(48000), le32(864000), le16(18), le16(24), le16(22), le16(24),
                     le32(0x3F), Bytes("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16)});
    std::string head = line("Format Tag", "FFFEh") + line("Channels", "6") + line("Samples Per Sec", "48000") +
                       line("Avg Bytes Per Sec", "864000") + line("Block Align", "18") + line("Bits Per Sample", "24");
    EXPECT_EQ(layout_text(fmt, wave_format_rows, 0, false), head + line("Size", "22"));
    EXPECT_EQ(layout_text(fmt, wave_format_rows, 0, false, 16), head);
    std::string v = layout_text(fmt, wave_format_rows, 0, true);
    EXPECT_NE(v.find(line("Valid Bits Per Sample", "24") + line("Channel Mask", "0000003Fh (FL FR FC LFE BL BR)") +
                     line("Sub Format", "00000001-0000-0010-8000-00AA00389B71 (PCM)")),
              std::string::npos)
        << v;
    // Cut short by the chunk, or by the count that Size gives the extra
    // bytes: the extensible fields that are there.
    v = layout_text(fmt.substr(0, 39), wave_format_rows, 0, true);
    EXPECT_NE(v.find("Channel Mask"), std::string::npos) << v;
    EXPECT_EQ(v.find("Sub Format"), std::string::npos) << v;
    Bytes counted = fmt;
    counted[16] = 6;
    v = layout_text(counted, wave_format_rows, 0, true);
    EXPECT_NE(v.find("Channel Mask"), std::string::npos) << v;
    EXPECT_EQ(v.find("Sub Format"), std::string::npos) << v;
    // The same 40 bytes under another format tag: its extra bytes as they are.
    Bytes pcm = fmt;
    pcm[0] = 1;
    pcm[1] = 0;
    v = layout_text(pcm, wave_format_rows, 0, true);
    EXPECT_EQ(v.find("Valid"), std::string::npos) << v;
    EXPECT_NE(v.find(line("Extra Bytes", "18003F0000000100000000001000800000AA00389B71")), std::string::npos) << v;
    counted = pcm;
    counted[16] = 0;
    v = layout_text(counted, wave_format_rows, 0, true);
    EXPECT_NE(v.find(line("Size", "0")), std::string::npos) << v;
    EXPECT_EQ(v.find("Extra Bytes"), std::string::npos) << v;
}

// Every layout covers the bytes of the header it decodes.
TEST(Fields, LayoutWidths)
{
    const struct {
        const char* name;
        const Row* rows;
        int width;
    } layouts[] = {
        {"avih", avih_rows, 40},         {"strh", strh_rows, 56},         {"strf vids", strf_vids_rows, 40},
        {"fmt", wave_format_rows, 18},   {"extensible", extensible_rows, 22}, {"MPEG", mpeg_rows, 22},
        {"MP3", mp3_rows, 12},           {"MS ADPCM", ms_adpcm_rows, 4},  {"ADPCM coefficients", adpcm_coef_rows, 4},
        {"IMA ADPCM", ima_adpcm_rows, 2}, {"CD track", cd_track_rows, 24}, {"ds64", ds64_rows, 28},         {"ds64 entry", ds64_entry_rows, 12},
        {"fact", fact_rows, 4},          {"cue", cue_rows, 4},            {"cue point", cue_point_rows, 24},
        {"smpl", smpl_rows, 36},         {"smpl loop", sample_loop_rows, 24}, {"inst", inst_rows, 7},
        {"acid", acid_rows, 24},         {"bext", bext_rows, 612},     {"labl", labl_rows, 4},
        {"ltxt", ltxt_rows, 20},         {"dmlh", dmlh_rows, 4},          {"vprp", vprp_rows, 36},
        {"vprp field", vprp_field_rows, 32}, {"super index entry", super_index_entry_rows, 16},
        {"ix##", std_index_rows, 24},    {"VP8X", vp8x_rows, 10},         {"ANIM", anim_rows, 6},
        {"ANMF", anmf_rows, 16},         {"VP8", vp8_rows, 10},           {"VP8L", vp8l_rows, 5},
        {"ALPH", alph_rows, 1},          {"ifil", sf_version_rows, 4},    {"anih", anih_rows, 36},
        {"text", text_rows, 0},
    };
    for (const auto& l : layouts) EXPECT_EQ(layout_width(l.rows), l.width) << l.name;
    // bext is 602 bytes before its text: the loudness rows of version 2 and
    // the reserved bytes of older versions take the same 10 bytes, and both
    // count here.  An indx header is 24 bytes as a super index (12 reserved)
    // and as a standard index (base offset, 4 bytes not shown): 12 + 12 + 8
    // here.
    EXPECT_EQ(layout_width(indx_rows), 32);
}

// Which layout a chunk gets: by id, list type and stream type.
TEST(Fields, LayoutChoice)
{
    auto id = [](const char* s) { return make_fourcc(s[0], s[1], s[2], s[3]); };
    EXPECT_EQ(dump_layout_of(id("avih"), 0, 0, false), avih_rows);
    EXPECT_EQ(dump_layout_of(id("fact"), 0, 0, false), nullptr);
    EXPECT_EQ(dump_layout_of(id("fact"), 0, 0, true), fact_rows);
    EXPECT_EQ(dump_layout_of(id("strf"), 0, id("vids"), false), strf_vids_rows);
    EXPECT_EQ(dump_layout_of(id("strf"), 0, id("auds"), true), wave_format_rows);
    EXPECT_EQ(dump_layout_of(id("strf"), 0, id("txts"), true), nullptr);
    EXPECT_EQ(dump_layout_of(id("IART"), id("INFO"), 0, true), text_rows);
    EXPECT_EQ(dump_layout_of(id("IART"), 0, 0, true), nullptr);
    EXPECT_EQ(dump_layout_of(id("ifil"), id("INFO"), 0, true), sf_version_rows);
    EXPECT_EQ(dump_layout_of(id("inst"), id("pdta"), 0, true), sf_inst_rows);
    EXPECT_EQ(dump_layout_of(id("inst"), 0, 0, true), inst_rows);
    EXPECT_EQ(dump_layout_of(id("smpl"), id("sdta"), 0, true), nullptr);
    EXPECT_EQ(dump_layout_of(id("smpl"), 0, 0, true), smpl_rows);
    EXPECT_EQ(dump_layout_of(id("ix01"), 0, 0, true), std_index_rows);
    EXPECT_EQ(dump_layout_of(id("labl"), id("adtl"), 0, true), labl_rows);
    EXPECT_EQ(dump_layout_of(id("XMP "), 0, 0, true), text_rows);
    EXPECT_EQ(dump_layout_of(id("00dc"), id("movi"), 0, true), nullptr);
    EXPECT_EQ(dump_layout_of(id("fmt "), id("WAVE"), 0, false), wave_format_rows);
    EXPECT_EQ(dump_layout_of(id("fmt "), id("CDDA"), 0, true), cd_track_rows);
    EXPECT_EQ(dump_layout_of(id("fmt "), id("CDDA"), 0, false), nullptr);
}

// The walk passes over a plain chunk on one look-up when nothing can
// decode it: never one that has a layout or completes a value, in either
// dump, and every entry of an INFO list under -v.
TEST(Fields, NothingToDecodeOnOneLookUp)
{
    auto id = [](const char* s) { return make_fourcc(s[0], s[1], s[2], s[3]); };
    for (const char* d : {"avih", "strh", "strf", "fmt ", "ds64", "COMM", "SSND", "FVER"}) {
        EXPECT_TRUE(dump_may_decode(id(d), 1)) << d;
        EXPECT_TRUE(dump_may_decode(id(d), 2)) << d;
    }
    for (const char* v : {"fact", "data", "bext", "dmlh", "ix00", "ixFF", "cue ", "phdr", "MARK", "anih", "VP8X", "ANMF"}) {
        EXPECT_FALSE(dump_may_decode(id(v), 1)) << v;
        EXPECT_TRUE(dump_may_decode(id(v), 2)) << v;
    }
    for (const char* none : {"00dc", "01wb", "c000", "JUNK", "LIST", "idx1", "fmu ", "iy00"}) {
        EXPECT_FALSE(dump_may_decode(id(none), 1)) << none;
        EXPECT_FALSE(dump_may_decode(id(none), 2)) << none;
        EXPECT_TRUE(dump_may_decode(id(none), 4)) << none;
    }
    // Random ids, and ids made of the characters of the known ones.
    std::mt19937 random(17);
    const std::string chars = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ _()";
    for (int i = 0; i < 200000; i++) {
        char c[4];
        for (char& ch : c) ch = i % 2 ? chars[random() % chars.size()] : static_cast<char>(random());
        const FourCC f = make_fourcc(c[0], c[1], c[2], c[3]);
        for (FourCC holder : {FourCC{0}, id("WAVE"), id("pdta"), id("adtl"), id("hdrl")})
            for (bool verbose : {false, true})
                if (!dump_may_decode(f, verbose ? 2 : 1)) {
                    ASSERT_EQ(dump_layout_of(f, holder, id("vids"), verbose), nullptr) << std::string(c, 4);
                    ASSERT_EQ(dump_layout_of(f, holder, id("auds"), verbose), nullptr) << std::string(c, 4);
                }
    }
}

}  // namespace

namespace {

// The derived values' three decimals are printf's "%.3f" to the byte:
// ties of the binary value (2.0625) to even, the sign of a negative zero,
// durations of random sizes over random rates, random bit patterns, and
// values past the range the integers hold.
TEST(Fields, ThreeDecimalsAsPrintf)
{
    std::vector<double> values = {0.0, -0.0, 0.0005, 0.0015, 2.0625, 2.0635, 0.125, 1e-300, 999.9995, 1099511627775.9995,
                                  1099511627776.0, 1e20, -1.0005, 4294967295.0 / 8000, 1.0 / 3, 29.97002997};
    std::mt19937_64 random(20261224);
    for (int i = 0; i < 100000; i++) {
        values.push_back(static_cast<double>(random() >> (random() % 64)) / static_cast<double>((random() >> 40) + 1));
        double d;
        const std::uint64_t bits = random();
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
        values.push_back(static_cast<double>(random() % 100000) / 16);
    }
    for (double v : values) {
        char want[400], got[400];
        std::snprintf(want, sizeof want, "%.3f", v);
        const std::size_t n = format_fixed3(got, v);
        ASSERT_EQ(std::string(got, n), std::string(want)) << v;
    }
}

}  // namespace
