// Folder look-ups on Linux.
#include "Linux/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Console.h"

namespace {

constexpr size_t kPathSize = 4096;

// These buffers are caches handed out by pointer; in most of them an empty text means not yet
// found, and the next call tries again.
char s_executable[kPathSize];
char s_programFolder[kPathSize];
char s_gameFile[kPathSize];
char s_gameFolder[kPathSize];
// A flag of its own, because an empty game folder is a valid answer and must not trigger a
// rebuild.
bool s_gameFolderBuilt = false;
char s_saveFolder[kPathSize];
char s_projectName[256];
char s_tempFolder[kPathSize];

// Copies text into a buffer of kPathSize with a final '/', or empties the
// buffer when it would not fit.
void SetFolderText(char* out, const char* text, size_t length) {
  bool slash = length > 0 && text[length - 1] == '/';
  // Counts the missing slash and the terminator: "/tmp" needs 4 + 1 + 1 = 6 bytes.
  if (length + (slash ? 0 : 1) + 1 > kPathSize) {
    out[0] = '\0';
    return;
  }
  std::memcpy(out, text, length);
  if (!slash) out[length++] = '/';
  out[length] = '\0';
}

// Accepts just a single folder name, since it is joined to the data folder's path.
bool SafeName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr;
}

}  // namespace

const char* Win32_GetExecutablePath() {
  if (s_executable[0] == '\0') {
    // readlink writes no terminator, so one byte is kept back for it. A failure gives -1, which
    // leaves the text empty.
    ssize_t n = readlink("/proc/self/exe", s_executable, kPathSize - 1);
    s_executable[n > 0 ? n : 0] = '\0';
  }
  return s_executable;
}

const char* Folder_GetProgramFolder() {
  if (s_programFolder[0] == '\0') {
    const char* exe = Win32_GetExecutablePath();
    const char* slash = std::strrchr(exe, '/');
    // The + 1 keeps the slash: in "/opt/game/run" the last one is at index 9, so 10 characters
    // give "/opt/game/".
    if (slash) SetFolderText(s_programFolder, exe, static_cast<size_t>(slash - exe) + 1);
    else SetFolderText(s_programFolder, "./", 2);
  }
  return s_programFolder;
}

const char* Win32_GetGameFolder() {
  if (!s_gameFolderBuilt) {
    s_gameFolder[0] = '\0';
    const char* path = s_gameFile;
    if (*path) {
      const char* slash = std::strrchr(path, '/');
      if (slash) SetFolderText(s_gameFolder, path, static_cast<size_t>(slash - path) + 1);
      else SetFolderText(s_gameFolder, "./", 2);
    }
    s_gameFolderBuilt = true;
  }
  return s_gameFolder;
}

void Folder_SetGameFile(const char* path) {
  s_gameFile[0] = '\0';
  if (path && std::strlen(path) < kPathSize) std::strcpy(s_gameFile, path);
  s_gameFolder[0] = '\0';
  s_gameFolderBuilt = false;
}

const char* Win32_GetSaveFolder() {
  // A folder already cached, or handed over through Folder_SetSaveFolder, wins over the project
  // name.
  if (s_saveFolder[0] != '\0' || !SafeName(s_projectName)) return s_saveFolder;
  char base[kPathSize];
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    std::snprintf(base, sizeof base, "%s", xdg);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      // The user database stands in when HOME is missing or not absolute.
      struct passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return s_saveFolder;
    std::snprintf(base, sizeof base, "%s/.local/share", home);
  }
  size_t baseLength = std::strlen(base);
  while (baseLength > 1 && base[baseLength - 1] == '/') base[--baseLength] = '\0';
  char folder[kPathSize];
  int n = std::snprintf(folder, sizeof folder, "%s/%s/", base, s_projectName);
  // snprintf returns the full length it needed, so this catches a cut-off path, which would name a
  // different folder.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof folder) return s_saveFolder;
  // A failure is only reported; the path is still cached, so later calls neither retry nor repeat
  // the message.
  if (!Folder_CreatePath(folder)) {
    g_ReleaseConsole->Output("Unable to create the save folder %s\n", folder);
  }
  std::memcpy(s_saveFolder, folder, static_cast<size_t>(n) + 1);
  g_LoaderConsole->Output("SavePrePend = %s\n", s_saveFolder);
  return s_saveFolder;
}

void Folder_SetSaveFolder(const char* folder) {
  if (!folder || !*folder) {
    s_saveFolder[0] = '\0';
    return;
  }
  SetFolderText(s_saveFolder, folder, std::strlen(folder));
}

void Folder_SetProjectName(const char* name) {
  std::snprintf(s_projectName, sizeof s_projectName, "%s", name ? name : "");
}

const char* Folder_GetTempFolder() {
  if (s_tempFolder[0] == '\0') {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') SetFolderText(s_tempFolder, tmp, std::strlen(tmp));
    // Still empty when TMPDIR is unset, relative or too long for the buffer.
    if (s_tempFolder[0] == '\0') SetFolderText(s_tempFolder, "/tmp/", 5);
  }
  return s_tempFolder;
}

bool Folder_CreatePath(const char* path) {
  if (!path || !*path) return false;
  char buffer[kPathSize];
  size_t length = std::strlen(path);
  if (length >= sizeof buffer) return false;
  std::memcpy(buffer, path, length + 1);
  // Cuts the text at each slash in turn and creates that part: "/a/b" makes "/a", then "/a/b".
  // Starting at 1 skips the root, and going up to length includes the last part.
  for (size_t i = 1; i <= length; ++i) {
    if (buffer[i] == '/' || buffer[i] == '\0') {
      char saved = buffer[i];
      buffer[i] = '\0';
      // EEXIST is also given for a plain file, so the stat at the end decides whether the path
      // really is a folder.
      if (mkdir(buffer, 0755) != 0 && errno != EEXIST) return false;
      buffer[i] = saved;
    }
  }
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
