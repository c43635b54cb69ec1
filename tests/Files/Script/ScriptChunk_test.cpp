/*
 * Builds whole data files in memory, finds a chunk by its tag and hands it to the engine's
 * loaders, then checks the script table, the global initialisation code and scripts run as
 * bytecode. Loading comes first, then Script_Prepare ties each script to its code, and only then
 * does Script_Perform run it. The loaders work on pointers into the file's bytes and g_GameData
 * points at the same buffer, so it must outlive the calls. The fixtures reset the engine around
 * each test because these tables are global.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Platform/GameData.h"
#include "Files/Runner/GameData_Owners.h"
#include "Files/Script/Script.h"
#include "support/CompiledGameFixture.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/SamplePrograms.h"
#include "tools/datafile/ScriptChunk.h"

namespace {

// The data offset and length of a chunk of a laid-out file ("FORM", size, then {tag, length, data}).
bool FindChunk(const std::vector<uint8_t>& file, const char* tag, size_t* offset, uint32_t* length) {
  size_t at = 8;
  // A chunk header takes 8 bytes, so the walk stops before a tag or length would be read past the
  // end.
  while (at + 8 <= file.size()) {
    uint32_t n;
    // Copied rather than cast, since a chunk need not start on a 4-byte boundary.
    std::memcpy(&n, &file[at + 4], 4);
    if (std::memcmp(&file[at], tag, 4) == 0) {
      *offset = at + 8;
      *length = n;
      return true;
    }
    // The length leaves out the header: a chunk at 8 with 12 bytes of data is followed by one at
    // 28.
    at += 8 + size_t(n);
  }
  return false;
}

class ScriptChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
  }
  void TearDown() override {
    // The pointer in here leads to a buffer owned by the test, already gone by now when it was a
    // local.
    g_GameData = GameDataState{};
    fixture::ResetEngine();
  }
};

TEST_F(ScriptChunkTest, WrittenChunkReadsBackThroughTheLoaderHook) {
  datafile::DataFileWriter w;
  w.Header(datafile::HeaderInfo{});
  auto& scripts = w.AddChunk(std::make_unique<datafile::ScriptChunkWriter>());
  scripts.Add("tsl_Script_foo", fixture::kScriptFoo);
  // The empty entry still takes index 1, which is why "bar" is found at 2 below.
  scripts.AddEmpty();
  scripts.Add("bar", 0x80000000u | fixture::kScriptBar);
  std::vector<uint8_t> file = w.Build();

  size_t offset = 0;
  uint32_t length = 0;
  ASSERT_TRUE(FindChunk(file, "SCPT", &offset, &length));
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  ASSERT_TRUE(Script_LoadChunk(file.data() + offset, length, file.data()));

  EXPECT_EQ(Script_GetCount(), 3);
  // An id is the index plus 100000, so this is entry 0; the short name drops the "tsl_Script_"
  // prefix that the full name keeps.
  EXPECT_STREQ(Script_GetName(100000), "foo");
  EXPECT_STREQ(Script_GetFullName(0), "tsl_Script_foo");
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_EQ(Script_Find("bar"), 2);
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Script_Get(2)->m_compiled, &fixture::g_Events[fixture::kScriptBar]);

  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 0, &result, nullptr));
  ASSERT_EQ(fixture::g_Calls.size(), 1u);
  EXPECT_EQ(fixture::g_Calls[0].code, fixture::kScriptFoo);

  // The full pass's reset empties the table.
  Script_Reset();
  EXPECT_EQ(Script_GetCount(), 0);
}

TEST_F(ScriptChunkTest, PrepareRunsTheGlobalInitialisationCodeOnTheGlobalObject) {
  datafile::DataFileWriter w;
  w.Header(datafile::HeaderInfo{});
  w.Globals({fixture::kLineCreate, fixture::kRoomCreate});
  std::vector<uint8_t> file = w.Build();
  size_t offset = 0;
  uint32_t length = 0;
  ASSERT_TRUE(FindChunk(file, "GLOB", &offset, &length));
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  g_GameData.globalInitCount = 2;
  // The offset counts from the start of the file and steps over the first 4 bytes of the chunk's
  // data; the number of entries is given separately above.
  g_GameData.globalInitListOffset = uint32_t(offset + 4);
  const int32_t blocks = g_TotalCodeBlocks;

  ASSERT_TRUE(Script_Prepare());
  ASSERT_EQ(fixture::g_Calls.size(), 2u);
  EXPECT_EQ(fixture::g_Calls[0].code, fixture::kLineCreate);
  EXPECT_EQ(fixture::g_Calls[1].code, fixture::kRoomCreate);
  auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
  EXPECT_EQ(fixture::g_Calls[0].self, global);
  EXPECT_EQ(fixture::g_Calls[0].other, global);
  EXPECT_EQ(g_TotalCodeBlocks, blocks);  // the temporary entries are gone
}

// A data file with no compiled code: each script gets a code entry for its
// code index, run as bytecode with its arguments and result; without a code
// chunk there is nothing to run and the script does not compile.
class BytecodeScripts : public ScriptChunkTest {
 protected:
  // The base class attaches the compiled game; detaching it leaves the scripts with bytecode as
  // their only code.
  void SetUp() override {
    ScriptChunkTest::SetUp();
    CompiledGame_Detach();
    m_newFormat = g_NewCodeFormat;
    g_NewCodeFormat = true;
  }
  void TearDown() override {
    Script_Free();
    g_CodeTableSource = {};
    g_NewCodeFormat = m_newFormat;
    ScriptChunkTest::TearDown();
  }
  // Loads the file's code directory (as the first pass does) and its scripts.
  void Load(bool withCode) {
    datafile::DataFileWriter w;
    w.Header(datafile::HeaderInfo{});
    if (withCode) {
      // The order of adding sets the code index: 0 here and 1 for the next, the references the two
      // scripts carry below.
      w.Code().Add(datafile::CodeEntry{"tsl_Script_hb_fib", datafile::Assemble(datafile::kFib), 1u << 16});
      w.Code().Add(datafile::CodeEntry{"tsl_Script_hb_sub",
                                       datafile::Assemble("push.v arg:0\n push.v arg:1\n sub.v.v\n ret.v\n"),
                                       2u << 16});
    }
    auto& scripts = w.AddChunk(std::make_unique<datafile::ScriptChunkWriter>());
    scripts.Add("hb_fib", 0);
    scripts.Add("hb_sub", 1);
    m_file = w.Build();
    g_GameData.data = m_file.data();
    g_GameData.size = m_file.size();
    size_t offset = 0;
    uint32_t length = 0;
    if (withCode) {
      ASSERT_TRUE(FindChunk(m_file, "CODE", &offset, &length));
      ASSERT_TRUE(Code_Load(m_file.data() + offset, length, m_file.data()));
    }
    ASSERT_TRUE(FindChunk(m_file, "SCPT", &offset, &length));
    ASSERT_TRUE(Script_LoadChunk(m_file.data() + offset, length, m_file.data()));
  }
  // A member, not a local of Load, because g_GameData keeps pointing into it while the test runs
  // its scripts.
  std::vector<uint8_t> m_file;
  bool m_newFormat = false;
};

TEST_F(BytecodeScripts, ScriptsRunTheirCodeEntriesBytecode) {
  Load(true);
  ASSERT_TRUE(Script_Prepare());
  for (int32_t i = 0; i < 2; ++i) {
    CScript* script = Script_Get(i);
    ASSERT_NE(script->GetCode(), nullptr);
    // A null compiled entry beside a code object with a VM buffer shows that the bytecode path was
    // taken.
    EXPECT_EQ(script->m_compiled, nullptr);
    EXPECT_EQ(script->GetCode()->m_index, i);
    ASSERT_NE(script->GetCode()->m_pVM, nullptr);
  }
  // hb_fib(15), recursing through its own id; hb_sub(10, 4) by index.
  RValue args[2] = {RValue_MakeReal(15), RValue_MakeReal(0)};
  // Only the first of the two slots is passed, and the count agrees with the argument count given
  // to Script_Perform.
  ScriptArgs one{1, args};
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 1, &result, &one));
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.val, 610);
  EXPECT_EQ(args[0].Kind(), uint32_t(VALUE_UNDEFINED));  // the callee owned its arguments
  args[0] = RValue_MakeReal(10);
  args[1] = RValue_MakeReal(4);
  ScriptArgs two{2, args};
  EXPECT_TRUE(Script_Perform(1, nullptr, nullptr, 2, &result, &two));
  // arg:0 is pushed first and the subtraction takes the later value from the earlier: 10 - 4 = 6.
  EXPECT_EQ(result.val, 6);
  EXPECT_EQ(g_ScriptArgContext.args, nullptr);  // the caller's context is back
  RValue_Free(&result);
}

TEST_F(BytecodeScripts, WithoutACodeChunkAScriptDoesNotCompile) {
  Load(false);
  // The first script is the one named in the report, as preparing stops at the first failure.
  EXPECT_THROW(Script_Prepare(), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "COMPILATION ERROR in Script: hb_fib\n");
}

TEST_F(ScriptChunkTest, LoaderHookRefusesAChunkOutsideTheFile) {
  std::vector<uint8_t> file(64, 0);
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  uint8_t outside[8] = {};
  EXPECT_FALSE(Script_LoadChunk(outside, 8, file.data()));
  // A count that the chunk cannot hold.
  file[16] = 0xFF;
  // The chunk's first word is its count, now 255, while its 8 bytes leave room for a single 4-byte
  // offset after it.
  EXPECT_FALSE(Script_LoadChunk(file.data() + 16, 8, file.data()));
  EXPECT_EQ(Script_GetCount(), 0);
}

}  // namespace
