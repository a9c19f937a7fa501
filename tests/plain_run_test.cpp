// In-process: the walk's quick steps through runs of plain chunks print
// what its general steps print, byte for byte, in every mode and through
// every reader, and their lines are the printf lines of the headers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builder.h"
#include "capture.h"
#include "driver.h"
#include "emit.h"
#include "guid.h"
#include "out.h"

namespace {

struct Way {
    const char* name;
    bool standard, verbose, check, json, terminal;
};

const Way kWays[] = {
    {"-s", true, false, false, false, false},      {"-s on a terminal", true, false, false, false, true},
    {"-s -j", true, false, false, true, false},    {"-c -s", true, false, true, false, false},
    {"detailed", false, false, false, false, false}, {"-c", false, false, true, false, false},
    {"-v -s", true, true, false, false, false},    {"-c -j -s", true, false, true, true, false},
    // The check's frames where the lines are not made in place, and where
    // every layout is known.
    {"-c -s on a terminal", true, false, true, false, true}, {"-c -v", false, true, true, false, false},
    // The chunks the check passes by their ids where headers are decoded.
    {"-c -j", false, false, true, true, false},
};

enum Reader { MEMORY, FORWARD, FILE_FD };

struct Dumped {
    std::string text;
    DumpResult result;
    bool operator==(const Dumped&) const = default;
};

// The name the records carry: the JSON records' head holds it.
std::string g_name = "test";

// The widths of the moves of the JSON records' quick loop to try: the
// narrow ones, and the wide ones where this processor has them.
std::vector<JsonMoves> record_moves()
{
    std::vector<JsonMoves> moves{JsonMoves::narrow};
    json_moves = JsonMoves::unchosen;
    if (json_choose_moves() == JsonMoves::wide) moves.push_back(JsonMoves::wide);
    json_moves = JsonMoves::unchosen;
    return moves;
}

// One dump of the bytes, or of the file fd when it is not -1.
Dumped dump_with(const Bytes& b, int fd, const Way& w, Reader reader, bool general)
{
    Dumped d;
    d.text = captured_output([&](DumpRun& run) {
        Stream s;
        if (fd >= 0)
            stream_open_fd(&s, fd);
        else if (reader == FORWARD)
            stream_open_memory_forward(&s, b.data(), b.size(), 1 + b.size() % 7, b.size() + 64);
        else
            stream_open_memory(&s, b.data(), b.size());
        run.standard = w.standard;
        run.verbose = w.verbose;
        run.check = w.check;
        run.json = w.json;
        run.terminal = w.terminal;
        run.file = g_name.c_str();
        run.general_walk = general;
        d.result = dump_stream(&s, &run);
        if (w.json) {
            if (d.result != DUMP_DONE) emit_message(&run, "chunk error.");
            emit_end(&run, d.result == DUMP_DONE, VERDICT_SOUND);
        }
        stream_close(&s);
    });
    return d;
}

// The quick dump as dump_with makes it, with the JSON records' moves of
// that width.
Dumped quick_with(const Bytes& b, int fd, const Way& w, Reader reader, JsonMoves moves)
{
    json_moves = moves;
    Dumped d = dump_with(b, fd, w, reader, false);
    json_moves = JsonMoves::unchosen;
    return d;
}

void expect_same_ways(const Bytes& b, const std::string& what)
{
    static const std::vector<JsonMoves> moves = record_moves();
    for (const Way& w : kWays)
        for (Reader r : {MEMORY, FORWARD}) {
            const Dumped general = dump_with(b, -1, w, r, true);
            for (JsonMoves m : moves) {
                if (!w.json && m != moves[0]) continue;
                SCOPED_TRACE(what + ", " + w.name + (r == FORWARD ? ", forward" : "") +
                             (m == JsonMoves::wide ? ", wide moves" : ""));
                const Dumped quick = quick_with(b, -1, w, r, m);
                EXPECT_EQ(quick.result, general.result);
                ASSERT_EQ(quick.text, general.text);
            }
        }
}

// Ids that test each byte class: digits, blanks, NUL, DEL, high bytes,
// the list ids, an animation frame, and plain ids that start as a list's
// or a decoded header's (where the quickest loop stops to ask).
const std::string kIds[] = {"00dc", "01wb", "JUNK", std::string(4, '\0'), "\x7f\xff\x80 ", "ix00",
                            "ANMF", "LIST", "RIFF", "RF64", "data", "a b\x1b", "LIxy", "RIFX", "BWav", "strx"};

std::string id_at(std::mt19937& g) { return kIds[g() % (sizeof kIds / sizeof kIds[0])]; }

// Chunks at one level, and now and then a list of more: sizes even and
// odd (with or without their pad byte), 0, the placeholder, past the list
// or the file.
Bytes random_level(std::mt19937& g, int depth)
{
    Bytes out;
    const int n = static_cast<int>(g() % 12);
    for (int i = 0; i < n; i++) {
        const unsigned pick = g() % 16;
        if (pick == 0 && depth < 6) {
            out += lst("sub ", {random_level(g, depth + 1)});
            continue;
        }
        const std::string id = id_at(g);
        const std::uint32_t len = g() % 9;
        Bytes data(len, static_cast<char>(g() % 2 ? ' ' : 'A' + g() % 3));
        switch (pick) {
        case 1: out += sized(id, 0xFFFFFFFF, data); break;        // the placeholder
        case 2: out += sized(id, len + 40 + g() % 9, data); break;  // past the list
        case 3: out += sized(id, len, data); break;                 // no pad byte
        case 4: out += sized(id, 0); break;
        default: out += chunk(id, data); break;
        }
    }
    return out;
}

TEST(PlainRun, GeneratedHeadersPrintAsTheGeneralWalkPrintsThem)
{
    std::mt19937 g(20261224);
    for (int round = 0; round < 120; round++) {
        Bytes b = g() % 5 ? riff(g() % 2 ? "AVI " : "WAVE", {random_level(g, 0)}) : random_level(g, 0);
        // Cut short now and then: inside a header, a size, data.
        if (g() % 3 == 0 && !b.empty()) b.resize(g() % b.size());
        expect_same_ways(b, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// A list of depth levels, a few plain chunks at the bottom.
Bytes nested(int depth)
{
    Bytes inner = cat({chunk("00dc", "ab"), chunk("01wb", "c"), sized("JUNK", 1, "d"), chunk("ix00", "")});
    for (int i = 0; i < depth; i++) inner = lst("deep", {inner, chunk("tail", "xy")});
    return riff("TEST", {inner});
}

TEST(PlainRun, DepthsOfTheQuickLoopsAndAroundTheIndentationCap)
{
    for (int depth : {0, 1, 2, 3, 4, 5, 8, 61, 62, 63, 64, 65, 66}) expect_same_ways(nested(depth), "depth " + std::to_string(depth));
}

TEST(PlainRun, OtherContainers)
{
    // RIFX and IFF: big-endian sizes, lists of their own.
    auto be32 = [](std::uint32_t v) {
        return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
    };
    const Bytes body = "WAVE" + Bytes("fmt ") + be32(3) + "abc" + '\0' + "data" + be32(4) + "wxyz" + "odd " +
                       be32(1) + "q" + "LIST" + be32(12) + "INFOISFT" + be32(0);
    expect_same_ways("RIFX" + be32(static_cast<std::uint32_t>(body.size())) + body, "RIFX");
    const Bytes form = "AIFF" + Bytes("COMM") + be32(2) + "ab" + "SSND" + be32(3) + "xyz" + '\0' + "MARK" + be32(0);
    expect_same_ways("FORM" + be32(static_cast<std::uint32_t>(form.size())) + form, "IFF");
}

// The same dump, as the general steps make it, through the buffered reader
// of a file (whose buffer the frames' runs end at).
void expect_same_in_a_file(const Bytes& b, const std::string& what)
{
    char name[] = "/tmp/rifftree-plain-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    static const std::vector<JsonMoves> moves = record_moves();
    for (const Way& w : kWays) {
        const Dumped general = dump_with({}, fd, w, FILE_FD, true);
        for (JsonMoves m : moves) {
            if (!w.json && m != moves[0]) continue;
            SCOPED_TRACE(what + ", " + w.name + ", file" + (m == JsonMoves::wide ? ", wide moves" : ""));
            const Dumped quick = quick_with({}, fd, w, FILE_FD, m);
            EXPECT_EQ(quick.result, general.result);
            ASSERT_EQ(quick.text, general.text);
        }
    }
    close(fd);
}

// The frames of an AVI's movi list and its idx1, with what the check's
// short way leaves to its long one now and then: a new id (printable or
// not, a plain "rec "), a pad byte not zero or missing, a frame past the
// list or the file, a large frame, a rec list; entries of another id or
// offset, left out or added, pointing outside the list or before it;
// offsets from the list type or the file; more entries than the match
// reads at a time.
Bytes random_avi(std::mt19937& g, int frames)
{
    const Bytes hdrl = lst("hdrl", {chunk("avih", avih_data(40000, static_cast<std::uint32_t>(frames / 2), 2, 320, 240)),
                                    lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 0)),
                                                 chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))}),
                                    lst("strl", {chunk("strh", strh_data("auds", Bytes(4, '\0'), 1, 8000, 0)),
                                                 chunk("strf", fmt_pcm(1, 8000, 8))})});
    const std::uint32_t movi_at = 12 + static_cast<std::uint32_t>(hdrl.size());
    const bool from_file = g() % 3 == 0;
    const int rare = 1 + static_cast<int>(g() % 400);  // one frame in so many is odd in some way
    Bytes body = "movi", index;
    std::uint32_t at = movi_at + 12;
    auto entry = [&](const Bytes& id, std::uint32_t pos) {
        index += cat({id, le32(0x10), le32(from_file ? pos : pos - movi_at - 8), le32(0)});
    };
    for (int k = 0; k < frames; k++) {
        Bytes id = k % 3 == 1 ? "01wb" : k % 7 == 3 ? "00db" : "00dc";
        std::uint32_t size = g() % 13;
        const bool odd_one = static_cast<int>(g() % static_cast<unsigned>(rare)) == 0;
        const unsigned what = odd_one ? g() % 16 : 99;
        if (what == 0) id = kIds[g() % (sizeof kIds / sizeof kIds[0])];
        if (what == 1) id = "rec ";
        if (what == 2) id = "02tx";
        if (what == 3) size = 20000 + g() % 90000;
        Bytes frame = chunk(id, Bytes(size, 'v'));
        if (what == 4 && size % 2) frame.back() = 'x';
        if (what == 5 && size % 2) frame.pop_back();
        if (what == 6) frame = sized(id, size + 5000, Bytes(size, 'v'));  // past the list
        if (what == 7) {
            body += chunk("LIST", "rec " + frame);
            entry("rec ", at);
            at += 12;
        } else {
            body += frame;
        }
        switch (odd_one ? g() % 8 : 99) {
        case 0: entry("00dc", at); break;                 // another id
        case 1: entry(id, at + 2); break;                 // another offset
        case 2: break;                                    // left out
        case 3: entry(id, at); entry(id, at); break;      // twice
        case 4: entry(id, 1u << 30); entry(id, at); break;  // outside the list
        case 5: entry(id, movi_at); entry(id, at); break;   // before its first chunk
        default: entry(id, at); break;
        }
        at += static_cast<std::uint32_t>(frame.size());
    }
    Bytes avi = riff("AVI ", {hdrl, chunk("LIST", body), chunk("idx1", index)});
    // Cut now and then: the frames after the cut lie past the file's end.
    if (g() % 4 == 0) avi.resize(movi_at + g() % (avi.size() - movi_at));
    return avi;
}

TEST(PlainRun, FramesAndTheirIndexAsTheGeneralWalkChecksThem)
{
    std::mt19937 g(20261225);
    for (int round = 0; round < 24; round++) {
        const int frames = round % 3 == 0 ? 9000 : 1 + static_cast<int>(g() % 600);
        const Bytes b = random_avi(g, frames);
        const std::string what = "round " + std::to_string(round);
        expect_same_ways(b, what);
        if (HasFatalFailure()) return;
        expect_same_in_a_file(b, what);
        if (HasFatalFailure()) return;
    }
}

// Indexes that send the frames from the loop that holds each to its entry
// to the one under the next entry's position and back: every frame listed,
// the video frames only, none after the first ones, and an entry at the
// edge of the match's batches (every 4096) or inside one with its id or its
// offset wrong (past the frame or before it), left out or listed twice; the
// counts of the frames across the batches; every frame at an odd position,
// after a first one whose pad byte is missing.
TEST(PlainRun, FramesAndIndexesThatListSomeOfThem)
{
    enum Listing { ALL, VIDEO, FIRST, WRONG_ID, WRONG_OFFSET, EARLY_OFFSET, LEFT_OUT, TWICE, ODD_PLACES };
    const std::pair<Listing, int> cases[] = {
        {ALL, 0},           {VIDEO, 0},          {FIRST, 100},         {WRONG_ID, 4095},  {WRONG_ID, 4096},
        {WRONG_ID, 5000},   {WRONG_OFFSET, 4096}, {EARLY_OFFSET, 4096}, {EARLY_OFFSET, 7000}, {LEFT_OUT, 4095},
        {LEFT_OUT, 8191},   {TWICE, 4095},       {TWICE, 6000},         {ODD_PLACES, 0},
    };
    const int frames = 9000;
    for (const auto& [listing, at_entry] : cases) {
        const Bytes hdrl = lst("hdrl", {chunk("avih", avih_data(40000, frames / 3, 1, 320, 240)),
                                        lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, frames)),
                                                     chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})});
        const std::uint32_t movi_at = 12 + static_cast<std::uint32_t>(hdrl.size());
        Bytes body = "movi", index;
        std::uint32_t at = movi_at + 12;
        int entries = 0;
        for (int k = 0; k < frames; k++) {
            const bool video = k % 3 != 1;
            const Bytes id = video ? "00dc" : "01wb";
            Bytes frame = chunk(id, Bytes(static_cast<std::size_t>(k % 7), '\0'));
            if (listing == ODD_PLACES && k == 0) {
                frame = chunk(id, Bytes(3, '\0'));
                frame.pop_back();
            }
            body += frame;
            const bool listed = listing == VIDEO ? video : listing == FIRST ? k < at_entry : true;
            if (listed && !(listing == LEFT_OUT && entries == at_entry)) {
                const bool odd = entries == at_entry;
                const Bytes entry_id = listing == WRONG_ID && odd ? Bytes("00db") : id;
                const std::uint32_t offset =
                    at - movi_at - 8 + (odd && listing == WRONG_OFFSET ? 2 : 0) - (odd && listing == EARLY_OFFSET ? 2 : 0);
                const Bytes entry =
                    cat({entry_id, le32(0x10), le32(offset), le32(static_cast<std::uint32_t>(frame.size() - 8))});
                index += listing == TWICE && odd ? entry + entry : entry;
            }
            entries += listed;
            at += static_cast<std::uint32_t>(frame.size());
        }
        const Bytes b = riff("AVI ", {hdrl, chunk("LIST", body), chunk("idx1", index)});
        const std::string what = "listing " + std::to_string(listing) + " at " + std::to_string(at_entry);
        expect_same_ways(b, what);
        if (HasFatalFailure()) return;
        expect_same_in_a_file(b, what);
        if (HasFatalFailure()) return;
    }
}

// Long runs of plain chunks in the forms whose chunks the check has rules
// for by id (WAVE, AIFF, WebP, SoundFont, ANI) and in unknown ones, in
// RIFF, RIFX and IFF: mostly ids of no rule (many of them, some starting
// as a rule's id or a list's), and now and then one of a rule (a second
// fmt, data before fmt, COMM, SSND, ...), an id that is not printable, a
// pad byte not zero or missing, a chunk past the list, the placeholder
// size, a list of more, a form inside a CAT; cut short now and then.
enum class Order { little, big };

Bytes form_chunk(Order o, const std::string& id, const Bytes& data)
{
    return o == Order::big ? chunk_be(id, data) : chunk(id, data);
}
Bytes form_sized(Order o, const std::string& id, std::uint32_t size, const Bytes& data = {})
{
    return o == Order::big ? sized_be(id, size, data) : sized(id, size, data);
}

Bytes random_plain_level(std::mt19937& g, Order o, bool iff, int depth, int n, int rare)
{
    const std::string ruled[] = {"fmt ", "data", "fact", "bext", "ds64", "COMM", "SSND", "VP8X", "ALPH", "ICCP",
                                 "anih", "seq ", "icon", "ifil", "INAM", "phdr", "shdr", "VP8 ", "EXIF", "XMP "};
    const std::string near[] = {"fmtx", "d123", "dat ", "Cxyz", "SSNd", "f000", "LIST", "FORM", "RIFF", "CAT ",
                                "PROP", "RIFX", "ANMF", std::string(4, '\0'), "a\x7f c", "\x80" "bcd", "ab\x1f ", "z\"\\ "};
    Bytes out;
    for (int i = 0; i < n; i++) {
        // One chunk in so many is odd in some way; a placeholder or one past
        // the list, which end the list's walk, seldom.
        unsigned pick = g() % static_cast<unsigned>(rare) == 0 ? g() % 8 : g() % 128 == 0 ? 2 : 99;
        if ((pick == 3 || pick == 4) && g() % 8) pick = 99;
        char number[8];
        std::snprintf(number, sizeof number, "c%03u", static_cast<unsigned>(g() % 1000));
        std::string id = pick == 0 || pick == 7 ? ruled[g() % 20] : pick == 1 ? near[g() % 18] : number;
        const std::uint32_t len = g() % 13;
        Bytes data(len, static_cast<char>('a' + g() % 3));
        if (id == "fmt ") data = o == Order::big ? fmt_pcm_be(1, 8000, 16) : fmt_pcm(1, 8000, 16);
        if (id == "COMM") data = comm_data(1, static_cast<std::uint32_t>(g() % 4), 16, 8000);
        switch (pick) {
        case 2:
            if (depth < 3) {
                const std::string type = g() % 2 ? "INFO" : g() % 2 ? "pdta" : "fram";
                out += form_chunk(o, iff ? (g() % 2 ? "CAT " : "FORM") : "LIST",
                                  (iff && g() % 2 ? "AIFF" : type) + random_plain_level(g, o, iff, depth + 1, 1 + g() % 12, rare));
                continue;
            }
            break;
        case 3: out += form_sized(o, id, 0xFFFFFFFF, data); continue;          // the placeholder
        case 4: out += form_sized(o, id, len + 40 + g() % 9, data); continue;  // past the list
        case 5: out += form_sized(o, id, len, data); continue;                 // no pad byte
        case 6: {                                                              // a pad byte not zero
            Bytes c = form_chunk(o, id, data);
            if (len % 2) c.back() = static_cast<char>(g() % 2 ? 'p' : 1);
            out += c;
            continue;
        }
        default: break;
        }
        out += form_chunk(o, id, data);
    }
    // Now and then the last chunk ends just past the list (and the file,
    // at the top), or an odd one ends at its end without its pad byte.
    if (n > 1 && g() % 3 == 0) {
        const std::uint32_t len = g() % 13, past = g() % 3;
        out += form_sized(o, "c999", len + past + (past ? 0 : 1 - len % 2), Bytes(len + (past ? 0 : 1 - len % 2), 'e'));
    }
    return out;
}

Bytes random_plain_form(std::mt19937& g, int n)
{
    const unsigned container = g() % 3;
    const Order o = container ? Order::big : Order::little;
    const bool iff = container == 2;
    const std::string riff_types[] = {"WAVE", "BNCH", "WEBP", "sfbk", "ACON", "WAVE"};
    const std::string iff_types[] = {"AIFF", "AIFC", "ILBM", "AIFF"};
    const std::string type = iff ? iff_types[g() % 4] : riff_types[g() % 6];
    Bytes head;
    if (type == "WAVE" && g() % 2) head = form_chunk(o, "fmt ", o == Order::big ? fmt_pcm_be(2, 44100, 16) : fmt_pcm(2, 44100, 16));
    if (iff && g() % 2) head = form_chunk(o, "COMM", comm_data(2, 3, 16, 44100));
    const int rare = 1 + static_cast<int>(g() % 300);
    const Bytes body = type + head + random_plain_level(g, o, iff, 1, n, rare);
    const std::string id = iff ? (g() % 4 ? "FORM" : "CAT ") : container ? "RIFX" : g() % 8 ? "RIFF" : "RF64";
    Bytes b = form_chunk(o, id, id == "CAT " ? "AIFF" + form_chunk(o, "FORM", body) : body);
    // A second form now and then.
    if (g() % 8 == 0) b += form_chunk(o, id, type + random_plain_level(g, o, iff, 1, 1 + g() % 40, rare));
    if (g() % 4 == 0) b.resize(g() % b.size());
    return b;
}

TEST(PlainRun, FormsOfChunksWithAndWithoutRulesAsTheGeneralWalkChecksThem)
{
    std::mt19937 g(20261226);
    for (int round = 0; round < 40; round++) {
        const int n = round % 4 == 0 ? 9000 : 1 + static_cast<int>(g() % 700);
        const Bytes b = random_plain_form(g, n);
        const std::string what = "round " + std::to_string(round);
        expect_same_ways(b, what);
        if (HasFatalFailure()) return;
        expect_same_in_a_file(b, what);
        if (HasFatalFailure()) return;
    }
}

// The bytes of a known Wave64 GUID.
Bytes w64_guid(int i) { return Bytes(reinterpret_cast<const char*>(kW64Ids[i].guid.b), 16); }

// Wave64 chunks at one level, now and then a list of more: known GUIDs and
// unknown ones (some starting as riff or list do), sizes that count less
// than the header, odd ones, ones not padded to 8, past the list, past
// 2^32 and near 2^62, 2^63 and 2^64.
Bytes random_w64_level(std::mt19937& g, int depth)
{
    // Three known GUIDs and one that starts as an animation frame's id.
    const auto guid = w64_guid;
    const Bytes known[] = {guid(3), guid(5), guid(7), "ANMF" + guid(3).substr(4)};
    Bytes out;
    const int n = static_cast<int>(g() % 10);
    for (int i = 0; i < n; i++) {
        const unsigned pick = g() % 16;
        if (pick == 0 && depth < 5) {
            out += w64_chunk(guid(kW64List), guid(6) + random_w64_level(g, depth + 1));
            continue;
        }
        Bytes id = known[g() % 4];
        if (g() % 2) {
            for (char& c : id) c = static_cast<char>(g());
            if (g() % 4 == 0) std::memcpy(id.data(), g() % 2 ? "riff" : "list", 4);
        }
        const std::uint64_t len = g() % 21;
        const Bytes data(len, static_cast<char>('a' + g() % 3));
        const std::uint64_t far[] = {0x100000010, std::uint64_t{1} << 62, (std::uint64_t{1} << 62) - 1,
                                     std::uint64_t{1} << 63, UINT64_MAX, UINT64_MAX - 23};
        switch (pick) {
        case 1: out += w64_sized(id, g() % 25, data); break;          // less than the header
        case 2: out += w64_sized(id, 24 + len, data); break;          // not padded
        case 3: out += w64_sized(id, 24 + len + 40 + g() % 9, data); break;  // past the list
        case 4: out += w64_sized(id, far[g() % 6], data); break;
        default: out += w64_chunk(id, data); break;
        }
    }
    return out;
}

TEST(PlainRun, Wave64)
{
    std::mt19937 g(20261225);
    for (int round = 0; round < 150; round++) {
        Bytes b = g() % 5 ? w64_chunk(w64_guid(kW64Riff), w64_guid(2) + random_w64_level(g, 0)) : random_w64_level(g, 0);
        // Cut short now and then: inside a GUID, a size (often), data.
        if (g() % 3 == 0 && b.size() > 24) {
            const std::size_t header = (g() % (b.size() / 8)) * 8;
            b.resize(g() % 2 ? header + 16 + g() % 8 : g() % b.size());
        }
        expect_same_ways(b, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// "%08lX" and the id's bytes as they are, indented four blanks a level.
std::string printf_line(std::uint64_t at, int depth, const std::string& id, std::uint64_t size)
{
    char head[32], tail[32];
    std::snprintf(head, sizeof head, "%08lX ", static_cast<unsigned long>(at));
    std::snprintf(tail, sizeof tail, " (%08lX)\n", static_cast<unsigned long>(size));
    return head + std::string(4 * static_cast<std::size_t>(depth), ' ') + id + tail;
}

// Runs at depths 0 to 9 (the quick loops know depths up to 3 when they
// are compiled) of chunks of random ids and sizes, and of empty ones,
// whose lines fill the output buffer many times: each line's room, and a
// step whose bound is the buffer's room, checked against printf.
TEST(PlainRun, LinesArePrintfLines)
{
    std::mt19937 g(7);
    for (int depth = 0; depth <= 9; depth++) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + (empty ? ", empty chunks" : ""));
            Bytes children;
            std::string want;
            // The lists' headers come first, 12 bytes each.
            std::uint64_t at = 12 * static_cast<std::uint64_t>(depth);
            const int n = empty ? 30000 : 3000;
            for (int i = 0; i < n; i++) {
                std::string id(4, ' ');
                // Any bytes but those of a list id.
                do {
                    for (char& c : id) c = static_cast<char>(g() % 256);
                } while (id == "LIST" || id == "RIFF" || id == "RF64" || id == "BW64");
                const Bytes data(empty ? 0 : g() % 300, '\0');
                want += printf_line(at, depth, id, data.size());
                children += chunk(id, data);
                at += 8 + data.size() + data.size() % 2;
            }
            Bytes b = children;
            std::string heads;
            for (int level = depth - 1; level >= 0; level--) {
                b = level == 0 ? riff("TEST", {b}) : lst("deep", {b});
                std::string line = printf_line(12 * static_cast<std::uint64_t>(level), level,
                                               level == 0 ? "RIFF" : "LIST", b.size() - 8);
                line.pop_back();
                heads = line + (level == 0 ? " 'TEST'\n" : " 'deep'\n") + heads;
            }
            want = heads + want;
            const Way s = kWays[0];
            // Compared as a whole, not printed: the lines are many.
            EXPECT_TRUE(dump_with(b, -1, s, MEMORY, false).text == want);
            EXPECT_TRUE(dump_with(b, -1, s, MEMORY, true).text == want);
        }
    }
}

// The same for the file fd, whose dump in the way shown holds the text
// want.
void expect_same_ways_in_file(int fd, const Way& shown, const std::string& want)
{
    static const std::vector<JsonMoves> moves = record_moves();
    for (const Way& w : kWays) {
        const Dumped general = dump_with({}, fd, w, FILE_FD, true);
        for (JsonMoves m : moves) {
            if (!w.json && m != moves[0]) continue;
            SCOPED_TRACE(std::string(w.name) + (m == JsonMoves::wide ? ", wide moves" : ""));
            const Dumped quick = quick_with({}, fd, w, FILE_FD, m);
            EXPECT_EQ(quick.result, general.result);
            EXPECT_EQ(quick.text, general.text);
            if (&w == &shown) {
                EXPECT_NE(quick.text.find(want), std::string::npos);
            }
        }
    }
}

// A sparse file whose chunks cross 4 GiB: the positions there take nine
// digits, inside a RIFF whose end lies just past the line and after it.
TEST(PlainRun, PositionsAcross4GiB)
{
    char name[] = "/tmp/rifftree-plain-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    const std::uint64_t border = 0x100000000;
    // RIFF (0xFFFFFFFF): ends at 0x100000007.  A filler chunk up to just
    // below the border, then small chunks of sizes 0 to 5 across it.
    Bytes head = Bytes("RIFF") + le32(0xFFFFFFFF) + "TEST";
    const std::uint64_t first = border - 40;
    head += sized("fill", static_cast<std::uint32_t>(first - 20));
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    Bytes tail;
    std::string want_tail;
    std::uint64_t at = first;
    for (int i = 0; i < 16; i++) {
        const Bytes data(static_cast<std::size_t>(i % 6), 'z');
        tail += chunk(i % 2 ? "00dc" : "01wb", data);
        at += 8 + data.size() + data.size() % 2;
    }
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(first)), static_cast<ssize_t>(tail.size()));
    expect_same_ways_in_file(fd, kWays[0], printf_line(border, 1, "01wb", 4));
    close(fd);
}

// The JSON records' numbers at every digit count: sizes on both sides of
// each power of ten (the last one past the file when it is large), and
// ids that need escapes between plain ones, in every way.
TEST(PlainRun, SizesAndIdsAtEveryDigitCount)
{
    std::vector<std::uint32_t> sizes = {0, 1, 2, 3, 8, 9, 10, 11, 0xFFFFFFFE, 0xFFFFFFFF};
    for (std::uint32_t p = 100; p <= 1000000000; p *= 10) sizes.insert(sizes.end(), {p - 2, p - 1, p, p + 1});
    for (std::uint32_t v : sizes) {
        const Bytes data(std::min<std::uint32_t>(v, 1001), 'q');
        // The chunks after it are read quickly when its data and pad byte
        // are there.
        const Bytes sizeable = data.size() == v ? chunk("00dc", data) : sized("00dc", v, data);
        const Bytes b = riff("AVI ", {chunk("00dc", "ab"), chunk("01wb", "c"), sizeable, chunk("01wb", ""),
                                      chunk("00dc", "xyz"), chunk("01wb", "")});
        expect_same_ways(b, "size " + std::to_string(v));
        if (HasFatalFailure()) return;
    }
    Bytes run;
    const std::string ids[] = {"00dc", "01wb", "a\"b\\", "00dc", std::string("\x01\0\x7f\xc3", 4), "01wb",
                               "JUNK", "a\"b\\", "01wb", "00dc", "\xe2\x82\xac!", "00dc"};
    for (int i = 0; i < 3; i++)
        for (const std::string& id : ids) run += chunk(id, Bytes(static_cast<std::size_t>(i * 5 % 7), 'x'));
    expect_same_ways(riff("AVI ", {run}), "escaped ids");
}

// Positions on both sides of each power of ten up to 10^9, in a sparse
// file: a filler chunk up to below the power, then small chunks across it,
// the first ones of size 0 so that the next one starts at the power itself.
TEST(PlainRun, PositionsAtEveryDigitCount)
{
    // Runs of chunks at their positions, filler chunks up to each.
    const auto expect_same_in_file = [](const std::vector<std::pair<std::uint64_t, Bytes>>& runs,
                                        const std::string& want) {
        char name[] = "/tmp/rifftree-digits-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        unlink(name);
        std::uint64_t at = 12;
        for (const auto& [first, run] : runs) {
            const Bytes fill = sized("fill", static_cast<std::uint32_t>(first - at - 8));
            ASSERT_EQ(pwrite(fd, fill.data(), fill.size(), static_cast<off_t>(at)), static_cast<ssize_t>(fill.size()));
            ASSERT_EQ(pwrite(fd, run.data(), run.size(), static_cast<off_t>(first)), static_cast<ssize_t>(run.size()));
            at = first + run.size();
        }
        const Bytes head = Bytes("RIFF") + le32(static_cast<std::uint32_t>(at - 8)) + "AVI ";
        ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        expect_same_ways_in_file(fd, kWays[2], want);
        close(fd);
    };
    const std::uint32_t sizes[] = {1, 2, 9, 10, 11, 99, 100, 101, 3};
    const auto small_chunks = [&](std::uint64_t zeros) {
        Bytes run;
        for (std::uint64_t i = 0; i < zeros; i++) run += chunk("00dc", "");
        for (std::uint32_t v : sizes) run += chunk(v % 2 ? "01wb" : "00dc", Bytes(v, 'z'));
        return run;
    };
    // Across each power of ten, the first chunks of size 0 so that one
    // starts at the power itself; from 1000 on after a chunk of 150 bytes
    // that steps to less than 108 bytes below the power: up to 10^8 the
    // digits are counted up, and from there on made by the writer.
    std::vector<std::pair<std::uint64_t, Bytes>> runs;
    for (std::uint64_t p = 100; p <= 1000000000; p *= 10) {
        const std::uint64_t zeros = p < 1000 ? 4 : 10;
        const Bytes jump = p < 1000 ? Bytes() : chunk("JUNK", Bytes(150, 'j'));
        runs.emplace_back(p - 8 * zeros - jump.size(), jump + small_chunks(zeros));
    }
    expect_same_in_file(runs, "\"offset\":1000000000,\"parent\":0,\"depth\":1,\"id\":\"01wb\",\"size\":1}");
    // A chunk of 300 bytes from below 10^8 to past it, in a run of small
    // ones (the walk takes the quick steps only a few chunks into a run),
    // and from below 2 * 10^8.
    for (const char* at : {"100000108", "200000108"}) {
        const std::uint64_t jump = std::stoull(at) - 108 - 394 - 300;
        expect_same_in_file({{jump, small_chunks(10) + chunk("JUNK", Bytes(300, 'j')) + small_chunks(2)}},
                            "\"offset\":" + std::string(at) + ",\"parent\":0,\"depth\":1,\"id\":\"00dc\",\"size\":0}");
    }
}

// Long runs of the JSON records: across many ends of the output buffer,
// under names whose head takes the record's text past the moves held in
// registers, or that need escapes, with ids that need them (now and then,
// and in runs of their own, a file of zeros too) and sizes of every digit
// count now and then.
TEST(PlainRun, LongRunsOfRecordsUnderEveryName)
{
    std::mt19937 g(20261225);
    Bytes run;
    for (int i = 0; i < 3000; i++) {
        const unsigned pick = g() % 64;
        const std::uint32_t len = pick == 0 ? 100 + g() % 1000 : pick == 1 ? 10000 + g() % 3000 : g() % 100;
        const std::string id = pick == 2 ? std::string("a\"\0\\", 4) : i % 3 ? "00dc" : "01wb";
        run += chunk(id, Bytes(len, 'r'));
    }
    // Runs of ids that need escapes: one id, and two taking turns; four
    // double quotes.
    for (int i = 0; i < 1500; i++) run += chunk(std::string(4, '\0'), Bytes(static_cast<std::size_t>(i % 5), '\0'));
    for (int i = 0; i < 800; i++) run += chunk("\"\"\"\"", "");
    for (int i = 0; i < 300; i++) run += chunk(i % 2 ? std::string(4, '\0') : "\x01\"\\\xff", "");
    const Bytes b = riff("AVI ", {lst("movi", {run}), chunk("idx1", "")});
    const std::string names[] = {"test", std::string(60, 'n'), std::string(61, 'n') + ".avi",
                                 std::string(200, 'l'), "a \"quoted\"\\name\x01\xff.avi",
                                 "caf\xc3\xa9/" + std::string(100, 'x')};
    for (const std::string& name : names) {
        g_name = name;
        expect_same_ways(b, "name of " + std::to_string(name.size()) + " bytes");
        if (HasFatalFailure()) break;
        // A file of zeros: chunks of four NUL bytes at the top level; the
        // same of four double quotes.
        expect_same_ways(Bytes(100000, '\0'), "zeros, name of " + std::to_string(name.size()) + " bytes");
        if (HasFatalFailure()) break;
        Bytes quotes;
        for (int i = 0; i < 800; i++) quotes += chunk("\"\"\"\"", "");
        expect_same_ways(quotes, "quotes, name of " + std::to_string(name.size()) + " bytes");
        if (HasFatalFailure()) break;
    }
    g_name = "test";
}

// Frames the check expects, in a sparse file, across the positions where
// the JSON records' digits change their count or are no longer counted up:
// big frames jump to below or past multiples of 10^8, small ones go on
// across them.
TEST(PlainRun, FramesAcrossTheCountedPositions)
{
    char name[] = "/tmp/rifftree-frames-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    const Bytes hdrl = lst("hdrl", {chunk("avih", avih_data(40000, 100, 1, 320, 240)),
                                    lst("strl", {chunk("strh", strh_data("vids", "DIB ", 1, 25, 0)),
                                                 chunk("strf", bitmap_info(320, 240, Bytes(4, '\0')))})});
    const std::uint64_t movi_at = 12 + hdrl.size();
    std::uint64_t at = movi_at + 12;
    Bytes index;
    const auto put = [&](const Bytes& b, std::uint64_t where) {
        ASSERT_EQ(pwrite(fd, b.data(), b.size(), static_cast<off_t>(where)), static_cast<ssize_t>(b.size()));
    };
    const auto frame = [&](std::uint32_t size) {
        const Bytes head = Bytes(index.size() % 32 ? "01wb" : "00dc") + le32(size);
        put(head, at);
        index += cat({Bytes(head.data(), 4), le32(0x10), le32(static_cast<std::uint32_t>(at - movi_at - 8)), le32(size)});
        at += 8 + size + size % 2;
    };
    constexpr std::uint64_t kE8 = 100000000;
    for (std::uint64_t target : {std::uint64_t{1000} - 24, std::uint64_t{10000000} - 30, kE8 + 40, 2 * kE8 - 2000,
                                 2 * kE8 - 112, 3 * kE8 + 50}) {
        for (std::uint32_t i = 0; i < 12; i++) frame(i % 5);
        ASSERT_GT(target, at + 8);
        frame(static_cast<std::uint32_t>(target - at - 8));
        for (std::uint32_t i = 0; i < 40; i++) frame(i % 7);
    }
    const std::uint64_t movi_end = at;
    put(chunk("idx1", index), at);
    at += 8 + index.size();
    put(riff("AVI ", {hdrl}).substr(0, 12 + hdrl.size()), 0);
    put(le32(static_cast<std::uint32_t>(at - 8)), 4);
    put(Bytes("LIST") + le32(static_cast<std::uint32_t>(movi_end - movi_at - 8)) + "movi", movi_at);
    expect_same_ways_in_file(fd, kWays[7], "\"offset\":200000008,\"parent\":");
    expect_same_ways_in_file(fd, kWays[7], "\"offset\":300000050,\"parent\":");
    close(fd);
}

}  // namespace
