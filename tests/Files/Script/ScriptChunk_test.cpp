#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/QBObject.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameData_Owners.h"
#include "Files/Script/Script.h"
#include "support/CompiledGameFixture.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ScriptChunk.h"

namespace {

// The data offset and length of a chunk of a laid-out file ("FORM", size, then {tag, length, data}).
bool FindChunk(const std::vector<uint8_t>& file, const char* tag, size_t* offset, uint32_t* length) {
  size_t at = 8;
  while (at + 8 <= file.size()) {
    uint32_t n;
    std::memcpy(&n, &file[at + 4], 4);
    if (std::memcmp(&file[at], tag, 4) == 0) {
      *offset = at + 8;
      *length = n;
      return true;
    }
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
    g_GameData = GameDataState{};
    fixture::ResetEngine();
  }
};

TEST_F(ScriptChunkTest, WrittenChunkReadsBackThroughTheLoaderHook) {
  datafile::DataFileWriter w;
  w.Header(datafile::HeaderInfo{});
  auto& scripts = w.AddChunk(std::make_unique<datafile::ScriptChunkWriter>());
  scripts.Add("tsl_Script_foo", fixture::kScriptFoo);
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

TEST_F(ScriptChunkTest, LoaderHookRefusesAChunkOutsideTheFile) {
  std::vector<uint8_t> file(64, 0);
  g_GameData.data = file.data();
  g_GameData.size = file.size();
  uint8_t outside[8] = {};
  EXPECT_FALSE(Script_LoadChunk(outside, 8, file.data()));
  // A count that the chunk cannot hold.
  file[16] = 0xFF;
  EXPECT_FALSE(Script_LoadChunk(file.data() + 16, 8, file.data()));
  EXPECT_EQ(Script_GetCount(), 0);
}

}  // namespace
