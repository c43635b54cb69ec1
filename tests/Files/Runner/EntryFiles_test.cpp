// Folders, the '@' unpacking and crash dumps.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Runner/CommandLine.h"
#include "Linux/CrashDump.h"
#include "Linux/Folders.h"
#include "Linux/UnpackAtPaths.h"
#include "support/SeedCorpus.h"

namespace fs = std::filesystem;

namespace {

// Owns a fresh directory for the length of one test. The destructor removes the whole tree, but a
// symbolic link in it is removed as a link, so a link into another TempDir leaves that one's files
// alone.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable array,
    // not a pointer to a literal.
    char pattern[] = "/tmp/tessaro_entry_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next call looks at it.
void Touch(const fs::path& p, const char* text = "x") { std::ofstream(p) << text; }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder) {
  std::string exe = Win32_GetExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(fs::path(exe).filename(), "test_Files_Runner");
  std::string folder = Folder_GetProgramFolder();
  // The + 1 keeps the separator: "/a/b/prog" gives "/a/b/".
  EXPECT_EQ(folder, exe.substr(0, exe.rfind('/') + 1));
  EXPECT_EQ(std::string(Folder_GetTempFolder()).back(), '/');
}

TEST(Folders, SaveAreaUnderXdgDataHomeIsCreated) {
  TempDir tmp;
  std::string xdg = (tmp.path / "data").string();
  const char* old = getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards `old` only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);

  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  EXPECT_STREQ(Win32_GetSaveFolder(), "");

  // Each of these would name something other than one folder directly below the data home, such as
  // its parent for "..", so no save folder is given.
  for (const char* bad : {"..", ".", "a/b"}) {
    Folder_SetProjectName(bad);
    EXPECT_STREQ(Win32_GetSaveFolder(), "") << bad;
  }

  Folder_SetProjectName("MyGame");
  // The test never makes "data" itself, so the missing parent has to be created along with the
  // game's folder.
  EXPECT_EQ(std::string(Win32_GetSaveFolder()), xdg + "/MyGame/");
  EXPECT_TRUE(fs::is_directory(xdg + "/MyGame"));

  // A handed-over save folder replaces the cached one.
  Folder_SetSaveFolder("/tmp/other");
  EXPECT_STREQ(Win32_GetSaveFolder(), "/tmp/other/");
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

TEST(Folders, SaveAreaDefaultsToLocalShare) {
  TempDir tmp;
  const char* oldXdg = getenv("XDG_DATA_HOME");
  std::string savedXdg = oldXdg ? oldXdg : "";
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  // The variable has to be absent here, since a set XDG_DATA_HOME decides the save area, as the
  // test above shows.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", tmp.path.c_str(), 1);
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("Game2");
  EXPECT_EQ(std::string(Win32_GetSaveFolder()), tmp.path.string() + "/.local/share/Game2/");
  EXPECT_TRUE(fs::is_directory(tmp.path / ".local/share/Game2"));
  Folder_SetSaveFolder(nullptr);
  Folder_SetProjectName("");
  setenv("HOME", savedHome.c_str(), 1);
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST(Folders, GameFolderIsTheDataFilesFolder) {
  // The words start at the first option, with no program name before it, hence the count of 2.
  const char* words[] = {"-game", "/srv/games/x/data.win"};
  CommandLine_ParseWords(2, words);
  Folder_SetGameFile(g_EngineOptions.GameFilePath.c_str());
  EXPECT_STREQ(Win32_GetGameFolder(), "/srv/games/x/");
  CommandLine_FreeAll();
  // A copy: the path's owner may change it.
  EXPECT_STREQ(Win32_GetGameFolder(), "/srv/games/x/");
  // A bare file name has no folder part, which gives the current folder; no file at all gives an
  // empty string.
  Folder_SetGameFile("data.win");
  EXPECT_STREQ(Win32_GetGameFolder(), "./");
  Folder_SetGameFile(nullptr);
  EXPECT_STREQ(Win32_GetGameFolder(), "");
}

TEST(UnpackAtPaths, MovesFilesIntoTheirFoldersAndRefusesEscapes) {
  TempDir tmp;
  TempDir outside;
  const fs::path& d = tmp.path;
  Touch(d / "a@b@c.txt", "deep");
  Touch(d / "plain.txt");
  Touch(d / ".hidden@x.txt");
  Touch(d / "ro@x.txt");
  chmod((d / "ro@x.txt").c_str(), 0444);
  // Read with separators, this is ../escape.txt, above the unpacked folder. The next four give a
  // "." part, an empty first part, an empty file name and an empty middle part.
  Touch(d / "..@escape.txt");
  Touch(d / "a@.@dot.txt");
  Touch(d / "@abs.txt");
  Touch(d / "trail@");
  Touch(d / "a@@b.txt");
  // A folder named like a link to the outside must not be followed.
  fs::create_directory_symlink(outside.path, d / "link");
  Touch(d / "link@out.txt");
  // A symbolic link with '@' is not moved either.
  Touch(outside.path / "target.txt");
  fs::create_symlink(outside.path / "target.txt", d / "ln@t.txt");
  // An existing target is not replaced.
  fs::create_directory(d / "keep");
  Touch(d / "keep" / "same.txt", "old");
  Touch(d / "keep@same.txt", "new");

  EXPECT_EQ(Win32_UnpackAtPathsIn(d.c_str()), 1);
  EXPECT_EQ(ReadFile(d / "a" / "b" / "c.txt"), "deep");
  EXPECT_FALSE(fs::exists(d / "a@b@c.txt"));
  for (const char* stays : {"plain.txt", ".hidden@x.txt", "ro@x.txt", "..@escape.txt", "a@.@dot.txt",
                            "@abs.txt", "trail@", "a@@b.txt", "link@out.txt", "keep@same.txt"})
    EXPECT_TRUE(fs::exists(d / stays)) << stays;
  // Asks about the link itself; fs::exists would follow it and report on the target.
  EXPECT_TRUE(fs::is_symlink(d / "ln@t.txt"));
  EXPECT_FALSE(fs::exists(outside.path / "out.txt"));
  EXPECT_EQ(ReadFile(d / "keep" / "same.txt"), "old");
  chmod((d / "ro@x.txt").c_str(), 0644);
}

// The seeds of fuzz_unpack_at_paths: one entry a line, a kind letter ('f'
// file, 'r' read-only file, 'd' folder, 'l' link to a folder outside, 's'
// link to a folder inside) and a name.
TEST(UnpackAtPaths, FuzzSeedsMatchTheCorpus) {
  // Built from the string's range, so a seed's bytes carry no closing NUL.
  auto seed = [](const std::string& lines) { return std::vector<uint8_t>(lines.begin(), lines.end()); };
  CheckSeedCorpus("fuzz_unpack_at_paths",
                  {{"nested", seed("fdata@levels@one.txt\nfdata@levels@two.txt\nfdata@three.txt\nfplain.txt\n")},
                   {"bad_parts", seed("f@lead.txt\nftrail@\nfa@@b.txt\nf..@up.txt\nfa@.@dot.txt\nf.hidden@x.txt\n"
                                      "rread@only.txt\n")},
                   {"links", seed("lout\nfout@escape.txt\nsin\nfin@through.txt\nlout2\nfout2@deep@er.txt\n")},
                   {"taken", seed("dkeep\nfkeep@same.txt\nfkeep\nfkeep@x@y\ndd@x\nfd@x@y\n")}});
}

// Stands in for the script stack writer. It cuts the text to fit and always ends it with a NUL,
// which the returned length leaves out: a size of 10 gives 9 characters and returns 9. The size
// must be at least 1, because size - 1 wraps around at 0.
size_t TwoFrameStack(char* out, size_t size) {
  const char text[] = "tsl_Object_obj_a_Step_0 (line 3)\ntsl_Script_boom (line 12)\n";
  size_t n = sizeof text - 1 < size - 1 ? sizeof text - 1 : size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

TEST(CrashDump, WritesSignalAddressAndScriptStackIntoTheDumpFolder) {
  TempDir tmp;
  std::string dir = (tmp.path / "dumps").string();  // no final separator: one is added
  CrashDump_SetOptions(false, false, dir.c_str());
  CrashDump_SetScriptStackWriter(TwoFrameStack);
  char path[512];
  ASSERT_TRUE(CreateMiniDump(SIGSEGV, reinterpret_cast<void*>(0x1234), path, sizeof path));
  CrashDump_SetScriptStackWriter(nullptr);

  fs::path p(path);
  EXPECT_EQ(p.parent_path(), fs::path(dir));
  EXPECT_EQ(p.extension(), ".dmp");
  // Only the length of the name is checked, as the name differs from dump to dump.
  EXPECT_EQ(p.stem().string().size(), 36u);
  std::string content = ReadFile(p);
  EXPECT_NE(content.find("signal: 11 (SIGSEGV)"), std::string::npos) << content;
  // The address is padded to 16 hexadecimal digits, so 0x1234 gets twelve leading zeros.
  EXPECT_NE(content.find("address: 0x0000000000001234"), std::string::npos) << content;
  EXPECT_NE(content.find("tsl_Script_boom (line 12)"), std::string::npos) << content;

  // A second dump gets a new name.
  char second[512];
  ASSERT_TRUE(CreateMiniDump(SIGFPE, nullptr, second, sizeof second));
  // Reset only after the second dump, which must land in the same folder for the two names to be
  // comparable.
  CrashDump_SetOptions(false, false, nullptr);
  EXPECT_STRNE(path, second);
}

TEST(CrashDump, UnwritableFolderIsReported) {
  // Folders cannot be created under /proc, even by root, so the dump fails whoever runs the test.
  CrashDump_SetOptions(false, false, "/proc/no/such/folder/");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CreateMiniDump(SIGSEGV, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  CrashDump_SetOptions(false, false, nullptr);
  EXPECT_NE(out.find("CreateFile /proc/no/such/folder/"), std::string::npos) << out;
}

// Meant for a death test's child process: the handlers it installs and the signal it raises would
// otherwise hit the test program itself.
void CrashWithDumpsIn(const std::string& dir) {
  CrashDump_SetOptions(true, false, dir.c_str());
  CrashDump_SetScriptStackWriter(TwoFrameStack);
  CrashDump_Install();
  raise(SIGSEGV);
}

TEST(CrashDumpDeathTest, FatalSignalWritesADumpAndExitsWithOne) {
  TempDir tmp;
  std::string dir = tmp.path.string() + "/";
  // The "fast" style forks here, so the child writes into this very folder. The "threadsafe" style
  // would run the test again from its start in the child, with a TempDir of its own, and the count
  // below would be 0.
  GTEST_FLAG_SET(death_test_style, "fast");
  // ExitedWithCode does not match a process killed by a signal, so this also proves that the
  // handler ended the process itself.
  EXPECT_EXIT(CrashWithDumpsIn(dir), testing::ExitedWithCode(1), "");
  int dumps = 0;
  for (const auto& e : fs::directory_iterator(tmp.path)) {
    if (e.path().extension() == ".dmp") {
      ++dumps;
      EXPECT_NE(ReadFile(e.path()).find("tsl_Object_obj_a_Step_0 (line 3)"), std::string::npos);
    }
  }
  EXPECT_EQ(dumps, 1);
}

}  // namespace
