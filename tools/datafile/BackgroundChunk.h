// "BGND": u32 N, N u32 record offsets (0: empty slot). A record: {name, u32
// transparent, smooth, preload, TPAG entry offset (0: none)} and, in layer
// mode, the tileset block {i32 version, tile width, tile height, border x,
// border y, tile columns, frames per tile, tile count, u32 (not read), i64
// frame time in microseconds, then the tile table: the words as given}.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct BackgroundRecord {
  std::optional<std::string> name;  // none writes a name offset of 0
  uint32_t transparent = 0, smooth = 0, preload = 1;
  int entry = -1;  // index of a "TPAG" entry; -1 writes 0
  // Layer mode.
  int32_t tilesetVersion = 2;
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, tileColumns = 0;
  int32_t framesPerTile = 0, tileCount = 0;
  uint32_t word52 = 0;
  int64_t frameTime = 0;
  std::vector<int32_t> tiles;  // tile count x frames per tile words, normally
};

class BackgroundChunkWriter final : public ChunkWriter {
 public:
  int Add(const BackgroundRecord& background) {
    slots.emplace_back(background);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<BackgroundRecord>> slots;
  std::string Tag() const override { return "BGND"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
