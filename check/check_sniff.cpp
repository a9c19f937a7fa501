// What a file that does not start as RIFF looks like, from its first bytes.
#include <cstring>

#include "check_parts.h"

namespace {

// Guesses what a non-RIFF file is by comparing its first bytes with known signatures, and returns
// a constant message that the caller need not free. Each comparison checks the length first, so a
// short buffer simply fails to match. If no signature fits, the bytes are tried as plain text, and
// failing that the general message is returned.
bool starts(const unsigned char* p, std::size_t n, const char* magic, std::size_t m)
{
    return n >= m && std::memcmp(p, magic, m) == 0;
}

// Each answer is one constant text, so that it outlives every caller.
#define NOT_A_FORM "the file does not start with a RIFF, RF64, BW64, RIFX, IFF (FORM, LIST, CAT) or Wave64 form"
// Joins adjacent literals at compile time, so the argument must itself be a string literal.
#define LOOKS_LIKE(what) NOT_A_FORM ": it looks like " what

bool text_byte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

const char* check_sniff(const unsigned char* p, std::size_t n)
{
    // Without this return, the text loop would find no bad byte in an empty buffer and call it
    // plain text.
    if (n == 0) return "the file is empty";
    const char* what = nullptr;
    if (starts(p, n, "\x89PNG\r\n\x1A\n", 8))
        what = LOOKS_LIKE("a PNG image");
    else if (starts(p, n, "\xFF\xD8\xFF", 3))
        what = LOOKS_LIKE("a JPEG image");
    else if (starts(p, n, "GIF87a", 6) || starts(p, n, "GIF89a", 6))
        what = LOOKS_LIKE("a GIF image");
    else if (n >= 8 && std::memcmp(p + 4, "ftyp", 4) == 0)
        what = LOOKS_LIKE("an MP4 or QuickTime file (ftyp)");
    else if (starts(p, n, "\x1A\x45\xDF\xA3", 4))
        what = LOOKS_LIKE("a Matroska or WebM file");
    else if (starts(p, n, "OggS", 4))
        what = LOOKS_LIKE("an Ogg file");
    else if (starts(p, n, "fLaC", 4))
        what = LOOKS_LIKE("a FLAC file");
    else if (starts(p, n, "ID3", 3))
        what = LOOKS_LIKE("an MPEG audio file with an ID3 tag");
    else if (n >= 2 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0)
        what = LOOKS_LIKE("MPEG audio");
    // Comes last because signatures such as "GIF89a" or "OggS" are printable too. One byte outside
    // printable ASCII, tab and line ends rules text out.
    if (!what) {
        bool text = true;
        for (std::size_t i = 0; i < n; i++) text = text && text_byte(p[i]);
        if (text) what = LOOKS_LIKE("plain text");
    }
    return what ? what : NOT_A_FORM;
}
