/*
 * Writes a small data file in memory, remembers where its ROOM chunk lies, and hands that range to
 * Room_Load. Build must come before Load, EntryOffset or Patch, which work on its bytes.
 */
#include "support/RoomTestFile.h"

#include <gtest/gtest.h>

#include <memory>

#include "Files/Room/Room_Main.h"
#include "tools/datafile/DataFileWriter.h"

namespace {
// Walks the chunks after the 8-byte outer header and gives the position of the data, past tag and
// length. A chunk at 8 with length 100 has its data at 16, and the next chunk starts at 116.
bool FindChunk(const std::vector<uint8_t>& b, const char* tag, uint32_t* at, uint32_t* length) {
  for (size_t p = 8; p + 8 <= b.size();) {
    uint32_t len;
    std::memcpy(&len, &b[p + 4], 4);
    if (std::memcmp(&b[p], tag, 4) == 0) {
      *at = static_cast<uint32_t>(p + 8);
      *length = len;
      return true;
    }
    p += 8 + len;
  }
  return false;
}
}  // namespace

void RoomTestFile::Build(const std::vector<std::optional<datafile::RoomDef>>& rooms, int v, bool layerMode,
                         const std::vector<uint32_t>& order) {
  version = v;
  datafile::DataFileWriter w;
  datafile::HeaderInfo h;
  h.bytecodeVersion = static_cast<uint8_t>(v);
  h.major = layerMode ? 2 : 1;
  h.roomOrder = order;
  w.Header(h);
  auto& room = w.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
  room.rooms = rooms;
  bytes = w.Build();
  if (!FindChunk(bytes, "ROOM", &chunkAt, &chunkLength)) ADD_FAILURE() << "no ROOM chunk";
}

bool RoomTestFile::Load(uint64_t fileSize) {
  // The all-ones default means the real size; a test passes a smaller one to bound the file.
  if (fileSize == ~0ull) fileSize = bytes.size();
  return Room_Load(bytes.data() + chunkAt, chunkLength, bytes.data(), fileSize, version);
}

uint32_t RoomTestFile::HeaderAt() const {
  uint32_t at = 0, length = 0;
  FindChunk(bytes, "GEN8", &at, &length);
  return at;
}
