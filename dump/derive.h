// The values the verbose dump works out from several header fields.
#pragma once

#include <cstddef>

#include "chunk.h"
#include "run.h"

// Forgets the headers of the file before.
void derive_begin(DumpRun* run);

// After the fields of the plain chunk h (inside a list of type holder, in
// file order): the values it completes, as field lines of h.  -1 on a
// failed read; the position is left anywhere.
int derive_values(Stream* s, const ChunkHeader& h, FourCC holder, int depth, DumpRun* run);

// The ids of the chunks that complete a value, in the order of the
// derivers' table (derive.cpp holds the two together).
inline constexpr FourCC kDerivedIds[] = {make_fourcc("strh"), make_fourcc("avih"), make_fourcc("dmlh"),
                                         make_fourcc("fmt "), make_fourcc("data"), make_fourcc("ds64"),
                                         make_fourcc("fact"), make_fourcc("bext")};

// v as "%.3f" prints it, at dst (320 bytes at most); returns the length.
std::size_t format_fixed3(char* dst, double v);
