/*
 * Writes shader entries and the program blobs they point to. ShaderBlob_Build lays out one blob in
 * a buffer of its own, with offsets counted from the blob's start, so the finished bytes can be
 * copied anywhere in the chunk. ShaderChunkWriter::Write puts out each entry first, leaving
 * placeholders for its programs, and then appends the blobs and fills those placeholders in.
 */
#include "tools/datafile/ShaderChunk.h"

#include <cstring>

namespace datafile {

namespace {

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a zero-terminated name; its offset (0 for an empty name).
uint32_t PutName(std::vector<uint8_t>& b, const std::string& name) {
  // The blob's header occupies offset 0, so no name can start there and 0 is free to mean none.
  if (name.empty()) return 0;
  const auto at = static_cast<uint32_t>(b.size());
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  return at;
}

}  // namespace

// The header is 13 words: value0 at 0, five counts at 4 to 20, the source size at 24, five table
// offsets at 28 to 44 and the source offset at 48.
std::vector<uint8_t> ShaderBlob_Build(const ShaderBlobRecord& blob) {
  std::vector<uint8_t> b(52, 0);
  // The fourth table is always empty: its count is 0 here and, as no table call uses index 3, its
  // offset keeps the 0 from the initial fill.
  const uint32_t counts[5] = {uint32_t(blob.buffers.size()), uint32_t(blob.variables.size()),
                              uint32_t(blob.samplers.size()), 0, uint32_t(blob.inputs.size())};
  PutU32(b, 0, blob.value0);
  for (int i = 0; i < 5; ++i) PutU32(b, 4 + 4 * i, counts[i]);
  PutU32(b, 24, static_cast<uint32_t>(blob.source.size()));
  // Each table: entries of {name offset, values}, names patched in afterwards.
  auto table = [&](int index, size_t words, auto&& values) {
    const size_t base = b.size();
    PutU32(b, 28 + 4 * index, counts[index] ? static_cast<uint32_t>(base) : 0);
    // Reserves all entries before any name is appended, so the table stays in one piece with its
    // names behind it. A variable has 7 values, so its entry takes 4 + 28 = 32 bytes.
    b.resize(base + counts[index] * (4 + 4 * words), 0);
    for (uint32_t i = 0; i < counts[index]; ++i) {
      std::vector<uint32_t> v;
      std::string name;
      values(i, &name, &v);
      const size_t at = base + i * (4 + 4 * words);
      // Values beyond the entry's width are dropped, and missing ones keep the zero fill.
      for (size_t w = 0; w < v.size() && w < words; ++w) PutU32(b, at + 4 + 4 * w, v[w]);
      // PutName may reallocate the buffer; that does no harm because the entry is addressed by
      // index and not by pointer.
      PutU32(b, at, PutName(b, name));
    }
  };
  table(0, 4, [&](uint32_t i, std::string* n, std::vector<uint32_t>* v) {
    *n = blob.buffers[i].name;
    *v = {blob.buffers[i].slot, 0, 0, blob.buffers[i].size};
  });
  table(1, 7, [&](uint32_t i, std::string* n, std::vector<uint32_t>* v) {
    const auto& x = blob.variables[i];
    *n = x.name;
    *v = {x.buffer, x.offset, x.size, x.kind, x.columns, x.rows, x.elements};
  });
  table(2, 2, [&](uint32_t i, std::string* n, std::vector<uint32_t>* v) {
    *n = blob.samplers[i].name;
    *v = {blob.samplers[i].slot, 0};
  });
  table(4, 4, [&](uint32_t i, std::string* n, std::vector<uint32_t>* v) {
    *n = blob.inputs[i].name;
    *v = {blob.inputs[i].semanticIndex, 0, 0, 0};
  });
  while (b.size() % 4) b.push_back(0);
  // The offset is taken after the padding. The size stored at 24 leaves out the terminating zero
  // added below.
  PutU32(b, 48, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), blob.source.begin(), blob.source.end());
  b.push_back(0);
  return b;
}

void ShaderChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const ShaderRecord& s = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.TextRef(s.name);
    // Bit 31 must agree with the extension block written further down, so both test the same
    // condition. Kind 2 with extension version 0 gives 0x80000002.
    out.U32(s.kind | (s.extensionVersion >= 0 ? 0x80000000u : 0u));
    for (int k = 0; k < 6; ++k) out.U32(0);
    size_t programSlots[2] = {0, 0};
    const std::optional<ShaderBlobRecord>* programs[2] = {&s.vertex, &s.pixel};
    const std::optional<std::string>* errors[2] = {&s.vertexError, &s.pixelError};
    for (int k = 0; k < 2; ++k) {
      // A program wins over an error text when both are set; a stage with neither gets 0.
      if (*programs[k]) programSlots[k] = out.ChunkOffsetPlaceholder();
      else if (*errors[k]) out.TextRef(**errors[k]);
      else out.U32(0);
    }
    out.U32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& a : s.attributes) out.TextRef(a);
    if (s.extensionVersion >= 0) {
      out.U32(static_cast<uint32_t>(s.extensionVersion));
      // The parts add up: version 0 writes only its own word, version 1 adds 32 bytes, and version
      // 2 adds 12 more, 48 bytes in all.
      if (s.extensionVersion >= 1) out.Zeros(32);
      if (s.extensionVersion >= 2) out.Zeros(12);
    }
    // Blobs wait until the entry is complete, because its attributes and extension block must
    // follow the two program slots directly.
    for (int k = 0; k < 2; ++k) {
      if (!*programs[k]) continue;
      out.Align(4);
      out.SetChunkOffsetRef(programSlots[k], out.Size());
      const std::vector<uint8_t> bytes = ShaderBlob_Build(**programs[k]);
      out.Bytes(bytes.data(), bytes.size());
    }
    // A blob ends with a single zero byte, so its length need not be a multiple of four; this
    // realigns the next entry.
    out.Align(4);
  }
}

}  // namespace datafile
