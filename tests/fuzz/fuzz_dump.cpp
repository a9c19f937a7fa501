// libFuzzer target: runs the per-file dump in both modes over the input,
// through the memory reader and through the buffered file reader, and
// checks that both readers print the same text and the same result.  The
// JSON Lines runs must also give one complete JSON object a line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "driver.h"
#include "dump.h"
#include "emit.h"
#include "json_check.h"
#include "out.h"

namespace {

int input_fd()
{
    static int fd = memfd_create("fuzz-input", 0);
    return fd;
}

// Lists that overlap one another can make a small file print a huge tree
// (every line true to the declared sizes); the sink refuses writes past a
// cap, which stops the walk the way a full disk would.
constexpr std::size_t kOutputCap = 1 << 20;

struct Capture {
    std::string text;
    DumpResult result = DUMP_DONE;
    bool cut = false;  // a write was refused: the last line may be partial
};

ssize_t capped_write(void* cookie, const char* buf, std::size_t n)
{
    auto* text = static_cast<std::string*>(cookie);
    if (text->size() + n > kOutputCap) return -1;
    text->append(buf, n);
    return static_cast<ssize_t>(n);
}

// One dump of the input in the given mode.
Capture dump_once(const std::uint8_t* data, std::size_t size, bool standard, bool through_file, bool json = false)
{
    Capture c;
    std::FILE* out = fopencookie(&c.text, "w", cookie_io_functions_t{nullptr, capped_write, nullptr, nullptr});
    out_set_file(out);
    Stream s;
    if (through_file) {
        stream_open_fd(&s, input_fd());
    } else {
        stream_open_memory(&s, data, size);
    }
    DumpRun run{};
    run.standard = standard;
    run.json = json;
    run.file = "fuzz \"\\\n\xff\xc3";  // a name that needs every kind of escape
    c.result = dump_stream(&s, &run);
    if (json) {
        if (c.result != DUMP_DONE) emit_message(&run, "chunk error.");
        emit_end(&run, c.result == DUMP_DONE);
    }
    stream_close(&s);
    c.cut = out_flush() != 0;
    out_set_file(nullptr);
    std::fclose(out);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fd = input_fd();
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    for (bool standard : {true, false}) {
        Capture mem = dump_once(data, size, standard, false);
        Capture file = dump_once(data, size, standard, true);
        if (mem.result != file.result || mem.text != file.text) std::abort();
        Capture json = dump_once(data, size, standard, false, true);
        // The JSON is longer, so it may meet the output cap where the text
        // did not.
        if (!json_check::lines(json.text, json.cut)) std::abort();
        if (!json.cut && !mem.cut && json.result != mem.result) std::abort();
    }
    return 0;
}
