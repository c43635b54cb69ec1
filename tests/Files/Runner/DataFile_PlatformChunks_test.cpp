// The options, languages and asset tags chunks as the loader's full pass
// hands them over: an unknown layout or version is no load failure, a chunk
// that does not hold its counts is, and each pass starts from empty tables.
#include "Files/Graphics/DrawState.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Option/Option_Main.h"
#include "Files/Tags/TagManager.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/LanguageChunk.h"
#include "tools/datafile/OptionsChunk.h"
#include "tools/datafile/TagsChunk.h"

using namespace datafile;
using namespace datafile_test;

namespace {

class PlatformChunksTest : public GameDataTest {
 protected:
  void TearDown() override {
    Tag_Reset();
    Language_Free();
    g_GameOptions.UseNewAudio = false;
    Option_SetDefaults();
    Draw_InitState();
    GameDataTest::TearDown();
  }
};

}  // namespace

TEST_F(PlatformChunksTest, UnknownLayoutAndVersionLetTheLoadGoOn) {
  DataFileWriter w;
  auto& options = w.AddChunk(std::make_unique<OptionsChunkWriter>());
  options.version = 1;
  options.flags = 1u << 2;
  auto& tags = w.AddChunk(std::make_unique<TagsChunkWriter>());
  tags.version = 2;
  EXPECT_TRUE(Load(w.Build()));
  EXPECT_FALSE(g_GameOptions.UseNewAudio);
  EXPECT_FALSE(Audio_NewSystemOn());
  EXPECT_NE(debug.text.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos);
  EXPECT_EQ(release.text.find("Error loading game data"), std::string::npos);
}

TEST_F(PlatformChunksTest, EachChunkIsReadInItsPass) {
  DataFileWriter w;
  auto& options = w.AddChunk(std::make_unique<OptionsChunkWriter>());
  options.flags = 1u << 2;
  options.AddConstant("VersionMajor", "2");
  auto& lang = w.AddChunk(std::make_unique<LanguageChunkWriter>());
  lang.keys = {"hello"};
  lang.languages.push_back({"English", "GB", {"Hello"}});
  auto& tags = w.AddChunk(std::make_unique<TagsChunkWriter>());
  tags.tags = {"t"};
  tags.assets = {{2, 1, {"t"}}};
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_TRUE(Audio_NewSystemOn());
  EXPECT_EQ(g_GameOptions.ConstantCount, 1);
  EXPECT_EQ(g_LanguageTable.LanguageCount, 1);
  ASSERT_NE(Tag_GetTagsOfAsset(2, 1), nullptr);

  // The next pass reads a file without those chunks: nothing of the old file is kept.
  GameData_Free();
  SetUp();
  DataFileWriter plain;
  plain.AddRawChunk("DAFL", {});
  ASSERT_TRUE(Load(plain.Build()));
  EXPECT_EQ(g_GameOptions.ConstantCount, 0);
  EXPECT_EQ(g_LanguageTable.LanguageCount, 0);
  EXPECT_EQ(Tag_GetTagsOfAsset(2, 1), nullptr);
  EXPECT_TRUE(Audio_NewSystemOn());  // the audio switch is not reset by the defaults
}

// The options' default draw colour reaches the draw state through the loader:
// it becomes the draw colour and the colour the reset restores; a file without
// it leaves the draw state alone.
TEST_F(PlatformChunksTest, TheDefaultDrawColourReachesTheDrawState) {
  Draw_InitState();
  DataFileWriter w;
  auto& options = w.AddChunk(std::make_unique<OptionsChunkWriter>());
  options.AddConstant("@@DrawColour", "0x40FF00FF");
  ASSERT_TRUE(Load(w.Build()));
  EXPECT_EQ(Draw_GetColour(), 0x40FF00FFu);
  EXPECT_EQ(g_DrawState.resetColour, 0x40FF00FFu);

  GameData_Free();
  SetUp();
  Draw_SetColour(0x123456);
  DataFileWriter plain;
  plain.AddChunk(std::make_unique<OptionsChunkWriter>());
  ASSERT_TRUE(Load(plain.Build()));
  EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, 0x123456u);
  EXPECT_EQ(g_DrawState.resetColour, 0x40FF00FFu);
}

TEST_F(PlatformChunksTest, AChunkThatDoesNotHoldItsCountsFailsTheLoad) {
  for (const char* tag : {"OPTN", "LANG", "TAGS"}) {
    SCOPED_TRACE(tag);
    SetUp();
    DataFileWriter w;
    if (std::string(tag) == "OPTN") w.AddChunk(std::make_unique<OptionsChunkWriter>());
    if (std::string(tag) == "LANG") {
      auto& lang = w.AddChunk(std::make_unique<LanguageChunkWriter>());
      lang.keys = {"k"};
      lang.languages.push_back({"English", "GB", {"text"}});
    }
    if (std::string(tag) == "TAGS") w.AddChunk(std::make_unique<TagsChunkWriter>());
    std::vector<uint8_t> bytes = w.Build();
    const size_t body = ChunkData(bytes, tag);
    const size_t countAt = std::string(tag) == "OPTN" ? 60 : 4;
    WriteU32(bytes, body + countAt, 1000);
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(release.text.find("Error loading game data: the " + std::string(tag) + " chunk"), std::string::npos)
        << release.text;
    GameData_Free();
  }
}
