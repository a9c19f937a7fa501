// Escaping for the JSON Lines writer, kept apart so that tests can reach it.
#pragma once

#include <cstddef>
#include <string>

// Bytes as a JSON string body (no quotes), one character per byte: 0x20 to
// 0x7E other than '"' and '\' stand for themselves, every other byte is
// \u00xx, so the code points of the decoded string are the bytes.  Used for
// ids, list types, codes and text values.  dst must hold 6 * n characters;
// returns the number written.
std::size_t json_escape_bytes(char* dst, const unsigned char* p, std::size_t n);

// Whether the n bytes at p are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool json_valid_utf8(const char* p, std::size_t n);

// Text as a JSON string body: valid UTF-8 sequences pass through, '"', '\'
// and the control characters are escaped (\n, \t ... or \u00xx, DEL too),
// and bytes that are not valid UTF-8 become U+FFFD, one for each maximal
// part of a sequence (as Python's "replace" and the WHATWG decoder do).
// Used for file names and the driver's messages.
void json_append_text(std::string* dst, const char* p, std::size_t n);

// Length of the valid UTF-8 sequence at p (at most n bytes); 0 if there is
// none, with *bad the length of the maximal part of a sequence that is
// there (at least 1), the bytes that one U+FFFD stands for.
std::size_t utf8_length(const unsigned char* p, std::size_t n, std::size_t* bad);
