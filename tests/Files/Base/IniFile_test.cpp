/*
 * Tests IniFile in two ways: in memory, by loading text and looking values up or serialising them,
 * and on disk, through a program folder and a save folder. The in-memory tests pass through
 * FromText and Serialised, so parsing and writing are checked against exact strings. The
 * IniFileOnDisk fixture sets up both folders for each test, and file contents are then compared
 * byte for byte.
 */
#include "Files/Base/IniFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"
#include "support/TempFolder.h"

namespace {

std::unique_ptr<IniFile> FromText(const char* text) {
  auto ini = std::make_unique<IniFile>();
  ini->LoadFromString(text);
  return ini;
}

// The buffer from Serialise belongs to the caller and goes back through MemoryManager_Free, so the
// text is copied out first.
std::string Serialised(IniFile& ini) {
  char* t = ini.Serialise();
  std::string s(t);
  MemoryManager_Free(t);
  return s;
}

TEST(IniFileParse, ValueForms) {
  struct Case { const char* text; const char* want; };  // value of [s] key, or null when absent
  // An empty value depends on what follows it: "key=" before a newline leaves no key at all, while
  // "key=" at the very end of the text gives an empty string. An unquoted # also leaves no key,
  // quotes protect a semicolon, and the later of two equal keys is the one found.
  const Case cases[] = {
      {"[s]\nkey = value\n", "value"},
      {"[s]\nkey=a ; note\n", "a"},
      {"[s]\nkey=\"a;b\" trailing\n", "a;b"},
      {"[s]\nkey='q'\n", "q"},
      {"[s]\nkey=#ff0000\n", nullptr},
      {"[s]\nkey=\nother=1\n", nullptr},
      {"[s]\nkey=", ""},
      {"[s]\nkey=v \t\r\n", "v"},
      {"[s]\n; note\nkey=after\n", "after"},
      {"\xEF\xBB\xBF[s]\nkey=bom\n", "bom"},
      {"key=before\n[s]\nx=1\n", nullptr},
      {"[s]\nkey=1\nkey=2\n", "2"},
  };
  for (const auto& c : cases) {
    auto ini = FromText(c.text);
    IniKey* k = ini->FindKey("s", "key");
    if (c.want == nullptr) {
      EXPECT_EQ(k, nullptr) << c.text;
    } else {
      // ASSERT leaves the test here on null, since the next line dereferences k.
      ASSERT_NE(k, nullptr) << c.text;
      EXPECT_STREQ(k->value, c.want) << c.text;
    }
  }
}

TEST(IniFileParse, NoHeaderMeansNoSections) {
  auto ini = FromText("a=1\nb=2\n");
  EXPECT_EQ(ini->Sections(), nullptr);
}

TEST(IniFileParse, DroppedEntryDoesNotEatTheNextLine) {
  auto ini = FromText("[s]\nkey=\nother=1\n");
  EXPECT_STREQ(ini->ReadString("s", "other", "missing"), "1");
}

TEST(IniFileParse, NamesAreCaseSensitive) {
  auto ini = FromText("[S]\nKey=1\n");
  EXPECT_EQ(ini->FindKey("s", "Key"), nullptr);
  EXPECT_EQ(ini->FindKey("S", "key"), nullptr);
  EXPECT_EQ(ini->ReadInt("S", "Key", 7), 1);
  EXPECT_EQ(ini->ReadInt("S", "None", 7), 7);
}

TEST(IniFileWrite, KeysAndSectionsComeOutNewestFirstWithCrLf) {
  IniFile ini;
  ini.Write("s", "k1", "a");
  ini.Write("s", "k2", "b");
  EXPECT_EQ(Serialised(ini), "[s]\r\nk2=\"b\"\r\nk1=\"a\"\r\n");
  // The size leaves out the terminating null: 5 characters for the header line plus 8 for each key
  // line, 21 in all.
  EXPECT_EQ(ini.SerialisedSize(), std::string("[s]\r\nk2=\"b\"\r\nk1=\"a\"\r\n").size());
}

TEST(IniFileWrite, RoundTripReversesOrderAndKeepsValues) {
  auto ini = FromText("[a]\nx=1\ny=2\n[b]\nz=3\n");
  EXPECT_EQ(Serialised(*ini), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
}

TEST(IniFileWrite, QuoteInValueIsCutWhenReadBack) {
  IniFile ini;
  ini.Write("s", "k", "say \"hi\"");
  char* text = ini.Serialise();
  auto back = FromText(text);
  // Freeing the text before the lookup means the loaded IniFile must hold its own copy of the
  // values.
  MemoryManager_Free(text);
  // The inner quote is written unescaped, so the parser ends the value there and keeps the space
  // before it.
  EXPECT_STREQ(back->ReadString("s", "k", nullptr), "say ");
}

TEST(IniFileWrite, DeleteKeyAndSection) {
  auto ini = FromText("[a]\nx=1\ny=2\n[b]\nz=3\n");
  EXPECT_TRUE(ini->DeleteKey("a", "x"));
  EXPECT_FALSE(ini->DeleteKey("a", "x"));
  EXPECT_TRUE(ini->DeleteSection("b"));
  EXPECT_FALSE(ini->DeleteSection("b"));
  EXPECT_TRUE(ini->Dirty());
  EXPECT_EQ(Serialised(*ini), "[a]\r\ny=\"2\"\r\n");
}

TEST(IniFileWrite, NullSectionOrKeyIsRefused) {
  IniFile ini;
  EXPECT_FALSE(ini.Write(nullptr, "k", "v"));
  EXPECT_FALSE(ini.Write("s", nullptr, "v"));
}

class IniFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { File_SetFolders(program.Text(), save.Text(), program.Text()); }
  void TearDown() override { File_SetFolders("", "", ""); }
  TempFolder program, save;
  // Must stay declared after program, whose path it takes; being destroyed first, it also goes
  // before the folders do.
  ScopedCurrentFolder cwd{program.Path()};
};

TEST_F(IniFileOnDisk, SaveAreaCopyWinsAndWritesGoToTheSaveArea) {
  program.WriteFile("opts.ini", "[s]\nk=program\n");
  {
    // The inner scope destroys ini before the files are compared, because Write alone does not
    // touch the disk.
    IniFile ini("opts.ini", true);
    EXPECT_STREQ(ini.ReadString("s", "k", ""), "program");
    ini.Write("s", "k", "changed");
    MemoryManager_Free(ini.Serialise());
  }
  EXPECT_EQ(program.ReadFile("opts.ini"), "[s]\nk=program\n");
  EXPECT_EQ(save.ReadFile("opts.ini"), "[s]\r\nk=\"changed\"\r\n");
  IniFile again("opts.ini", false);
  EXPECT_STREQ(again.ReadString("s", "k", ""), "changed");
}

TEST_F(IniFileOnDisk, FlushCommandWritesNow) {
  IniFile ini("flush.ini", false);
  ini.Write("s", "k", "v");
  EXPECT_FALSE(save.Exists("flush.ini"));
  // This section and key pair acts as a command: it triggers the save and is not stored, as the
  // expected file shows.
  ini.Write("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
  EXPECT_EQ(save.ReadFile("flush.ini"), "[s]\r\nk=\"v\"\r\n");
  EXPECT_FALSE(ini.Dirty());
}

TEST_F(IniFileOnDisk, MissingFileOpensEmpty) {
  IniFile ini("nothing.ini", true);
  EXPECT_EQ(ini.Sections(), nullptr);
}

}  // namespace
