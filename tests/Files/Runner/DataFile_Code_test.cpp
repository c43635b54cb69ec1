// The code, function and variable chunks: opcode remapping, occurrence chains
// and the names they resolve, read back from files the writer builds.
#include "Files/Code/Error.h"
#include "tests/Files/Runner/DataFile_Support.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// The bytecode version selects the layout the writer produces: the tests use 14 for the old format
// and 17 for the new one.
void Header(DataFileWriter& w, uint8_t version, uint32_t flags = 0) {
  HeaderInfo h;
  h.bytecodeVersion = version;
  h.optionFlags = flags;
  w.Header(h);
}

// The bytecode words of code entry `entry` in the loaded file.
std::vector<uint32_t> Words(const std::vector<uint8_t>& file, int entry, size_t count) {
  // The chunk starts with the number of entries, followed by one file position per entry, so the
  // position of entry 1 is 8 bytes into the chunk.
  const size_t code = ChunkData(file, "CODE");
  const uint32_t record = ReadU32(file, code + 4 + 4 * entry);
  size_t at = record + 8;
  // In the old format the bytecode directly follows an 8-byte record head. From version 15 the
  // word at record + 12 is a signed distance from its own position, so a record at 400 holding
  // -100 has its bytecode at 312. The version is byte 1 of the GEN8 chunk.
  if (file[ChunkData(file, "GEN8") + 1] >= 15) at = record + 12 + static_cast<int32_t>(ReadU32(file, record + 12));
  std::vector<uint32_t> words;
  for (size_t i = 0; i < count; ++i) words.push_back(ReadU32(file, at + 4 * i));
  return words;
}

}  // namespace

TEST_F(GameDataTest, OldBytecodeIsRemappedToTheCurrentOpcodes) {
  DataFileWriter w;
  Header(w, 14);
  // 0x13 (an old compare) with type bytes, 0x41 with an int32 operand that looks
  // like an opcode, 0x5F keeps its high bits, 0x00 and a double operand.
  w.Code().Add("tsl_Object_a_Step_0", {Instr(0x13, 2, 2, 0x00), Instr(0x41, 2), Instr(0x13), Instr(0x18),
                                       Instr(0x1F), Instr(0x40, 0), 0x11000000u, 0x12000000u, Instr(0x00)});
  ASSERT_TRUE(Load(w.Build()));
  // The words are read from the loaded copy, after the remap has changed it in place.
  const auto words = Words(file, 0, 9);
  // The old compare 0x13 becomes opcode 0x15, and its kind, 0x13 - 0x10 = 3, moves into byte 1.
  EXPECT_EQ(words[0], 0x15220300u);  // compare, kind 3 in byte 1, types kept
  EXPECT_EQ(words[1], 0x45020000u);  // 0x41 -> 0x45
  EXPECT_EQ(words[2], 0x13000000u);  // its operand is stepped over, not remapped
  EXPECT_EQ(words[3], 0x17000000u);
  EXPECT_EQ(words[4], 0x1F000000u);
  EXPECT_EQ(words[5], 0x40000000u);  // 0x40: low bits 0, double operand of 8 bytes
  // These two words are the halves of the double. Both look like old compares, so a walk that
  // stepped over only 4 bytes would change the second one.
  EXPECT_EQ(words[6], 0x11000000u);
  EXPECT_EQ(words[7], 0x12000000u);
  EXPECT_EQ(words[8], 0x00000000u);
}

TEST_F(GameDataTest, RemapTableCoversEveryLowOpcode) {
  // The index is the low five bits of the old opcode and the value is the new low five bits. The
  // six entries from 0x11 to 0x16 all give 0x15.
  const uint8_t expected[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
  for (int b = 0; b < 32; ++b) {
    // The opcode is the last byte of the little-endian word. Its top three bits, here 0x80, must
    // come through unchanged.
    uint8_t word[4] = {0, 0, 0, static_cast<uint8_t>(0x80 | b)};
    Code_RemapOldOpcodes(word, nullptr, 4);
    EXPECT_EQ(word[3], 0x80 | expected[b]) << b;
    // Only the plain compare opcodes get a comparison kind.
    EXPECT_EQ(word[1], 0) << b;
  }
  // The six old compares share one new opcode, so the kind in byte 1 is all that tells them apart:
  // 0x11 gives 1 and 0x16 gives 6.
  for (int b = 0x11; b <= 0x16; ++b) {
    uint8_t word[4] = {0, 0, 0, static_cast<uint8_t>(b)};
    Code_RemapOldOpcodes(word, nullptr, 4);
    EXPECT_EQ(word[3], 0x15);
    EXPECT_EQ(word[1], b - 16);
  }
}

TEST_F(GameDataTest, NewFormatLeavesBytecodeAndSkipsSharedEntries) {
  DataFileWriter w;
  Header(w, 17);
  w.Code().Add("a", {Instr(0x13), Instr(0x41, 2), 7});
  CodeEntry shared;
  shared.name = "b";
  shared.shared = true;
  shared.sharesWith = 0;
  w.Code().Add(shared);
  std::vector<uint8_t> bytes = w.Build();
  // A shared entry is not walked: a bytecode position far outside does no harm.
  const uint32_t record = ReadU32(bytes, ChunkData(bytes, "CODE") + 8);
  // Moves the bytecode of the second entry almost 2 GB ahead. The load can only succeed if that
  // distance is never followed for a shared entry.
  WriteU32(bytes, record + 12, 0x7FFFFFF0);
  ASSERT_TRUE(Load(bytes));
  // The same opcodes that an old file would have remapped, 0x13 and 0x41, stay as written.
  EXPECT_EQ(Words(file, 0, 3), (std::vector<uint32_t>{Instr(0x13), Instr(0x41, 2), 7}));
}

TEST_F(GameDataTest, FunctionChainsAreLinkedInBothFormats) {
  for (uint8_t v : {uint8_t(14), uint8_t(17)}) {
    SCOPED_TRACE(int(v));
    // Each pass needs a fresh fixture, so SetUp and TearDown are called by hand in addition to the
    // calls the test framework makes.
    SetUp();
    DataFileWriter w;
    Header(w, v);
    AddFixtureScripts(w);
    // Opcodes whose low bits the old-format remap keeps.
    const uint32_t call = Instr(0xDF, 2);
    w.Code().Add("tsl_Object_a_Step_0", {call, 0, Instr(0x80), call, 0, call, 0});
    w.Code().Add("tsl_Object_b_Draw_0", {Instr(0x80), call, 0});
    // An occurrence is a code entry and the index of the call word in it, and the operand to fill
    // is the word after. {0, 5} therefore fills word 6 of entry 0, and {1, 1} fills word 2 of
    // entry 1.
    w.Functions().Add("draw_text", {{0, 0}, {1, 1}, {0, 5}});  // chains may run back and forth
    w.Functions().Add("tsl_Script_scr_b", {{0, 3}});
    if (v >= 15) w.Functions().AddLocals("tsl_Object_a_Step_0", {"i", "total"});
    ASSERT_TRUE(Load(w.Build()));
    // Every operand now holds the function's number: 17 for the builtin draw_text, and 100001 for
    // the second fixture script, since scripts count up from 100000.
    EXPECT_EQ(Words(file, 0, 7), (std::vector<uint32_t>{call, 17, Instr(0x80), call, 100001, call, 17}));
    EXPECT_EQ(Words(file, 1, 3), (std::vector<uint32_t>{Instr(0x80), call, 17}));
    EXPECT_TRUE(ExitCodes.empty());
    TearDown();
  }
}

TEST_F(GameDataTest, UnknownFunctionEndsTheLoad) {
  DataFileWriter w;
  Header(w, 17);
  w.Code().Add("a", {Instr(0xD9, 2), 0});
  w.Functions().Add("no_such_function", {{0, 0}});
  // An unresolved name is fatal here: the load fails, the error names the function and the exit
  // code is 1.
  EXPECT_FALSE(Load(w.Build()));
  EXPECT_STREQ(Error_LastReportText(), "Error on load\nUnable to find function no_such_function\n");
  EXPECT_EQ(ExitCodes, std::vector<int>{1});
}

TEST_F(GameDataTest, UnknownFunctionInALaunchedGameLinksMinusOne) {
  // With this switch the same unknown name no longer stops the load. Each of its occurrences is
  // linked to -1 instead, which the code words show as 0xFFFFFFFF.
  g_GameDataSwitches.launchedGame = true;
  DataFileWriter w;
  Header(w, 17);
  w.Code().Add("a", {Instr(0xD9, 2), 0, Instr(0xD9, 2), 0});
  w.Functions().Add("no_such_function", {{0, 0}, {0, 2}});
  EXPECT_TRUE(Load(w.Build()));
  EXPECT_TRUE(ExitCodes.empty());
  EXPECT_EQ(Words(file, 0, 4), (std::vector<uint32_t>{Instr(0xD9, 2), 0xFFFFFFFFu, Instr(0xD9, 2), 0xFFFFFFFFu}));
}

TEST_F(GameDataTest, VariableChunkRegistersNamesAndLinksChains) {
  DataFileWriter w;
  Header(w, 17);
  const uint32_t push = Instr(0xC0, 5);
  w.Code().Add("tsl_Object_a_Step_0", {push, 0xA0000000u, push, 0xA0000000u, push, 0x20000000u});
  auto& vars = w.Variables();
  vars.SetCounts(1, 0, 1);
  // The two occurrences have different top bits in their operands, 0xA0000000 and 0x20000000, so
  // the test can tell that linking keeps the bits of each one separately.
  vars.Add("money", -1, 0, {{0, 0}, {0, 4}});
  vars.Add("stage", -5, 1, {{0, 2}});
  vars.Add("i", -7, 0);
  vars.Add("score", -1, -6);       // a built-in variable
  vars.Add("mystery", -1, -6);     // marked built-in, but no built-in has it
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_NE(loader.text.find("got 1 global variables\ngot 2 instance variables\ngot 1 local variables\n"),
            std::string::npos);
  // Names that are not built in get ids from 100000 in the order of their records. The name marked
  // built-in without a match gets 1000000 plus its index, here 999994.
  EXPECT_EQ(Code_Variable_Find("money"), 100000);
  EXPECT_EQ(Code_Variable_Find("stage"), 100001);
  EXPECT_EQ(Code_Variable_Find("i"), -1);  // locals are not mapped
  EXPECT_EQ(Code_Variable_Find("mystery"), 1000000 - 6);
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 1000000 - 6), "mystery");
  // The top five bits of each operand stay; the id goes in the low 27 bits.
  EXPECT_EQ(Words(file, 0, 6),
            (std::vector<uint32_t>{push, 0xA0000000u | 100000, push, 0xA0000000u | 100001, push,
                                   0x20000000u | 100000}));
}

TEST_F(GameDataTest, ShortVariableChunkEmptiesTheRegistry) {
  // Registered before the load, so its absence afterwards shows that the registry is emptied even
  // when the chunk is too short to be read.
  Code_Variable_FindAlloc("left_over");
  DataFileWriter w;
  Header(w, 17);
  w.Variables().SetCounts(3, 3, 3);  // 12 bytes, no records: shorter than 32
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_EQ(Code_Variable_Find("left_over"), -1);
  EXPECT_EQ(loader.text.find("got "), std::string::npos);
}

TEST_F(GameDataTest, ScriptObjectLibraryRegistersArguments) {
  DataFileWriter w;
  Header(w, 17, OPTION_SCRIPT_OBJECT_LIBRARY);
  w.Variables().SetCounts(0, 1, 0);
  w.Variables().Add("arguments", -1, -6);
  w.Variables().Add("money", -1, 0);
  ASSERT_TRUE(Load(w.Build()));
  // "arguments" has the same record values as "mystery" in the test of the linked chains, but with
  // the library option it gets this fixed id instead of 1000000 - 6.
  EXPECT_EQ(Code_Variable_Find("arguments"), 10100000);
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 10100000), "arguments");
}

TEST_F(GameDataTest, OldVariableChunkUsesTheLegacyGlobalList) {
  DataFileWriter w;
  Header(w, 14);
  const uint32_t push = Instr(0xC0, 5);
  w.Code().Add("a", {push, 0xE0000000u, push, 0x40000000u});
  w.Variables().Add("money", 0, 0, {{0, 0}, {0, 2}});
  w.Variables().Add("x", 0, 0);
  w.Variables().Add("level", 0, 0);  // three records: a chunk of 32 bytes or more
  ASSERT_TRUE(Load(w.Build()));
  // Old files keep the top five bits of each operand as well, and the first name again gets id
  // 100000.
  EXPECT_EQ(Words(file, 0, 4), (std::vector<uint32_t>{push, 0xE0000000u | 100000, push, 0x40000000u | 100000}));
  EXPECT_STREQ(Code_Variable_Name(nullptr, -1, 100000), "money");
  EXPECT_EQ(Code_Variable_AddGlobal("x"), 0);  // built-ins keep their index
}

TEST_F(GameDataTest, FunctionChunkLocalNamesNameLocals) {
  DataFileWriter w;
  Header(w, 17);
  w.Code().Add("tsl_Script_f", {Instr(0x9E)});
  w.Functions().AddLocals("tsl_Script_f", {"a", "b", "c", "d"});
  // There is no code entry called tsl_Script_g; its list of locals must still be found by name.
  w.Functions().AddLocals("tsl_Script_g", {"p", "q"});
  ASSERT_TRUE(Load(w.Build()));
  // A local's id is 100000 plus its position in the list of its own function, so 100003 is the
  // fourth name of f but lies beyond the two names of g.
  EXPECT_STREQ(Code_Variable_Name("tsl_Script_f", -7, 100003), "d");
  EXPECT_STREQ(Code_Variable_Name("tsl_Script_g", -7, 100003), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_Name("tsl_Script_g", -7, 100001), "q");
}

// Corrupted code, function and variable chunks fail the load, never read or
// write outside the block.
TEST_F(GameDataTest, MalformedCodeChunksFailWithAMessage) {
  // The lambdas capture nothing, so they convert to plain function pointers and get the bytes as
  // an argument.
  struct Case {
    const char* what;
    void (*corrupt)(std::vector<uint8_t>&);
  };
  // The corrupting offsets follow the chunk layouts. CODE has a count and then record positions.
  // FUNC has a count and then 12-byte records of name, occurrence count and first occurrence. VARI
  // has three counts, 12 bytes, before its records, which hold the name at 0, the index at 8, the
  // occurrence count at 12 and the first occurrence at 16.
  const Case cases[] = {
      {"code entry outside the file", [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "CODE") + 4, 0xFFFFFF00u); }},
      {"bytecode length past the end",
       [](std::vector<uint8_t>& b) { WriteU32(b, ReadU32(b, ChunkData(b, "CODE") + 4) + 4, 0x10000000u); }},
      {"code count too large", [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "CODE"), 0x20000000u); }},
      {"function name outside the file", [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "FUNC") + 4, 0xFFFFFFF0u); }},
      {"function occurrence outside the file",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "FUNC") + 12, static_cast<uint32_t>(b.size())); }},
      {"function occurrence count beyond the file",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "FUNC") + 8, 0xFFFFFFFFu); }},
      {"function chain that does not advance",
       [](std::vector<uint8_t>& b) {
         const size_t f = ChunkData(b, "FUNC");
         // The count now claims five occurrences while the link at the first one is zeroed, so
         // following it would lead back to the same place each time.
         WriteU32(b, f + 8, 5);
         WriteU32(b, ReadU32(b, f + 12), 0);
       }},
      {"function count too large", [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "FUNC"), 0x10000000u); }},
      {"local list count too large",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "FUNC") + 4 + 12 + 4, 0x10000000u); }},
      {"variable name outside the file", [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "VARI") + 12, 0xFFFFFFF0u); }},
      {"variable index beyond every slot",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "VARI") + 12 + 8, 0x7FFFFFFFu); }},
      {"variable occurrence outside the file",
       [](std::vector<uint8_t>& b) { WriteU32(b, ChunkData(b, "VARI") + 12 + 16, 0xFFFFFF00u); }},
      {"variable chain running out of the file",
       [](std::vector<uint8_t>& b) {
         const size_t v = ChunkData(b, "VARI") + 12;
         // Claims three occurrences where only one was written, so the walk goes on past the real
         // end of the chain.
         WriteU32(b, v + 12, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Every case starts from the same file with all three chunks filled, so that each corruption
    // has a record to hit.
    DataFileWriter w;
    Header(w, 17);
    w.Code().Add("tsl_Script_f", {Instr(0xD9, 2), 0, Instr(0xC0, 5), 0xA0000000u});
    w.Functions().Add("draw_text", {{0, 0}});
    w.Functions().AddLocals("tsl_Script_f", {"a"});
    w.Variables().SetCounts(0, 1, 0);
    w.Variables().Add("money", -1, 0, {{0, 2}});
    w.Variables().Add("other_money", -1, 1);
    std::vector<uint8_t> bytes = w.Build();
    // The change is made to the finished bytes, because the writer itself would only produce
    // consistent offsets and counts.
    c.corrupt(bytes);
    EXPECT_FALSE(Load(bytes));
    // A failed load alone is not enough: each case must also leave a message on the release
    // console.
    EXPECT_FALSE(release.text.empty());
    TearDown();
  }
}
