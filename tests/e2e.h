// Shared by the end-to-end suites: a table row describes the fixtures, the
// command line and the exact stdout, stderr and exit status expected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder.h"
#include "json_pairing.h"
#include "process.h"

inline const std::string kExe = RIFFTREE_EXE;
inline const std::string kUsage = "Usage: " + kExe +
                                  " [OPTION...] <rifffile...>\n\n"
                                  " -s Standard dump\n"
                                  " -v Verbose dump: decode every header known\n"
                                  " -c Check: report what is wrong with each file\n"
                                  " -j JSON Lines output\n"
                                  " --help, --version\n\n";

struct File {
    std::string name;
    Bytes bytes;
};

struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> args;  // "@x" is the fixture x, "{dir}" the scratch folder
    std::string out;                // "{dir}" is the scratch folder
    bool usage;                     // stderr holds the usage screen (else it is empty)
    int status;
};

inline std::string expand(std::string s, const std::string& dir)
{
    for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;) s.replace(at, 5, dir);
    return s;
}

// The four banner lines and an empty line stand before "Usage:".
inline void expect_usage_screen(const std::string& err)
{
    std::size_t at = err.find("Usage:");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.substr(at), kUsage);
    std::string banner = err.substr(0, at);
    ASSERT_GE(banner.size(), 2u);
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 5) << banner;
    EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
}

inline void run_case(const Case& c)
{
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const File& f : c.files) dir.file(f.name, f.bytes);
    std::vector<std::string> argv{kExe};
    for (const std::string& a : c.args) argv.push_back(a.rfind('@', 0) == 0 ? dir.path + "/" + a.substr(1) : expand(a, dir.path));
    RunResult r = run(argv);
    EXPECT_EQ(r.out, expand(c.out, dir.path));
    EXPECT_EQ(r.status, c.status);
    if (c.usage)
        expect_usage_screen(r.err);
    else
        EXPECT_EQ(r.err, "");
    expect_json_pairs(argv, r);
}

