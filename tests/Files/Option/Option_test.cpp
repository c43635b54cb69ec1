// The game options: both chunk layouts written by the writer and read back
// field by field, the two engine settings among the constants, the defaults,
// and chunks that do not hold what they count.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/Timing.h"
#include "support/CaptureConsole.h"
#include "support/ChunkFileHolder.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/OptionsChunk.h"

using namespace datafile;

namespace {

// Gives each test freshly set defaults and bytecode version 17. The options and engine settings
// are globals that a load changes, so the sleep margin and the bytecode version are saved and put
// back. ChunkFileHolder supplies the file bytes and the calls that install them and find a chunk.
class OptionTest : public ::testing::Test, public ChunkFileHolder {
 protected:
  void SetUp() override {
    g_GameData = GameDataState{};
    g_GameDataSwitches = {};
    m_margin = g_SleepMargin;
    m_bytecode = g_BytecodeVersion;
    g_BytecodeVersion = 17;
    // Blanked before the defaults are set, because Option_SetDefaults leaves some fields alone,
    // such as VersionMajor, and they would carry over from an earlier test.
    g_GameOptions = GameOptions{};
    Option_SetDefaults();
  }
  void TearDown() override {
    // Option_SetDefaults keeps these two switches and passes the second on to
    // g_FileSandboxDisabled. They are cleared first so that the call also puts the sandbox setting
    // back for later tests.
    g_GameOptions.UseNewAudio = g_GameOptions.AllowAnyFileAccess = false;
    Option_SetDefaults();
    g_GameOptions = GameOptions{};
    g_GameData = GameDataState{};
    g_GameDataSwitches = {};
    g_SleepMargin = m_margin;
    g_BytecodeVersion = m_bytecode;
  }

  // Writes a file with the chunk and reads it.
  bool Load(const OptionsChunkWriter& options) {
    DataFileWriter w;
    // AddChunk takes ownership of a writer, so it is given a copy and the caller's one stays
    // usable.
    w.AddChunk(std::make_unique<OptionsChunkWriter>(options));
    Install(w.Build());
    return LoadChunk("OPTN", Option_Load);
  }

  // Copies the constant names in order. A null name becomes "<null>", since building a std::string
  // from a null pointer is undefined.
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < g_GameOptions.ConstantCount; ++i)
      out.push_back(g_GameOptions.ConstantNames[i] ? g_GameOptions.ConstantNames[i] : "<null>");
    return out;
  }

 private:
  int m_margin = 0;
  int m_bytecode = 0;
};

// The flag bits and the fields they set.
struct FlagField {
  // The bit number, not a mask: 4 stands for flags value 0x10. The member pointer lets one loop
  // check all fields of the table.
  int bit;
  bool GameOptions::*field;
};
// Bits 19, 26 and 27 have no entry, so the loop over this table does not load them.
const FlagField kFlagBits[] = {
    {0, &GameOptions::FullScreen},         {1, &GameOptions::OptionFlag1},
    {2, &GameOptions::UseNewAudio},        {3, &GameOptions::OptionFlag3},
    {4, &GameOptions::ShowCursor},         {5, &GameOptions::OptionFlag5},
    {6, &GameOptions::OptionFlag6},        {7, &GameOptions::ChangeDisplayMode},
    {8, &GameOptions::OptionFlag8},        {9, &GameOptions::AltEnterTogglesFullScreen},
    {10, &GameOptions::OptionFlag10},      {11, &GameOptions::OptionFlag11},
    {12, &GameOptions::OptionFlag12},      {13, &GameOptions::OptionFlag13},
    {14, &GameOptions::OptionFlag14},      {15, &GameOptions::FreezeWhenInactive},
    {16, &GameOptions::OptionFlag16},      {17, &GameOptions::OptionFlag17},
    {18, &GameOptions::OptionFlag18},      {20, &GameOptions::OptionFlag20},
    {21, &GameOptions::AbortOnAllErrors},  {22, &GameOptions::OptionFlag22},
    {23, &GameOptions::OptionFlag23},      {24, &GameOptions::OptionFlag24},
    {25, &GameOptions::OptionFlag25},      {28, &GameOptions::AllowAnyFileAccess},
};

// The dword layout's switches and their byte offsets.
struct WordField {
  // Counted in bytes from the start of the chunk's body; divided by 4 it is the index into the
  // writer's words.
  int offset;
  bool GameOptions::*field;
};
// The gaps between the offsets hold numbers, not switches: offset 20, for example, is words[5],
// which is read as OptionValue1. There is no entry for OptionFlag24, OptionFlag25 or
// AllowAnyFileAccess, which only the flag word can set.
const WordField kWordFlags[] = {
    {0, &GameOptions::FullScreen},        {4, &GameOptions::OptionFlag1},
    {8, &GameOptions::UseNewAudio},       {12, &GameOptions::OptionFlag3},
    {16, &GameOptions::ShowCursor},       {24, &GameOptions::OptionFlag5},
    {28, &GameOptions::OptionFlag6},      {36, &GameOptions::ChangeDisplayMode},
    {52, &GameOptions::OptionFlag8},      {60, &GameOptions::AltEnterTogglesFullScreen},
    {64, &GameOptions::OptionFlag10},     {68, &GameOptions::OptionFlag11},
    {72, &GameOptions::OptionFlag12},     {76, &GameOptions::OptionFlag13},
    {80, &GameOptions::OptionFlag14},     {88, &GameOptions::FreezeWhenInactive},
    {92, &GameOptions::OptionFlag16},     {108, &GameOptions::OptionFlag17},
    {116, &GameOptions::OptionFlag18},    {124, &GameOptions::OptionFlag20},
    {128, &GameOptions::AbortOnAllErrors}, {132, &GameOptions::OptionFlag22},
    {136, &GameOptions::OptionFlag23},
};

}  // namespace

TEST_F(OptionTest, DefaultsAndTheFieldsTheyLeaveAlone) {
  // The five fields get values other than their defaults. The first three must survive the call,
  // while ShowCursor and OptionValue4 must be reset.
  g_GameOptions.UseNewAudio = true;
  g_GameOptions.AllowAnyFileAccess = true;
  g_GameOptions.VersionMajor = 4;
  g_GameOptions.ShowCursor = false;
  g_GameOptions.OptionValue4 = 1;
  Option_SetDefaults();
  const GameOptions& o = g_GameOptions;
  EXPECT_TRUE(o.UseNewAudio);
  EXPECT_TRUE(o.AllowAnyFileAccess);
  // Setting the defaults also passes the kept AllowAnyFileAccess on to the engine's own switch.
  EXPECT_TRUE(g_FileSandboxDisabled);
  EXPECT_EQ(o.VersionMajor, 4);
  EXPECT_TRUE(o.ShowCursor);
  EXPECT_EQ(o.OptionValue1, 100);
  EXPECT_EQ(o.OptionValue4, 255);
  EXPECT_EQ(o.WindowColour, 0xFFFFFFu);
  EXPECT_TRUE(o.AltEnterTogglesFullScreen && o.OptionFlag10 && o.OptionFlag14 && o.OptionFlag16 && o.OptionFlag18);
  EXPECT_FALSE(o.FullScreen || o.FreezeWhenInactive || o.AbortOnAllErrors || o.OptionFlag17);
  EXPECT_EQ(o.ConstantCount, 0);
  EXPECT_EQ(o.ConstantNames, nullptr);
}

TEST_F(OptionTest, EachFlagBitSetsItsOwnField) {
  for (const FlagField& f : kFlagBits) {
    SCOPED_TRACE(f.bit);
    g_GameOptions = GameOptions{};
    OptionsChunkWriter options;
    options.flags = uint64_t(1) << f.bit;
    ASSERT_TRUE(Load(options));
    // Checks the whole table each time, so a bit that reaches a wrong or a second field is caught
    // as well: with bit 4 set, only ShowCursor may be true.
    for (const FlagField& other : kFlagBits) EXPECT_EQ(g_GameOptions.*other.field, other.bit == f.bit) << other.bit;
  }
}

TEST_F(OptionTest, EachDwordSwitchSetsItsOwnField) {
  for (const WordField& f : kWordFlags) {
    SCOPED_TRACE(f.offset);
    g_GameOptions = GameOptions{};
    // Set beforehand so that the two checks at the end show the load clearing them, not just
    // leaving them false.
    g_GameOptions.OptionFlag24 = g_GameOptions.OptionFlag25 = true;
    OptionsChunkWriter options;
    options.flagWordLayout = false;
    // Not 1, to show that another nonzero value also counts as on. Offset 24 becomes words[6] and
    // must switch on OptionFlag5 alone.
    options.words[size_t(f.offset / 4)] = 7;
    ASSERT_TRUE(Load(options));
    for (const WordField& other : kWordFlags)
      EXPECT_EQ(g_GameOptions.*other.field, other.offset == f.offset) << other.offset;
    EXPECT_FALSE(g_GameOptions.OptionFlag24);  // always cleared by this layout
    EXPECT_FALSE(g_GameOptions.OptionFlag25);
  }
}

TEST_F(OptionTest, NumbersOfBothLayoutsReadBack) {
  OptionsChunkWriter flagWord;
  flagWord.value1 = -3;
  flagWord.windowColour = 0x123456;
  flagWord.colourDepth = 2;
  flagWord.resolution = 4;
  flagWord.frequency = 5;
  flagWord.value2 = 77;
  flagWord.value3 = -9;
  // These two words are filled with ones, and the fields checked below must still show the values
  // given for them.
  flagWord.unread44 = flagWord.unread48 = 0xFFFFFFFF;
  flagWord.dataOffset = 0x1234;
  // OptionValue4 comes out as 0 or 1 when loaded: this 9 gives 1 below, and the 0 of the second
  // layout gives 0. The default of 255 remains only while no chunk is read.
  flagWord.value4 = 9;
  ASSERT_TRUE(Load(flagWord));
  // A reference to the global, so the same name shows the results of the second load further down.
  const GameOptions& o = g_GameOptions;
  EXPECT_EQ(o.OptionValue1, -3);
  EXPECT_EQ(o.WindowColour, 0x123456u);
  EXPECT_EQ(o.ColourDepth, 2);
  EXPECT_EQ(o.Resolution, 4);
  EXPECT_EQ(o.Frequency, 5);
  EXPECT_EQ(o.OptionValue2, 77);
  EXPECT_EQ(o.OptionValue3, -9);
  EXPECT_EQ(o.OptionDataOffset, 0x1234u);
  EXPECT_EQ(o.OptionValue4, 1);

  // Every number differs from the first load's, so a field that this layout failed to read would
  // show its old value.
  OptionsChunkWriter dword;
  dword.flagWordLayout = false;
  dword.words[5] = 12;          // value1
  dword.words[8] = 0xABCDEF;    // window colour
  dword.words[10] = 1;          // colour depth
  dword.words[11] = 6;          // resolution
  dword.words[12] = 3;          // frequency
  // The field is signed, so this word reads back as -2.
  dword.words[14] = 0xFFFFFFFE; // value2
  dword.words[21] = 5;          // value3
  dword.words[26] = 0x40;       // data offset
  dword.words[28] = 0;          // value4 source
  ASSERT_TRUE(Load(dword));
  EXPECT_EQ(o.OptionValue1, 12);
  EXPECT_EQ(o.WindowColour, 0xABCDEFu);
  EXPECT_EQ(o.ColourDepth, 1);
  EXPECT_EQ(o.Resolution, 6);
  EXPECT_EQ(o.Frequency, 3);
  EXPECT_EQ(o.OptionValue2, -2);
  EXPECT_EQ(o.OptionValue3, 5);
  EXPECT_EQ(o.OptionDataOffset, 0x40u);
  EXPECT_EQ(o.OptionValue4, 0);
}

TEST_F(OptionTest, InAWindowKeepsFullScreenOffInBothLayouts) {
  // The switch overrides the chunk: both layouts ask for full screen below, one through bit 0 and
  // the other through words[0].
  g_GameDataSwitches.inAWindow = true;
  OptionsChunkWriter flagWord;
  flagWord.flags = 1;
  ASSERT_TRUE(Load(flagWord));
  EXPECT_FALSE(g_GameOptions.FullScreen);
  OptionsChunkWriter dword;
  dword.flagWordLayout = false;
  dword.words[0] = 1;
  ASSERT_TRUE(Load(dword));
  EXPECT_FALSE(g_GameOptions.FullScreen);
}

TEST_F(OptionTest, Flag23IsReadFromDataVersion5On) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    g_BytecodeVersion = version;
    // The field is preset to the opposite of what the chunk holds, so reading it and skipping it
    // give different results. In version 4 the preset true stays; in version 5 the clear bit turns
    // it false.
    g_GameOptions.OptionFlag23 = true;
    OptionsChunkWriter flagWord;  // bit 23 clear
    ASSERT_TRUE(Load(flagWord));
    EXPECT_EQ(g_GameOptions.OptionFlag23, version < 5);
    g_GameOptions.OptionFlag23 = false;
    OptionsChunkWriter dword;
    dword.flagWordLayout = false;
    // Word 34 is byte offset 136, the place of OptionFlag23 in the dword layout.
    dword.words[34] = 1;
    ASSERT_TRUE(Load(dword));
    EXPECT_EQ(g_GameOptions.OptionFlag23, version >= 5);
  }
}

TEST_F(OptionTest, ALayoutVersionOtherThan2LeavesTheDefaults) {
  OptionsChunkWriter options;
  options.version = 3;
  options.flags = 1u << 21;  // would make every error abort
  // VersionMajor stays 0 below, which shows that the constants of such a chunk are not read
  // either.
  options.AddConstant("VersionMajor", "9");
  // The result is false although the file is not marked as failed: callers must tell a layout that
  // is not supported from a damaged chunk by g_GameData.failed.
  EXPECT_FALSE(Load(options));
  EXPECT_FALSE(g_GameData.failed);  // not a malformed file: the loader goes on
  EXPECT_TRUE(g_GameOptions.ShowCursor);
  EXPECT_FALSE(g_GameOptions.AbortOnAllErrors);
  EXPECT_EQ(g_GameOptions.ConstantCount, 0);
  EXPECT_EQ(g_GameOptions.VersionMajor, 0);
}

TEST_F(OptionTest, EngineSettingsAmongTheConstants) {
  // The texts are read as C integer literals with a sign, limited to 32 bits. "010" is octal and
  // gives 8, "12abc" stops at the first letter, and text without digits gives 0. Values out of
  // range stop at the limits: 4294967295 becomes 0x7FFFFFFF and -99999999999 becomes 0x80000000.
  struct Case {
    const char* text;
    uint32_t colour;
  } cases[] = {
      {"0xFF00FF", 0xFF00FFu}, {"4294967295", 0x7FFFFFFFu}, {"-5", 0xFFFFFFFBu},
      {"010", 8u},             {"12abc", 12u},              {"junk", 0u},
      {"-99999999999", 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OptionsChunkWriter options;
    // Leading space and trailing text do not matter: this gives a margin of 7.
    options.AddConstant("@@SleepMargin", " 7ms");
    options.AddConstant("@@DrawColour", c.text);
    ASSERT_TRUE(Load(options));
    EXPECT_TRUE(g_GameOptions.DrawColourGiven);
    EXPECT_EQ(g_GameOptions.DrawColour, c.colour);
    EXPECT_EQ(g_SleepMargin, 7);
    // Both constants are engine settings and are taken out of the list. With none left, the arrays
    // stay null instead of being empty allocations.
    EXPECT_EQ(g_GameOptions.ConstantCount, 0);
    EXPECT_EQ(g_GameOptions.ConstantNames, nullptr);
    EXPECT_EQ(g_GameOptions.ConstantValues, nullptr);
  }
}

TEST_F(OptionTest, ConstantsKeepTheirOrderWithoutTheEngineSettings) {
  OptionsChunkWriter options;
  options.AddConstant("VersionMajor", "3");
  options.AddConstant("@@DrawColour", "255");
  // A constant without a value keeps its place in the list with a null value pointer, so readers
  // of ConstantValues must check for it.
  options.AddConstant("START_MONEY", std::nullopt);
  options.AddConstant("@@sleepmargin", "4");  // names compare case-sensitively
  options.AddConstant("VersionMinor", "12");
  ASSERT_TRUE(Load(options));
  EXPECT_EQ(Names(), (std::vector<std::string>{"VersionMajor", "START_MONEY", "@@sleepmargin", "VersionMinor"}));
  // Values share the index of their name. VersionMajor is kept as a constant and also parsed into
  // its own field.
  EXPECT_STREQ(g_GameOptions.ConstantValues[0], "3");
  EXPECT_EQ(g_GameOptions.ConstantValues[1], nullptr);
  EXPECT_EQ(g_GameOptions.VersionMajor, 3);
  EXPECT_EQ(g_GameOptions.VersionMinor, 12);
  // The copies outlive the data file.
  std::memset(file.data(), 0, file.size());
  // The file bytes are all zero by now, so a name that still pointed into them would read as
  // empty.
  EXPECT_EQ(Names()[1], "START_MONEY");
  Option_SetDefaults();
  EXPECT_EQ(g_GameOptions.ConstantCount, 0);
  EXPECT_EQ(g_GameOptions.VersionMinor, 12);  // not reset
}

TEST_F(OptionTest, SwitchesReachTheEngineSettingsTheyDrive) {
  OptionsChunkWriter options;
  // Bits 15, 21 and 28 are FreezeWhenInactive, AbortOnAllErrors and AllowAnyFileAccess, each of
  // which has an engine global that must follow it.
  options.flags = 1u << 15 | 1u << 21 | 1u << 28;
  ASSERT_TRUE(Load(options));
  EXPECT_TRUE(g_FreezeWhenInactive);
  EXPECT_TRUE(g_AbortOnAllErrors);
  EXPECT_TRUE(g_FileSandboxDisabled);
  EXPECT_TRUE(Audio_NewSystemOn() == g_GameOptions.UseNewAudio);
  // The dword layout leaves the file sandbox switch as it was.
  OptionsChunkWriter dword;
  dword.flagWordLayout = false;
  ASSERT_TRUE(Load(dword));
  // The dword chunk's switches are all zero here, so the two settings it does carry go off again.
  EXPECT_FALSE(g_FreezeWhenInactive);
  EXPECT_FALSE(g_AbortOnAllErrors);
  EXPECT_TRUE(g_FileSandboxDisabled);
  // Changing the field alone does not reach the engine; the following Option_SetDefaults call
  // passes it on.
  g_GameOptions.AllowAnyFileAccess = false;
  Option_SetDefaults();
  EXPECT_FALSE(g_FileSandboxDisabled);
}

TEST_F(OptionTest, TheErrorDialogSwitchOfTheCommandLineSurvivesTheDefaults) {
  const bool saved = g_ErrorDialogsEnabled;
  g_ErrorDialogsEnabled = false;  // "-noerrors"
  Option_SetDefaults();
  EXPECT_FALSE(g_ErrorDialogsEnabled);
  g_ErrorDialogsEnabled = saved;
}

TEST_F(OptionTest, ChunksThatDoNotHoldWhatTheyCountFailTheLoad) {
  // Collects the error messages of the failing loads, which the last check searches.
  CaptureConsole release(&g_ReleaseConsole);
  struct Case {
    const char* what;
    // Gets the file's bytes and the offset of the chunk's body in them.
    std::function<void(std::vector<uint8_t>&, size_t body)> patch;
    uint32_t length;  // 0: the chunk's own
  };
  OptionsChunkWriter options;
  options.AddConstant("A", "1");
  DataFileWriter w;
  w.AddChunk(std::make_unique<OptionsChunkWriter>(options));
  // An intact file with one constant. Each case damages its own copy, so the faults do not add up.
  const std::vector<uint8_t> good = w.Build();

  // In the flag-word layout the constant count is at +60, followed by the name offset at +64 and
  // the value offset at +68. Numbers are little-endian, so bytes 67 and 71 are the top bytes of
  // those offsets and 0x7F moves them far outside. Clearing byte 3 makes the chunk read as the
  // dword layout, whose word at offset 136 lies beyond a length of 100.
  const Case cases[] = {
      {"count past the chunk", [](std::vector<uint8_t>& f, size_t b) { f[b + 60] = 9; }, 0},
      {"name outside the file", [](std::vector<uint8_t>& f, size_t b) { f[b + 67] = 0x7F; }, 0},
      {"value outside the file", [](std::vector<uint8_t>& f, size_t b) { f[b + 71] = 0x7F; }, 0},
      {"flag-word chunk cut short", [](std::vector<uint8_t>&, size_t) {}, 40},
      {"dword chunk cut short", [](std::vector<uint8_t>& f, size_t b) { f[b + 3] = 0; }, 100},
      {"layout word only", [](std::vector<uint8_t>&, size_t) {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the failed mark of the previous case, which would otherwise satisfy the check below.
    g_GameData = GameDataState{};
    Install(good);
    const size_t body = ChunkBody("OPTN");
    c.patch(file, body);
    // The chunk's stored length is the word just before its body.
    const uint32_t length = c.length ? c.length : Get(body - 4);
    // Called directly instead of through Load, so that a case can pass a length shorter than the
    // stored one.
    EXPECT_FALSE(Option_Load(file.data() + body, length, file.data()));
    EXPECT_TRUE(g_GameData.failed);
    EXPECT_EQ(g_GameOptions.ConstantCount, 0);
    EXPECT_TRUE(g_GameOptions.ShowCursor);  // nothing was taken from the chunk
  }
  EXPECT_NE(release.text.find("Error loading game data: "), std::string::npos);
}
