// "PATH": u32 N, N u32 record offsets (0: empty slot). A record: {name, u32
// kind, u32 closed, u32 precision, u32 M, M points {f32 x, f32 y, f32 speed}}.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct PathPointRecord {
  float x = 0.0f, y = 0.0f, speed = 100.0f;
};

struct PathRecord {
  std::optional<std::string> name;  // none writes a name offset of 0
  uint32_t kind = 0;                // 1 smooth
  uint32_t closed = 1;
  uint32_t precision = 4;
  std::vector<PathPointRecord> points;
};

class PathChunkWriter final : public ChunkWriter {
 public:
  // Gives the slot's index.
  int Add(const PathRecord& path) {
    slots.emplace_back(path);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<PathRecord>> slots;
  std::string Tag() const override { return "PATH"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
