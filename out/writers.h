// The writers behind emit.h.  Only emit.cpp calls these.
#pragma once

#include "emit.h"

void text_chunk(const DumpRun* run, const ChunkHeader& h, int depth);
void text_field(int depth, const FieldEvent& f);
void text_problem(int depth, Severity severity, const char* code, const char* text);
void text_message(const char* text);

void json_chunk(const DumpRun* run, const ChunkHeader& h, int depth, std::int64_t parent);
void json_field(const DumpRun* run, std::int64_t chunk_offset, const FieldEvent& f);
void json_problem(const DumpRun* run, std::int64_t chunk_offset, Severity severity, const char* code,
                  const char* text);
void json_message(const DumpRun* run, const char* text);
void json_end(const DumpRun* run, bool ok, Verdict verdict);

void quiet_problem(const DumpRun* run, std::int64_t chunk_offset, Severity severity, const char* code,
                   const char* text);
void quiet_message(const DumpRun* run, const char* text);

void html_begin(const DumpRun* run, std::int64_t length);
void html_chunk(const DumpRun* run, const ChunkHeader& h, int depth);
void html_field(const DumpRun* run, std::int64_t chunk_offset, const FieldEvent& f);
void html_problem(const DumpRun* run, std::int64_t chunk_offset, int depth, Severity severity, const char* code,
                  const char* text);
void html_message(const DumpRun* run, const char* text);
void html_end(const DumpRun* run, bool ok, Verdict verdict);
void html_finish(const DumpRun* run);
