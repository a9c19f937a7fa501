// The JSON pairing: runs command lines again with -j and has
// tests/json_pair.py check that the records stand for the text output line
// for line, with the same exit status and standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

// Collects runs and pairs them all with one start of Python.
struct JsonPairing {
    ScratchDir dir;
    std::string list;  // one line a pairing, see json_pair.py
    int jobs = 0;

    static bool available()
    {
#ifdef RIFFTREE_PYTHON
        return true;
#else
        return false;
#endif
    }

    // argv[0] is rifftree; text is what the run of argv gave.  Command
    // lines that ask for JSON already are left alone.
    void add(const std::vector<std::string>& argv, const RunResult& text)
    {
        if (!available()) return;
        std::string names;
        bool only_names = false;
        for (std::size_t i = 1; i < argv.size(); i++) {
            const std::string& a = argv[i];
            const bool option = !only_names && a.size() > 1 && a[0] == '-';
            // Problems-only lines are no dump to pair with.
            if (option && a[1] != '-' && a.find_first_of("jJqQ") != std::string::npos) return;
            if (option && a == "--") only_names = true;
            if (!option) names += "\t" + hex(a);
        }
        std::vector<std::string> json_argv = argv;
        json_argv.insert(json_argv.begin() + 1, "-j");
        RunResult json = run(json_argv);
        EXPECT_EQ(json.status, text.status) << "with -j";
        EXPECT_EQ(json.err, text.err) << "with -j";
        std::string n = std::to_string(jobs++);
        list += dir.file(n + ".text", text.out) + "\t" + dir.file(n + ".json", json.out) + names + "\n";
    }

    // Runs argv, then adds it; returns the text run.
    RunResult run_and_add(const std::vector<std::string>& argv)
    {
        RunResult r = run(argv);
        add(argv, r);
        return r;
    }

    void check()
    {
        if (!jobs) return;
#ifdef RIFFTREE_PYTHON
        RunResult r = run({RIFFTREE_PYTHON, "-I", "-S", RIFFTREE_PAIR_SCRIPT, "--batch", dir.file("list", list)});
        EXPECT_EQ(r.status, 0) << r.err;
#endif
        list.clear();
        jobs = 0;
    }

    static std::string hex(const std::string& s)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : s) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
};

inline void expect_json_pairs(const std::vector<std::string>& argv, const RunResult& text)
{
    JsonPairing p;
    p.add(argv, text);
    p.check();
}
