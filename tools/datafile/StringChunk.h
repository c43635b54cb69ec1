// "STRG": u32 count, count u32 offsets of string records {u32 length, bytes, NUL}.
// The list's offsets point at a record's length word; every text reference
// elsewhere in the file points at the text itself, 4 bytes later.
#pragma once

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

// The labels under which a string record's offset (its length word) and the
// offset of its text are known.
std::string StringLabel(const std::string& text);
std::string TextLabel(const std::string& text);

class StringChunkWriter final : public ChunkWriter {
 public:
  std::vector<std::string> strings;
  std::string Tag() const override { return "STRG"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
