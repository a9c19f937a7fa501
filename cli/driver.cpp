#include "driver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "emit.h"
#include "out.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: %s [OPTION...] <rifffile...>\n\n"
    " -s Standard dump\n"
    " -v Verbose dump: decode every header known\n"
    " -c Check: report what is wrong with each file\n"
    " -j JSON Lines output\n"
    " --help, --version\n\n";

const char kBanner[] =
    "rifftree " RIFFTREE_VERSION "\n"
    "Prints the chunk tree of RIFF files: AVI, WAVE, RF64, WebP, SoundFont and others.\n"
    "Copyright (c) 2026 the rifftree developers. MIT License.\n"
    "Read more in the rifftree(1) manual page and the README.\n"
    "\n";

void show_usage(std::FILE* to, const char* program)
{
    std::fputs(kBanner, to);
    std::fprintf(to, kUsage, program);
}

enum Parse { PARSE_RUN, PARSE_USAGE, PARSE_HELP, PARSE_VERSION };

bool is_option(const char* arg) { return arg[0] == '-'; }

// One letter after the mark, in either case; anything else is refused.
bool set_option(const char* arg, DumpRun* run)
{
    if (arg[1] == '\0' || arg[2] != '\0') return false;
    switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
    case 's': run->standard = true; return true;
    case 'v': run->verbose = true; return true;
    case 'c': run->check = true; return true;
    case 'j': run->json = true; return true;
    default: return false;
    }
}

// The option pass.
Parse parse_options(int argc, char** argv, DumpRun* run)
{
    int files = 0;
    for (int i = 1; i < argc; i++) {
        if (!is_option(argv[i])) {
            files++;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            return PARSE_HELP;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            return PARSE_VERSION;
        } else if (!set_option(argv[i], run)) {
            return PARSE_USAGE;
        }
    }
    return files > 0 ? PARSE_RUN : PARSE_USAGE;
}

// Opens name for reading without waiting for a writer (a FIFO) or a
// carrier (a terminal line); a directory counts as a file that cannot be
// opened.
int open_input(const char* name)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// "NAME can not open."; the name may be of any length.
void say_can_not_open(DumpRun* run, const char* name)
{
    static const char tail[] = " can not open.";
    std::size_t n = std::strlen(name);
    char* text = static_cast<char*>(std::malloc(n + sizeof tail));
    if (!text) {
        emit_message(run, "can not open.");
        return;
    }
    std::memcpy(text, name, n);
    std::memcpy(text + n, tail, sizeof tail);
    emit_message(run, text);
    std::free(text);
}

// Standard output first, so that the lines before a failure show before
// its message on a terminal.
void say_read_error(const char* program, const char* name, int code)
{
    out_flush();
    std::fprintf(stderr, "%s: %s: read error: %s\n", program, name, std::strerror(code));
}

// Dumps the named file and prints the message of its failure, if any.
// Returns 0 when the run may go on with the next file.
int dump_named_file(const char* program, const char* name, DumpRun* run)
{
    run->file = name;
    run->chunks = 0;
    int fd = open_input(name);
    if (fd < 0) {
        say_can_not_open(run, name);
        return -1;
    }
    Stream s;
    DumpResult result = DUMP_OPEN_FAILED;
    int read_error = 0;
    if (stream_open_fd(&s, fd) == 0) {
        result = dump_stream(&s, run);
        if (s.error) read_error = s.error_code ? s.error_code : EIO;
        stream_close(&s);
    }
    close(fd);
    if (result == DUMP_OPEN_FAILED) emit_message(run, "chunk open error.");
    // A walk stopped by a failed write gets no message here: finish()
    // reports the write error.
    if (result == DUMP_WALK_FAILED && !out_failed()) emit_message(run, "chunk error.");
    emit_end(run, result == DUMP_DONE);
    if (result == DUMP_WALK_FAILED && read_error)
        say_read_error(program, name, read_error);
    out_flush();
    return result == DUMP_DONE ? 0 : -1;
}

// Flushes standard output; output that could not be written is a failure
// too, reported on standard error.
int finish(const char* program, int status)
{
    if (out_flush() != 0) {
        int code = out_error();
        std::fprintf(stderr, "%s: write error on standard output%s%s\n", program, code ? ": " : "",
                     code ? std::strerror(code) : "");
        return -1;
    }
    return status;
}

}  // namespace

DumpResult dump_stream(Stream* s, DumpRun* run)
{
    ChunkStack* st = chunk_open(s);
    if (!st) return DUMP_OPEN_FAILED;
    if (run->check) check_begin(run, s, st);
    int status = dump_walk(s, st, run);
    if (run->check) check_end(run, s, st, status == 0);
    chunk_free(st);
    return status == 0 ? DUMP_DONE : DUMP_WALK_FAILED;
}

int rifftree_main(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] ? argv[0] : "rifftree";
    DumpRun run{};
    switch (parse_options(argc, argv, &run)) {
    case PARSE_USAGE:
        show_usage(stderr, program);
        return 0;
    case PARSE_HELP:
        show_usage(stdout, program);
        return std::fflush(stdout) == 0 ? 0 : -1;
    case PARSE_VERSION:
        std::puts("rifftree " RIFFTREE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : -1;
    case PARSE_RUN:
        break;
    }
    for (int i = 1; i < argc; i++) {
        if (is_option(argv[i])) continue;
        if (dump_named_file(program, argv[i], &run) != 0 || out_failed()) return finish(program, -1);
    }
    // With the check, a problem that is not only a note is a failure of its
    // own kind: every file was read to its end, and something is wrong.
    return finish(program, run.check && run.errors + run.warnings > 0 ? 1 : 0);
}
