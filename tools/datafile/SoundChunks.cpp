/*
 * Writes the sound, audio data and audio group chunks, and makes WAV images that can serve as
 * audio entries. The chunk writers share one scheme: a count, a table of placeholders, then the
 * records, each filling in its slot just before it is written. An empty slot writes no record but
 * keeps its place in the table, so the indices handed out by Add stay valid. The WAV functions
 * work on plain byte vectors and need no chunk builder.
 */
#include "tools/datafile/SoundChunks.h"

#include <cstring>

namespace datafile {

void SoundChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const SoundRecord& s = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.TextRef(s.name);
    out.U32(s.kind);
    out.NullOrTextRef(s.fileType ? s.fileType->c_str() : nullptr);
    out.NullOrTextRef(s.fileName ? s.fileName->c_str() : nullptr);
    out.U32(s.effects);
    out.F32(s.volume);
    out.F32(s.pitch);
    out.I32(s.group);
    out.I32(s.waveIndex);
  }
}

// The record has the same nine words as the newer one, but pan stands where pitch does and preload
// where the group does. Tag and record size are equal too, so the bytes alone do not tell the two
// layouts apart.
void LegacySoundChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const LegacySoundRecord& s = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.TextRef(s.name);
    out.U32(s.kind);
    out.NullOrTextRef(s.fileType ? s.fileType->c_str() : nullptr);
    out.NullOrTextRef(s.fileName ? s.fileName->c_str() : nullptr);
    out.U32(s.effects);
    out.F32(s.volume);
    out.F32(s.pan);
    out.U32(s.preload);
    out.I32(s.waveIndex);
  }
}

void AudioChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(entries.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < entries.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    // Files may have any length, so the padding goes in before the offset is taken; the slot then
    // points at the length word and not at the padding. The stored length covers the file's bytes
    // only.
    out.Align(4);
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.U32(static_cast<uint32_t>(entries[i]->size()));
    out.Bytes(entries[i]->data(), entries[i]->size());
  }
}

void AudioGroupChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(names.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < names.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < names.size(); ++i) {
    // There are no empty groups: every name gets a record, even an empty string.
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.TextRef(names[i]);
  }
}

namespace {

// Shifting puts the low byte first on any host, as RIFF files need.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The data pointer must cover size bytes; rate counts frames per second, not single samples.
std::vector<uint8_t> Wav(const uint8_t* data, uint32_t size, uint16_t channels, uint16_t bits, uint32_t rate) {
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  // The 36 is 4 bytes for the form type, 24 for the format chunk and 8 for the data chunk's
  // header. Three bytes of sound give 36 + 3 + 1 = 40, with the pad byte counted.
  Put32(b, 36 + size + (size & 1));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  // Bytes in one frame: 16-bit stereo gives 2 * 16 / 8 = 4, so a rate of 44100 makes 176400 bytes
  // per second below.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  PutTag(b, "data");
  // The data size leaves out the pad byte, unlike the RIFF size above.
  Put32(b, size);
  b.insert(b.end(), data, data + size);
  if (size & 1) b.push_back(0);
  return b;
}

}  // namespace

std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> bytes;
  // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
  for (int16_t s : samples) Put16(bytes, static_cast<uint16_t>(s));
  return Wav(bytes.data(), static_cast<uint32_t>(bytes.size()), channels, 16, rate);
}

std::vector<uint8_t> MakeWav8(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rate) {
  return Wav(samples.data(), static_cast<uint32_t>(samples.size()), channels, 8, rate);
}

}  // namespace datafile
