// The language table read back from LANG chunks the writer builds: file
// order, missing texts, empty tables and chunks that do not hold their counts.
#include <gtest/gtest.h>

#include <string>

#include "Files/Language/Language_Manager.h"
#include "Platform/GameData.h"
#include "support/ChunkFileHolder.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/LanguageChunk.h"

using namespace datafile;

namespace {

// Builds data files in memory, loads their LANG chunk and checks the table that results. Load
// wraps a chunk description in a data file, installs it and runs Language_Load, after which the
// tests read the global g_LanguageTable. The table's texts point into the installed file's bytes,
// so they may be read only while that file is in place. A failed load sets a flag in g_GameData,
// which is why that state is reset around each test and before loads whose flag is checked.
class LanguageTest : public ::testing::Test, public ChunkFileHolder {
 protected:
  void SetUp() override { g_GameData = GameDataState{}; }
  void TearDown() override {
    Language_Free();
    g_GameData = GameDataState{};
  }
  bool Load(const LanguageChunkWriter& lang) {
    DataFileWriter w;
    w.AddChunk(std::make_unique<LanguageChunkWriter>(lang));
    Install(w.Build());
    return LoadChunk("LANG", Language_Load);
  }
  // Makes a null text printable and comparable, as a std::string cannot be built from a null
  // pointer.
  static std::string Text(const char* t) { return t ? t : "<null>"; }
};

LanguageChunkWriter TwoLanguages() {
  LanguageChunkWriter lang;
  lang.keys = {"greeting", "farewell", std::nullopt};
  lang.languages.push_back({"English", "GB", {"Hello", "Bye", "x"}});
  lang.languages.push_back({"Deutsch", std::nullopt, {"Hallo", std::nullopt, "y"}});
  return lang;
}

}  // namespace

TEST_F(LanguageTest, LanguagesAndTextsKeepFileOrder) {
  ASSERT_TRUE(Load(TwoLanguages()));
  const LanguageTable& t = g_LanguageTable;
  ASSERT_EQ(t.LanguageCount, 2);
  ASSERT_EQ(t.EntryCount, 3);
  EXPECT_EQ(t.CurrentLanguage, 0);
  EXPECT_EQ(Text(t.EntryKeys[0]), "greeting");
  EXPECT_EQ(Text(t.EntryKeys[1]), "farewell");
  EXPECT_EQ(t.EntryKeys[2], nullptr);
  EXPECT_EQ(Text(t.Languages[0].Name), "English");
  EXPECT_EQ(Text(t.Languages[0].Region), "GB");
  EXPECT_EQ(Text(t.Languages[1].Name), "Deutsch");
  EXPECT_EQ(t.Languages[1].Region, nullptr);
  const char* expected[2][3] = {{"Hello", "Bye", "x"}, {"Hallo", nullptr, "y"}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(Text(t.Languages[i].Texts[j]), Text(expected[i][j])) << i << "," << j;
  // The texts are the data file's own.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(t.EntryKeys[0]), file.data());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(t.EntryKeys[0]), file.data() + file.size());
}

TEST_F(LanguageTest, NoLanguageOrNoEntryGivesAnEmptyTable) {
  // A filled table comes first, so each load below has to empty it and cannot pass on the initial
  // state.
  ASSERT_TRUE(Load(TwoLanguages()));
  LanguageChunkWriter noEntries;
  noEntries.languages.push_back({"English", "GB", {}});
  LanguageChunkWriter noLanguages;
  noLanguages.keys = {"a"};
  LanguageChunkWriter negative = TwoLanguages();
  // Read as a signed number this is -1; a count below zero gives an empty table, not a failed
  // load.
  negative.languageCount = 0xFFFFFFFFu;
  for (const LanguageChunkWriter* lang : {&noEntries, &noLanguages, &negative}) {
    ASSERT_TRUE(Load(*lang));
    EXPECT_EQ(g_LanguageTable.LanguageCount, 0);
    EXPECT_EQ(g_LanguageTable.EntryCount, 0);
    EXPECT_EQ(g_LanguageTable.CurrentLanguage, -1);
    EXPECT_EQ(g_LanguageTable.Languages, nullptr);
  }
}

TEST_F(LanguageTest, CountsOrTextsOutsideTheChunkFailTheLoad) {
  LanguageChunkWriter tooManyLanguages = TwoLanguages();
  // At 20 bytes for each language the size is 0x500000000, which wraps to 0 in 32 bits; the count
  // must be refused all the same.
  tooManyLanguages.languageCount = 0x40000000u;
  LanguageChunkWriter tooManyEntries = TwoLanguages();
  // Counts, keys and languages would now need 12 + 16 + 2 * 24 = 76 bytes, but the tables written
  // take 12 + 12 + 2 * 20 = 64.
  tooManyEntries.entryCount = 4;
  for (const LanguageChunkWriter* lang : {&tooManyLanguages, &tooManyEntries}) {
    g_GameData = GameDataState{};
    EXPECT_FALSE(Load(*lang));
    EXPECT_TRUE(g_GameData.failed);
    EXPECT_EQ(g_LanguageTable.LanguageCount, 0);
  }
  g_GameData = GameDataState{};
  ASSERT_TRUE(Load(TwoLanguages()));
  // Deutsch's first text: after the counts, the 3 keys, the 5 words of English, its name and region.
  Put(ChunkBody("LANG") + 12 + 12 + 20 + 8, uint32_t(file.size()));
  // Loads the patched bytes in place, since Load would build the file anew and undo the patch. The
  // offset equals the file size, one past the last byte, and the table of the earlier good load
  // must be gone.
  EXPECT_FALSE(LoadChunk("LANG", Language_Load));
  EXPECT_TRUE(g_GameData.failed);
  EXPECT_EQ(g_LanguageTable.LanguageCount, 0);
  EXPECT_EQ(g_LanguageTable.CurrentLanguage, -1);
}
