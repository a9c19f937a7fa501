// In-process: read errors end the dump as a failure in every mode, and a
// failed write stops the walk early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder.h"
#include "capture.h"
#include "driver.h"
#include "out.h"

namespace {

struct Mode {
    bool standard, verbose, check;
};

const Mode kModes[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, false},
                       {false, false, true},  {false, true, true},  {true, false, true},  {true, true, true}};

std::string mode_name(const Mode& m)
{
    return std::string(m.standard ? "-s" : "detailed") + (m.verbose ? " -v" : "") + (m.check ? " -c" : "");
}

struct Dumped {
    std::string text;
    DumpResult result;
    bool error;
};

// Dumps the bytes through the memory reader, failing every read at
// fail_at or later (none when fail_at is past the end), and keeps the text.
Dumped dump_bytes(const Bytes& b, std::size_t fail_at, const Mode& m)
{
    Dumped d;
    d.text = captured_output([&](DumpRun& run) {
        Stream s;
        stream_open_memory_failing(&s, b.data(), b.size(), fail_at);
        run.standard = m.standard;
        run.verbose = m.verbose;
        run.check = m.check;
        run.file = "test";
        d.result = dump_stream(&s, &run);
        d.error = s.error;
        stream_close(&s);
    });
    return d;
}

// small_avi(): RIFF 0, hdrl 12, avih 24 (data from 32), strl 88, strh 100,
// strf 164, movi 212, 00db 224, idx1 232.
TEST(ReadError, EndsTheDumpAsAFailureInEveryMode)
{
    const Bytes avi = small_avi();
    struct {
        const char* name;
        std::size_t fail_at;
        std::size_t standard_lines;  // lines the standard dump shows before it
        bool cut_type;               // the last line lost its list type
    } cases[] = {
        {"at a header", 26, 2, false},
        {"at a list type", 96, 4, true},
        {"inside a field", 42, 3, false},
        {"at the header after a chunk_next step", 232, 8, false},
    };
    for (const Mode& m : kModes) {
        const Dumped whole = dump_bytes(avi, avi.size(), m);
        ASSERT_EQ(whole.result, DUMP_DONE);
        for (const auto& c : cases) {
            SCOPED_TRACE(mode_name(m) + ": " + c.name);
            const Dumped d = dump_bytes(avi, c.fail_at, m);
            EXPECT_EQ(d.result, DUMP_WALK_FAILED);
            EXPECT_TRUE(d.error);
            // What was shown is the start of the whole dump, in whole lines;
            // a line whose list type could not be read ends after its size.
            ASSERT_FALSE(d.text.empty());
            EXPECT_EQ(d.text.back(), '\n');
            std::string shown = d.text;
            if (c.cut_type) shown.replace(shown.size() - 1, 1, " '");
            EXPECT_LT(shown.size(), whole.text.size());
            EXPECT_EQ(whole.text.compare(0, shown.size(), shown), 0) << d.text;
            if (m.standard && !m.verbose) {
                EXPECT_EQ(std::count(d.text.begin(), d.text.end(), '\n'), std::ptrdiff_t(c.standard_lines)) << d.text;
            }
        }
    }
}

// Every read fails from each byte on, in turn, in every mode: whoever read
// it (the walk, a decoder or the check), a failed read ends the dump as a
// failure, after the start of the whole dump and nothing else; a failure
// point that no read reaches changes nothing.  The WAVE's pad byte and the
// AVI's idx1 entries are read by the check alone.
TEST(ReadError, AnyFailedReadEndsTheDump)
{
    const Bytes wave = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8)), chunk("data", "abc")});
    const Bytes fixtures[] = {wave, small_avi()};
    for (const Bytes& b : fixtures)
        for (const Mode& m : kModes) {
            const Dumped whole = dump_bytes(b, b.size(), m);
            ASSERT_EQ(whole.result, DUMP_DONE);
            for (std::size_t at = 0; at < b.size(); at++) {
                SCOPED_TRACE(mode_name(m) + ": failing from " + std::to_string(at) + " of " + std::to_string(b.size()));
                const Dumped d = dump_bytes(b, at, m);
                EXPECT_EQ(d.result, d.error ? DUMP_WALK_FAILED : DUMP_DONE);
                if (!d.error) {
                    EXPECT_EQ(d.text, whole.text);
                    continue;
                }
                // A list line whose type could not be read ends after its size.
                std::string shown = d.text;
                if (shown.size() > 1 && shown.compare(shown.size() - 2, 2, ")\n") == 0 &&
                    whole.text.compare(0, shown.size(), shown.substr(0, shown.size() - 1) + " ") == 0)
                    shown.pop_back();
                EXPECT_EQ(whole.text.compare(0, shown.size(), shown), 0) << d.text;
            }
        }
}

TEST(ReadError, ListTypeLineIsEndedAndKeepsItsSize)
{
    const Dumped d = dump_bytes(small_avi(), 96, {true, false, false});
    EXPECT_EQ(d.text,
              "00000000 RIFF (000000F8) 'AVI '\n"
              "0000000C     LIST (000000C0) 'hdrl'\n"
              "00000018         avih (00000038)\n"
              "00000058         LIST (00000074)\n");
}

// A sink whose every write fails, counting the attempts.
long write_attempts = 0;

ssize_t failing_write(void*, const char*, std::size_t)
{
    write_attempts++;
    return -1;
}

// When standard output fails, the walk stops at its next step instead of
// running on through the file: about one buffer of lines is formatted, and
// the sink sees a few write attempts (stdio
// retries a failed one once), not one per buffer of the whole dump.
TEST(WriteError, StopsTheWalkEarly)
{
    std::vector<Bytes> many(200000, chunk("JUNK", ""));
    struct {
        const char* name;
        Bytes bytes;
        std::int64_t lines;  // chunk lines of the whole dump
    } cases[] = {
        {"long", riff("TEST", many), 200001},
        {"deep", nested(20000), 20001},
    };
    for (const auto& c : cases)
        for (bool standard : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (standard ? " -s" : " detailed"));
            std::FILE* f = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, failing_write, nullptr, nullptr});
            ASSERT_NE(f, nullptr);
            write_attempts = 0;
            Stream s;
            stream_open_memory(&s, c.bytes.data(), c.bytes.size());
            DumpRun run(f);
            run.standard = standard;
            DumpResult result = dump_stream(&s, &run);
            EXPECT_TRUE(run.out.failed());
            stream_close(&s);
            std::fclose(f);
            EXPECT_EQ(result, DUMP_WALK_FAILED);
            EXPECT_LT(run.chunks, c.lines / 4);
            EXPECT_LE(write_attempts, 4);
        }
}

}  // namespace
