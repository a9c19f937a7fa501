// The chunk line: "%08lX " position, four spaces per level, the id's four
// bytes as they are, " (%08lX)" size, then " 'type'" for RIFF and LIST.
#pragma once

#include <cstdint>

#include "chunk.h"

bool is_list_id(FourCC id);

// Peeks the chunk at the position and prints its whole line, with the list
// type for RIFF and LIST (*type is then set).  -1 when a peek fails, the
// line printed up to where the failing piece would begin.
int dump_chunk_line(Stream* s, int depth, FourCC* id, std::uint32_t* size, FourCC* type);
