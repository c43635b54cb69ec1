// Opening below a folder without following links; whole-file replacement.
#include "Linux/BeneathFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Closes a descriptor at the end of a scope, keeping errno.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(-1); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void Reset(int fd) {
    if (m_fd >= 0) {
      const int saved = errno;
      close(m_fd);
      errno = saved;
    }
    m_fd = fd;
  }

 private:
  int m_fd;
};

// The components of a name, without empty and "." ones; false for an absolute
// name or one with a ".." component.
bool SplitComponents(const char* relative, std::vector<std::string>* parts) {
  if (!relative) return false;
  if (relative[0] == '/') return false;
  const char* p = relative;
  while (*p) {
    const char* end = std::strchr(p, '/');
    if (!end) end = p + std::strlen(p);
    const std::string part(p, static_cast<size_t>(end - p));
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts->push_back(part);
    p = *end ? end + 1 : end;
  }
  return true;
}

int Refuse(int error) {
  errno = error;
  return -1;
}

class Openat2Opener final : public BeneathOpener {
 public:
  const char* Name() const override { return "openat2"; }
  int Open(int dirFd, const char* relative, int flags, mode_t mode) const override {
    std::vector<std::string> parts;
    if (!SplitComponents(relative, &parts)) return Refuse(EXDEV);
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | __O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* name = *relative ? relative : ".";
    for (int attempt = 0;; ++attempt) {
      const long fd = syscall(SYS_openat2, dirFd, name, &how, sizeof how);
      // The kernel asks for a retry when a rename raced the look-up.
      if (fd < 0 && errno == EAGAIN && attempt < 16) continue;
      return static_cast<int>(fd);
    }
  }
};

class WalkOpener final : public BeneathOpener {
 public:
  const char* Name() const override { return "walk"; }
  int Open(int dirFd, const char* relative, int flags, mode_t mode) const override {
    std::vector<std::string> parts;
    if (!SplitComponents(relative, &parts)) return Refuse(EXDEV);
    if (parts.empty()) return openat(dirFd, ".", flags | O_CLOEXEC, mode);
    Fd owned;
    int current = dirFd;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const int next = openat(current, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) return LinkOr(current, parts[i].c_str(), errno);
      owned.Reset(next);
      current = next;
    }
    const char* last = parts.back().c_str();
    const int fd = openat(current, last, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return LinkOr(current, last, errno);
    if (flags & O_PATH) {
      // O_PATH with O_NOFOLLOW opens the link itself.
      struct stat st;
      if (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
        close(fd);
        return Refuse(ELOOP);
      }
    }
    return fd;
  }

 private:
  // A link where a folder was wanted reports ENOTDIR: give ELOOP as openat2 does.
  static int LinkOr(int dirFd, const char* name, int error) {
    struct stat st;
    if (error == ENOTDIR && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return Refuse(ELOOP);
    return Refuse(error);
  }
};

bool ProbeOpenat2() {
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (fd < 0) return false;  // ENOSYS, or a filter that refuses the call
  close(static_cast<int>(fd));
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The folder part and the last component of a file name; false for a name
// that names no file (empty, or ending in '/').
bool SplitLast(const char* relative, std::string* folder, std::string* file) {
  const std::string name = relative ? relative : "";
  if (name.empty() || name.back() == '/') return false;
  const size_t cut = name.rfind('/');
  *folder = cut == std::string::npos ? std::string() : name.substr(0, cut);
  *file = cut == std::string::npos ? name : name.substr(cut + 1);
  return *file != "." && *file != "..";
}

// A temporary name in the folder, unused when it was made.
std::string TemporaryName() {
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    std::memcpy(bytes, &value, sizeof value);
  }
  char text[32];
  std::snprintf(text, sizeof text, ".save-%02x%02x%02x%02x%02x%02x.tmp", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  return text;
}

// A name TemporaryName makes: ".save-" and twelve hex digits, then ".tmp".
bool IsTemporaryName(const char* name) {
  constexpr size_t kLength = 6 + 12 + 4;
  if (std::strlen(name) != kLength || std::strncmp(name, ".save-", 6) != 0 || std::strcmp(name + 18, ".tmp") != 0)
    return false;
  for (size_t i = 6; i < 18; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The temporary files below the folder `fd` (its own descriptor, closed here),
// `depth` folders deep at most; links are neither followed nor removed.
int RemoveTemporariesBelow(int fd, int depth) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return 0;
  }
  int removed = 0;
  std::vector<std::string> folders;
  while (const dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) folders.emplace_back(e->d_name);
    else if (S_ISREG(st.st_mode) && IsTemporaryName(e->d_name) && unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  if (depth > 0)
    for (const std::string& name : folders) {
      const int below = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (below >= 0) removed += RemoveTemporariesBelow(below, depth - 1);
    }
  closedir(dir);
  return removed;
}

// Fills `fd` with the data and flushes it to disk; the mode is set first.
bool FillAndFlush(int fd, const void* data, size_t size, const struct stat* old) {
  if (old && fchmod(fd, old->st_mode & 07777) != 0) return false;
  if (!WriteAll(fd, data, size)) return false;
  return fsync(fd) == 0;
}

// Writes an unnamed file in the folder and gives it the temporary name once
// it is whole, so that a crash while writing leaves nothing behind. Returns 0,
// an errno value, or -1 when the file system (or a missing /proc) cannot
// do it, the caller then writing a named temporary file.
int WriteUnnamed(int folderFd, const void* data, size_t size, const struct stat* old, std::string* temporary) {
  Fd fd(openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.Get() < 0) return (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) ? -1 : errno;
  if (!FillAndFlush(fd.Get(), data, size, old)) return errno ? errno : EIO;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd.Get());
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporary = TemporaryName();
    if (linkat(AT_FDCWD, self, folderFd, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return (errno == ENOENT || errno == EPERM || errno == EACCES) ? -1 : errno;
  }
  return EEXIST;
}

int WriteNamed(int folderFd, const void* data, size_t size, const struct stat* old, std::string* temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporary = TemporaryName();
    Fd fd(openat(folderFd, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (FillAndFlush(fd.Get(), data, size, old)) return 0;
    const int error = errno ? errno : EIO;
    unlinkat(folderFd, temporary->c_str(), 0);
    return error;
  }
  return EEXIST;
}

}  // namespace

const BeneathOpener& Beneath_Openat2() {
  static const Openat2Opener opener;
  return opener;
}

const BeneathOpener& Beneath_Walk() {
  static const WalkOpener opener;
  return opener;
}

bool Beneath_KernelHasOpenat2() {
  static const bool have = ProbeOpenat2();
  return have;
}

const BeneathOpener& Beneath_Chosen() {
  static const BeneathOpener& chosen = Beneath_KernelHasOpenat2() ? Beneath_Openat2() : Beneath_Walk();
  return chosen;
}

int Beneath_OpenRoot(const char* folder) {
  if (!folder || !*folder) return Refuse(ENOENT);
  return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int Beneath_OpenFolder(const BeneathOpener& opener, int rootFd, const char* relative, bool create) {
  if (!create) return opener.Open(rootFd, relative, O_RDONLY | O_DIRECTORY, 0);
  std::vector<std::string> parts;
  if (!SplitComponents(relative, &parts)) return Refuse(EXDEV);
  Fd current(opener.Open(rootFd, "", O_RDONLY | O_DIRECTORY, 0));
  if (current.Get() < 0) return -1;
  for (const std::string& part : parts) {
    int next = opener.Open(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (next < 0 && errno == ENOENT) {
      // Made below the folder already open: a link put in its place later
      // cannot move where the new folder goes.
      if (mkdirat(current.Get(), part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
      next = opener.Open(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY, 0);
    }
    if (next < 0) return -1;
    current.Reset(next);
  }
  return current.Release();
}

int Beneath_ReplaceFile(const BeneathOpener& opener, int rootFd, const char* relative, const void* data,
                        size_t size) {
  std::string folderName, fileName;
  if (!SplitLast(relative, &folderName, &fileName)) return EISDIR;
  Fd folder(Beneath_OpenFolder(opener, rootFd, folderName.c_str(), true));
  if (folder.Get() < 0) return errno;
  struct stat old;
  const bool hadOld = fstatat(folder.Get(), fileName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!hadOld && errno != ENOENT) return errno;
  if (hadOld && S_ISLNK(old.st_mode)) return ELOOP;
  if (hadOld && S_ISDIR(old.st_mode)) return EISDIR;
  const struct stat* keep = hadOld && S_ISREG(old.st_mode) ? &old : nullptr;
  std::string temporary;
  int error = WriteUnnamed(folder.Get(), data, size, keep, &temporary);
  if (error < 0) error = WriteNamed(folder.Get(), data, size, keep, &temporary);
  if (error != 0) return error;
  if (renameat(folder.Get(), temporary.c_str(), folder.Get(), fileName.c_str()) != 0) {
    error = errno;
    unlinkat(folder.Get(), temporary.c_str(), 0);
    return error;
  }
  // The rename itself reaches the disk with the folder.
  if (fsync(folder.Get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

int Beneath_RemoveStaleTemporaries(int rootFd) {
  const int fd = openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : RemoveTemporariesBelow(fd, 32);
}

int Beneath_RemoveFile(const BeneathOpener& opener, int rootFd, const char* relative) {
  std::string folderName, fileName;
  if (!SplitLast(relative, &folderName, &fileName)) return EISDIR;
  Fd folder(Beneath_OpenFolder(opener, rootFd, folderName.c_str(), false));
  if (folder.Get() < 0) return errno;
  struct stat st;
  if (fstatat(folder.Get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
  return unlinkat(folder.Get(), fileName.c_str(), 0) == 0 ? 0 : errno;
}

int Beneath_RenameFile(const BeneathOpener& opener, int fromRoot, const char* from, int toRoot, const char* to) {
  std::string fromFolder, fromName, toFolder, toName;
  if (!SplitLast(from, &fromFolder, &fromName) || !SplitLast(to, &toFolder, &toName)) return EISDIR;
  Fd source(Beneath_OpenFolder(opener, fromRoot, fromFolder.c_str(), false));
  if (source.Get() < 0) return errno;
  struct stat st;
  if (fstatat(source.Get(), fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
  Fd target(Beneath_OpenFolder(opener, toRoot, toFolder.c_str(), true));
  if (target.Get() < 0) return errno;
  if (fstatat(target.Get(), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
  }
  if (renameat(source.Get(), fromName.c_str(), target.Get(), toName.c_str()) != 0) return errno;
  fsync(target.Get());
  fsync(source.Get());
  return 0;
}
