// "SPRT": u32 N, N u32 record offsets (0: empty slot). A record: {name, i32
// width, height, bbox left, right, bottom, top, u32 transparent, smooth,
// preload, i32 bbox mode, collision kind, x origin, y origin, frame count}.
// A frame count of -1 announces the extended block {i32 block version, kind,
// and in layer mode f32 playback speed, i32 speed type and, above version 1,
// the sequence offset}. Then the kind part:
//   kind 0: [a frame count word in layer mode when the count so far is 0],
//           the frames' TPAG entry offsets, the mask count, the packed masks
//           (rows of (width + 7) / 8 bytes, first pixel in the highest bit);
//   kind 1: i32 vector version, [when >= 8: count, count entry offsets], the
//           vector block;
//   kind 2: i32 skeleton version, JSON length, atlas length; versions 0 and 1
//           {texture length, width, height, JSON, atlas, texture bytes},
//           version 2 {texture count, JSON, atlas, per texture {width,
//           height, length, bytes}}.
// An embedded sequence record begins 4 bytes after the sequence offset.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct SpriteExtendedBlock {
  int32_t version = 1;
  int32_t kind = 0;
  float playbackSpeed = 30.0f;   // layer mode only
  int32_t playbackSpeedType = 0;  // layer mode only
  // Layer mode, version above 1: the sequence record's bytes (none writes 0).
  std::optional<std::vector<uint8_t>> sequence;
};

struct SkeletonTexture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

struct SkeletonBlock {
  int32_t version = 2;
  std::string json, atlas;
  // Versions 0 and 1: the one texture (with its width and height); version 2:
  // every texture.
  std::vector<SkeletonTexture> textures;
};

struct SpriteRecord {
  std::optional<std::string> name;  // none writes a name offset of 0
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
  uint32_t transparent = 1, smooth = 0, preload = 1;
  int32_t bboxMode = 0, collisionKind = 0;
  int32_t xOrigin = 0, yOrigin = 0;
  std::optional<SpriteExtendedBlock> extended;
  // Layer mode without the extended block: a frame count of 0 in the record
  // and the real count in the word that follows.
  bool countAfterRecord = false;
  // Kind 0 (and kind 1 from vector version 8): TPAG entry indices, -1 for none.
  std::vector<int> frames;
  std::vector<std::vector<uint8_t>> masks;  // packed, one per mask
  // Kind 1.
  int32_t vectorVersion = 8;
  std::vector<uint8_t> vectorBlock;
  // Kind 2.
  SkeletonBlock skeleton;

  // A packed mask of width x height pixels from one byte per pixel (non-zero solid).
  static std::vector<uint8_t> PackMask(int32_t width, int32_t height, const std::vector<uint8_t>& pixels);
};

class SpriteChunkWriter final : public ChunkWriter {
 public:
  int Add(const SpriteRecord& sprite) {
    slots.emplace_back(sprite);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<SpriteRecord>> slots;
  std::string Tag() const override { return "SPRT"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
