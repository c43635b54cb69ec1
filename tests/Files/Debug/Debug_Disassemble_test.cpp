// The disassembler's lines: columns, operands of each type, branch targets,
// the 0xFF family, cut-off code, and a mnemonic for every opcode the
// interpreter runs.
#include "Files/Debug/Debug_Disassemble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "support/CaptureConsole.h"

namespace {

tagIConsole* s_slot = nullptr;

// The text of one instruction's line after the address column.
std::string Line(std::vector<uint32_t> words, int32_t offset = 0, int32_t* next = nullptr) {
  CaptureConsole console(&s_slot);
  const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
  const int32_t n = Debug_DisassembleInstruction("test", bytes, int32_t(words.size() * 4), offset, &console);
  if (next) *next = n;
  const std::string& t = console.text;
  return t.size() > 11 ? t.substr(11) : t;  // drop "[address] "
}

uint32_t Word(uint32_t op, uint32_t t1, uint32_t t2, uint32_t field, bool operand = false) {
  return (op << 24) | (operand ? 0x40000000u : 0) | (t2 << 20) | (t1 << 16) | (field & 0xFFFF);
}

TEST(Disassembler, ColumnsAndImmediates) {
  // Offset and bytes (the count starts at 11 after the address) padded to
  // column 36, mnemonic and suffixes padded to column 46, then the operand.
  EXPECT_EQ(Line({Word(0x84, 2, 0, 0xFFFF)}), "00000000 : ffff0284" + std::string(17, ' ') + "push.i.i  -1\n");
  int32_t next = 0;
  const std::string push = Line({0, 0, Word(0xC0, 2, 0, 0, true), 1234}, 8, &next);
  EXPECT_EQ(next, 16);
  EXPECT_EQ(push, "00000008 : 000002c0d2040000" + std::string(9, ' ') + "push.i    1234\n");
  // Type pairs for operators.
  EXPECT_EQ(Line({Word(0x07, 2, 5, 0)}), "00000000 : 00005207" + std::string(17, ' ') + "conv.i.v  \n");
  double d = 2.5;
  uint32_t dw[2];
  std::memcpy(dw, &d, 8);
  EXPECT_EQ(Line({Word(0xC0, 0, 0, 0, true), dw[0], dw[1]}).substr(11 + 24 + 1), "push.d    2.500000\n");
}

TEST(Disassembler, OperandsByType) {
  struct Case {
    std::vector<uint32_t> words;
    const char* operand;
  } cases[] = {
      {{Word(0xC3, 4, 0, 0, true), 1}, "true"},
      {{Word(0xC3, 4, 0, 0, true), 2}, "false"},
      {{Word(0xC1, 3, 0, 0, true), 0xFFFFFFFEu, 0xFFFFFFFFu}, "-2"},
      {{Word(0xC0, 5, 0, 0xFFFF, true), 5}, "$unknown$"},  // bit 29 clear: no name
      {{Word(0xFF, 15, 0, 0xFFF9, true), 0}, "-7"},
      {{Word(0xD9, 2, 0, 1, true), 99999999}, "99999999"},  // no such built-in
  };
  for (const Case& c : cases) {
    const std::string line = Line(c.words);
    EXPECT_EQ(line.substr(line.size() - std::strlen(c.operand) - 1), std::string(c.operand) + "\n") << line;
  }
}

TEST(Disassembler, BranchTargets) {
  // Low 23 bits 0x7FFFFF (-1 word) at offset 8 go back to 4.
  const std::string back = Line({0, 0, 0xB67FFFFFu}, 8);
  EXPECT_NE(back.find("b         0x00000004\n"), std::string::npos) << back;
  const std::string ahead = Line({0xB8000003u});
  EXPECT_NE(ahead.find("bf        0x0000000c\n"), std::string::npos) << ahead;
}

TEST(Disassembler, TheFFFamilyIsNamedByItsField) {
  const struct {
    int16_t field;
    const char* name;
  } cases[] = {{-7, "setstatic"}, {-6, "isstaticok"}, {-5, "setowner"}, {-4, "pushac"}, {-3, "popaf"},
               {-2, "pushaf"},    {-1, "chkindex"},   {0, "break"},     {-8, "break"},   {7, "break"}};
  for (const auto& c : cases)
    EXPECT_STREQ(Debug_OpcodeName(0xFF000000u | uint16_t(c.field)), c.name) << c.field;
  EXPECT_STREQ(Debug_OpcodeName(0x01000000u), "unknown");
}

TEST(Disassembler, CodeCutOffByItsEndIsNotReadPast) {
  // An operand announced by bit 30 that the code does not hold.
  int32_t next = 0;
  const std::string line = Line({Word(0xC0, 0, 0, 0, true), 7}, 0, &next);
  EXPECT_EQ(next, 8);
  EXPECT_NE(line.find("cut off"), std::string::npos) << line;
}

TEST(Disassembler, TypeSizes) {
  const int32_t expected[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t t = 0; t < 16; ++t) EXPECT_EQ(VM_TypeSize(t), expected[t]) << t;
}

// Every slot of the interpreter's 32-entry handler table (indexed by the low
// five bits of the opcode byte) is reachable by an opcode the disassembler names.
TEST(Disassembler, EveryOpcodeOfTheInterpreterHasItsText) {
  int handled = 0;
  for (uint32_t slot = 0; slot < 32; ++slot) {
    if (!g_VMHandlers.byOpcode[slot]) continue;
    ++handled;
    bool named = false;
    for (uint32_t high = 0; high < 8 && !named; ++high)
      named = std::strcmp(Debug_OpcodeName(((high << 5) | slot) << 24), "unknown") != 0;
    EXPECT_TRUE(named) << "interpreter slot " << slot;
  }
  EXPECT_EQ(handled, 32);
}

}  // namespace
