// Debug line tables: 8-byte entries {i32 bytecode offset, i32 source
// position (code point index)} in ascending offset order, and the lookups
// over them and a code entry's source text (the entry's debug lines and the
// debugger link read them).
#pragma once

#include <cstdint>
#include <string>

struct DebugLineEntry {
  int32_t offset;
  int32_t position;
};
// The last entry at or below the offset; null when none (or no table).
const DebugLineEntry* DebugInfo_FindLine(const DebugLineEntry* table, int32_t count, int32_t offset);
// The source line holding the entry's position (a static buffer of 255 bytes).
const char* DebugInfo_GetSourceLine(const DebugLineEntry* entry, const char* text);
// The line number of the entry's position, "#line " directives applied; -1
// for a null entry or a negative position.
int32_t DebugInfo_MapSourceLine(const DebugLineEntry* entry, const char* text, std::string* sourceName);
