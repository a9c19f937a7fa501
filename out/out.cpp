#include "out.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// What a pipe holds by default, so that a write to a reader that waits
// goes in one piece; a larger buffer was no faster even to /dev/null, and
// each of its pages stays resident.
constexpr std::size_t kBufferSize = 64 * 1024;
// Held bytes stay in memory up to this many, then go to a temporary file.
constexpr std::size_t kHeldInMemory = 1 << 20;
// What release_to reads back from that file at a time.
constexpr std::size_t kSpillRead = 256 * 1024;

}  // namespace

Out::Out(std::FILE* f) : buffer(new char[kBufferSize]), target(f)
{
    next = buffer.get();
    end = next + kBufferSize;
}

Out::~Out()
{
    if (spill) std::fclose(spill);
}

void Out::fail(int code)
{
    if (!write_failed) failure = code;
    write_failed = true;
}

// Standard output gets the bytes with as few write(2) calls as the kernel
// allows (one, unless a signal or a pipe cuts a write short), not through
// stdio's own buffer, which would split every drain in two.
void Out::send(const char* p, std::size_t n)
{
    if (!n) return;
    if (target) {
        if (std::fwrite(p, 1, n, target) != n) fail(errno);
        return;
    }
    // Whatever went to stdout through stdio goes out first.
    if (std::fflush(stdout) != 0) fail(errno);
    while (n) {
        ssize_t done = ::write(STDOUT_FILENO, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            fail(done < 0 ? errno : 0);
            return;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
}

// Sends n held bytes; with lines kept whole, in writes that each end at the
// end of a line and hold at most PIPE_BUF bytes, a longer line alone.
// Returns how many went out: all when last, else all but an unfinished
// last line, which waits for the bytes after it.
std::size_t Out::send_held(const char* p, std::size_t n, bool last)
{
    if (!lines_whole) {
        send(p, n);
        return n;
    }
    const std::string_view all(p, n);
    std::size_t from = 0;
    while (from < n) {
        const std::size_t room = std::min<std::size_t>(n - from, PIPE_BUF);
        std::size_t at = all.substr(from, room).rfind('\n');
        if (at != std::string_view::npos)
            at += from + 1;
        else if ((at = all.find('\n', from)) != std::string_view::npos)
            at++;
        else if (last)
            at = n;
        else
            break;
        send(p + from, at - from);
        from = at;
    }
    return from;
}

void Out::hold(const char* p, std::size_t n)
{
    held_size += n;
    if (!spill && held_memory.size() + n <= kHeldInMemory) {
        held_memory.append(p, n);
        return;
    }
    if (!spill) {
        // Past the bound: the held bytes go to a file that no name points
        // to, so that nothing is left behind whatever happens.
        spill = std::tmpfile();
        if (!spill) {
            fail(errno);
            return;
        }
        std::setvbuf(spill, nullptr, _IOFBF, 1 << 18);
        spill_base = held_sent;
        if (std::fwrite(held_memory.data(), 1, held_memory.size(), spill) != held_memory.size()) fail(errno);
        held_memory.clear();
        held_memory.shrink_to_fit();
    }
    if (std::fwrite(p, 1, n, spill) != n) fail(errno);
}

// Sends the held bytes up to position to.
void Out::release_to(std::uint64_t to)
{
    if (to <= held_sent) return;
    const auto n = static_cast<std::size_t>(to - held_sent);
    if (!spill) {
        send_held(held_memory.data(), n, true);
        held_memory.erase(0, n);
        held_sent = to;
        return;
    }
    if (!spill_read) spill_read.reset(new char[kSpillRead]);
    char* const chunk = spill_read.get();
    if (std::fflush(spill) != 0 || std::fseek(spill, static_cast<long>(held_sent - spill_base), SEEK_SET) != 0) fail(errno);
    // A line cut by the end of a read waits at the front of chunk for
    // the rest of it.
    std::size_t have = 0;
    for (std::size_t left = n; left && !write_failed;) {
        const std::size_t got = std::fread(chunk + have, 1, std::min(left, kSpillRead - have), spill);
        if (got == 0) {
            fail(EIO);
            break;
        }
        left -= got;
        have += got;
        const std::size_t sent = send_held(chunk, have, left == 0);
        have -= sent;
        std::memmove(chunk, chunk + sent, have);
        // A line longer than the whole chunk cannot be kept whole.
        if (have == kSpillRead) {
            send(chunk, have);
            have = 0;
        }
    }
    std::fseek(spill, 0, SEEK_END);
    held_sent = to;
}

// Sends what the filled slots at the front free; the hold ends with the last.
void Out::release()
{
    while (!slots.empty() && slots.front().done) {
        release_to(slots.front().at);
        send_held(slots.front().text.data(), slots.front().text.size(), true);
        slots.pop_front();
    }
    if (!slots.empty()) return;
    release_to(held_size);
    if (spill) std::fclose(spill);
    spill = nullptr;
    held_memory.clear();
    held_size = held_sent = 0;
}

// Where the bytes of the buffer go: into the slot being filled, held back
// behind an open slot, or out.
void Out::route(const char* p, std::size_t n)
{
    if (filling)
        filling->text.append(p, n);
    else if (!slots.empty())
        hold(p, n);
    else
        send(p, n);
}

void Out::drain()
{
    route(buffer.get(), static_cast<std::size_t>(next - buffer.get()));
    next = buffer.get();
    drains++;
}

Out::Slot* Out::find_slot(int id)
{
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

void Out::whole(OutMark mark)
{
    // A drain inside the line has sent its head already.
    if (mark.drains != drains || mark.at == 0) return;
    char* const start = buffer.get();
    const std::size_t line = static_cast<std::size_t>(next - start) - mark.at;
    if (mark.at + line <= PIPE_BUF) return;
    route(start, mark.at);
    std::memmove(start, start + mark.at, line);
    next = start + line;
}

int Out::slot()
{
    drain();
    slots.push_back(Slot{next_slot, held_size, false, {}});
    return next_slot++;
}

void Out::slot_fill(int slot)
{
    drain();
    filling = find_slot(slot);
}

void Out::slot_done(int slot)
{
    drain();
    filling = nullptr;
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        if (it->id != slot) continue;
        it->done = true;
        // A slot left empty behind an open one holds nothing: forget it,
        // so that what is kept does not grow with the chunks decided.
        if (it != slots.begin() && it->text.empty()) slots.erase(it);
        break;
    }
    release();
}

void Out::set_file(std::FILE* f)
{
    // Whatever is still held goes out first, undecided slots empty.
    for (Slot& s : slots) s.done = true;
    filling = nullptr;
    drain();
    release();
    flush();
    target = f;
    write_failed = false;
    failure = 0;
}

void Out::write_past_end(const char* p, std::size_t n)
{
    drain();
    if (n >= kBufferSize) {
        route(p, n);
        return;
    }
    std::memcpy(next, p, n);
    next += n;
}

std::size_t utf8_length(const unsigned char* p, std::size_t n, std::size_t* bad)
{
    *bad = 1;
    const unsigned b = p[0];
    if (b < 0x80) return 1;
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b == 0xED) hi = 0x9F;  // the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    std::size_t i = 1;
    for (; i < len && i < n; i++) {
        const unsigned c = p[i];
        if (i == 1 ? c < lo || c > hi : c < 0x80 || c > 0xBF) break;
    }
    if (i == len) return len;
    *bad = i;
    return 0;
}

std::size_t format_hex(char* dst, std::uint64_t v, int min_digits)
{
    static const char digits[] = "0123456789ABCDEF";
    char text[16];
    int n = 0;
    do {
        text[15 - n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    while (n < min_digits && n < 16) text[15 - n++] = '0';
    std::memcpy(dst, text + 16 - n, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

std::size_t format_udec(char* dst, std::uint64_t v)
{
    // Two digits a step: half the divisions of one at a time.
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Most numbers of a record are small: a depth, a short size.
    if (v < 10) {
        *dst = static_cast<char>('0' + v);
        return 1;
    }
    // The digits counted first, so that they go straight to their place
    // from the last one back, with no copy after: from the bit length
    // (times 1233 / 4096, about log10 2), one less below the power of ten.
    static constexpr auto powers = [] {
        std::array<std::uint64_t, 20> p{1};
        for (std::size_t i = 1; i < p.size(); i++) p[i] = p[i - 1] * 10;
        return p;
    }();
    const auto log = static_cast<std::size_t>(std::bit_width(v)) * 1233 >> 12;
    const std::size_t n = log + 1 - (v < powers[log]);
    char* p = dst + n;
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, pairs + 2 * v, 2);
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return n;
}

std::size_t format_dec(char* dst, std::int64_t v)
{
    if (v >= 0) return format_udec(dst, static_cast<std::uint64_t>(v));
    // The magnitude as unsigned, so that the most negative value works.
    dst[0] = '-';
    return 1 + format_udec(dst + 1, 0 - static_cast<std::uint64_t>(v));
}

void Out::hex(std::uint64_t v, int min_digits)
{
    char text[20];
    write(text, format_hex(text, v, min_digits));
}

void Out::dec(std::int64_t v)
{
    char text[24];
    write(text, format_dec(text, v));
}

void Out::spaces(std::size_t n)
{
    static constexpr auto blanks = [] {
        std::array<char, 4096> b{};
        b.fill(' ');
        return b;
    }();
    while (n) {
        const std::size_t take = n < blanks.size() ? n : blanks.size();
        write(blanks.data(), take);
        n -= take;
    }
}

int Out::flush()
{
    drain();
    if (std::fflush(target ? target : stdout) != 0) fail(errno);
    return write_failed ? -1 : 0;
}
