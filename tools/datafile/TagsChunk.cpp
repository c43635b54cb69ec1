/*
 * Writes the tag names, then the tagged assets as an offset list with one record behind each
 * offset.
 */
#include "tools/datafile/TagsChunk.h"

namespace datafile {

void TagsChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(version);
  out.U32(static_cast<uint32_t>(tags.size()));
  for (const std::string& t : tags) out.TextRef(t);
  out.U32(static_cast<uint32_t>(assets.size()));
  std::vector<size_t> slots;
  // Records grow with their tag counts, so the offsets are reserved first and filled as each
  // record starts.
  for (size_t i = 0; i < assets.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < assets.size(); ++i) {
    out.SetChunkOffsetRef(slots[i], out.Size());
    out.U32(assets[i].Key());
    out.U32(static_cast<uint32_t>(assets[i].tags.size()));
    for (const std::string& t : assets[i].tags) out.TextRef(t);
  }
}

}  // namespace datafile
