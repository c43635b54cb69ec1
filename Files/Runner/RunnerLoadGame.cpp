#include "Files/Base/Options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/DebugInfo.h"
#include "Files/Runner/CompiledGame.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/GameData_Owners.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Variable/Variable_Globals.h"
#include "Linux/Folders.h"
#include "Platform/Console.h"

std::string g_LauncherGameFile;

namespace {

std::vector<uint8_t> s_block;

// A regular file (testing a pipe by opening it would wait for a writer).
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The largest file the container can describe: a 32-bit length after 8 bytes.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull + 8;

// Reads a regular file whole: exactly the size it has when opened. Devices,
// pipes and folders are refused (they may never end); so is a file larger
// than any data file can be.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  // Not blocking: opening a pipe without a writer would wait for one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  out->assign(size, 0);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, out->data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != size) out->clear();  // the file shrank while it was read
  return got == size;
}

void NoGame() {
  // The launcher comes back when this game was launched by another one.
  GameData_EndAfterLoadError();
}

}  // namespace

std::string GameData_OptionsIniPath(const std::string& gamePath) {
  size_t cut = gamePath.rfind('/');
  if (cut == std::string::npos) cut = gamePath.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : gamePath.substr(0, cut);
  return folder + "/options.ini";
}

std::string GameData_DebugCompanionPath(const std::string& gamePath) {
  const size_t dot = gamePath.rfind('.');
  if (dot == std::string::npos) return {};
  return gamePath.substr(0, dot) + ".qbdebug";
}

void GameData_ReleaseFileBlock() {
  std::vector<uint8_t>().swap(s_block);
}

bool RunnerLoadGame() {
  g_LoaderConsole->Output("RunnerLoadGame: %s\n", g_EngineOptions.GameFilePath.c_str());
  // The program's compiled game is offered to every file; the first pass keeps
  // it only for the data file it was compiled for.
  CompiledGame_Reattach();
  // The file being loaded names the game folder.
  Folder_SetGameFile(g_EngineOptions.GameFilePath.c_str());
  if (g_EngineOptions.GameFilePath.empty()) {
    // No open-file dialog on this platform: say what was looked for and end.
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to find game!!: %sdata.win", Folder_GetProgramFolder());
    ShowMessageUtf8(text);
    NoGame();
    return false;
  }
  const std::string path = g_EngineOptions.GameFilePath;
  Variable_InitWorkingDirectory();
  g_LoaderConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
  g_LoaderConsole->Output("QBG Game launching. Game file: %s\n", path.c_str());

  const std::string ini = GameData_OptionsIniPath(path);
  g_LoaderConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
  if (FileExists(ini)) {
    g_LoaderConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
    Options_LoadIni(ini.c_str());
  }

  GameData_FreeDebugInfo();
  const std::string companion = GameData_DebugCompanionPath(path);
  std::vector<uint8_t> debug;
  if (!companion.empty() && ReadWhole(companion, &debug)) GameData_ReadDebugInfo(debug.data(), debug.size());

  g_LoaderConsole->Output("Reading File %s\n", path.c_str());
  const bool read = ReadWhole(path, &s_block);
  if (read) g_LoaderConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(s_block.size()));
  else g_DebugConsole->Output("FAILED to load File %s\n", path.c_str());
  // An empty file holds no data: refused as a missing one is, before any start-up work.
  if (!read || s_block.empty()) {
    s_block.clear();
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
    ShowMessageUtf8(text);
    NoGame();
    return false;
  }
  if (s_block.size() >= 4 &&
      (std::memcmp(s_block.data(), "FORM", 4) == 0 || std::memcmp(s_block.data(), "MROF", 4) == 0))
    g_LoaderConsole->Output("IFF wad found\n");
  g_GameData.data = s_block.empty() ? nullptr : s_block.data();
  g_GameData.size = s_block.size();
  if (g_LauncherGameFile.empty()) g_LauncherGameFile = path;
  return false;
}
