// The audio chunks.
// "SOND": u32 N, N u32 record offsets (0: empty slot). A record (36 bytes):
//   {name, u32 kind, file type text or 0, file name text or 0, u32 effects,
//    f32 volume, f32 pitch, i32 audio group, i32 index of its AUDO entry}.
// "AUDO": u32 N, N u32 entry offsets (0: none); an entry is u32 length, then
//   that many bytes (a whole WAV or Ogg Vorbis file); entries are 4-aligned.
// "AGRP": u32 N, N u32 record offsets; a record is the group's name.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct SoundRecord {
  std::string name;
  uint32_t kind = 101;  // 100 streamed, 101 in memory, 102 compressed, 103 decoded on load
  std::optional<std::string> fileType = std::string(".wav");
  std::optional<std::string> fileName{};
  uint32_t effects = 0;
  float volume = 1.0f;
  float pitch = 1.0f;
  int32_t group = 0;
  int32_t waveIndex = -1;
};

class SoundChunkWriter final : public ChunkWriter {
 public:
  int Add(const SoundRecord& sound) {
    slots.emplace_back(sound);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<SoundRecord>> slots;
  std::string Tag() const override { return "SOND"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

// The legacy sound system's "SOND" (same list; a record is 36 bytes):
//   {name, u32 kind (0 normal, 1 background, 2 3D, 3 multimedia), file type
//    text or 0, file name text or 0, u32 effects, f32 volume, f32 pan,
//    u32 preload, i32 index of its AUDO entry}.
struct LegacySoundRecord {
  std::string name;
  uint32_t kind = 0;
  std::optional<std::string> fileType = std::string(".wav");
  std::optional<std::string> fileName{};
  uint32_t effects = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  uint32_t preload = 1;
  int32_t waveIndex = -1;
};

class LegacySoundChunkWriter final : public ChunkWriter {
 public:
  int Add(const LegacySoundRecord& sound) {
    slots.emplace_back(sound);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<LegacySoundRecord>> slots;
  std::string Tag() const override { return "SOND"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

class AudioChunkWriter final : public ChunkWriter {
 public:
  // Gives the entry's index (a sound's waveIndex).
  int Add(std::vector<uint8_t> file) {
    entries.emplace_back(std::move(file));
    return static_cast<int>(entries.size()) - 1;
  }
  int AddEmpty() {
    entries.emplace_back(std::nullopt);
    return static_cast<int>(entries.size()) - 1;
  }
  std::vector<std::optional<std::vector<uint8_t>>> entries;
  std::string Tag() const override { return "AUDO"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

class AudioGroupChunkWriter final : public ChunkWriter {
 public:
  int Add(const std::string& name) {
    names.push_back(name);
    return static_cast<int>(names.size()) - 1;
  }
  std::vector<std::string> names;
  std::string Tag() const override { return "AGRP"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

// A RIFF/WAVE image of 16-bit PCM (interleaved when stereo).
std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);
// The same of 8-bit unsigned PCM.
std::vector<uint8_t> MakeWav8(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rate);

}  // namespace datafile
