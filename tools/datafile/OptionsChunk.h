// "OPTN": the game options. Two layouts, told apart by the first word:
//   flag-word (first word negative): {i32 marker, u32 version (2), u64 flags,
//     i32 value1, u32 window colour, i32 colour depth, i32 resolution,
//     i32 frequency, i32 value2, i32 value3, u32, u32, u32 data offset,
//     u32 value4, u32 n, n constants};
//   dword (first word not negative): 35 u32 fields, then u32 n, n constants.
// A constant is {name text reference, value text reference} (0: no text).
#pragma once

#include <array>
#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct OptionConstantRecord {
  std::optional<std::string> name;
  std::optional<std::string> value;
};

class OptionsChunkWriter final : public ChunkWriter {
 public:
  bool flagWordLayout = true;
  // Flag-word layout.
  int32_t marker = -1;
  uint32_t version = 2;
  uint64_t flags = 0;
  int32_t value1 = 100;
  uint32_t windowColour = 0xFFFFFF;
  int32_t colourDepth = 0, resolution = 0, frequency = 0, value2 = 0, value3 = 0;
  uint32_t unread44 = 0, unread48 = 0;
  uint32_t dataOffset = 0;
  uint32_t value4 = 0;
  // Dword layout: field i at byte 4 * i (word 0 is the full-screen switch).
  std::array<uint32_t, 35> words{};

  std::vector<OptionConstantRecord> constants;

  void AddConstant(const std::optional<std::string>& name, const std::optional<std::string>& value) {
    constants.push_back({name, value});
  }
  std::string Tag() const override { return "OPTN"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
