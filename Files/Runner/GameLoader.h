// The data-file loader of the entry: finding and reading the game file and the
// two passes over its chunks, which call the chunk owners. What the passes
// read and fill (the header's settings, the loader's state, the readers of the
// block) is the base's, Platform/GameData.h. The run loop reaches the loader
// through the interface it owns (Files/Run/Run_GameLoader.h), which
// Runner_InstallLoader fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/GameData.h"

// ---------------------------------------------------------------------------
// The passes.

// "Get Resolution": reads only the header, code, strings and variables.
// False when the file is malformed (the failure is logged).
bool GameData_Prepass(uint8_t* data, size_t size);
// "GEN8" of the full pass.
bool GameData_ReadGEN8(uint8_t* header, uint32_t length);
// Logs "LoadGameData()" and runs the full pass over the block of the prepass.
bool LoadGameData();
// "Do The Work"'s loading step: LoadGameData, and on failure the main-console
// line "Failed to load the game" (start-up then stops before the preparation).
bool GameData_LoadForStartUp();
// The full pass: false for no data, an unknown chunk or a malformed file.
bool GameData_ProcessChunks(uint8_t* data, size_t size);
// Forgets the block and the loader's lists (shutdown).
void GameData_Free();

// ---------------------------------------------------------------------------
// Finding and reading the file ("RunnerLoadGame").

extern std::string g_LauncherGameFile;  // the first game file loaded in this process
// Finds and reads the data file, "options.ini" and the ".qbdebug" companion; the
// block is then g_GameData.data. Always false (the caller ignores it).
bool RunnerLoadGame();
// The path of "options.ini" beside a game file, and of its debug companion ("" when none).
std::string GameData_OptionsIniPath(const std::string& gamePath);
std::string GameData_DebugCompanionPath(const std::string& gamePath);
void GameData_ReleaseFileBlock();

// Hands the loader's steps to the run loop's start-up and shutdown
// (g_RunGameLoader): the entry's set-up, before the first pass.
void Runner_InstallLoader();
