#include "Files/IO/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Linux/BeneathFolder.h"
#include "Linux/Folders.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

PathList* g_BundleAllowList = nullptr;
PathList* g_SaveAllowList = nullptr;
bool g_FileSandboxDisabled = false;

namespace {

// Set by File_SetFolders (tests, a relaunched game); empty means the
// engine's own folders: the game file's folder and the save area.
bool s_overridden = false;
std::string s_programFolder;
std::string s_saveFolder;
std::string s_workingDirectory;
std::string s_parentSaveFolder;
std::string Current(const std::string& overridden, const char* engine) {
  if (s_overridden) return overridden;
  return engine ? engine : "";
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// The part of `path` after `folder` (which contains it), without a leading '/'.
std::string RestAfter(const std::string& path, const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (path.size() <= f.size()) return std::string();
  size_t start = f.size();
  while (start < path.size() && path[start] == '/') ++start;
  return path.substr(start);
}

int Store(char* result, size_t capacity, const std::string& text) {
  if (capacity == 0) return 0;
  if (text.size() + 1 > capacity) {
    result[0] = '\0';
    return 0;
  }
  std::memcpy(result, text.c_str(), text.size() + 1);
  return 0;
}

bool ExactEqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// A prefix entry matches whole path components only, and never as empty text.
bool PrefixMatches(const char* entry, const char* path) {
  size_t n = std::strlen(entry);
  if (n == 0 || std::strncmp(entry, path, n) != 0) return false;
  return entry[n - 1] == '/' || path[n] == '\0' || path[n] == '/';
}

}  // namespace

void File_SetFolders(const std::string& programFolder, const std::string& saveFolder,
                     const std::string& workingDirectory) {
  s_programFolder = programFolder.empty() ? std::string() : WithSlash(programFolder);
  s_saveFolder = saveFolder.empty() ? std::string() : WithSlash(saveFolder);
  s_workingDirectory = workingDirectory.empty() ? std::string() : WithSlash(workingDirectory);
  s_overridden = !(programFolder.empty() && saveFolder.empty() && workingDirectory.empty());
}
void File_SetParentSaveFolder(const std::string& folder) {
  s_parentSaveFolder = folder.empty() ? std::string() : WithSlash(folder);
}
std::string File_ProgramFolder() { return Current(s_programFolder, Win32_GetGameFolder()); }
std::string File_SaveFolder() { return Current(s_saveFolder, Win32_GetSaveFolder()); }
std::string File_WorkingDirectory() { return Current(s_workingDirectory, Win32_GetGameFolder()); }

std::string Path_Normalise(const std::string& path, const std::string& base) {
  std::string joined = (!path.empty() && path[0] == '/') ? path : base + "/" + path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  // Keep a trailing separator: the name then names a folder.
  if (!path.empty() && path.back() == '/' && out != "/") out.push_back('/');
  return out;
}

bool Path_IsInside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, f.size(), f) != 0) return false;
  return path.size() == f.size() || path[f.size()] == '/';
}

namespace {

// True when no component of `path` below `folder` is a symbolic link (the
// path lies in the folder by its text). The opens below the folder refuse
// links the same way, in one step with the open itself; this test only lets
// the resolvers refuse such a name up front, with their message.
bool NoLinkBelow(const std::string& path, const std::string& folder) {
  const std::string rest = RestAfter(path, folder);
  std::string current = folder;
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    const std::string part = rest.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    current += "/" + part;
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

// The folders a name is placed against, read once per call, and the name made
// absolute from the current folder.
struct SandboxFolders {
  explicit SandboxFolders(const char* name)
      : cur(CurrentFolder()),
        programFolder(File_ProgramFolder()),
        saveFolder(File_SaveFolder()),
        workingDirectory(File_WorkingDirectory()),
        full(Path_Normalise(name, cur)) {}
  std::string cur;
  std::string programFolder;
  std::string saveFolder;
  std::string workingDirectory;
  std::string full;
};

}  // namespace

int File_BundlePath(char* result, size_t capacity, const char* name) {
  if (name == nullptr) {
    if (capacity) result[0] = '\0';
    return -1;
  }
  const SandboxFolders dirs(name);
  std::string out;
  bool inProgramFolder = true;
  if (Path_IsInside(dirs.full, dirs.cur)) {
    if (Path_IsInside(dirs.full, dirs.programFolder)) {
      out = dirs.full;
    } else {
      out = dirs.programFolder + RestAfter(dirs.full, dirs.cur);
    }
  } else if (!dirs.workingDirectory.empty() && Path_IsInside(dirs.full, dirs.workingDirectory)) {
    out = dirs.programFolder + RestAfter(dirs.full, dirs.workingDirectory);
  } else if (g_FileSandboxDisabled || PathList_Contains(g_BundleAllowList, dirs.full.c_str())) {
    out = dirs.full;
    inProgramFolder = false;
  }
  // A link inside the program folder does not lead reads out of it.
  if (inProgramFolder && !out.empty() && !NoLinkBelow(out, dirs.programFolder)) out.clear();
  return Store(result, capacity, out);
}

namespace {

// The save-area resolver; a refused name is named on the console unless quiet.
int SavePath(char* result, size_t capacity, const char* name, bool quiet) {
  if (name == nullptr) {
    if (capacity) result[0] = '\0';
    return -1;
  }
  const SandboxFolders dirs(name);
  bool allowed = PathList_Contains(g_SaveAllowList, dirs.full.c_str());
  const bool haveSaveFolder = !dirs.saveFolder.empty();
  std::string out;
  int redirected = 0;
  // The save folder itself is tested first: it may lie below the current folder.
  if (haveSaveFolder && Path_IsInside(dirs.full, dirs.saveFolder)) {
    out = dirs.full;
    redirected = 1;
  } else if (Path_IsInside(dirs.full, dirs.cur)) {
    // Without a save folder (no project name) there is nowhere to redirect
    // to: such names are refused, never used in the current folder.
    if (haveSaveFolder) out = dirs.saveFolder + RestAfter(dirs.full, dirs.cur);
    redirected = 1;
  } else if (!dirs.workingDirectory.empty() && Path_IsInside(dirs.full, dirs.workingDirectory)) {
    if (haveSaveFolder) out = dirs.saveFolder + RestAfter(dirs.full, dirs.workingDirectory);
    redirected = 1;
  } else if (!s_parentSaveFolder.empty() && Path_IsInside(dirs.full, s_parentSaveFolder)) {
    out = dirs.full;
    redirected = 2;
  } else if (g_FileSandboxDisabled || allowed) {
    out = dirs.full;
  }
  // A link inside the save area does not lead writes out of it.
  if (redirected == 1 && !out.empty() && !NoLinkBelow(out, dirs.saveFolder)) out.clear();
  if (redirected == 2 && !NoLinkBelow(out, s_parentSaveFolder)) out.clear();
  if (out.empty()) {
    if (!quiet) g_ReleaseConsole->Output("Error! not allowing file operation with filename '%s'.\n", dirs.full.c_str());
    return Store(result, capacity, out);
  }
  if (allowed && redirected == 1) {
    g_ReleaseConsole->Output("Warning! Save location - redirected to: '%s'\n", out.c_str());
  } else if (allowed && redirected == 2) {
    g_ReleaseConsole->Output("Warning! Save location - redirected to  parent app working dir: '%s'\n",
                             out.c_str());
  }
  return Store(result, capacity, out);
}

// The save-area path of a name about to be read. Readers look in the save
// area first and in the program folder second, so a name the save area
// refuses is only reported when the program folder refuses it too: a name
// either reads (from wherever the rules allow it) or is refused with the
// message, never both.
void SavePathForReading(char* result, size_t capacity, const char* name) {
  SavePath(result, capacity, name, true);
  if (!name || result[0] != '\0') return;
  char bundle[FILE_PATH_MAX];
  File_BundlePath(bundle, sizeof bundle, name);
  if (bundle[0] == '\0') SavePath(result, capacity, name, false);
}

}  // namespace

int File_SavePath(char* result, size_t capacity, const char* name) { return SavePath(result, capacity, name, false); }

bool File_BundleExists(const char* name) {
  char path[FILE_PATH_MAX];
  File_BundlePath(path, sizeof path, name);
  return path[0] != '\0' && File_ExistsUtf8(path);
}

bool File_SaveExists(const char* name) {
  char path[FILE_PATH_MAX];
  SavePathForReading(path, sizeof path, name);
  return path[0] != '\0' && File_ExistsUtf8(path);
}

char* File_ReadBundleFile(const char* name, size_t* size) {
  char path[FILE_PATH_MAX];
  File_BundlePath(path, sizeof path, name);
  if (path[0] == '\0') return nullptr;
  return File_ReadWholeUtf8(path, size);
}

char* File_ReadSaveFile(const char* name, size_t* size) {
  char path[FILE_PATH_MAX];
  SavePathForReading(path, sizeof path, name);
  if (path[0] == '\0') return nullptr;
  return File_ReadWholeUtf8(path, size);
}

namespace {

// A resolved path and the folder its opens are confined to: the deepest of the
// save area, the parent game's save area and the program folder that holds it
// by its text. Below that folder nothing is reached through a link. A path in
// none of them (allow-listed, or the sandbox switched off) is used as it is.
struct Placed {
  bool confined = false;
  std::string root;  // the folder the name is opened below
  std::string rest;  // the name below it
};

Placed Place(const char* path) {
  Placed p;
  const std::string cur = CurrentFolder();
  const std::string full = Path_Normalise(path, cur);
  for (const std::string& given : {File_SaveFolder(), s_parentSaveFolder, File_ProgramFolder()}) {
    if (given.empty()) continue;
    // A folder given relative to the current one (a game file named so) is placed from there.
    const std::string folder = Path_Normalise(given, cur);
    if (folder != "/" && Path_IsInside(full, folder) && folder.size() > p.root.size()) {
      p.confined = true;
      p.root = folder;
    }
  }
  if (p.confined) {
    p.rest = RestAfter(full, p.root);
  } else {
    const size_t cut = full.rfind('/');
    p.root = cut == 0 ? std::string("/") : full.substr(0, cut);
    p.rest = full.substr(cut + 1);
  }
  return p;
}

// The descriptor of a placed path's folder, closed at the end of the scope.
class PlacedRoot {
 public:
  // With `create`, a missing folder is made first (the folder itself is trusted).
  PlacedRoot(const Placed& p, bool create) : m_fd(Beneath_OpenRoot(p.root.c_str())) {
    if (m_fd < 0 && create && errno == ENOENT && Folder_CreatePath(p.root.c_str()))
      m_fd = Beneath_OpenRoot(p.root.c_str());
  }
  ~PlacedRoot() {
    if (m_fd < 0) return;
    const int saved = errno;
    close(m_fd);
    errno = saved;
  }
  PlacedRoot(const PlacedRoot&) = delete;
  PlacedRoot& operator=(const PlacedRoot&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

// Opens a resolved path with open(2) flags: below its folder without links
// when it lies in one of the places, else as it is. -1 with errno.
int OpenPlaced(const char* path, int flags, mode_t mode) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  const Placed p = Place(path);
  if (!p.confined) return open(path, flags | O_CLOEXEC, mode);
  const PlacedRoot root(p, false);
  if (root.Fd() < 0) return -1;
  return Beneath_Chosen().Open(root.Fd(), p.rest.c_str(), flags, mode);
}

// Opens a regular file for reading; a folder, device or pipe gives -1.
int OpenRegularForReading(const char* path) {
  const int fd = OpenPlaced(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The open(2) flags of an fopen mode text.
int FlagsOfMode(const char* mode) {
  int flags = O_RDONLY;
  bool plus = false, exclusive = false;
  for (const char* m = mode; *m; ++m) {
    plus |= *m == '+';
    exclusive |= *m == 'x';
  }
  switch (mode[0]) {
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: break;
  }
  if (plus) flags = (flags & ~O_ACCMODE) | O_RDWR;
  if (exclusive && (flags & O_CREAT)) flags |= O_EXCL;
  return flags;
}

// The old recursive folder maker, for folders outside the places.
bool CreatePlainRecursive(const std::string& p) {
  if (p.size() <= 1) return true;
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  const size_t cut = p.rfind('/');
  const std::string parent = cut == std::string::npos ? std::string() : p.substr(0, cut);
  if (cut != 0 && !Directory_CreateRecursive(parent.c_str())) return false;
  return Directory_CreateOne(p.c_str()) || (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace

bool File_WriteSaveFile(const char* name, const void* data, size_t size) {
  char path[FILE_PATH_MAX];
  File_SavePath(path, sizeof path, name);
  if (path[0] == '\0') return false;
  return File_WriteWholeUtf8(path, data, size);
}

bool File_WriteWholeUtf8(const char* path, const void* data, size_t size) {
  if (!path || !*path) return false;
  const Placed p = Place(path);
  const PlacedRoot root(p, true);
  const int error = root.Fd() < 0 ? errno : Beneath_ReplaceFile(Beneath_Chosen(), root.Fd(), p.rest.c_str(), data, size);
  if (error != 0) {
    g_ReleaseConsole->Output("Error! could not write file '%s' (%s)\n", path, std::strerror(error));
    return false;
  }
  return true;
}

bool File_RenameUtf8(const char* from, const char* to) {
  if (!from || !*from || !to || !*to) return false;
  const Placed a = Place(from), b = Place(to);
  const PlacedRoot rootA(a, false), rootB(b, true);
  if (rootA.Fd() < 0 || rootB.Fd() < 0) return false;
  return Beneath_RenameFile(Beneath_Chosen(), rootA.Fd(), a.rest.c_str(), rootB.Fd(), b.rest.c_str()) == 0;
}

void File_RemoveStaleTemporaries() {
  const std::string folder = File_SaveFolder();
  if (folder.empty()) return;
  const int fd = Beneath_OpenRoot(folder.c_str());
  if (fd < 0) return;
  const int removed = Beneath_RemoveStaleTemporaries(fd);
  close(fd);
  if (removed > 0)
    g_DebugConsole->Output("Removed %d unfinished temporary file(s) from the save area\n", removed);
}

bool File_DeleteSaveFile(const char* name) {
  char path[FILE_PATH_MAX];
  File_SavePath(path, sizeof path, name);
  if (path[0] == '\0') return false;
  const Placed p = Place(path);
  const PlacedRoot root(p, false);
  return root.Fd() >= 0 && Beneath_RemoveFile(Beneath_Chosen(), root.Fd(), p.rest.c_str()) == 0;
}

char* File_ReadWholeUtf8(const char* path, size_t* size) {
  const int fd = OpenRegularForReading(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IOFBF, 32768);
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  size_t n = static_cast<size_t>(length);
  char* block = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
  if (!block) {
    std::fclose(f);
    return nullptr;
  }
  size_t got = n ? std::fread(block, 1, n, f) : 0;
  std::fclose(f);
  if (got != n) {
    MemoryManager_Free(block);
    return nullptr;
  }
  block[n] = '\0';
  if (size) *size = n;
  return block;
}

FILE* File_OpenUtf8(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  const int fd = OpenPlaced(path, FlagsOfMode(mode), 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

bool File_ExistsUtf8(const char* path) {
  const int fd = OpenRegularForReading(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void File_CreateDirectoryForPath(const char* path) {
  if (!path) return;
  std::string p = path;
  size_t cut = p.rfind('/');
  if (cut == std::string::npos || cut == 0) return;
  Directory_CreateRecursive(p.substr(0, cut).c_str());
}

bool Directory_CreateRecursive(const char* path) {
  if (!path || !*path) return false;
  std::string p = path;
  if (p.size() >= 2 && p.back() == '/') p.pop_back();
  if (p.size() <= 1) return true;
  // A relative name is made from the current folder as it stands.
  if (p[0] != '/') return CreatePlainRecursive(p);
  const Placed placed = Place(p.c_str());
  if (!placed.confined) return CreatePlainRecursive(p);
  const PlacedRoot root(placed, true);
  if (root.Fd() < 0) return false;
  const int fd = Beneath_OpenFolder(Beneath_Chosen(), root.Fd(), placed.rest.c_str(), true);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool Directory_CreateOne(const char* path) { return path && mkdir(path, 0755) == 0; }

bool Directory_Exists(const char* path) {
  const int fd = OpenPlaced(path, O_PATH | O_DIRECTORY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool File_Exists(const char* path) {
  const int fd = OpenPlaced(path, O_PATH, 0);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

void File_InitTempDirectory() { Folder_GetTempFolder(); }

void File_InitPlatform() {}
void File_ShutdownPlatform() {}

void PathList_Add(PathList** head, const char* path, bool prefix) {
  if (!head || !path) return;
  std::string stored = path;
  if (!stored.empty() && stored[0] == '/') stored = Path_Normalise(stored, "/");
  if (prefix && !stored.empty() && stored.back() != '/') stored.push_back('/');
  auto* node = static_cast<PathList*>(MemoryManager_Alloc(sizeof(PathList), __FILE__, __LINE__, true));
  node->path = static_cast<char*>(MemoryManager_Alloc(stored.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(node->path, stored.c_str(), stored.size() + 1);
  node->prefix = prefix;
  node->next = *head;
  *head = node;
}

bool PathList_Contains(const PathList* list, const char* path) {
  if (!path) return false;
  for (; list; list = list->next) {
    if (list->prefix ? PrefixMatches(list->path, path) : ExactEqualsIgnoringAsciiCase(list->path, path))
      return true;
  }
  return false;
}

bool PathList_MatchesPrefix(const PathList* list, const char* path) {
  if (!path) return false;
  for (; list; list = list->next) {
    if (list->prefix && PrefixMatches(list->path, path)) return true;
  }
  return false;
}

void PathList_Free(PathList** head) {
  while (head && *head) {
    PathList* n = *head;
    *head = n->next;
    MemoryManager_Free(n->path);
    MemoryManager_Free(n);
  }
}
