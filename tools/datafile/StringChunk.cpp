/*
 * Writes the string table and gives every record two labels, one at its length word and one at its
 * text, so that a reference can be made by a string's content alone.
 */
#include "tools/datafile/StringChunk.h"

namespace datafile {

std::string StringLabel(const std::string& text) { return "$str:" + text; }
std::string TextLabel(const std::string& text) { return "$text:" + text; }

void StringChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(strings.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < strings.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < strings.size(); ++i) {
    // Padding comes before the offset is taken, else the offset would point at the padding.
    out.Align(4);
    out.SetChunkOffsetRef(slots[i], out.Size());
    out.Label(StringLabel(strings[i]));
    out.U32(static_cast<uint32_t>(strings[i].size()));
    out.Label(TextLabel(strings[i]));
    out.Bytes(strings[i].data(), strings[i].size());
    out.U8(0);
  }
}

}  // namespace datafile
