#include "driver.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dump.h"
#include "out.h"
#include "version.h"

namespace {

void show_usage(const char* program)
{
    std::fprintf(stderr,
                 "rifftree " RIFFTREE_VERSION "\n"
                 "Prints the chunk tree of RIFF files: AVI, WAVE, WebP, SoundFont and others.\n"
                 "Copyright (c) 2026 the rifftree developers. MIT License.\n"
                 "Read more in the rifftree(1) manual page and the README.\n"
                 "\n"
                 "Usage: %s [OPTION...] <rifffile...>\n\n -s Standard dump\n\n",
                 program);
}

bool is_option(const char* arg) { return arg[0] == '-'; }

// "-s" or "-S"; anything else after the mark is refused.
bool is_standard_option(const char* arg)
{
    return arg[1] != '\0' && std::tolower(static_cast<unsigned char>(arg[1])) == 's' && arg[2] == '\0';
}

// The option pass: false when the usage screen is to be shown instead.
bool parse_options(int argc, char** argv, bool* standard_mode)
{
    int files = 0;
    for (int i = 1; i < argc; i++) {
        if (!is_option(argv[i])) {
            files++;
        } else if (is_standard_option(argv[i])) {
            *standard_mode = true;
        } else {
            return false;
        }
    }
    return files > 0;
}

// Opens name for reading; a directory counts as a file that cannot be opened.
int open_input(const char* name)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Dumps the named file and prints the message of its failure, if any.
// Returns 0 when the run may go on with the next file.
int dump_named_file(const char* name, bool standard_mode)
{
    int fd = open_input(name);
    if (fd < 0) {
        out_str(name);
        out_str(" can not open.\n");
        return -1;
    }
    Stream s;
    DumpResult result = DUMP_OPEN_FAILED;
    if (stream_open_fd(&s, fd) == 0) {
        result = dump_stream(&s, standard_mode);
        stream_close(&s);
    }
    close(fd);
    if (result == DUMP_OPEN_FAILED) out_str("chunk open error.\n");
    // A walk stopped by a failed write gets no message here: finish()
    // reports the write error.
    if (result == DUMP_WALK_FAILED && !out_failed()) out_str("chunk error.\n");
    return result == DUMP_DONE ? 0 : -1;
}

// Flushes standard output; output that could not be written is a failure
// too, and the only one reported on standard error.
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

DumpResult dump_stream(Stream* s, bool standard_mode)
{
    ChunkStack* st = chunk_open(s);
    if (!st) return DUMP_OPEN_FAILED;
    int status = standard_mode ? dump_standard(s, st, 0) : dump_detailed(s, st, 0);
    chunk_free(st);
    return status == 0 ? DUMP_DONE : DUMP_WALK_FAILED;
}

int rifftree_main(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] ? argv[0] : "rifftree";
    bool standard_mode = false;
    if (!parse_options(argc, argv, &standard_mode)) {
        show_usage(program);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (is_option(argv[i])) continue;
        if (dump_named_file(argv[i], standard_mode) != 0 || out_failed()) return finish(program, -1);
    }
    return finish(program, 0);
}
