// Runs a program and collects its exact stdout, stderr and exit status, and
// keeps fixture files in a scratch folder that is removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status;  // exit status, or 128 + signal number
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/rifftree-test-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~ScratchDir()
    {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name, const std::string& bytes) const
    {
        std::string p = path + "/" + name;
        write_file(p, bytes);
        return p;
    }
};

struct RunOptions {
    long stack_limit = 0;  // bytes, 0 for unchanged
    long open_files = 0;   // RLIMIT_NOFILE, 0 for unchanged
    std::string stdout_to;  // a path such as /dev/null or /dev/full; empty to capture
};

// argv[0] is the program to run.
inline RunResult run(const std::vector<std::string>& argv, RunOptions opt = {})
{
    ScratchDir tmp;
    std::string out_path = opt.stdout_to.empty() ? tmp.path + "/stdout" : opt.stdout_to;
    std::string err_path = tmp.path + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (opt.stack_limit) {
            rlimit r{static_cast<rlim_t>(opt.stack_limit), static_cast<rlim_t>(opt.stack_limit)};
            setrlimit(RLIMIT_STACK, &r);
        }
        if (opt.open_files) {
            rlimit r{static_cast<rlim_t>(opt.open_files), static_cast<rlim_t>(opt.open_files)};
            setrlimit(RLIMIT_NOFILE, &r);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    r.out = opt.stdout_to.empty() ? read_file(out_path) : "";
    r.err = read_file(err_path);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}
