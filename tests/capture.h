// What an output buffer receives while a function runs, for in-process
// tests of the dump: fn gets the Out to write to (or to bind into a run).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "out.h"

template <typename Fn>
std::string captured_output(Fn fn)
{
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    {
        Out out(f);
        fn(out);
        out.flush();
    }
    std::fclose(f);
    std::string text(buf, len);
    std::free(buf);
    return text;
}
