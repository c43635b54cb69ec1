// "CODE": u32 count, count u32 offsets of code entries.
// Old format (V <= 14): {name, length, bytecode}.
// New format (V >= 15): {name, length, u32 locals/arguments word, i32 bytecode
// position relative to this field, u32 shared flag}, the bytecode after the entries.
#pragma once

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct CodeEntry {
  std::string name;
  std::vector<uint32_t> words;  // instruction words and operands, little-endian
  uint32_t localsWord = 0;      // new format +8
  // New format: a non-zero +16 field; the entry points at the bytecode of
  // entry `sharesWith` (or its own when negative).
  bool shared = false;
  int sharesWith = -1;
};

// The label of word `word` of the bytecode of code entry `entry`.
std::string CodeWordLabel(int entry);

class CodeChunkWriter final : public ChunkWriter {
 public:
  // Gives the entry's index (its code id).
  int Add(const CodeEntry& entry);
  int Add(const std::string& name, const std::vector<uint32_t>& words);
  const std::vector<CodeEntry>& Entries() const { return m_entries; }
  std::string Tag() const override { return "CODE"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;

 private:
  std::vector<CodeEntry> m_entries;
};

// Instruction-word helpers for fixtures.
constexpr uint32_t Instr(uint8_t opcode, uint8_t type1 = 0, uint8_t type2 = 0, uint16_t low = 0) {
  return (uint32_t(opcode) << 24) | (uint32_t(type2 & 0xF) << 20) | (uint32_t(type1 & 0xF) << 16) | low;
}

}  // namespace datafile
