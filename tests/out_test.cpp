// The formatter prints exactly what the printf conversions it replaces print.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "out.h"

namespace {

template <typename Print>
std::string captured(Print print)
{
    std::FILE* f = std::tmpfile();
    out_set_file(f);
    print();
    out_flush();
    out_set_file(nullptr);
    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

std::string printf_text(const char* format, long v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

TEST(Out, MatchesPrintf)
{
    std::mt19937_64 rng(7);
    std::vector<long> values = {0, 1, 15, 16, 0xFFFFFFFF, 0x100000000, 0x7FFFFFFFFFFFFFFF, -1, -2147483648L, 2147483647};
    for (int i = 0; i < 2000; i++) values.push_back(static_cast<long>(rng() >> (rng() % 64)));
    for (long v : values) {
        SCOPED_TRACE(v);
        auto u = static_cast<std::uint64_t>(v);
        EXPECT_EQ(captured([&] { out_hex(u, 8); }), printf_text("%08lX", v));
        EXPECT_EQ(captured([&] { out_hex(u, 4); }), printf_text("%04lX", v));
        EXPECT_EQ(captured([&] { out_hex(u, 1); }), printf_text("%lX", v));
        EXPECT_EQ(captured([&] { out_dec(v); }), printf_text("%ld", v));
        EXPECT_EQ(captured([&] { out_dec(static_cast<std::int32_t>(v)); }), printf_text("%ld", static_cast<std::int32_t>(v)));
    }
}

// Pieces larger than the buffer, and many small ones, arrive whole and in order.
TEST(Out, LongOutputStaysInOrder)
{
    std::string want;
    std::string text = captured([&] {
        for (int i = 0; i < 50000; i++) {
            out_spaces(static_cast<std::size_t>(i % 700));
            out_char('x');
            out_dec(i);
            out_str("\n");
            want += std::string(static_cast<std::size_t>(i % 700), ' ') + "x" + std::to_string(i) + "\n";
        }
        out_spaces(1 << 20);
        want += std::string(1 << 20, ' ');
    });
    EXPECT_TRUE(text == want);
}

}  // namespace
