// Resolves arbitrary names into the save area and the program folder, as
// every file a game names is resolved, and checks what comes out: a name is
// either refused (the empty text) or lands inside the folder it was resolved
// into, once symbolic links are followed, unless the sandbox is off or the
// name is allow-listed.
//
// Byte 0 of the input holds switches: bit 0 a working directory, bit 1 a
// parent save folder (a launched game), bit 2 the sandbox off, bit 3 the
// allow-list entries, bit 4 a small result buffer. The rest is the name; after
// a NUL, a second text is added to the allow-lists (as a folder prefix when
// bit 5 is set).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Files/IO/FileAccess.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct Folders {
  std::string program, save, parent, work, outside;
};

const Folders& Prepare() {
  static Folders f;
  if (!f.program.empty()) return f;
  const std::string root = fuzz::PrivateFolder();
  f.program = root + "program/";
  f.save = root + "save/";
  f.parent = root + "parent/";
  f.work = root + "work/";
  f.outside = root + "outside/";
  for (const std::string* d : {&f.program, &f.save, &f.parent, &f.work, &f.outside})
    std::filesystem::create_directories(*d);
  std::filesystem::create_directories(f.save + "sub/deeper");
  std::filesystem::create_directories(f.program + "data");
  // Links inside the places: one that stays inside, two that lead out.
  std::error_code ec;
  std::filesystem::create_directory_symlink(f.save + "sub", f.save + "inner", ec);
  std::filesystem::create_directory_symlink(f.outside, f.save + "escape", ec);
  std::filesystem::create_directory_symlink(f.outside, f.program + "escape", ec);
  std::filesystem::create_symlink(f.save + "missing", f.save + "dangling", ec);
  return f;
}

bool Normalised(const std::string& p) {
  if (p.empty() || p[0] != '/') return false;
  if (p.find("//") != std::string::npos || p.find("/./") != std::string::npos ||
      p.find("/../") != std::string::npos)
    return false;
  const auto endsWith = [&p](const char* tail) {
    const std::string t(tail);
    return p.size() >= t.size() && p.compare(p.size() - t.size(), t.size(), t) == 0;
  };
  return !endsWith("/.") && !endsWith("/..");
}

// The real place of a path: its longest existing part with links followed,
// then the rest as written.
std::string RealPlace(const std::string& path) {
  std::string head = path;
  std::string tail;
  while (!head.empty()) {
    if (char* real = realpath(head.c_str(), nullptr)) {
      std::string out = real;
      std::free(real);
      return out + tail;
    }
    const size_t cut = head.find_last_of('/', head.size() > 1 ? head.size() - 2 : 0);
    if (cut == std::string::npos) break;
    tail = "/" + head.substr(cut + 1) + tail;
    if (!tail.empty() && tail.back() == '/') tail.pop_back();
    head = head.substr(0, cut == 0 ? 1 : cut);
    if (head == "/") return tail.empty() ? "/" : tail;
  }
  return path;
}

bool InsideReally(const std::string& path, const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return false;
  const std::string root = real;
  std::free(real);
  return Path_IsInside(RealPlace(path), root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  const Folders& f = Prepare();
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t nul = rest.find('\0');
  const std::string name = rest.substr(0, nul);
  const std::string listed = nul == std::string::npos ? std::string() : rest.substr(nul + 1).c_str();

  File_SetFolders(f.program, f.save, (flags & 1) ? f.work : std::string());
  File_SetParentSaveFolder((flags & 2) ? f.parent : std::string());
  g_FileSandboxDisabled = (flags & 4) != 0;
  if ((flags & 8) && !listed.empty()) {
    PathList_Add(&g_SaveAllowList, listed.c_str(), (flags & 32) != 0);
    PathList_Add(&g_BundleAllowList, listed.c_str(), (flags & 32) != 0);
  }
  const size_t capacity = (flags & 16) ? 24 : FILE_PATH_MAX;
  char cwd[PATH_MAX];
  const std::string cur = getcwd(cwd, sizeof cwd) ? cwd : "/";
  const std::string full = Path_Normalise(name, cur);
  if (!Normalised(full)) __builtin_trap();

  char result[FILE_PATH_MAX];
  // Into the save area.
  if (File_SavePath(result, capacity, name.c_str()) != 0) __builtin_trap();
  std::string saved = result;
  if (saved.size() >= capacity) __builtin_trap();
  if (!saved.empty()) {
    const bool allowed = g_FileSandboxDisabled || PathList_Contains(g_SaveAllowList, full.c_str());
    if (!Normalised(saved)) __builtin_trap();
    if (Path_IsInside(saved, f.save)) {
      if (!InsideReally(saved, f.save)) __builtin_trap();
    } else if ((flags & 2) && Path_IsInside(saved, f.parent)) {
      if (!InsideReally(saved, f.parent)) __builtin_trap();
    } else if (!allowed) {
      __builtin_trap();
    }
  }
  // From the program folder.
  if (File_BundlePath(result, capacity, name.c_str()) != 0) __builtin_trap();
  const std::string read = result;
  if (read.size() >= capacity) __builtin_trap();
  if (!read.empty()) {
    const bool allowed = g_FileSandboxDisabled || PathList_Contains(g_BundleAllowList, full.c_str());
    if (!Normalised(read)) __builtin_trap();
    if (Path_IsInside(read, f.program)) {
      if (!InsideReally(read, f.program)) __builtin_trap();
    } else if (!allowed) {
      __builtin_trap();
    }
  }
  File_SavePath(nullptr, 0, nullptr);

  PathList_Free(&g_SaveAllowList);
  PathList_Free(&g_BundleAllowList);
  g_FileSandboxDisabled = false;
  File_SetParentSaveFolder(std::string());
  File_SetFolders(std::string(), std::string(), std::string());
  return 0;
}
