// The '@' file-name unpacking.
#include "Linux/UnpackAtPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Linux/Folders.h"

namespace {

constexpr size_t kMaxName = 2047;

bool SplitParts(const char* name, std::vector<std::string>* parts) {
  std::string part;
  for (const char* p = name;; ++p) {
    if (*p == '@' || *p == '\0') {
      if (part.empty() || part == "." || part == "..") return false;
      parts->push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return parts->size() > 1;
}

// Moves one file; true when it was moved.
bool UnpackOne(int folderFd, const char* name) {
  std::vector<std::string> parts;
  if (!SplitParts(name, &parts)) return false;

  // The walk closes each folder as it steps into the next; the duplicate keeps the caller's
  // descriptor open for the rename and for later files.
  int dirFd = dup(folderFd);
  if (dirFd < 0) return false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* part = parts[i].c_str();
    // EEXIST is fine, as an earlier file may have made the folder. If the name belongs to
    // something else, O_DIRECTORY makes the open below fail.
    if (mkdirat(dirFd, part, 0755) != 0 && errno != EEXIST) {
      close(dirFd);
      return false;
    }
    // O_NOFOLLOW guards only the last component of a path, so opening one part at a time applies
    // it at every level.
    int next = openat(dirFd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dirFd);
    if (next < 0) return false;
    dirFd = next;
  }
  const char* last = parts.back().c_str();
  bool moved = renameat2(folderFd, name, dirFd, last, RENAME_NOREPLACE) == 0;
  if (!moved && errno == EINVAL) {
    // File systems without RENAME_NOREPLACE: test first, then move.
    struct stat st;
    if (fstatat(dirFd, last, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      moved = renameat(folderFd, name, dirFd, last) == 0;
  }
  close(dirFd);
  return moved;
}

}  // namespace

int Win32_UnpackAtPathsIn(const char* folder) {
  if (!folder || !*folder) return 0;
  int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return 0;
  // fdopendir takes over the descriptor it gets and closedir closes it, while folderFd must
  // outlive the listing for the moves.
  int listFd = dup(folderFd);
  DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0) close(listFd);
    close(folderFd);
    return 0;
  }
  // Collect the names first: moving files while listing could show entries twice.
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' || !std::strchr(name, '@')) continue;
    if (std::strlen(name) > kMaxName) continue;
    names.emplace_back(name);
  }
  closedir(dir);

  int moved = 0;
  for (const std::string& name : names) {
    struct stat st;
    // Without following links, a symbolic link is judged as itself and fails the regular-file
    // test.
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;        // folders, links, devices
    if ((st.st_mode & S_IWUSR) == 0) continue;  // read-only
    if (UnpackOne(folderFd, name.c_str())) ++moved;
  }
  close(folderFd);
  return moved;
}

int Win32_UnpackAtPaths() { return Win32_UnpackAtPathsIn(Folder_GetProgramFolder()); }
