// File access confined to the program folder (read-only) and the save area.
//
// Every name a game uses is resolved through File_BundlePath (reads from the
// program folder) or File_SavePath (everything written). Names are UTF-8 and
// are normalised lexically ('.', '..', repeated '/') before they are tested,
// so a name cannot climb out of the folder it resolves into.
//
// The operations on resolved paths below (reads, tests, opens, writes) open a
// path that lies in the save area, the parent game's save area or the program
// folder relative to that folder, following no symbolic link below it, so a
// folder swapped for a link after the name was resolved leads nowhere else.
// Whole files are written to a temporary file in the same folder, flushed to
// disk and renamed over the name: a crash leaves the old file or the new one,
// and a failed write leaves the old file and is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Allow-list node: an exact file or a folder prefix that may be used although
// it lies outside the folder it would resolve into.
struct PathList {
  PathList* next;
  char* path;
  bool prefix;
};

extern PathList* g_BundleAllowList;
extern PathList* g_SaveAllowList;
// Set from option bit 28: names outside both places are used unchanged.
extern bool g_FileSandboxDisabled;

// The places. Folders end in '/'. The parent save folder is only set while a
// game launched by another game runs (else empty).
void File_SetFolders(const std::string& programFolder, const std::string& saveFolder,
                     const std::string& workingDirectory);
void File_SetParentSaveFolder(const std::string& folder);
std::string File_ProgramFolder();
std::string File_SaveFolder();
std::string File_WorkingDirectory();

// Largest resolved path the resolvers hand out (the callers' buffers).
constexpr size_t FILE_PATH_MAX = 2048;

// Both return 0 with the resolved path in `result` (empty when refused), or
// -1 and the empty text when `name` is null. A result that would not fit in
// `capacity` bytes is refused like a name outside the places.
int File_BundlePath(char* result, size_t capacity, const char* name);
int File_SavePath(char* result, size_t capacity, const char* name);

bool File_BundleExists(const char* name);
bool File_SaveExists(const char* name);
// Whole file as a new memory-manager block with a NUL after the data; null when missing.
char* File_ReadBundleFile(const char* name, size_t* size);
char* File_ReadSaveFile(const char* name, size_t* size);
// Writes the block as the whole file (folders made); false, with a line on
// the release console, when it could not be written whole.
bool File_WriteSaveFile(const char* name, const void* data, size_t size);
bool File_DeleteSaveFile(const char* name);
// Removes what whole-file writes of an earlier run left half done in the save
// area: their temporary files. Run at start-up, once the save area is known.
void File_RemoveStaleTemporaries();

char* File_ReadWholeUtf8(const char* path, size_t* size);
// File_WriteSaveFile for a path already resolved.
bool File_WriteWholeUtf8(const char* path, const void* data, size_t size);
// Moves a regular file to a new resolved path (its folders made); true on success.
bool File_RenameUtf8(const char* from, const char* to);
FILE* File_OpenUtf8(const char* path, const char* mode);
bool File_ExistsUtf8(const char* path);
void File_CreateDirectoryForPath(const char* path);
bool Directory_CreateRecursive(const char* path);
bool Directory_CreateOne(const char* path);
bool Directory_Exists(const char* path);
bool File_Exists(const char* path);
// Engine start: takes the temporary folder ($TMPDIR when absolute, else /tmp/).
void File_InitTempDirectory();
void File_InitPlatform();
void File_ShutdownPlatform();

void PathList_Add(PathList** head, const char* path, bool prefix);
bool PathList_Contains(const PathList* list, const char* path);
bool PathList_MatchesPrefix(const PathList* list, const char* path);
void PathList_Free(PathList** head);

// Lexical normalisation of an absolute or relative path against `base`
// (a folder): the result is absolute, uses '/', and has no '.', '..' or
// repeated separators. ".." above the root stays at the root.
std::string Path_Normalise(const std::string& path, const std::string& base);
// True when `path` lies in `folder` (or is it), comparing whole components.
bool Path_IsInside(const std::string& path, const std::string& folder);
