// The problems-only writer: one line per problem in the form compilers
// use, "NAME:POSITION: SEVERITY: TEXT [CODE]", so that editors, CI
// annotators and grep take them as they are.
#include <cstring>

#include "out.h"
#include "writers.h"

namespace {

void file_name(const DumpRun* run) { run->out.str(run->file ? run->file : ""); }

void quiet_problem(const DumpRun* run, std::int64_t chunk_offset, int, Severity severity, const char* code,
                   const char* text)
{
    Out& out = run->out;
    file_name(run);
    out.put(':');
    out.hex(static_cast<std::uint64_t>(chunk_offset), 8);
    out.write(": ", 2);
    out.str(severity_name(severity));
    out.write(": ", 2);
    out.str(text);
    out.write(" [", 2);
    out.str(code);
    out.write("]\n", 2);
}

void quiet_message(const DumpRun* run, const char* text)
{
    Out& out = run->out;
    file_name(run);
    out.write(": fatal error: ", 15);
    // The message of a file that cannot be opened starts with its name.
    const std::size_t n = run->file ? std::strlen(run->file) : 0;
    if (n && std::strncmp(text, run->file, n) == 0 && text[n] == ' ') text += n + 1;
    out.str(text);
    out.put('\n');
}

}  // namespace

const Writer kQuietWriter = {nullptr, nullptr, nullptr, quiet_problem, quiet_message, nullptr, nullptr, true, false};
