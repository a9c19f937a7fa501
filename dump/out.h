// Buffered text output for the dumps and the driver's messages.
//
// Everything goes through one buffer into one stdio stream (standard output
// unless a test points it elsewhere), so lines and messages keep the order in
// which they were produced.  The formatters write exactly what the matching
// printf conversions would ("%08lX", "%ld", "%c"), without printf's cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Flushes what is pending and sends further output to f.
void out_set_file(std::FILE* f);

void out_write(const char* p, std::size_t n);
void out_char(char c);
void out_str(const char* s);
// Upper-case hexadecimal, at least min_digits digits (at most 16) with
// leading zeros.
void out_hex(std::uint64_t v, int min_digits);
void out_dec(std::int64_t v);
void out_spaces(std::size_t n);

// The same conversions into dst, which must hold 20 characters; each
// returns the number written (no terminating NUL).
std::size_t format_hex(char* dst, std::uint64_t v, int min_digits);
std::size_t format_dec(char* dst, std::int64_t v);
std::size_t format_udec(char* dst, std::uint64_t v);

// True once a write has failed since the last out_set_file: the walks then
// stop, since nothing more they print can reach the reader.
bool out_failed();
// The errno of the first failed write, 0 when there was none or none was set.
int out_error();

// Writes out the buffer and flushes the stream.  Returns -1 when any write
// since the last out_set_file has failed, else 0.
int out_flush();
