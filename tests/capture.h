// What the output buffer receives while a function runs, for in-process
// tests of the dump.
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
    out_set_file(f);
    fn();
    out_set_file(nullptr);
    std::fclose(f);
    std::string text(buf, len);
    std::free(buf);
    return text;
}
