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
#include "writers.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: %s [OPTION...] FILE...\n"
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

const char kBanner[] =
    "rifftree " RIFFTREE_VERSION "\n"
    "Prints the chunk tree of RIFF, RIFX, Wave64 and IFF files: AVI, WAVE, AIFF, WebP and others.\n"
    "Copyright (c) 2026 the rifftree developers. MIT License.\n"
    "Read more in the rifftree(1) manual page and in share/doc/rifftree/README.md.\n"
    "\n";

void show_usage(std::FILE* to, const char* program)
{
    std::fputs(kBanner, to);
    std::fprintf(to, kUsage, program);
}

enum Parse { PARSE_RUN, PARSE_MISUSE, PARSE_HELP, PARSE_VERSION };

// Sets the option of one letter, in either case; false when there is none.
bool set_option(char letter, DumpRun* run)
{
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 's': run->standard = true; return true;
    case 'v': run->verbose = true; return true;
    case 'c': run->check = true; return true;
    case 'j': run->json = true; return true;
    case 'q': run->quiet = run->check = true; return true;
    default: return false;
    }
}

// The option pass: options and file names in any order, letters combined
// behind one mark, "--" before names that begin with one, and "-" a name.
// The files named are gathered in order at the front of argv's arguments
// (from argv[1] on), which they never overtake, and counted in *files: a
// run over ten thousand names allocates nothing for them.
Parse parse_options(int argc, char** argv, const char* program, DumpRun* run, int* files)
{
    bool only_names = false;
    *files = 0;
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        if (only_names || arg[0] != '-' || arg[1] == '\0') {
            argv[1 + (*files)++] = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            only_names = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            return PARSE_HELP;
        } else if (std::strcmp(arg, "--version") == 0) {
            return PARSE_VERSION;
        } else if (std::strcmp(arg, "--map") == 0) {
            run->map = true;
        } else if (arg[1] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\n", program, arg);
            return PARSE_MISUSE;
        } else {
            for (const char* p = arg + 1; *p; p++) {
                if (*p == 'h' || *p == 'H') return PARSE_HELP;
                if (!set_option(*p, run)) {
                    std::fprintf(stderr, "%s: unknown option '-%c'\n", program, *p);
                    return PARSE_MISUSE;
                }
            }
        }
    }
    // The map is a writer of its own, for the whole dump.
    if (run->map && (run->json || run->quiet)) {
        std::fprintf(stderr, "%s: --map cannot be combined with -%c\n", program, run->json ? 'j' : 'q');
        return PARSE_MISUSE;
    }
    return *files == 0 ? PARSE_MISUSE : PARSE_RUN;
}

// Opens name for reading without waiting for a writer (a FIFO) or a
// carrier (a terminal line); "-" is a descriptor of its own on standard
// input.  A directory counts as a file that cannot be opened.  On failure
// *code is the reason.  A regular file costs the open and the fstat alone:
// O_NONBLOCK means nothing to it, so it stays set.
int open_input(const char* name, struct stat* st, int* code)
{
    const bool standard_input = std::strcmp(name, "-") == 0;
    int fd = standard_input ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *code = errno;
        return -1;
    }
    if (fstat(fd, st) != 0) {
        *code = errno;
        close(fd);
        return -1;
    }
    if (S_ISDIR(st->st_mode)) {
        *code = EISDIR;
        close(fd);
        return -1;
    }
    if (!standard_input && !S_ISREG(st->st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            *code = errno;
            close(fd);
            return -1;
        }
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
// its reason on a terminal.
void say_reason(Out& out, const char* program, const char* name, const char* what, int code)
{
    out.flush();
    std::fprintf(stderr, "%s: %s: %s%s\n", program, name, what, std::strerror(code));
}

// What one file's dump came to.
struct FileOutcome {
    bool failed;      // a message was printed: the file could not be dumped to its end
    Verdict verdict;  // with the check
};

Verdict verdict_of(long errors, long warnings)
{
    return errors ? VERDICT_ERRORS : warnings ? VERDICT_WARNINGS : VERDICT_SOUND;
}

// dump_stream for a run whose policy is resolved: the driver resolves it
// once for all its files.
DumpResult dump_resolved(Stream* s, DumpRun* run)
{
    run->length = -1;
    ChunkStack* st = chunk_open(s);
    if (!st) return DUMP_OPEN_FAILED;
    emit_begin(run);
    const WalkObserver* o = run->observer;
    if (o) o->file_begin(run, s, st);
    int status = dump_walk(s, st, run);
    if (stream_failed(s)) status = -1;
    if (o) o->file_end(run, s, st, status == 0);
    // A file read forward tells its length only once the walk is done
    // with it: the rest is read to find it.
    if (run->policy.measure_length) run->length = stream_length_to(s, INT64_MAX, true);
    chunk_free(st);
    return status == 0 ? DUMP_DONE : DUMP_WALK_FAILED;
}

// Dumps the named file and prints the message of its failure, if any.
//
// With the check, a walk stopped by the bytes of the file (a header cut by
// its end, a stream type cut off) is no failure: the check has told what
// is wrong, and the file's verdict says so.  What is left for a message is
// what kept the file from being read at all.
FileOutcome dump_named_file(const char* program, const char* name, DumpRun* run)
{
    run->file = name;
    run->chunks = 0;
    run->length = -1;
    const long errors = run->errors, warnings = run->warnings;
    int code = 0;
    struct stat st;
    int fd = open_input(name, &st, &code);
    if (fd < 0) {
        say_can_not_open(run, name);
        if (run->check) emit_end(run, false, VERDICT_NOT_CHECKED);
        say_reason(run->out, program, name, "", code);
        return {true, VERDICT_NOT_CHECKED};
    }
    Stream s;
    DumpResult result = DUMP_OPEN_FAILED;
    int read_error = 0;
    // Output waits in the buffer across regular files, so that a folder of
    // small ones goes out in a few large writes; before an input whose
    // reads may wait (a FIFO, a device, standard input) it goes out.
    const bool regular = S_ISREG(st.st_mode);
    if (!regular) run->out.flush();
    if ((regular ? stream_open_regular(&s, fd, st.st_size) : stream_open_fd(&s, fd)) == 0) {
        // Lines show while a writer to a pipe is still writing.
        s.on_wait = [](void* out) { static_cast<Out*>(out)->flush(); };
        s.wait_arg = &run->out;
        result = dump_resolved(&s, run);
        if (s.error) read_error = s.error_code ? s.error_code : EIO;
        stream_close(&s);
    }
    close(fd);
    const bool stopped_by_bytes = result == DUMP_WALK_FAILED && !read_error && !run->out.failed();
    FileOutcome outcome{result != DUMP_DONE, verdict_of(run->errors - errors, run->warnings - warnings)};
    if (run->check && stopped_by_bytes) {
        outcome.failed = false;
        outcome.verdict = VERDICT_ERRORS;
    } else if (result == DUMP_OPEN_FAILED) {
        emit_message(run, "chunk open error.");
    } else if (result == DUMP_WALK_FAILED && !run->out.failed()) {
        // A walk stopped by a failed write gets no message here: finish()
        // reports the write error.
        emit_message(run, "chunk error.");
    }
    if (outcome.failed) outcome.verdict = VERDICT_NOT_CHECKED;
    emit_end(run, result == DUMP_DONE, outcome.verdict);
    if (result == DUMP_WALK_FAILED && read_error) say_reason(run->out, program, name, "read error: ", read_error);
    return outcome;
}

// "PROGRAM: 60 files: 52 sound, 5 with warnings, 2 with errors, 1 not
// checked" on standard error, in one write.
void say_summary(const char* program, const long* verdicts, long files)
{
    char line[400];
    int n = std::snprintf(line, sizeof line, "%.200s: %ld %s: %ld sound, %ld with warnings, %ld with errors, %ld not checked\n",
                          program, files, files == 1 ? "file" : "files", verdicts[VERDICT_SOUND],
                          verdicts[VERDICT_WARNINGS], verdicts[VERDICT_ERRORS], verdicts[VERDICT_NOT_CHECKED]);
    if (n > 0) std::fputs(line, stderr);
}

// The exit status of a write error on standard output, with its message.
int write_error(const char* program, int code)
{
    std::fprintf(stderr, "%s: write error on standard output%s%s\n", program, code ? ": " : "",
                 code ? std::strerror(code) : "");
    return kStatusFailed;
}

// Ends the run's output and flushes standard output; output that could
// not be written is a failure too, reported on standard error.
int finish(const char* program, DumpRun* run, int status)
{
    emit_finish(run);
    if (run->out.flush() != 0) return write_error(program, run->out.error());
    return status;
}

// The same for what went through stdio: the usage screen and the version.
int finish_stdio(const char* program)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return write_error(program, errno);
    return kStatusDone;
}

}  // namespace

// The writers, by the options that ask for them: a new writer is a line
// here.
const Writer* writer_for(const DumpRun* run)
{
    if (run->map) return &kHtmlWriter;
    if (run->quiet) return run->json ? &kJsonProblemsWriter : &kQuietWriter;
    if (run->json) return &kJsonWriter;
    return run->terminal ? &kTerminalWriter : &kTextWriter;
}

void resolve_policy(DumpRun* run)
{
    RunPolicy& p = run->policy;
    p.decode = !run->standard || run->verbose;
    p.every_layout = p.bounded = p.anmf_children = run->verbose;
    // The detailed dump passes over the frames of a movi list; the check
    // walks them without showing them.
    p.hide_movi = !run->standard;
    p.walk_hidden = run->check;
    run->observer = run->check ? &kCheckObserver : nullptr;
    run->writer = writer_for(run);
    p.measure_length = run->writer->measures_length;
    run->out.keep_lines_whole(run->writer->whole);
}

DumpResult dump_stream(Stream* s, DumpRun* run)
{
    resolve_policy(run);
    return dump_resolved(s, run);
}

int rifftree_main(int argc, char** argv)
{
    const char* program = argc > 0 && argv[0] ? argv[0] : "rifftree";
    DumpRun run;
    int files = 0;
    switch (parse_options(argc, argv, program, &run, &files)) {
    case PARSE_MISUSE:
        show_usage(stderr, program);
        return kStatusMisuse;
    case PARSE_HELP:
        show_usage(stdout, program);
        return finish_stdio(program);
    case PARSE_VERSION:
        std::puts("rifftree " RIFFTREE_VERSION);
        return finish_stdio(program);
    case PARSE_RUN:
        break;
    }
    // Decided once: a terminal gets no control bytes from a file's ids, a
    // file or a pipe gets the bytes exactly as they are.
    run.terminal = isatty(STDOUT_FILENO) == 1;
    resolve_policy(&run);
    // The plain dumps end the run at the first failure, as scripts of them
    // may expect; the check, the JSON Lines and the map go on to the next
    // file.
    const bool go_on = run.check || run.json || run.map;
    int status = kStatusDone;
    long verdicts[VERDICT_NOT_CHECKED + 1] = {};
    int done = 0;
    for (; done < files; done++) {
        const FileOutcome o = dump_named_file(program, argv[1 + done], &run);
        verdicts[o.verdict]++;
        if (o.failed) status = kStatusFailed;
        if (run.check && status == kStatusDone && o.verdict != VERDICT_SOUND) status = kStatusProblems;
        if (run.out.failed() || (o.failed && !go_on)) {
            done++;
            break;
        }
    }
    verdicts[VERDICT_NOT_CHECKED] += files - done;
    status = finish(program, &run, status);
    if (run.quiet) say_summary(program, verdicts, files);
    return status;
}
