// ChunkBuilder: the bytes of one chunk's data, with references that can only be
// resolved once the whole file is laid out (text offsets, absolute offsets of
// places inside this or another chunk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace datafile {

class ChunkBuilder {
 public:
  enum class RefKind {
    Text,        // u32 offset of a text's first byte (the body of its string record)
    Label,       // u32 absolute offset of a named label (anywhere in the file)
    ChunkOffset, // u32 absolute offset of a position inside this chunk's data
    LabelDelta,  // i32 label - (absolute offset of this word) : relative positions
  };
  struct Ref {
    size_t at;
    RefKind kind;
    std::string name;   // the text or the label name
    int64_t value = 0;  // chunk-relative position (ChunkOffset) or addend
  };
  struct LabelDef {
    std::string name;
    size_t at;
  };

  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void F32(float v);
  void Bytes(const void* data, size_t size);
  void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
  void Align(size_t alignment);

  // A u32 text reference: the offset of the text's first byte. The text goes
  // to the string table, whose record holds it; a null text writes 0.
  void TextRef(const std::string& text);
  void NullOrTextRef(const char* text) {
    if (text) TextRef(text); else U32(0);
  }
  // A u32 absolute offset of a label defined in any chunk.
  void LabelRef(const std::string& label, int64_t addend = 0);
  // An i32 distance from this word's own position to the label.
  void LabelDeltaRef(const std::string& label, int64_t addend = 0);
  // A u32 absolute offset of position `pos` of this chunk's data.
  void ChunkOffsetRef(size_t pos);
  // A u32 placeholder for an absolute offset that is filled with SetChunkOffsetRef.
  size_t ChunkOffsetPlaceholder();
  void SetChunkOffsetRef(size_t at, size_t pos);

  void Label(const std::string& name) { m_labels.push_back({name, m_bytes.size()}); }
  void LabelAt(const std::string& name, size_t at) { m_labels.push_back({name, at}); }

  void PatchU32(size_t at, uint32_t v);
  size_t Size() const { return m_bytes.size(); }

  std::vector<uint8_t>& BytesRef() { return m_bytes; }
  const std::vector<uint8_t>& BytesRef() const { return m_bytes; }
  const std::vector<Ref>& Refs() const { return m_refs; }
  const std::vector<LabelDef>& Labels() const { return m_labels; }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<Ref> m_refs;
  std::vector<LabelDef> m_labels;
};

// A list: the count, placeholders for the record offsets, then the records.
// `slot` is the placeholder of the list's own offset; writeRecord writes one item.
template <typename T, typename F>
void WriteOffsetList(ChunkBuilder& out, size_t slot, const std::vector<T>& items, F writeRecord) {
  out.SetChunkOffsetRef(slot, out.Size());
  out.U32(static_cast<uint32_t>(items.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < items.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < items.size(); ++i) {
    out.SetChunkOffsetRef(slots[i], out.Size());
    writeRecord(items[i]);
  }
}

}  // namespace datafile
