/*
 * Appends values to one chunk's byte buffer, low byte first whatever the host's order. A word that
 * depends on the final layout is written as 0 and noted as a reference, which
 * DataFileWriter::Build resolves once every chunk has its place.
 */
#include "tools/datafile/ChunkBuilder.h"

#include <cstring>

namespace datafile {

void ChunkBuilder::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void ChunkBuilder::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void ChunkBuilder::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void ChunkBuilder::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void ChunkBuilder::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + size);
}

// Padding counts from the start of the chunk's data, not of the file: size 6 with alignment 4
// gains two zeros. The alignment must not be 0.
void ChunkBuilder::Align(size_t alignment) {
  while (m_bytes.size() % alignment) U8(0);
}

void ChunkBuilder::TextRef(const std::string& text) {
  m_refs.push_back({m_bytes.size(), RefKind::Text, text, 0});
  U32(0);
}

void ChunkBuilder::LabelRef(const std::string& label, int64_t addend) {
  m_refs.push_back({m_bytes.size(), RefKind::Label, label, addend});
  U32(0);
}

void ChunkBuilder::LabelDeltaRef(const std::string& label, int64_t addend) {
  m_refs.push_back({m_bytes.size(), RefKind::LabelDelta, label, addend});
  U32(0);
}

void ChunkBuilder::ChunkOffsetRef(size_t pos) {
  m_refs.push_back({m_bytes.size(), RefKind::ChunkOffset, {}, static_cast<int64_t>(pos)});
  U32(0);
}

// Records no reference, so a placeholder that is never passed to SetChunkOffsetRef stays 0 in the
// file.
size_t ChunkBuilder::ChunkOffsetPlaceholder() {
  size_t at = m_bytes.size();
  U32(0);
  return at;
}

void ChunkBuilder::SetChunkOffsetRef(size_t at, size_t pos) {
  m_refs.push_back({at, RefKind::ChunkOffset, {}, static_cast<int64_t>(pos)});
}

// Overwrites bytes already written, so at + 3 must lie inside the buffer.
void ChunkBuilder::PatchU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace datafile
