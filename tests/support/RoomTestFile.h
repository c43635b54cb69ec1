// A data file holding a header and a "ROOM" chunk, built with the writer, and
// the loading of its rooms into the room table.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/datafile/RoomChunk.h"

struct RoomTestFile {
  std::vector<uint8_t> bytes;
  uint32_t chunkAt = 0, chunkLength = 0;
  int version = 17;

  // Builds the file; the header has bytecode version `v` and major version 1
  // (legacy mode) unless `layerMode`.
  void Build(const std::vector<std::optional<datafile::RoomDef>>& rooms, int v = 17, bool layerMode = false,
             const std::vector<uint32_t>& order = {});
  // Room_Load over the chunk (fileSize bounds the file; default its size).
  bool Load(uint64_t fileSize = ~0ull);
  // The file offset of room entry i (0 for none).
  uint32_t EntryOffset(uint32_t i) const { return U32(chunkAt + 4 + 4 * i); }
  uint32_t U32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  }
  void Patch(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
  // The file offset of the header chunk's data.
  uint32_t HeaderAt() const;
};

// A room definition with only its name set.
inline datafile::RoomDef NamedRoom(const char* name) {
  datafile::RoomDef r;
  r.name = name;
  return r;
}
