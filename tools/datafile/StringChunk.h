// "STRG": u32 count, count u32 offsets of string records {u32 length, bytes, NUL}.
#pragma once

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

// The label under which a string record's offset is known.
std::string StringLabel(const std::string& text);

class StringChunkWriter final : public ChunkWriter {
 public:
  std::vector<std::string> strings;
  std::string Tag() const override { return "STRG"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
