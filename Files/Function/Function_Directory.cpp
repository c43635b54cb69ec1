// Folders, file listing, file-name parts, programs, the environment and the
// command-line parameters.
#include "Files/Function/Function_Directory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Function_Rows.h"
#include "Files/IO/FileAccess.h"
#include "Platform/EngineOptions.h"
#include "Files/Support/Support_Csv.h"
#include "Files/Run/Run_MainWindow.h"
#include "Linux/Process/Process.h"
#include "Platform/Console.h"
#include "Platform/Environment.h"
#include "Platform/FileName.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// These bits serve both as the attributes reported to scripts and as the mask that file_find_first
// takes.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrFolder = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// State of one search. All names are collected up front, current is the index of the name handed
// out last, and active is set only once at least one name was found.
struct FileFindList {
  bool active = false;
  int32_t current = 0;
  std::vector<std::string> names;
};
// There is a single search for the whole program, so starting one inside another discards the
// outer one.
FileFindList g_FileFindList;

// Releases whatever the result already holds before overwriting it, as SetText does too.
void SetReal(RValue* result, double d) {
  RValue_Free(result);
  RValue_SetReal(result, d);
}
void SetText(RValue* result, const std::string& s) {
  RValue_Free(result);
  RValue_SetStringN(result, s.data(), static_cast<int32_t>(s.size()));
}

// Lets callers choose the save or the bundle area by passing its path function. The text is copied
// into the returned string, since the buffer ends with this call.
std::string Resolve(int (*resolver)(char*, size_t, const char*), const char* name) {
  char path[FILE_PATH_MAX];
  resolver(path, sizeof path, name);
  return path;
}

// The save area wins, so a saved file hides a bundled one of the same name. An empty string means
// that neither area has it.
std::string ResolveRead(const char* name) {
  if (File_SaveExists(name)) return Resolve(File_SavePath, name);
  if (File_BundleExists(name)) return Resolve(File_BundlePath, name);
  return {};
}

uint32_t AttributesOf(const std::string& path, const char* leaf) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder, and a link whose target
  // is gone yields 0.
  if (stat(path.c_str(), &st) != 0) return 0;
  uint32_t bits = S_ISDIR(st.st_mode) ? kAttrFolder : kAttrArchive;
  // Asks whether this process may write to the path, which can differ from what the mode bits
  // alone suggest.
  if (access(path.c_str(), W_OK) != 0) bits |= kAttrReadOnly;
  // Hidden is judged by the leading dot of the leaf, so a caller that passes null does not get
  // this bit.
  if (leaf && leaf[0] == '.') bits |= kAttrHidden;
  // All four bits set above lie within 0x37, so they pass through unchanged.
  return bits & 0x37;
}

// Lists the folder of `pattern` (a resolved path whose last component may hold
// wildcards) and adds the names the mask takes.
void FindWorker(FileFindList& list, const std::string& pattern, uint32_t mask) {
  if (pattern.empty()) return;
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  // readdir gives no particular order and nothing sorts the names afterwards.
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // With FNM_PERIOD a leading dot must be written out, so "*" skips ".config" and ".*" finds it.
    if (fnmatch(leaf.c_str(), name, FNM_PERIOD) != 0) continue;
    const uint32_t bits = AttributesOf(folder + name, name);
    bool take;
    // Folders are added only when the mask has 0x10. Files are taken when the mask has no other
    // bit or shares one with them. So mask 0 gives files alone, 0x10 gives files and folders, and
    // 0x11 gives folders and read-only files.
    if (bits & kAttrFolder)
      take = (mask & kAttrFolder) != 0;
    else
      take = (mask & ~kAttrFolder) == 0 || (bits & mask) != 0;
    if (!take) continue;
    // file_find_first fills one list from two areas, so a name present in both is listed once.
    bool seen = false;
    for (const std::string& n : list.names) seen = seen || n == name;
    if (!seen) list.names.emplace_back(name);
  }
  closedir(dir);
}

// Assigning a fresh value resets the flag, the position and the names together.
void FindClose() { g_FileFindList = FileFindList{}; }

// ---- folders ----

TESSARO_BUILTIN(F_DirectoryExists) {
  const char* name = Arg_GetString(args, 0);
  bool found = false;
  if (name) {
    // The save area is tried first, and the bundle is looked at only if the folder is not there.
    const std::string save = Resolve(File_SavePath, name);
    found = !save.empty() && Directory_Exists(save.c_str());
    if (!found) {
      const std::string bundle = Resolve(File_BundlePath, name);
      found = !bundle.empty() && Directory_Exists(bundle.c_str());
    }
  }
  SetReal(result, found ? 1 : 0);
}

TESSARO_BUILTIN(F_DirectoryCreate) {
  const char* name = Arg_GetString(args, 0);
  const std::string path = name ? Resolve(File_SavePath, name) : std::string();
  if (!path.empty()) Directory_CreateRecursive(path.c_str());
  // The answer comes from looking at the folder afterwards, so one that already existed also gives
  // 1.
  SetReal(result, !path.empty() && Directory_Exists(path.c_str()) ? 1 : 0);
}

TESSARO_BUILTIN(F_DirectoryDestroy) {
  const char* name = Arg_GetString(args, 0);
  // Resolved in the save area alone, so a folder in the bundle is not reached.
  const std::string path = name ? Resolve(File_SavePath, name) : std::string();
  if (!path.empty()) Directory_Destroy(path.c_str());
}

// ---- listing ----

TESSARO_BUILTIN(F_FileFindFirst) {
  // The old search ends before anything else, so a null pattern or one without matches leaves no
  // earlier names behind for file_find_next.
  FindClose();
  const char* pattern = Arg_GetString(args, 0);
  const uint32_t mask = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  if (pattern) {
    // The save area goes first, so its names come first in the listing.
    FindWorker(g_FileFindList, Resolve(File_SavePath, pattern), mask);
    FindWorker(g_FileFindList, Resolve(File_BundlePath, pattern), mask);
  }
  if (g_FileFindList.names.empty()) {
    SetText(result, "");
    return;
  }
  g_FileFindList.active = true;
  SetText(result, g_FileFindList.names[0]);
}

TESSARO_BUILTIN(F_FileFindNext) {
  FileFindList& list = g_FileFindList;
  // At the end current stays on the last name, so further calls keep returning empty text. With
  // three names the index goes 0, 1, 2 and then 2 + 1 < 3 fails.
  if (list.active && list.current + 1 < static_cast<int32_t>(list.names.size())) {
    ++list.current;
    SetText(result, list.names[list.current]);
    return;
  }
  SetText(result, "");
}

TESSARO_BUILTIN(F_FileFindClose) { FindClose(); }

TESSARO_BUILTIN(F_FileAttributes) {
  const char* name = Arg_GetString(args, 0);
  const std::string path = name ? ResolveRead(name) : std::string();
  // A name found in neither area gives 0. The null leaf means that the hidden bit is not reported
  // here.
  SetReal(result, path.empty() ? 0 : AttributesOf(path, nullptr));
}

// ---- file-name parts ----

TESSARO_BUILTIN(F_FilenameName) {
  SetText(result, File_GetName(Arg_GetString(args, 0)));
}

TESSARO_BUILTIN(F_FilenameExt) {
  SetText(result, File_GetExtension(Arg_GetString(args, 0)));
}

TESSARO_BUILTIN(F_FilenameDrive) {
  SetText(result, File_GetDrive(Arg_GetString(args, 0)));
}

TESSARO_BUILTIN(F_FilenameChangeExt) {
  const char* name = Arg_GetString(args, 0);
  const char* ext = Arg_GetString(args, 1);
  if (!name) {
    SetText(result, "");
    return;
  }
  std::string s = name;
  const std::string e = ext ? ext : "";
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) {
    // The old dot goes together with the old extension, so the new one must bring its own: "a.txt"
    // with ".bak" gives "a.bak", and with an empty extension it gives "a".
    s = s.substr(0, dot) + e;
  } else {
    // Without an old extension the dot is supplied if needed, so "a" with "bak" gives "a.bak". An
    // empty extension leaves the name as it was.
    if (!e.empty() && e[0] != '.') s += '.';
    s += e;
  }
  SetText(result, s);
}

// The folder part of the name, or of its resolved path when the name has none.
std::string FolderPart(const char* name, bool keepSeparator) {
  // The returned buffer belongs to this function, so it is copied into s before being freed. The
  // same holds for the second call below.
  char* dir = Path_ExtractDirectory(name, keepSeparator);
  std::string s = dir ? dir : "";
  MemoryManager_Free(dir);
  if (!s.empty()) return s;
  // A bare name is looked up in the save area and then in the bundle. If it exists in neither,
  // there is no folder to report.
  const std::string resolved = ResolveRead(name);
  if (resolved.empty()) return {};
  dir = Path_ExtractDirectory(resolved.c_str(), keepSeparator);
  s = dir ? dir : "";
  MemoryManager_Free(dir);
  return s;
}

TESSARO_BUILTIN(F_FilenameDir) {
  const char* name = Arg_GetString(args, 0);
  if (!name) {
    Error_Report("null string passed to filename_dir");
    return;
  }
  std::string s = FolderPart(name, false);
  // The size test keeps a lone "/" intact, so the root folder does not turn into empty text.
  if (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  SetText(result, s);
}

TESSARO_BUILTIN(F_FilenamePath) {
  const char* name = Arg_GetString(args, 0);
  if (!name) {
    Error_Report("null string passed to filename_path");
    return;
  }
  std::string s = FolderPart(name, true);
  // Makes sure that a file name can be appended directly. Empty text stays empty, since adding a
  // slash would turn it into the root.
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s += '/';
  SetText(result, s);
}

// ---- programs, environment, parameters ----

TESSARO_BUILTIN(F_ExecuteProgram) {
  const char* program = Arg_GetString(args, 0);
  const char* arguments = Arg_GetString(args, 1);
  const bool wait = Arg_GetBool(args, 2);
  // The script gets 0 once the program has started and -1 if it could not be started. It does not
  // receive the exit code.
  if (!File_RunProgram(program, arguments, nullptr, wait)) {
    g_ReleaseConsole->Output("Cannot execute %s\n", program ? program : "");
    SetReal(result, -1);
    return;
  }
  SetReal(result, 0);
}

TESSARO_BUILTIN(F_ExecuteShell) {
  const char* file = Arg_GetString(args, 0);
  // With no file name nothing is opened, and the answer is 0, the same as for success.
  if (!file || !*file) {
    SetReal(result, 0);
    return;
  }
  if (!File_ShellOpen(file, Arg_GetString(args, 1), nullptr)) {
    g_ReleaseConsole->Output("Cannot execute %s\n", file);
    SetReal(result, -1);
    return;
  }
  SetReal(result, 0);
}

TESSARO_BUILTIN(F_ParameterCount) {
  SetReal(result, Parameter_Count());
}

TESSARO_BUILTIN(F_ParameterString) {
  const char* p = Parameter_String(Arg_GetInt32(args, 0));
  SetText(result, p ? p : "");
}

TESSARO_BUILTIN(F_EnvironmentGetVariable) {
  char* value = Platform_GetEnvironmentVariable(Arg_GetString(args, 0));
  // The value is copied into the result before the buffer is freed. An unset variable reads as
  // empty text.
  SetText(result, value ? value : "");
  MemoryManager_Free(value);
}

TESSARO_BUILTIN(F_LoadCsv) {
  // A number is refused here and not converted to a file name.
  if (args[0].Kind() != VALUE_STRING) {
    Error_Report("load_csv - parameter should be a filename");
    SetReal(result, -1);
    return;
  }
  SetReal(result, CSV_LoadToGrid(Arg_GetString(args, 0)));
}

// Each row gives the script name, the function and its argument count. load_csv is not among them,
// as LoadCsv_RegisterFunctions adds it separately.
constexpr BuiltinRow kRows[] = {
    {"directory_exists", &F_DirectoryExists, 1},
    {"directory_create", &F_DirectoryCreate, 1},
    {"directory_destroy", &F_DirectoryDestroy, 1},
    {"file_find_first", &F_FileFindFirst, 2},
    {"file_find_next", &F_FileFindNext, 0},
    {"file_find_close", &F_FileFindClose, 0},
    {"file_attributes", &F_FileAttributes, 2},
    {"filename_name", &F_FilenameName, 1},
    {"filename_path", &F_FilenamePath, 1},
    {"filename_dir", &F_FilenameDir, 1},
    {"filename_drive", &F_FilenameDrive, 1},
    {"filename_ext", &F_FilenameExt, 1},
    {"filename_change_ext", &F_FilenameChangeExt, 2},
    {"execute_program", &F_ExecuteProgram, 3},
    {"execute_shell", &F_ExecuteShell, 2},
    {"parameter_count", &F_ParameterCount, 0},
    {"parameter_string", &F_ParameterString, 1},
    {"environment_get_variable", &F_EnvironmentGetVariable, 1},
};

}  // namespace

bool Directory_Destroy(const char* path) {
  if (!path || !*path) return false;
  // remove_all removes a symbolic link itself and never what it points to.
  std::error_code ec;
  // The error_code form reports failures through ec instead of throwing. A path that does not
  // exist is no error, so the function then returns true.
  std::filesystem::remove_all(path, ec);
  return !ec;
}

bool File_RunProgram(const char* program, const char* arguments, const char* folder, bool wait) {
  return Process_Run(program, arguments, folder, wait, &Win32_ProcessMessages);
}

bool File_ShellOpen(const char* file, const char* parameters, const char* folder) {
  return Process_ShellOpen(file, parameters, folder);
}

// Gives code outside this file a way to drop the search, whose state is private here.
void FileFind_Reset() { FindClose(); }

void LoadCsv_RegisterFunctions() { Function_Add("load_csv", &F_LoadCsv, 1); }

void Directory_RegisterFunctions() {
  // Clears any search left from before, so the built-ins start without one.
  FindClose();
  Function_AddRows(kRows);
}
