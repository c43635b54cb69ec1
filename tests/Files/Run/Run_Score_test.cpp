// The high-score table: insertion order, the file's layout, saving only when
// changed, and reading files that are foreign, cut short or malformed.
#include <gtest/gtest.h>

#include <string>

#include "Files/IO/FileAccess.h"
#include "Files/Option/HighScore.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace {

// Each test starts from a cleared table and its own temporary folders. The table itself is global
// state, so it is freed again afterwards.
class HighScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File_SetFolders(program.Text(), save.Text(), program.Text());
    HighScore_Free();
    HighScore_Clear();
  }
  void TearDown() override {
    HighScore_Free();
    // The paths are dropped while the folders still exist, since the members are destroyed only
    // after TearDown.
    File_SetFolders("", "", "");
  }
  // Joins the scores by rank, 1 to 10, with a space after all but the last.
  static std::string Scores() {
    std::string s;
    for (int p = 1; p <= HIGHSCORE_COUNT; ++p) s += std::to_string(HighScore_GetScore(p)) + (p < 10 ? " " : "");
    return s;
  }
  // Least significant byte first, as the file stores its numbers: 5 becomes the bytes 5, 0, 0, 0.
  static std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
  }
  // Replaces the file in the save folder, then loads it over whatever the table holds.
  void Load(const std::string& bytes) {
    save.WriteFile("hiscore.dat", bytes);
    HighScore_Load();
  }

  TempFolder program, save;
};

TEST_F(HighScoreTest, ScoresGoInRankOrder) {
  HighScore_Add("a", 50);
  HighScore_Add("b", 70);
  HighScore_Add("c", 60);
  EXPECT_EQ(Scores(), "70 60 50 0 0 0 0 0 0 0");
  EXPECT_STREQ(HighScore_GetName(2), "c");
  EXPECT_STREQ(HighScore_GetName(4), "<nobody>");
  // An equal score goes below the entries that have it.
  HighScore_Add("d", 60);
  EXPECT_STREQ(HighScore_GetName(2), "c");
  EXPECT_STREQ(HighScore_GetName(3), "d");
}

// Empty entries score 0, and a new score must be higher than some entry to get in. Zero and -5
// therefore leave the table unchanged, and after ten fives an eleventh would rank below them all
// and is dropped.
TEST_F(HighScoreTest, ScoresNoEntryIsLowerThanChangeNothing) {
  HighScore_Add("zero", 0);
  HighScore_Add("negative", -5);
  EXPECT_EQ(Scores(), "0 0 0 0 0 0 0 0 0 0");
  EXPECT_FALSE(HighScore_Changed());
  for (int i = 0; i < 10; ++i) HighScore_Add("five", 5);
  HighScore_Add("late", 5);
  for (int p = 1; p <= 10; ++p) EXPECT_STREQ(HighScore_GetName(p), "five");
}

// After the magic and the total size comes one record per entry: name length, name padded to a
// multiple of four, score. The stored length is that of the name without padding, so "abcde" is
// written as 5 but takes 8 bytes.
TEST_F(HighScoreTest, TheFileLayout) {
  HighScore_Add("abcde", 7);   // padded with three 0xF0
  HighScore_Add("four", 6);    // no padding
  HighScore_Save();
  const std::string bytes = save.ReadFile("hiscore.dat");
  std::string expected = "HISC" + U32(0);
  expected += U32(5) + "abcde" + std::string(3, char(0xF0)) + U32(7);
  expected += U32(4) + "four" + U32(6);
  for (int i = 0; i < 8; ++i) expected += U32(8) + "<nobody>" + U32(0);
  const std::string total = U32(uint32_t(expected.size()));
  // The size covers the whole file including the 8 header bytes: 8 + 16 + 12 + 8 * 16 = 164. It is
  // patched in last, once the length is known.
  expected.replace(4, 4, total);
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreTest, OnlyAChangedTableIsSaved) {
  HighScore_Save();
  EXPECT_FALSE(save.Exists("hiscore.dat"));
  HighScore_Add("x", 1);
  HighScore_Save();
  EXPECT_TRUE(save.Exists("hiscore.dat"));
}

TEST_F(HighScoreTest, ATableSurvivesASaveAndALoad) {
  HighScore_Add("\xC3\xA9t\xC3\xA9", 99);  // a name of 6 UTF-8 bytes
  // Below the zeros of the empty entries, so it never enters the table or the file.
  HighScore_Add("x", -3);
  HighScore_Save();
  HighScore_Free();
  HighScore_Clear();
  HighScore_Load();
  EXPECT_EQ(Scores(), "99 0 0 0 0 0 0 0 0 0");
  EXPECT_STREQ(HighScore_GetName(1), "\xC3\xA9t\xC3\xA9");
  EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreTest, ATableThatCannotBeWrittenKeepsTheOldFileAndStaysChanged) {
  const std::string old = "HISC old table";
  save.WriteFile("hiscore.dat", old);
  // The name alone is longer than the limit of 64 bytes set below, so the write is bound to fail.
  HighScore_Add(std::string(300, 'n').c_str(), 5);
  CaptureConsole console(&g_ReleaseConsole);
  {
    // The limit holds only for this block; the later save runs without it.
    const FileSizeLimit full(64);
    HighScore_Save();
  }
  // The failed write must not have touched the earlier file, and the table stays marked as changed
  // so that a later save tries again.
  EXPECT_EQ(save.ReadFile("hiscore.dat"), old);
  EXPECT_NE(console.text.find("Error! could not write file '" + save.Text() + "hiscore.dat' (File too large)"),
            std::string::npos)
      << console.text;
  // With room again, the next save writes the table.
  EXPECT_TRUE(HighScore_Changed());
  HighScore_Save();
  EXPECT_NE(save.ReadFile("hiscore.dat"), old);
  EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreTest, ForeignAndBadFiles) {
  // Each record takes 12 bytes (length, "n" with three bytes of padding, score), so the whole file
  // has 128. The bad cases are cut or patched from this one.
  std::string good = "HISC" + U32(0);
  for (int i = 0; i < 10; ++i) good += U32(1) + "n" + std::string(3, char(0xF0)) + U32(uint32_t(100 - i));
  good.replace(4, 4, U32(uint32_t(good.size())));

  struct Case {
    const char* what;
    std::string bytes;
    const char* scores;
    const char* firstName;
  } cases[] = {
      {"whole", good, "100 99 98 97 96 95 94 93 92 91", "n"},
      {"wrong magic", "HISX" + good.substr(4), "0 0 0 0 0 0 0 0 0 0", "<nobody>"},
      {"stored length past the end", good.substr(0, 4) + U32(uint32_t(good.size() + 1)) + good.substr(8),
       "0 0 0 0 0 0 0 0 0 0", "<nobody>"},
      {"shorter than the header", "HISC", "0 0 0 0 0 0 0 0 0 0", "<nobody>"},
      // Cut inside the third record: two entries are whole; the third loses
      // its name and the rest stay as they were.
      {"cut short", good.substr(0, 4) + U32(8 + 24 + 5) + good.substr(8, 24 + 5), "100 99 0 0 0 0 0 0 0 0", "n"},
      {"name too long", "HISC" + U32(16) + U32(257) + U32(1), "0 0 0 0 0 0 0 0 0 0", nullptr},
  };
  for (const Case& c : cases) {
    // Clearing first keeps one case's scores from showing up in the next.
    HighScore_Clear();
    Load(c.bytes);
    EXPECT_EQ(Scores(), c.scores) << c.what;
    // A null firstName means that the entry is expected to have no name at all, which happens when
    // the stored length, here 257, is refused.
    if (c.firstName) EXPECT_STREQ(HighScore_GetName(1), c.firstName) << c.what;
    else EXPECT_EQ(HighScore_GetName(1), nullptr) << c.what;
  }
}

}  // namespace
