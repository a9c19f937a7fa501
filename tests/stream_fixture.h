// A Stream over built bytes, either straight from memory or through a
// temporary file, so that cursor tests run against both readers.
#pragma once

#include <cstdio>
#include <string>

#include "builder.h"
#include "stream.h"

enum class Source { Memory, File };

struct TestStream {
    Bytes bytes;
    std::FILE* file = nullptr;
    Stream s{};

    TestStream(Bytes b, Source src) : bytes(std::move(b))
    {
        if (src == Source::Memory) {
            stream_open_memory(&s, bytes.data(), bytes.size());
            return;
        }
        file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        stream_open_fd(&s, fileno(file));
    }
    ~TestStream()
    {
        stream_close(&s);
        if (file) std::fclose(file);
    }
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;
    Stream* operator->() { return &s; }
    Stream* get() { return &s; }
};
