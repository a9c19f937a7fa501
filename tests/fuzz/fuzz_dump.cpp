// libFuzzer target: runs the per-file dump over the input in every mode the
// DumpRun record offers, text, JSON Lines (and problems only, both ways) and
// the HTML map, through the memory reader, through the buffered file reader
// and forward as from a pipe, and (text and JSON) through the walk's general
// steps alone.
// The readers and the walk's two ways must print the same text and give
// the same result; the JSON must be one complete JSON object a line and end
// as the text does; the map's data must be one JSON array a line, a chunk
// record for each chunk, inside a page that ends; output must stay linear in
// the input, in lines and in bytes.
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
#include "emit.h"
#include "json_check.h"
#include "map_assets.h"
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

// The longest text line any dump prints.
constexpr std::size_t kLongestLine = 2048;

struct Capture {
    std::string text;
    DumpResult result = DUMP_DONE;
    std::int64_t chunks = 0;
};

ssize_t capped_write(void* cookie, const char* buf, std::size_t n)
{
    auto* text = static_cast<std::string*>(cookie);
    if (text->size() + n > kOutputCap) std::abort();
    text->append(buf, n);
    return static_cast<ssize_t>(n);
}

struct Mode {
    bool standard, verbose, check, json;
    bool terminal = false;  // ids masked as on a terminal
    bool quiet = false;
    bool map = false;
    bool general = false;  // every chunk through the walk's general steps
};

void set_mode(DumpRun& run, const Mode& m)
{
    run.standard = m.standard;
    run.verbose = m.verbose;
    run.check = m.check;
    run.json = m.json;
    run.quiet = m.quiet;
    run.terminal = m.terminal;
    run.map = m.map;
    run.general_walk = m.general;
    // A name that needs every kind of escape in JSON and in the page.
    run.file = m.json || m.map ? "fuzz \"\\\n\xff\xc3</script>" : "fuzz-input";
}

enum Reader { READ_MEMORY, READ_FILE, READ_FORWARD };

// One dump of the input in the given mode.
Capture dump_once(const std::uint8_t* data, std::size_t size, const Mode& m, Reader reader)
{
    Capture c;
    std::FILE* out = fopencookie(&c.text, "w", cookie_io_functions_t{nullptr, capped_write, nullptr, nullptr});
    DumpRun run(out);
    set_mode(run, m);
    Stream s;
    if (reader == READ_FILE) {
        stream_open_fd(&s, input_fd());
    } else if (reader == READ_FORWARD) {
        // As from a pipe, a few bytes a read, through a window that holds
        // the input (as the reader's 4 MiB hold any input the fuzzer makes).
        stream_open_memory_forward(&s, data, size, 1 + size % 13, size + 64);
    } else {
        stream_open_memory(&s, data, size);
    }
    c.result = dump_stream(&s, &run);
    if (m.json || m.map) {
        if (c.result != DUMP_DONE) emit_message(&run, "chunk error.");
        emit_end(&run, c.result == DUMP_DONE, VERDICT_SOUND);
        emit_finish(&run);
    }
    c.chunks = run.chunks;
    // The walk lists each position at most once, in increasing order: a
    // sibling lies 8 bytes or more on, a list's first child 12, and the
    // chunk after a list's end at least 1 (at most once per list entered,
    // as a child's header may reach past its list).  So no file lists more
    // than one chunk per 6 bytes, and output stays linear in the input.
    if (run.chunks > static_cast<std::int64_t>(size / 6 + 1)) std::abort();
    // Neither reader can fail a read here: memory and a memfd.
    if (s.error) std::abort();
    stream_close(&s);
    run.out.flush();
    std::fclose(out);
    // A chunk line brings at most a layout's worth of field lines (a short
    // strh: 17), and a ds64 table two per 12 bytes of its chunk; so lines
    // stay linear too.
    // The map's head (style sheet and script) is the same for every page.
    static const auto head_lines = static_cast<std::size_t>(std::count(kMapHead, kMapHead + sizeof kMapHead, '\n'));
    const std::size_t lines = static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n')) -
                              (m.map ? head_lines : 0);
    if (lines > 8 * size + 64) std::abort();
    // And bytes: the indentation stops growing at level 64, so a text line
    // is bounded whatever the depth (256 + 13 blanks, the level, a name and
    // a value of at most 256 escaped bytes or a list of names).  A JSON
    // record is bounded but for a text value, which is at most 6 bytes of
    // output per byte of the file.
    if (c.text.size() > kLongestLine * (8 * size + 64) + (m.map ? sizeof kMapHead : 0)) std::abort();
    for (std::size_t at = 0, end; !m.json && !m.map && (end = c.text.find('\n', at)) != std::string::npos; at = end + 1)
        if (end - at >= kLongestLine) std::abort();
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
                // Half of the text modes write as to a terminal.
                Mode m{standard, verbose, check, false, standard != verbose};
                Capture mem = dump_once(data, size, m, READ_MEMORY);
                Capture file = dump_once(data, size, m, READ_FILE);
                if (mem.result != file.result || mem.text != file.text) std::abort();
                Capture forward = dump_once(data, size, m, READ_FORWARD);
                if (mem.result != forward.result || mem.text != forward.text) std::abort();
                // The walk's quick steps through plain chunks print what its
                // general steps print.
                Mode general = m;
                general.general = true;
                Capture slow = dump_once(data, size, general, READ_MEMORY);
                if (mem.result != slow.result || mem.text != slow.text) std::abort();
                m.json = true;
                Capture json = dump_once(data, size, m, READ_MEMORY);
                if (!json_check::lines(json.text, false) || json.result != mem.result) std::abort();
                // So do the JSON writer's records, and the check's frames
                // passed in the quick loop with them.
                general.json = true;
                Capture json_slow = dump_once(data, size, general, READ_MEMORY);
                if (json_slow.text != json.text || json_slow.result != json.result) std::abort();
                // The quick loop's narrow moves too, where the wide ones
                // were chosen.
                if (json_moves_now() == JsonMoves::wide) {
                    json_moves = JsonMoves::narrow;
                    Capture json_narrow = dump_once(data, size, m, READ_MEMORY);
                    json_moves = JsonMoves::unchosen;
                    if (json_narrow.text != json.text || json_narrow.result != json.result) std::abort();
                }
                Mode page{standard, verbose, check, false};
                page.map = true;
                Capture map = dump_once(data, size, page, READ_MEMORY);
                if (!json_check::map_page(map.text, map.chunks) || map.result != mem.result) std::abort();
                // The page of a pipe is the page of the file, its length too.
                Capture map_forward = dump_once(data, size, page, READ_FORWARD);
                if (map_forward.text != map.text || map_forward.result != map.result) std::abort();
                if (!check) continue;
                // Problems only: one line for each problem line of the dump.
                m.quiet = true;
                Capture quiet_json = dump_once(data, size, m, READ_MEMORY);
                if (!json_check::lines(quiet_json.text, false) || quiet_json.result != mem.result) std::abort();
                m.json = false;
                Capture quiet = dump_once(data, size, m, READ_MEMORY);
                // A problem line is blanks, past level 64 "[N] ", then "! ";
                // counted where ids are masked, as one holding "\n! " is not.
                Mode masked{standard, verbose, check, false, true};
                const Capture dump = m.terminal ? mem : dump_once(data, size, masked, READ_MEMORY);
                std::size_t problems = 0;
                for (std::size_t at = 0; (at = dump.text.find("! ", at)) != std::string::npos; at += 2) {
                    std::size_t first = dump.text.find_first_not_of(' ', dump.text.rfind('\n', at) + 1);
                    if (first != at && dump.text[first] == '[') first = dump.text.find("] ", first) + 2;
                    if (first == at) problems++;
                }
                if (quiet.result != mem.result ||
                    static_cast<std::size_t>(std::count(quiet.text.begin(), quiet.text.end(), '\n')) != problems)
                    std::abort();
            }
    return 0;
}
