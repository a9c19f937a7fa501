/*
 * Gathers output in one static buffer and hands it to stdio when the buffer fills or is flushed. A
 * failed write is not reported to the caller that appended; it sets a flag that lasts until
 * out_set_file and is read through out_failed and out_flush. The formatters build digits backwards
 * in a local array, then copy them out.
 */
#include "out.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

char buffer[kBufferSize];
std::size_t used = 0;
std::FILE* target = nullptr;
bool failed = false;
int failure = 0;  // errno of the first failed write

void fail()
{
    if (!failed) failure = errno;
    failed = true;
}

std::FILE* file() { return target ? target : stdout; }

void drain()
{
    if (used && std::fwrite(buffer, 1, used, file()) != used) fail();
    // Emptied even after a failed write, so the next append still finds room.
    used = 0;
}

}  // namespace

void out_set_file(std::FILE* f)
{
    // Pending bytes belong to the old target, so they leave before the switch.
    out_flush();
    target = f;
    failed = false;
    failure = 0;
}

void out_write(const char* p, std::size_t n)
{
    // Compares with the free space, since used + n could wrap.
    if (n > kBufferSize - used) {
        drain();
        // The drain above has already kept the order, so a piece this large can skip the buffer.
        if (n >= kBufferSize) {
            if (std::fwrite(p, 1, n, file()) != n) fail();
            return;
        }
    }
    std::memcpy(buffer + used, p, n);
    used += n;
}

void out_char(char c)
{
    if (used == kBufferSize) drain();
    buffer[used++] = c;
}

bool out_failed() { return failed; }

int out_error() { return failure; }

void out_str(const char* s) { out_write(s, std::strlen(s)); }

std::size_t format_hex(char* dst, std::uint64_t v, int min_digits)
{
    static const char digits[] = "0123456789ABCDEF";
    char text[16];
    int n = 0;
    do {
        // Fills from the end: 0x1AF with min_digits 8 stores F, A, 1, then five zeros, giving
        // 000001AF.
        text[15 - n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    while (n < min_digits && n < 16) text[15 - n++] = '0';
    std::memcpy(dst, text + 16 - n, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

std::size_t format_udec(char* dst, std::uint64_t v)
{
    char text[20];
    int n = 0;
    do {
        text[19 - n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    std::memcpy(dst, text + 20 - n, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

std::size_t format_dec(char* dst, std::int64_t v)
{
    if (v >= 0) return format_udec(dst, static_cast<std::uint64_t>(v));
    // The magnitude as unsigned, so that the most negative value works.
    dst[0] = '-';
    return 1 + format_udec(dst + 1, 0 - static_cast<std::uint64_t>(v));
}

void out_hex(std::uint64_t v, int min_digits)
{
    char text[20];
    out_write(text, format_hex(text, v, min_digits));
}

void out_dec(std::int64_t v)
{
    char text[24];
    out_write(text, format_dec(text, v));
}

void out_spaces(std::size_t n)
{
    static char spaces[4096];
    // Static storage starts as zeros, so the first byte tells whether the fill was done.
    if (spaces[0] != ' ') std::memset(spaces, ' ', sizeof spaces);
    while (n) {
        std::size_t take = n < sizeof spaces ? n : sizeof spaces;
        out_write(spaces, take);
        n -= take;
    }
}

int out_flush()
{
    drain();
    if (std::fflush(file()) != 0) fail();
    return failed ? -1 : 0;
}
