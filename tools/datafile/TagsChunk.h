// "TAGS": asset tags. {u32 version (1), u32 T, T tag-name text references,
// u32 A, A absolute offsets of asset records}; an asset record is {u32 asset
// key (index & 0xFFFFFF | type << 24), u32 k, k tag text references}.
#pragma once

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct TaggedAssetRecord {
  int32_t index = 0;
  int32_t type = 0;
  std::vector<std::string> tags;
  uint32_t Key() const { return (static_cast<uint32_t>(index) & 0xFFFFFFu) | static_cast<uint32_t>(type) << 24; }
};

class TagsChunkWriter final : public ChunkWriter {
 public:
  uint32_t version = 1;
  std::vector<std::string> tags;
  std::vector<TaggedAssetRecord> assets;

  std::string Tag() const override { return "TAGS"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
