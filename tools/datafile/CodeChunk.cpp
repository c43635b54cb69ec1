/*
 * Collects code entries and writes them in one of two layouts, chosen by the context's bytecode
 * version. Each entry's index names a label at its bytecode, and this label is how the new
 * format's records find code written after them.
 */
#include "tools/datafile/CodeChunk.h"

namespace datafile {

std::string CodeWordLabel(int entry) { return "$code:" + std::to_string(entry); }

int CodeChunkWriter::Add(const CodeEntry& entry) {
  m_entries.push_back(entry);
  return static_cast<int>(m_entries.size()) - 1;
}

int CodeChunkWriter::Add(const std::string& name, const std::vector<uint32_t>& words) {
  CodeEntry e;
  e.name = name;
  e.words = words;
  return Add(e);
}

void CodeChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  out.U32(static_cast<uint32_t>(m_entries.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < m_entries.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  if (!ctx.NewCodeFormat()) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      const CodeEntry& e = m_entries[i];
      out.SetChunkOffsetRef(slots[i], out.Size());
      out.TextRef(e.name);
      out.U32(static_cast<uint32_t>(e.words.size() * 4));
      // The label follows the name and length words, so it marks the first instruction and not the
      // record.
      out.Label(CodeWordLabel(static_cast<int>(i)));
      for (uint32_t w : e.words) out.U32(w);
    }
    return;
  }
  // New format: the entry records first, then every entry's bytecode.
  std::vector<size_t> positionFields(m_entries.size());
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const CodeEntry& e = m_entries[i];
    out.SetChunkOffsetRef(slots[i], out.Size());
    out.TextRef(e.name);
    // A sharing entry reports the length of the bytecode it borrows, so length and position
    // describe the same words. sharesWith must be a valid entry index.
    const CodeEntry& body = (e.shared && e.sharesWith >= 0) ? m_entries[e.sharesWith] : e;
    out.U32(static_cast<uint32_t>(body.words.size() * 4));
    out.U32(e.localsWord);
    int target = (e.shared && e.sharesWith >= 0) ? e.sharesWith : static_cast<int>(i);
    // Stored relative to this word: a field at 100 with bytecode at 180 holds 80.
    out.LabelDeltaRef(CodeWordLabel(target));
    out.U32(e.shared ? 1u : 0u);
  }
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const CodeEntry& e = m_entries[i];
    out.Label(CodeWordLabel(static_cast<int>(i)));
    // The words are written once, under the owner's label.
    if (e.shared && e.sharesWith >= 0) continue;
    for (uint32_t w : e.words) out.U32(w);
  }
}

}  // namespace datafile
