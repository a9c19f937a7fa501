// libFuzzer target: runs the per-file dump over the input in every mode the
// DumpRun record offers, through the memory reader and through the buffered
// file reader, and checks that both readers print the same text and the
// same result.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"
#include "dump.h"
#include "out.h"

namespace {

int input_fd()
{
    static int fd = memfd_create("fuzz-input", 0);
    return fd;
}

// Spans are clamped to the list that holds them, so a file of N bytes
// prints at most about N/8 lines: a 64 KiB input stays far below this.
// Reaching it means the output is no longer linear in the input.
constexpr std::size_t kOutputCap = std::size_t{64} << 20;

struct Capture {
    std::string text;
    DumpResult result = DUMP_DONE;
};

ssize_t capped_write(void* cookie, const char* buf, std::size_t n)
{
    auto* text = static_cast<std::string*>(cookie);
    if (text->size() + n > kOutputCap) std::abort();
    text->append(buf, n);
    return static_cast<ssize_t>(n);
}

struct Mode {
    bool standard, verbose, check;
    // bool json: add it here, and to the loops below, once the JSON writer
    // is in.
};

DumpRun run_for(const Mode& m)
{
    DumpRun run{};
    run.standard = m.standard;
    run.verbose = m.verbose;
    run.check = m.check;
    run.file = "fuzz-input";
    return run;
}

// One dump of the input in the given mode.
Capture dump_once(const std::uint8_t* data, std::size_t size, const Mode& m, bool through_file)
{
    Capture c;
    std::FILE* out = fopencookie(&c.text, "w", cookie_io_functions_t{nullptr, capped_write, nullptr, nullptr});
    out_set_file(out);
    Stream s;
    if (through_file) {
        if (stream_open_fd(&s, input_fd())) std::abort();
    } else {
        stream_open_memory(&s, data, size);
    }
    DumpRun run = run_for(m);
    c.result = dump_stream(&s, &run);
    // The walk lists each position at most once, in increasing order: a
    // sibling lies 8 bytes or more on, a list's first child 12, and the
    // chunk after a list's end at least 1 (at most once per list entered,
    // as a child's header may reach past its list).  So no file lists more
    // than one chunk per 6 bytes, and output stays linear in the input.
    if (run.chunks > static_cast<std::int64_t>(size / 6 + 1)) std::abort();
    // Neither reader can fail a read here: memory and a memfd.
    if (s.error) std::abort();
    stream_close(&s);
    out_set_file(nullptr);
    std::fclose(out);
    // A chunk line brings at most a layout's worth of field lines (a short
    // strh: 17), and a ds64 table two per 12 bytes of its chunk; so lines,
    // unlike bytes (indentation grows with depth), stay linear too.
    if (std::count(c.text.begin(), c.text.end(), '\n') > static_cast<std::ptrdiff_t>(8 * size + 64)) std::abort();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fd = input_fd();
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    for (bool standard : {false, true})
        for (bool verbose : {false, true})
            for (bool check : {false, true}) {
                Mode m{standard, verbose, check};
                Capture mem = dump_once(data, size, m, false);
                Capture file = dump_once(data, size, m, true);
                if (mem.result != file.result || mem.text != file.text) std::abort();
            }
    return 0;
}
