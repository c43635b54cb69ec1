// Files that an installer flattened into one folder carry their folders in
// their names, joined by '@' ("data@levels@one.txt"): they are moved back to
// data/levels/one.txt, the folders being created.
//
// Only the program folder is handled; a name with an empty, "." or ".." part
// is left alone, and neither the file nor a folder on the way may be a
// symbolic link, so no name can move a file outside the folder. Hidden
// (dot) files, read-only files, non-regular files and names of 2,048 bytes or
// more stay where they are, as does a file whose target already exists.
#pragma once

// Unpacks the program folder once per process; returns the number of files moved.
int Win32_UnpackAtPaths();
// The same for the given folder.
int Win32_UnpackAtPathsIn(const char* folder);
