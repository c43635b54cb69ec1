// Files reached below a folder without leaving it, and files replaced whole.
//
// A folder the engine confines names to (the save area, the program folder)
// is opened once as a descriptor; every name below it is then opened relative
// to that descriptor and no symbolic link is followed on the way or at the end,
// so testing a name and opening it are one step: a folder swapped for a link
// between the two cannot lead the open out of the folder.
//
// Two back ends open a name below a folder: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, done by the kernel in one call, and a walk that opens
// one component at a time with O_NOFOLLOW. The first is chosen when the kernel
// has the call (a probe at first use), the walk otherwise; both refuse the same
// names.
#pragma once

#include <sys/types.h>

#include <cstddef>

class BeneathOpener {
 public:
  virtual ~BeneathOpener() = default;
  virtual const char* Name() const = 0;
  // Opens `relative` below the folder `dirFd` with open(2) flags and mode.
  // Components are separated by '/'; empty and "." components are skipped; an
  // empty name is the folder itself. A ".." component, an absolute name or a
  // symbolic link anywhere (the last component included) is refused. Returns
  // a descriptor (close-on-exec), or -1 with errno set (ELOOP or EXDEV for a
  // link or an escape).
  virtual int Open(int dirFd, const char* relative, int flags, mode_t mode) const = 0;
};

// The kernel's one-step open; fails with ENOSYS where the kernel lacks it.
const BeneathOpener& Beneath_Openat2();
// Component by component with O_NOFOLLOW.
const BeneathOpener& Beneath_Walk();
// True when openat2 works here (probed once).
bool Beneath_KernelHasOpenat2();
// The back end the engine uses: openat2 when the kernel has it, else the walk.
const BeneathOpener& Beneath_Chosen();

// Opens a folder to confine names to (O_RDONLY | O_DIRECTORY). Links in the
// folder's own path are followed: the folder itself is trusted. -1 with errno.
int Beneath_OpenRoot(const char* folder);

// Opens the folder `relative` below `rootFd` for reading (an fd fsync accepts);
// with `create`, missing folders are made (0755) on the way, each one below the
// one opened before it. -1 with errno.
int Beneath_OpenFolder(const BeneathOpener& opener, int rootFd, const char* relative, bool create);

// Replaces the file `relative` below `rootFd` whole with `size` bytes: the
// bytes go to a temporary file in the same folder, which is flushed to disk
// and renamed over the name; the folder is flushed after the rename. Missing
// folders are made. A name that is a link, or lies below one, is refused. A
// replaced file keeps its permission bits; a new one gets 0666 less the umask.
// Returns 0, or an errno value; on failure the old file is untouched and no
// temporary file is left.
int Beneath_ReplaceFile(const BeneathOpener& opener, int rootFd, const char* relative, const void* data,
                        size_t size);

// Removes the temporary files that replacements left in the folder `rootFd`
// and the folders below it (a process that ended between naming its temporary
// file and renaming it over the old name). Links are not followed. Returns how
// many were removed.
int Beneath_RemoveStaleTemporaries(int rootFd);

// Removes the regular file `relative` below `rootFd`. 0 or an errno value.
int Beneath_RemoveFile(const BeneathOpener& opener, int rootFd, const char* relative);

// Moves the regular file `from` below `fromRoot` to `to` below `toRoot`
// (folders of `to` made; a file there replaced), then flushes the folders.
// Links are refused as above. 0 or an errno value.
int Beneath_RenameFile(const BeneathOpener& opener, int fromRoot, const char* from, int toRoot, const char* to);
