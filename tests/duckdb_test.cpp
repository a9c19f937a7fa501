// The README's DuckDB queries, run on the JSON Lines of a small folder of
// builder fixtures: which files are not sound, and the sample rate of every
// WAVE file.  DuckDB is its Node client, installed into the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The rows of the query as "duckdb -csv -c SQL" prints them.
RunResult query(const std::string& sql) { return run({RIFFTREE_NODE, RIFFTREE_DUCKDB_MJS, "-csv", "-c", sql}); }

TEST(DuckDb, QueriesOnAFolder)
{
    ScratchDir dir;
    Bytes cut = riff("WAVE", {chunk("fmt ", fmt_pcm(1, 22050, 16)), chunk("data", Bytes(100, '\0'))});
    std::vector<std::string> argv{kExe, "-c", "-j",
                                  dir.file("a.wav", small_wave()),
                                  dir.file("b.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(1, 8000, 8)), chunk("data", "ab")})),
                                  dir.file("c.wav", cut.substr(0, cut.size() - 10)),
                                  dir.file("d.wav", riff("WAVE", {chunk("fmt ", fmt_pcm(2, 48000, 16))})),
                                  dir.file("e.avi", small_avi()),
                                  dir.file("f.txt", "not a RIFF file\n"),
                                  dir.path + "/missing.wav"};
    RunResult r = run(argv);
    ASSERT_EQ(r.status, 255);
    const std::string jsonl = dir.file("all.jsonl", r.out);
    const std::string from = " FROM read_json('" + jsonl + "') ";

    RunResult errors = query("SELECT file, verdict" + from +
                             "WHERE record = 'end' AND verdict <> 'sound' ORDER BY file");
    EXPECT_EQ(errors.err, "");
    EXPECT_EQ(errors.status, 0);
    EXPECT_EQ(errors.out, expand("file,verdict\n{dir}/c.wav,errors\n{dir}/d.wav,errors\n{dir}/f.txt,errors\n"
                                 "{dir}/missing.wav,not-checked\n",
                                 dir.path));

    RunResult rates = query("SELECT file, value AS rate" + from +
                            "WHERE record = 'field' AND id = 'fmt ' AND name = 'Samples Per Sec' ORDER BY file");
    EXPECT_EQ(rates.err, "");
    EXPECT_EQ(rates.out, expand("file,rate\n{dir}/a.wav,44100\n{dir}/b.wav,8000\n{dir}/c.wav,22050\n{dir}/d.wav,48000\n",
                                dir.path));

    RunResult codes = query("SELECT code, severity, count(*) AS n" + from +
                            "WHERE record = 'problem' GROUP BY ALL ORDER BY n DESC, code");
    EXPECT_EQ(codes.out, "code,severity,n\ntruncated,error,2\ndata,error,1\nnot-riff,error,1\n");
}

}  // namespace
