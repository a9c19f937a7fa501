// Runs a program and collects its exact stdout, stderr and exit status, and
// keeps fixture files in a scratch folder that is removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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
    bool terminal = false;  // capture stdout through a pseudo-terminal in raw mode
};

// With RIFFTREE_KEEP_INPUTS set to a folder, every regular file a test
// hands the program is copied there, named by its bytes' hash: the inputs
// that tests/compare_base.sh runs against an earlier build.
inline void keep_inputs(const std::vector<std::string>& argv)
{
    const char* keep = std::getenv("RIFFTREE_KEEP_INPUTS");
    if (!keep || !*keep) return;
    for (std::size_t i = 1; i < argv.size(); i++) {
        struct stat st;
        if (stat(argv[i].c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (64 << 20)) continue;
        const std::string bytes = read_file(argv[i]);
        write_file(std::string(keep) + "/" + std::to_string(std::hash<std::string>{}(bytes)), bytes);
    }
}

// The master side of a new pseudo-terminal, and the path of its other side;
// -1 when there is none to be had.
inline int open_terminal(std::string* other)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return -1;
    const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    if (!name) {
        close(master);
        return -1;
    }
    *other = name;
    return master;
}

// argv[0] is the program to run.
inline RunResult run(const std::vector<std::string>& argv, RunOptions opt = {})
{
    keep_inputs(argv);
    ScratchDir tmp;
    std::string out_path = opt.stdout_to.empty() ? tmp.path + "/stdout" : opt.stdout_to;
    std::string err_path = tmp.path + "/stderr";
    const int master = opt.terminal ? open_terminal(&out_path) : -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (master >= 0) close(master);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
        termios raw;
        // Raw mode: the bytes arrive as written, newlines not turned into CR LF.
        if (master >= 0 && tcgetattr(out, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(out, TCSANOW, &raw);
        }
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
    RunResult r;
    // Read while it runs, or a full terminal would hold it up; the read
    // fails once its side is closed and everything written is read.
    char buf[4096];
    for (ssize_t n; master >= 0 && (n = read(master, buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    if (master >= 0) close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (master < 0) r.out = opt.stdout_to.empty() ? read_file(out_path) : "";
    r.err = read_file(err_path);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}
