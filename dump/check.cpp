/*
 * The check's hooks do nothing here: calling them reads no bytes, emits no lines and leaves the
 * run's counts unchanged.
 */
#include "check.h"

#include "emit.h"

void check_begin(DumpRun*, Stream*, const ChunkStack*) {}
void check_end(DumpRun*, Stream*, const ChunkStack*, bool) {}
void check_chunk(DumpRun*, Stream*, const ChunkStack*, const ChunkHeader&, int, bool) {}
void check_cut(DumpRun*, const ChunkStack*, const ChunkHeader&, int, bool) {}
void check_list_end(DumpRun*, Stream*, const ChunkStack*, const ChunkHeader&, int, bool) {}
