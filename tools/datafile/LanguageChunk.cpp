/*
 * Writes the language table as counts, keys, then each language's name, region and texts, with a
 * text matched to its key by position alone.
 */
#include "tools/datafile/LanguageChunk.h"

namespace datafile {

namespace {
void Text(ChunkBuilder& out, const std::optional<std::string>& text) {
  out.NullOrTextRef(text ? text->c_str() : nullptr);
}
}  // namespace

void LanguageChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(unread);
  out.U32(languageCount.value_or(static_cast<uint32_t>(languages.size())));
  out.U32(entryCount.value_or(static_cast<uint32_t>(keys.size())));
  for (const auto& key : keys) Text(out, key);
  for (const LanguageRecord& l : languages) {
    Text(out, l.name);
    Text(out, l.region);
    // Loops over keys, so a language with 1 text for 3 keys still fills three places; surplus
    // texts are dropped.
    for (size_t j = 0; j < keys.size(); ++j) Text(out, j < l.texts.size() ? l.texts[j] : std::nullopt);
  }
}

}  // namespace datafile
