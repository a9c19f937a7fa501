// What a run writes while a function runs, for in-process tests of the
// dump: fn gets the run, its output on a stream read back after.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run.h"

template <typename Fn>
std::string captured_output(Fn fn)
{
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    {
        DumpRun run(f);
        fn(run);
        run.out.flush();
    }
    std::fclose(f);
    std::string text(buf, len);
    std::free(buf);
    return text;
}
