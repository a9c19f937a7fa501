// Shared by the end-to-end suites: a table row describes the fixtures, the
// command line and the exact stdout, stderr and exit status expected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "builder.h"
#include "json_pairing.h"
#include "process.h"

inline const std::string kExe = RIFFTREE_EXE;
inline const std::string kUsage = "Usage: " + kExe +
                                  " [OPTION...] FILE...\n"
                                  "Prints the chunk tree of each FILE; - is standard input.\n"
                                  "Without -s or -v, the detailed dump: movi lists not entered, the AVI and\n"
                                  "WAVE headers decoded.\n\n"
                                  " -s, -S      Standard dump: every chunk, nothing decoded\n"
                                  " -v, -V      Verbose dump: decode every header known\n"
                                  " -c, -C      Check: report what is wrong with each file\n"
                                  " -q, -Q      Problems only: NAME:POSITION: SEVERITY: TEXT [CODE] (implies -c)\n"
                                  " -j, -J      JSON Lines output\n"
                                  " --map       One HTML page that draws each file (not with -j or -q)\n"
                                  " -h, -H      This screen (also --help)\n"
                                  " --version   The version\n"
                                  " --          Only file names follow\n"
                                  "Options combine (-cs) and apply to every file.\n\n"
                                  "Exit status: 0 done (with -c: every file sound), 1 with -c: a file has an\n"
                                  "error or a warning, 2 the command line cannot be used, 255 a file could\n"
                                  "not be read or output could not be written.\n";

struct File {
    std::string name;
    Bytes bytes;
};

struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> args;  // "@x" is the fixture x, "{dir}" the scratch folder
    std::string out;                // "{dir}" is the scratch folder
    bool usage;                     // stderr ends with the usage screen
    int status;
    std::string err = "";           // what stderr holds (before the usage screen); "{exe}" is rifftree
};

inline std::string expand(std::string s, const std::string& dir)
{
    for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;) s.replace(at, 5, dir);
    for (std::size_t at; (at = s.find("{exe}")) != std::string::npos;) s.replace(at, 5, kExe);
    return s;
}

// The four banner lines and an empty line stand before "Usage:", and
// before them the lines of head.
inline void expect_usage_screen(const std::string& err, const std::string& head = "")
{
    ASSERT_EQ(err.substr(0, head.size()), head);
    std::size_t at = err.find("Usage:");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.substr(at), kUsage);
    std::string banner = err.substr(head.size(), at - head.size());
    ASSERT_GE(banner.size(), 2u);
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 5) << banner;
    EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
}


// The file through a pipe is checked exactly as the file itself: the same
// lines, messages (the name aside) and status.  Fixtures whose -c -s output
// would run to many megabytes (deep nesting) are left to their own tests.
inline void expect_same_through_pipe(const std::string& path, const std::vector<std::string>& mode = {"-c", "-s"})
{
    if (read_file(path).size() > (128u << 10)) return;
    std::vector<std::string> direct{kExe};
    direct.insert(direct.end(), mode.begin(), mode.end());
    std::string line = "cat '" + path + "' | '" + kExe + "'";
    for (const std::string& m : mode) line += " " + m;
    direct.push_back(path);
    RunResult a = run(direct), b = run({"/bin/sh", "-c", line + " -"});
    SCOPED_TRACE(line);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.status, a.status);
    // Messages name standard input "-".
    std::string err = b.err;
    const std::string dash = kExe + ": -: ", named = kExe + ": " + path + ": ";
    for (std::size_t at = 0; (at = err.find(dash, at)) != std::string::npos; at += named.size())
        err.replace(at, dash.size(), named);
    EXPECT_EQ(err, a.err);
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
        expect_usage_screen(r.err, expand(c.err, dir.path));
    else
        EXPECT_EQ(r.err, expand(c.err, dir.path));
    expect_json_pairs(argv, r);
    for (const File& f : c.files) expect_same_through_pipe(dir.path + "/" + f.name);
}


// Whether a command is on the PATH: the tests of real encoders and peer
// tools skip without them.
inline bool have(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Field lines as the dump prints them for a chunk at depth.
inline std::string fields(int depth, const Rows& rows)
{
    std::string out;
    for (const auto& [label, value] : rows) out += std::string(4 * depth + 13, ' ') + label + " : " + value + "\n";
    return out;
}

// The value of the first line "LABEL : VALUE" (any indentation) after the
// first occurrence of head.
inline std::string field_value(const std::string& out, const std::string& head, const std::string& label)
{
    std::size_t at = out.find(head);
    if (at == std::string::npos) return "<no " + head + ">";
    std::smatch m;
    std::string rest = out.substr(at);
    if (!std::regex_search(rest, m, std::regex("\n *" + label + " *: ([^\n]*)\n"))) return "<no " + label + ">";
    return m[1];
}

// The problem lines of a dump, in order.
inline std::vector<std::string> problems(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        if (line.find("! ") != std::string::npos && line.find_first_not_of(' ') == line.find("! ")) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
