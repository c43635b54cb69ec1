// Saves under stress: a writer killed at random moments, a full save area,
// and a save-area folder swapped for a link to the outside while the engine
// writes, reads and deletes through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Files/Base/IniFile.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/LoadSave.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class SaveSafety : public ::testing::Test {
 protected:
  void SetUp() override { File_SetFolders(program.Text(), save.Text(), program.Text()); }
  void TearDown() override { File_SetFolders("", "", ""); }
  std::string SavePath(const char* name) {
    char out[FILE_PATH_MAX];
    File_SavePath(out, sizeof out, name);
    return out;
  }

  TempFolder program, save, outside;
  ScopedCurrentFolder cwd{program.Path()};
};

// ---- the files a game saves, each version telling its own number ----

std::string Padding(unsigned v) { return std::string(1500 + v % 700, static_cast<char>('a' + v % 26)); }

std::string IniLine(const std::string& key, const std::string& value) { return key + "=\"" + value + "\"\r\n"; }

std::string NotesText(unsigned v) {
  std::string text = "version " + std::to_string(v) + "\r\n";
  for (int i = 0; i < 40 + int(v % 60); ++i) text += "line " + std::to_string(i) + " of the notes\r\n";
  return text;
}

std::string BigData(unsigned v) {
  std::string data(120 * 1024 + v % 5000, '\0');
  char head[16];
  std::snprintf(head, sizeof head, "v=%010u", v);
  std::memcpy(data.data(), head, 12);
  for (size_t i = 12; i < data.size(); ++i) data[i] = static_cast<char>((v * 31 + i * 7) & 0xFF);
  return data;
}

// Writes every file as version v through the engine's writers.
void SaveAll(unsigned v, const std::string& notesPath) {
  {
    // The INI file is read back and rewritten, as a game's settings are.
    IniFile ini("settings.ini", false);
    ini.Write("game", "version", std::to_string(v).c_str());
    ini.Write("game", "notes", Padding(v).c_str());
    MemoryManager_Free(ini.Serialise());
  }
  LoadSaveFile* f = LoadSave_FOpen(notesPath.c_str(), "w");
  LoadSave_FPuts(f, NotesText(v).c_str());
  LoadSave_FClose(f);
  const std::string big = BigData(v);
  File_WriteSaveFile("big.bin", big.data(), big.size());
}

// The version a whole file holds, or -1 for a missing or torn file.
long VersionOf(const std::string& kind, const std::string& text) {
  if (kind == "settings.ini") {
    const size_t at = text.find("version=\"");
    if (at == std::string::npos) return -1;
    const unsigned v = unsigned(std::strtoul(text.c_str() + at + 9, nullptr, 10));
    const std::string a = IniLine("version", std::to_string(v)), b = IniLine("notes", Padding(v));
    return text == "[game]\r\n" + a + b || text == "[game]\r\n" + b + a ? long(v) : -1;
  }
  if (kind == "notes.txt") {
    if (text.compare(0, 8, "version ") != 0) return -1;
    const unsigned v = unsigned(std::strtoul(text.c_str() + 8, nullptr, 10));
    return text == NotesText(v) ? long(v) : -1;
  }
  if (text.size() < 12 || text.compare(0, 2, "v=") != 0) return -1;
  const unsigned v = unsigned(std::strtoul(text.substr(2, 10).c_str(), nullptr, 10));
  return text == BigData(v) ? long(v) : -1;
}

TEST_F(SaveSafety, AWriterKilledAtRandomMomentsLeavesEveryFileOldOrNew) {
  const std::string notesPath = SavePath("notes.txt");
  const char* kinds[] = {"settings.ini", "notes.txt", "big.bin"};
  // One round of saves, timed to place the kills inside the writing.
  const auto start = std::chrono::steady_clock::now();
  for (unsigned v = 1; v <= 4; ++v) SaveAll(v, notesPath);
  const auto round = (std::chrono::steady_clock::now() - start) / 4;
  const long window = std::max<long>(200, long(std::chrono::duration_cast<std::chrono::microseconds>(round).count() * 2));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, window);
  long last[3] = {4, 4, 4};
  int kills = 0, advanced = 0, torn = 0;
  for (int i = 0; i < 200; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned v = unsigned(i + 1) * 100000u;; ++v) SaveAll(v, notesPath);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ++kills;
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
      const long v = save.Exists(kinds[k]) ? VersionOf(kinds[k], save.ReadFile(kinds[k])) : -1;
      if (v < 0) {
        ++torn;
        const std::string text = save.Exists(kinds[k]) ? save.ReadFile(kinds[k]) : "<missing>";
        ADD_FAILURE() << kinds[k] << " torn after kill " << i << ": " << text.size() << " bytes, "
                      << text.substr(0, 16);
        continue;
      }
      changed |= v != last[k];
      last[k] = v;
    }
    advanced += changed;
    if (torn > 0) break;
  }
  EXPECT_EQ(kills, 200);
  EXPECT_EQ(torn, 0);
  // The kills fell while the child was saving: files moved on between them.
  EXPECT_GT(advanced, 20);
  // Whatever a kill left, the next saves replace: the files are still whole now.
  for (unsigned v = 7; v <= 8; ++v) SaveAll(v, notesPath);
  for (const char* kind : kinds) EXPECT_EQ(VersionOf(kind, save.ReadFile(kind)), 8) << kind;
  size_t temporary = 0;
  for (const std::string& name : Names(save.Path())) temporary += name.rfind(".save-", 0) == 0;
  RecordProperty("kills", kills);
  RecordProperty("rounds_with_new_files", advanced);
  RecordProperty("temporary_files_left", int(temporary));
}

TEST_F(SaveSafety, AFullSaveAreaKeepsTheOldFilesAndSaysSo) {
  const std::string old(2000, 'o');
  for (const char* name : {"big.bin", "notes.txt", "settings.ini"}) save.WriteFile(name, old);
  const std::string big = BigData(1);
  const std::string notesPath = SavePath("notes.txt");
  CaptureConsole console(&g_ReleaseConsole);
  IniFile ini("settings.ini", false);
  ini.Write("game", "notes", Padding(1).c_str());
  {
    const FileSizeLimit full(256);
    EXPECT_FALSE(File_WriteSaveFile("big.bin", big.data(), big.size()));
    LoadSaveFile* f = LoadSave_FOpen(notesPath.c_str(), "w");
    LoadSave_FPuts(f, NotesText(1).c_str());
    LoadSave_FClose(f);
    MemoryManager_Free(ini.Serialise());
  }
  for (const char* name : {"big.bin", "notes.txt", "settings.ini"}) {
    EXPECT_EQ(save.ReadFile(name), old) << name;
    EXPECT_NE(console.text.find("Error! could not write file '" + save.Text() + name + "'"), std::string::npos)
        << console.text;
  }
  EXPECT_EQ(Names(save.Path()), (std::set<std::string>{"big.bin", "notes.txt", "settings.ini"}));
  // The INI file stayed changed: with room again, the next flush writes it.
  MemoryManager_Free(ini.Serialise());
  EXPECT_EQ(save.ReadFile("settings.ini"), "[game]\r\n" + IniLine("notes", Padding(1)));
}

// A thread swaps a save-area folder with a link to the outside, back and
// forth, while the engine resolves and uses names below it: writes, reads,
// deletes, renames and the folders they make.
TEST_F(SaveSafety, AFolderSwappedForALinkLeadsNoWriteReadOrDeleteOutside) {
  save.WriteFile("d/f.txt", "inside");
  outside.WriteFile("f.txt", "outside");
  outside.WriteFile("gone.txt", "keep me");
  fs::create_directory_symlink(outside.Path(), save.Path() / "swap");
  const std::string d = (save.Path() / "d").string(), swap = (save.Path() / "swap").string();
  CaptureConsole console(&g_ReleaseConsole);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int written = 0, escaped = 0;
  for (int i = 0; i < 6000; ++i) {
    written += File_WriteSaveFile("d/f.txt", "inside", 6);
    File_WriteSaveFile("d/made/new.txt", "new", 3);
    File_DeleteSaveFile("d/gone.txt");
    File_WriteSaveFile("d/r.txt", "r", 1);
    File_RenameUtf8(SavePath("d/r.txt").c_str(), SavePath("d/moved/r.txt").c_str());
    size_t n = 0;
    if (char* text = File_ReadSaveFile("d/f.txt", &n)) {
      escaped += std::string(text, n) == "outside";
      MemoryManager_Free(text);
    }
    if (i % 256 == 0) console.text.clear();
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(escaped, 0);
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(Names(outside.Path()), (std::set<std::string>{"f.txt", "gone.txt"}));
  EXPECT_EQ(outside.ReadFile("f.txt"), "outside");
  EXPECT_EQ(outside.ReadFile("gone.txt"), "keep me");
  RecordProperty("swaps", int(swaps.load()));
  RecordProperty("writes_through", written);
}

}  // namespace
