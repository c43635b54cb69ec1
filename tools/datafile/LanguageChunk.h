// "LANG": the table of localised texts. {u32 (not read), u32 language count
// L, u32 entry count N, N key text references, then per language its name,
// its region and its N texts, each a text reference (0: no text)}.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct LanguageRecord {
  std::optional<std::string> name;
  std::optional<std::string> region;
  std::vector<std::optional<std::string>> texts;  // one per entry key
};

class LanguageChunkWriter final : public ChunkWriter {
 public:
  uint32_t unread = 1;
  std::vector<std::optional<std::string>> keys;
  std::vector<LanguageRecord> languages;
  // Counts written instead of the sizes of the lists (malformed fixtures).
  std::optional<uint32_t> languageCount, entryCount;

  std::string Tag() const override { return "LANG"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
