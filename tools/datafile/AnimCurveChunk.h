// "ACRV": u32 version, u32 N, N u32 record offsets. A curve: {name, u32 (not
// read), u32 K, K channels}; a channel: {name, s32 curve type, s32 iterations,
// u32 P, P points {f32 posx, f32 value, u32 extra}}, one after another.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct AnimCurvePointRecord {
  float posx = 0.0f, value = 0.0f;
  uint32_t extra = 0;
};

struct AnimCurveChannelRecord {
  std::optional<std::string> name;  // none writes a name offset of 0
  int32_t curveType = 0;            // 0 linear, 1 smooth, 2 catmull-rom
  int32_t iterations = 16;
  std::vector<AnimCurvePointRecord> points;
};

struct AnimCurveRecord {
  std::optional<std::string> name;
  std::vector<AnimCurveChannelRecord> channels;
};

class AnimCurveChunkWriter final : public ChunkWriter {
 public:
  // Gives the curve's entry number.
  int Add(const AnimCurveRecord& curve) {
    curves.push_back(curve);
    return static_cast<int>(curves.size()) - 1;
  }
  uint32_t version = 1;
  std::vector<AnimCurveRecord> curves;
  std::string Tag() const override { return "ACRV"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
