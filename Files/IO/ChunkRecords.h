// Reading a data-file chunk that is a count followed by that many file offsets
// of named records (0 for an empty slot). The table is checked against the
// chunk and names against the loaded file; a bad one fails the load.
#pragma once

#include <cstdint>

#include "Platform/GameData.h"

// The name of record i: the text whose offset is the first word of the record
// at `offset`; `noun` names one record ("path") in the failure text.
inline bool ChunkRecords_Name(uint32_t offset, const char* noun, uint32_t i, const char** name) {
  uint32_t nameOffset = 0;
  *name = nullptr;
  if (!GameData_U32(offset, &nameOffset) || !GameData_Text(nameOffset, name))
    return GameData_Fail("%s %u has a bad name offset", noun, i);
  return true;
}

// Calls `begin(n)` once with the record count, then `each(i, offset)` for every
// non-empty slot; `each` answers false after reporting its own failure. `tag`
// names the chunk ("PATH") in the failure texts.
template <typename Begin, typename Each>
bool ChunkRecords_Read(const uint8_t* chunk, uint32_t length, const char* tag, Begin begin, Each each) {
  if (length < 4) return GameData_Fail("the %s chunk is too short for its count", tag);
  const uint32_t n = uint32_t(chunk[0]) | uint32_t(chunk[1]) << 8 | uint32_t(chunk[2]) << 16 | uint32_t(chunk[3]) << 24;
  if (uint64_t(n) * 4 > length - 4)
    return GameData_Fail("the %s chunk's %u record offsets do not fit the chunk", tag, n);
  begin(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = chunk + 4 + 4 * i;
    const uint32_t offset = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
    if (offset == 0) continue;
    if (!each(i, offset)) return false;
  }
  return true;
}
