// The ".qbdebug" companion of a data file: a container ("FORM", L) whose
// "DBGI" chunk gives each code entry its debug record (line table and source
// text), with "SCPT" and "INST" name lists for the debugger link.
//
// DBGI: u32 n, n int32 slot numbers (one per code entry, -1: none), u32 m,
// m u32 offsets (within the companion) of the debug records, then the records.
// A record: u32 W (words of the line table, two per row {i32 bytecode offset,
// i32 source position in code points}), the W words, u32 S, then S bytes of
// UTF-8 source text (padded to four bytes).
// SCPT and INST: u32 count, count u32 offsets (within the companion) of
// NUL-terminated names (0: none), then the names.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datafile {

struct DebugRecordDef {
  std::vector<std::pair<int32_t, int32_t>> rows;  // {bytecode offset, source position}
  std::string source;
};

struct DebugCompanionDef {
  // One slot per code entry: the number of its record in `records`, -1 for none.
  std::vector<int32_t> slots;
  std::vector<DebugRecordDef> records;
  std::vector<std::string> scripts;    // SCPT names
  std::vector<std::string> instances;  // INST names: instance creation code, numbered across all rooms
};

std::vector<uint8_t> WriteDebugCompanion(const DebugCompanionDef& def);

}  // namespace datafile
