/*
 * Checks how file names given by a game are resolved, read, written and deleted across two places,
 * a writable save area and a program folder that is only read. The fixture points the file layer
 * at fresh temporary folders, and each test then asks the path resolvers or the read and write
 * calls what they make of a name. Refusals show up as an empty path, a false or null result and,
 * for disallowed names, a message on standard output, which tests capture. Folders, allow-lists
 * and the sandbox switch are global state, so they are reset around each test.
 */
#include "Files/IO/FileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/MemoryManager.h"
#include "support/TempFolder.h"

namespace {

// A program folder (also the current folder, as when the game starts from its
// own folder) and a separate save area.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File_SetFolders(program.Text(), save.Text(), program.Text());
    g_FileSandboxDisabled = false;
  }
  // The allow-lists outlive the fixture, so an entry left here would let a later test reach paths
  // it expects to be refused.
  void TearDown() override {
    PathList_Free(&g_SaveAllowList);
    PathList_Free(&g_BundleAllowList);
    File_SetFolders("", "", "");
    File_SetParentSaveFolder("");
    g_FileSandboxDisabled = false;
  }
  // Returns the resolved path, or an empty string when the name is refused, because the resolver
  // leaves an empty string in the buffer then.
  std::string SavePath(const char* name) {
    char out[FILE_PATH_MAX];
    File_SavePath(out, sizeof out, name);
    return out;
  }
  std::string BundlePath(const char* name) {
    char out[FILE_PATH_MAX];
    File_BundlePath(out, sizeof out, name);
    return out;
  }
  // The marker keeps a failed read apart from an empty file, which would give an empty string. The
  // buffer belongs to the caller and goes back through MemoryManager_Free.
  std::string ReadSave(const char* name) {
    size_t n = 0;
    char* data = File_ReadSaveFile(name, &n);
    if (!data) return "<missing>";
    std::string s(data, n);
    MemoryManager_Free(data);
    return s;
  }

  // The outside folder is never given to File_SetFolders, so it stands for any place the rules do
  // not cover. The cwd member must come after program, whose path it is built from; being
  // destroyed in reverse order, it also goes first.
  TempFolder program, save, outside;
  ScopedCurrentFolder cwd{program.Path()};
};

TEST(PathNormalise, RemovesDotsAndRepeatedSeparators) {
  struct Case { const char* path; const char* base; const char* want; };
  // A relative path is joined to the base, an absolute one ignores it, and an empty one gives the
  // base itself. With base /g, a/../../x goes /g/a, /g, / and ends as /x; further climbing at the
  // root has no effect. A trailing separator is kept.
  const Case cases[] = {
      {"a/b/../c", "/g", "/g/a/c"},
      {"./a//b/./c", "/g", "/g/a/b/c"},
      {"a/../../x", "/g", "/x"},
      {"../../../../x", "/g/h", "/x"},
      {"/abs/./p/", "/g", "/abs/p/"},
      {"", "/g", "/g"},
  };
  for (const auto& c : cases) EXPECT_EQ(Path_Normalise(c.path, c.base), c.want) << c.path;
}

TEST(PathIsInside, ComparesWholeComponents) {
  EXPECT_TRUE(Path_IsInside("/game/x", "/game/"));
  // The folder counts as inside itself, even when written without the trailing separator.
  EXPECT_TRUE(Path_IsInside("/game", "/game/"));
  // A plain text comparison that ignored the separator would accept /game2 as part of /game.
  EXPECT_FALSE(Path_IsInside("/game2/x", "/game/"));
  // An unset folder contains nothing, so an empty setting cannot open up every path.
  EXPECT_FALSE(Path_IsInside("/x", ""));
}

TEST_F(FileAccessTest, RelativeWriteThenReadFindsTheSaveAreaCopy) {
  program.WriteFile("level.txt", "bundled");
  // Both places now hold the same name with different contents, which shows which copy each call
  // picks.
  ASSERT_TRUE(File_WriteSaveFile("level.txt", "saved", 5));
  EXPECT_EQ(save.ReadFile("level.txt"), "saved");
  EXPECT_EQ(program.ReadFile("level.txt"), "bundled");
  EXPECT_TRUE(File_SaveExists("level.txt"));
  EXPECT_EQ(ReadSave("level.txt"), "saved");
  // The program folder copy stays readable through the bundle resolver.
  size_t n = 0;
  char* b = File_ReadBundleFile("level.txt", &n);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(b, n), "bundled");
  MemoryManager_Free(b);
}

TEST_F(FileAccessTest, WritesCreateMissingFoldersInTheSaveArea) {
  ASSERT_TRUE(File_WriteSaveFile("deep/er/f.bin", "x", 1));
  EXPECT_TRUE(save.Exists("deep/er/f.bin"));
}

TEST_F(FileAccessTest, AbsolutePathInProgramFolderIsRedirectedIntoSaveArea) {
  // Text() ends with a separator, so names are appended directly. The part below the program
  // folder is kept and moved: sub/a.txt there becomes sub/a.txt in the save area, while the bundle
  // resolver returns the name as it is. Neither file exists, so resolving does not depend on that.
  std::string name = program.Text() + "sub/a.txt";
  EXPECT_EQ(SavePath(name.c_str()), save.Text() + "sub/a.txt");
  EXPECT_EQ(BundlePath(name.c_str()), name);
}

TEST_F(FileAccessTest, OutsidePathIsRefusedAndNothingIsWritten) {
  std::string name = outside.Text() + "evil.txt";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(File_WriteSaveFile(name.c_str(), "x", 1));
  std::string log = testing::internal::GetCapturedStdout();
  // The message quotes the full name that was refused.
  EXPECT_NE(log.find("Error! not allowing file operation with filename '" + name + "'."), std::string::npos);
  EXPECT_FALSE(outside.Exists("evil.txt"));
  EXPECT_EQ(BundlePath(name.c_str()), "");
}

// Readers look in the save area, then in the program folder: a name gets one
// answer, read silently from wherever the rules allow it, or refused with the
// message when neither place allows it.
TEST_F(FileAccessTest, ReadsEitherFindTheFileOrAreRefusedWithTheMessage) {
  program.WriteFile("tiles.png", "bundled");
  outside.WriteFile("tiles.png", "outside");
  struct Case {
    const char* what;
    bool saveArea;       // the game has a save area
    bool allowListed;    // the outside file is on the program folder's allow-list
    std::string name;
    const char* read;    // what the lookup reads ("" when refused)
    bool message;
  } cases[] = {
      {"absolute, in the program folder, no save area", false, false, program.Text() + "tiles.png", "bundled", false},
      {"relative, no save area", false, false, "tiles.png", "bundled", false},
      {"absolute, in the program folder", true, false, program.Text() + "tiles.png", "bundled", false},
      {"absolute, outside", true, false, outside.Text() + "tiles.png", "", true},
      {"absolute, outside, no save area", false, false, outside.Text() + "tiles.png", "", true},
      {"absolute, outside, allow-listed", true, true, outside.Text() + "tiles.png", "outside", false},
  };
  for (const Case& c : cases) {
    // An empty save folder means the game has no save area, so each round sets the folders again
    // for its own case.
    File_SetFolders(program.Text(), c.saveArea ? save.Text() : "", program.Text());
    if (c.allowListed) PathList_Add(&g_BundleAllowList, (outside.Text() + "tiles.png").c_str(), false);
    testing::internal::CaptureStdout();
    std::string read;
    const char* name = c.name.c_str();
    size_t n = 0;
    // The save lookup comes first and the bundle lookup is the fallback. A name the fallback can
    // serve must not produce the message during the first step, or the silent cases would fail.
    char* data = File_SaveExists(name) ? File_ReadSaveFile(name, &n)
                 : File_BundleExists(name) ? File_ReadBundleFile(name, &n)
                                           : nullptr;
    // The comma keeps both actions under the if: the bytes are copied before the buffer is
    // released.
    if (data) read.assign(data, n), MemoryManager_Free(data);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_EQ(log.find("not allowing file operation") != std::string::npos, c.message) << c.what << ": " << log;
    // Emptied each round so the allow-listed file is not accepted in a case added after it.
    PathList_Free(&g_BundleAllowList);
  }
}

TEST_F(FileAccessTest, SandboxDisabledUsesOutsidePathUnchanged) {
  g_FileSandboxDisabled = true;
  std::string name = outside.Text() + "free.txt";
  EXPECT_TRUE(File_WriteSaveFile(name.c_str(), "ok", 2));
  EXPECT_EQ(outside.ReadFile("free.txt"), "ok");
}

TEST_F(FileAccessTest, RelativeNamesCannotClimbOutOfTheirFolder) {
  // Climbing out of the current (program) folder lands outside every place.
  testing::internal::CaptureStdout();
  // The first .. cancels a, and the remaining ones climb above the program folder, which is the
  // current folder here.
  std::string climbed = SavePath("a/../../../../../../etc/passwd");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(climbed, "");
  // Dots that stay inside resolve normally.
  EXPECT_EQ(SavePath("a/./b/../c.txt"), save.Text() + "a/c.txt");
}

TEST_F(FileAccessTest, AllowListMatching) {
  std::string exact = outside.Text() + "Chosen.TXT";
  // The last argument picks the kind of entry: false for one exact file, true for a folder and
  // what lies below it. Exact entries ignore case, and the result keeps the spelling that was
  // asked for, not the one in the list.
  PathList_Add(&g_SaveAllowList, exact.c_str(), false);
  std::string differentCase = outside.Text() + "chosen.txt";
  EXPECT_EQ(SavePath(differentCase.c_str()), differentCase);

  std::string folder = outside.Text() + "Workshop";
  PathList_Add(&g_SaveAllowList, folder.c_str(), true);
  std::string inside = folder + "/item/a.dat";
  EXPECT_EQ(SavePath(inside.c_str()), inside);
  // A prefix matches whole components and is case-sensitive.
  testing::internal::CaptureStdout();
  std::string sibling = SavePath((outside.Text() + "WorkshopEvil/a.dat").c_str());
  std::string otherCase = SavePath((outside.Text() + "workshop/item/a.dat").c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(sibling, "");
  EXPECT_EQ(otherCase, "");
}

TEST_F(FileAccessTest, EmptyPrefixEntryNeverMatches) {
  // Every string starts with the empty string, so a simple prefix test would let this entry allow
  // all paths.
  PathList_Add(&g_SaveAllowList, "", true);
  EXPECT_FALSE(PathList_Contains(g_SaveAllowList, "/etc/passwd"));
  EXPECT_FALSE(PathList_MatchesPrefix(g_SaveAllowList, "/etc/passwd"));
}

TEST_F(FileAccessTest, ResultThatDoesNotFitIsRefused) {
  // The name alone is longer than 8 bytes. A shortened path could name a different file, so the
  // result is empty rather than cut off.
  char small[8];
  File_SavePath(small, sizeof small, "a-rather-long-name.txt");
  EXPECT_STREQ(small, "");
}

TEST_F(FileAccessTest, NullNameGivesMinusOne) {
  // The buffer starts with text so that the check proves it is cleared even on the error return.
  char out[16] = "junk";
  EXPECT_EQ(File_SavePath(out, sizeof out, nullptr), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(File_BundlePath(out, sizeof out, nullptr), -1);
}

TEST_F(FileAccessTest, DeleteOnlyTouchesTheSaveArea) {
  program.WriteFile("keep.txt", "k");
  // The file exists only in the program folder, and delete does not fall back to it the way a
  // reader would.
  EXPECT_FALSE(File_DeleteSaveFile("keep.txt"));
  EXPECT_TRUE(program.Exists("keep.txt"));
  ASSERT_TRUE(File_WriteSaveFile("gone.txt", "g", 1));
  EXPECT_TRUE(File_DeleteSaveFile("gone.txt"));
  EXPECT_FALSE(save.Exists("gone.txt"));
}

TEST_F(FileAccessTest, FoldersAreNotReadAsFiles) {
  // The path exists in the save area but is a folder, so existence alone is not enough for either
  // call.
  std::filesystem::create_directories(save.Path() / "dir");
  EXPECT_FALSE(File_SaveExists("dir"));
  EXPECT_EQ(ReadSave("dir"), "<missing>");
}

TEST_F(FileAccessTest, WithoutASaveFolderEveryWriteIsRefused) {
  // No project name: the game has no save area at all.
  File_SetFolders(program.Text(), "", program.Text());
  const std::string inProgram = program.Text() + "abs.txt";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(File_WriteSaveFile("level.txt", "x", 1));
  EXPECT_FALSE(File_WriteSaveFile("deep/level.txt", "x", 1));
  EXPECT_FALSE(File_WriteSaveFile(inProgram.c_str(), "x", 1));
  g_FileSandboxDisabled = true;  // not even with the restriction lifted
  EXPECT_FALSE(File_WriteSaveFile("free.txt", "x", 1));
  const std::string log = testing::internal::GetCapturedStdout();
  // The relative name was first joined to the current folder, so the message shows the full
  // program folder path and not the bare level.txt.
  EXPECT_NE(log.find("Error! not allowing file operation with filename '" + program.Text() + "level.txt'."),
            std::string::npos)
      << log;
  // Checking deep as well shows that the refusal comes before any missing parent folder is made.
  for (const char* name : {"level.txt", "deep", "abs.txt", "free.txt"}) EXPECT_FALSE(program.Exists(name)) << name;
  // Reads of the program folder are not touched.
  program.WriteFile("bundled.txt", "b");
  EXPECT_TRUE(File_BundleExists("bundled.txt"));
}

TEST_F(FileAccessTest, LinksInsideTheSaveAreaDoNotLeadWritesOutOfIt) {
  namespace fs = std::filesystem;
  // The first argument of each link call is the target and the second the link. The target
  // created.txt is left missing on purpose, so a write that followed dangling.txt would bring it
  // into being.
  outside.WriteFile("victim.txt", "original");
  fs::create_directory_symlink(outside.Path(), save.Path() / "out");
  fs::create_symlink(outside.Path() / "victim.txt", save.Path() / "victim.txt");
  fs::create_symlink(outside.Path() / "created.txt", save.Path() / "dangling.txt");
  fs::create_directories(save.Path() / "real");
  fs::create_directory_symlink(save.Path() / "real", save.Path() / "alias");
  testing::internal::CaptureStdout();
  struct Case {
    const char* name;
    bool written;
  } cases[] = {
      {"out/new.txt", false},      // a folder link to the outside
      {"out/sub/new.txt", false},  // and below it, where a folder would be made
      {"victim.txt", false},       // a file link to an outside file
      {"dangling.txt", false},     // a link to nothing: the write would create its target
      {"alias/in.txt", false},     // no link is followed below the area, even one that stays inside
      {"real/in.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(File_WriteSaveFile(c.name, "x", 1), c.written) << c.name;
  // The resolver refuses the name itself, so callers that only ask for a path are held to the same
  // rule as the write call.
  EXPECT_EQ(SavePath("out/new.txt"), "");
  // Absolute names inside the save area are held the same way.
  EXPECT_EQ(SavePath((save.Text() + "out/new.txt").c_str()), "");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(outside.ReadFile("victim.txt"), "original");
  // A false return is not enough: a file or folder could have been made before the failure, so the
  // outside folder is inspected too.
  EXPECT_FALSE(outside.Exists("new.txt"));
  EXPECT_FALSE(outside.Exists("sub"));
  EXPECT_FALSE(outside.Exists("created.txt"));
  EXPECT_EQ(save.ReadFile("real/in.txt"), "x");
}

TEST_F(FileAccessTest, LinksInsideTheProgramFolderDoNotLeadReadsOutOfIt) {
  namespace fs = std::filesystem;
  outside.WriteFile("secret.txt", "secret");
  fs::create_directory_symlink(outside.Path(), program.Path() / "data");
  fs::create_symlink(outside.Path() / "secret.txt", program.Path() / "secret.txt");
  program.WriteFile("own/level.txt", "level");
  // The target is inside the program folder, unlike the two links above, which separates the rule
  // against links from the rule against leaving the folder.
  fs::create_directory_symlink(program.Path() / "own", program.Path() / "levels");
  for (const char* name : {"data/secret.txt", "secret.txt"}) {
    // The resolver, the existence check and the read must agree, since a caller may use any one of
    // them without the others.
    EXPECT_EQ(BundlePath(name), "") << name;
    EXPECT_FALSE(File_BundleExists(name)) << name;
    EXPECT_EQ(File_ReadBundleFile(name, nullptr), nullptr) << name;
  }
  // A link that stays inside the folder is not followed either.
  EXPECT_FALSE(File_BundleExists("levels/level.txt"));
  // The same file is found through its real folder, so the refusal above is due to the link and
  // not to the file.
  EXPECT_TRUE(File_BundleExists("own/level.txt"));
}

}  // namespace
