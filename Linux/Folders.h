// The folders the engine works with: the executable and its folder (the
// program folder), the game data file's folder, the per-user save area and the
// temporary folder. Every folder text ends in '/'.
//
// The save area is $XDG_DATA_HOME/<project name>/ ($HOME/.local/share/<name>/
// when XDG_DATA_HOME is unset or not absolute); it is created when missing.
#pragma once

#include <cstddef>

// The executable's path (cached; empty when it cannot be found).
const char* Win32_GetExecutablePath();
// The folder of the executable (cached).
const char* Folder_GetProgramFolder();
// The folder of the game data file named with Folder_SetGameFile, built once
// and cached; empty when no game file is known.
const char* Win32_GetGameFolder();
// Names the game data file (null or empty: none; a path too long is dropped)
// and forgets the cached game folder.
void Folder_SetGameFile(const char* path);

// The save area of the game. Empty while the project name is empty; a name
// that could leave the data folder ('/', ".", "..") gives no save area either.
const char* Win32_GetSaveFolder();
// The cached save area is replaced (the relaunch hands one over) or cleared.
void Folder_SetSaveFolder(const char* folder);
// The game's project name (read from the game header), which names the save area.
void Folder_SetProjectName(const char* name);

// $TMPDIR (when absolute) or /tmp/.
const char* Folder_GetTempFolder();

// Creates the folder and its missing parents; true when it exists afterwards.
bool Folder_CreatePath(const char* path);
