/*
 * Checks the engine's stdio-like file handles against real files in temporary folders. The fixture
 * points the engine at those folders, and SaveName turns a bare name into the full save path that
 * the open call takes. Each test prepares a file or opens a new one, works through the handle,
 * closes it and looks at the result. Closing matters for writers, since the file appears on disk
 * only then.
 */
#include "Files/IO/LoadSave.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/IO/FileAccess.h"
#include "support/TempFolder.h"

namespace {

class LoadSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { File_SetFolders(program.Text(), save.Text(), program.Text()); }
  void TearDown() override { File_SetFolders("", "", ""); }
  std::string SaveName(const char* n) {
    char out[FILE_PATH_MAX];
    File_SavePath(out, sizeof out, n);
    return out;
  }
  // Declared before cwd, which is built from program and is destroyed first, so the current folder
  // is restored before the temporary one goes.
  TempFolder program, save;
  ScopedCurrentFolder cwd{program.Path()};
};

TEST_F(LoadSaveTest, ReadOnlyOpenOfMissingFileFails) {
  EXPECT_EQ(LoadSave_FOpen(SaveName("none.txt").c_str(), "r"), nullptr);
}

TEST_F(LoadSaveTest, TextModeSkipsByteOrderMarkBinaryDoesNot) {
  save.WriteFile("bom.txt", "\xEF\xBB\xBFhi");
  std::string name = SaveName("bom.txt");
  LoadSaveFile* t = LoadSave_FOpen(name.c_str(), "rt");
  ASSERT_NE(t, nullptr);
  // The three mark bytes are skipped, so the first character is the text's own.
  EXPECT_EQ(LoadSave_FGetC(t), 'h');
  LoadSave_FClose(t);
  LoadSaveFile* b = LoadSave_FOpen(name.c_str(), "rb");
  EXPECT_EQ(LoadSave_FGetC(b), 0xEF);
  LoadSave_FClose(b);
}

TEST_F(LoadSaveTest, GetCAtEndGives255AndStaysAtEnd) {
  save.WriteFile("one.txt", "x");
  LoadSaveFile* f = LoadSave_FOpen(SaveName("one.txt").c_str(), "r");
  EXPECT_EQ(LoadSave_FGetC(f), 'x');
  EXPECT_TRUE(LoadSave_FEof(f));
  // The end is told by 255, which a real 0xFF byte would give too; only FEof tells them apart.
  EXPECT_EQ(LoadSave_FGetC(f), 255);
  EXPECT_EQ(LoadSave_FGetC(f), 255);
  EXPECT_TRUE(LoadSave_FEof(f));
  LoadSave_FClose(f);
}

TEST_F(LoadSaveTest, PutsMakesCrLfWithoutDoubling) {
  std::string name = SaveName("out.txt");
  LoadSaveFile* f = LoadSave_FOpen(name.c_str(), "w");
  // Bare line feeds gain a carriage return and the existing pair stays as it is: 2 + 1 + 2 + 1 + 2
  // + 1 = 9 bytes, counted as written.
  EXPECT_EQ(LoadSave_FPuts(f, "\na\nb\r\nc"), 9u);
  EXPECT_EQ(LoadSave_FPuts(f, ""), 0u);
  LoadSave_FClose(f);
  EXPECT_EQ(save.ReadFile("out.txt"), "\r\na\r\nb\r\nc");
}

TEST_F(LoadSaveTest, WriteHandleCreatesFileOnlyOnClose) {
  std::string name = SaveName("empty.txt");
  LoadSaveFile* f = LoadSave_FOpen(name.c_str(), "w");
  EXPECT_FALSE(save.Exists("empty.txt"));
  LoadSave_FClose(f);
  EXPECT_TRUE(save.Exists("empty.txt"));
  EXPECT_EQ(save.ReadFile("empty.txt"), "");
}

TEST_F(LoadSaveTest, ReadWriteHandleClosedUnchangedKeepsContent) {
  save.WriteFile("keep.bin", "content");
  LoadSaveFile* f = LoadSave_FOpen(SaveName("keep.bin").c_str(), "rw");
  ASSERT_NE(f, nullptr);
  // Nothing was written, so the close must not leave an emptied file.
  LoadSave_FClose(f);
  EXPECT_EQ(save.ReadFile("keep.bin"), "content");
}

TEST_F(LoadSaveTest, ReadWriteHandlePartialOverwriteKeepsTheRest) {
  save.WriteFile("part.bin", "abcdef");
  LoadSaveFile* f = LoadSave_FOpen(SaveName("part.bin").c_str(), "r+");
  LoadSave_FWrite("XY", 1, 2, f);
  LoadSave_FClose(f);
  EXPECT_EQ(save.ReadFile("part.bin"), "XYcdef");
}

TEST_F(LoadSaveTest, AppendStartsAtTheEnd) {
  save.WriteFile("log.txt", "one");
  LoadSaveFile* f = LoadSave_FOpen(SaveName("log.txt").c_str(), "a");
  LoadSave_FWrite("two", 1, 3, f);
  LoadSave_FClose(f);
  EXPECT_EQ(save.ReadFile("log.txt"), "onetwo");
}

TEST_F(LoadSaveTest, SeekTellEolnAndScanReal) {
  save.WriteFile("n.txt", "  3.25 x\r\n-1e2");
  LoadSaveFile* f = LoadSave_FOpen(SaveName("n.txt").c_str(), "r");
  double v = 0;
  // Counts the four characters of the number, not the two blanks skipped before it.
  EXPECT_EQ(LoadSave_FScanReal(f, &v), 4u);
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_EQ(LoadSave_FScanReal(f, &v), 0u);  // "x" is no number
  EXPECT_EQ(v, 0.0);
  // The file has 14 bytes, so 4 back from the end is 10, where "-1e2" begins.
  EXPECT_EQ(LoadSave_FSeek(f, 4, 2), 10u);  // counted back from the end
  EXPECT_EQ(LoadSave_FScanReal(f, &v), 4u);
  EXPECT_DOUBLE_EQ(v, -100.0);
  // A position before the start is held at 0.
  EXPECT_EQ(LoadSave_FSeek(f, -5, 0), 0u);
  // Offset 8 is the carriage return, which counts as the end of the line.
  EXPECT_EQ(LoadSave_FSeek(f, 8, 1), 8u);
  EXPECT_TRUE(LoadSave_FEoln(f));
  // As with stdio, a seek may pass the end; reads there find nothing.
  EXPECT_EQ(LoadSave_FSeek(f, 100, 1), 108u);
  EXPECT_EQ(LoadSave_FTell(f), 108u);
  EXPECT_TRUE(LoadSave_FEof(f));
  char c;
  EXPECT_EQ(LoadSave_FRead(&c, 1, 1, f), 0u);
  LoadSave_FClose(f);
}

TEST_F(LoadSaveTest, ReadStopsAtTheEnd) {
  save.WriteFile("r.bin", "abc");
  LoadSaveFile* f = LoadSave_FOpen(SaveName("r.bin").c_str(), "rb");
  char buf[8] = {};
  // Counts bytes, where stdio would count whole items: 8 are asked for and 3 are there.
  EXPECT_EQ(LoadSave_FRead(buf, 2, 4, f), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(LoadSave_FRead(buf, 1, 1, f), 0u);
  LoadSave_FClose(f);
}

}  // namespace
