// The game data file: the loaded block, the two passes over its chunks and the
// engine-wide settings its header carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"

// ---------------------------------------------------------------------------
// Engine-wide settings read from the game header.
extern bool g_ScriptObjectLibrary;   // option flags bit 15
extern bool g_DebugMode;             // header debug flag (`debug_mode`)
extern bool g_ExternalCallsRestricted;  // option flags bit 12, a launched game, or "-steam"
extern const char* g_ConfigName;     // "Default" when the header names none
extern const char* g_GameProjectName;
extern const char* g_GameDisplayName;
extern uint32_t g_GameId;
extern uint8_t g_GameGuid[16];
extern uint32_t g_InitialWindowWidth;
extern uint32_t g_InitialWindowHeight;
extern uint32_t g_GameOptionFlags;   // +68; bit 0 cleared under "-inawindow"
extern int64_t g_GameOptionFlags2;   // +112; -1 before bytecode version 12
extern uint32_t g_SteamAppId;
extern int g_BytecodeVersion;        // V
extern bool g_NewCodeFormat;         // V >= 15
extern int g_HeaderGeneration;       // 800, or 700 after a "GEN7"/"GENL" full pass

// Option flag bits of the header that the engine reads.
enum : uint32_t {
  OPTION_FULLSCREEN = 1u << 0,
  OPTION_SHOW_CURSOR = 1u << 5,
  OPTION_RESIZABLE = 1u << 6,
  OPTION_NO_EXTERNAL_CALLS = 1u << 12,
  OPTION_ROAMING_SAVE = 1u << 13,
  OPTION_SCRIPT_OBJECT_LIBRARY = 1u << 15,
  OPTION_BUILTIN_SPLASH = 1u << 16,
};

// What the loader needs to know of the command line and the launch.
struct GameDataSwitches {
  bool inAWindow = false;    // "-inawindow"
  bool launchedGame = false; // this game was launched by another game
  bool headless = false;     // "-headless"
};
extern GameDataSwitches g_GameDataSwitches;

// ---------------------------------------------------------------------------
// Loader state kept for the whole run.
struct GameDataState {
  uint8_t* data = nullptr;     // the whole file (owned by the caller of the passes)
  size_t size = 0;
  uint8_t* header = nullptr;   // the header chunk's data
  uint32_t headerLength = 0;
  uint32_t stringCount = 0;    // "STRG"
  uint32_t stringListOffset = 0;  // file offset of the string offset list
  uint32_t globalInitCount = 0;   // "GLOB"
  uint32_t globalInitListOffset = 0;
  uint32_t gameEndCount = 0;      // "GMEN"
  uint32_t gameEndListOffset = 0;
  int globalVariableCount = 0;    // "VARI" counts, replaced by the compiled game's
  int instanceVariableCount = 0;
  bool failed = false;            // a pass found the file malformed
  char failure[256] = {};         // the text of the first failure
};
extern GameDataState g_GameData;

// ---------------------------------------------------------------------------
// The passes.

// "Get Resolution": reads only the header, code, strings and variables.
// False when the file is malformed (the failure is logged).
bool GameData_Prepass(uint8_t* data, size_t size);
// Whether the block is a container whose length matches its size (the only
// data either pass reads).
bool GameData_IsContainer(const uint8_t* data, size_t size);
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

// Bounds-checked access to the loaded block (all offsets from the file start).
bool GameData_U32(uint64_t offset, uint32_t* out);
// A text reference (header names, record names, every "offset of a text" in
// the file): `offset` is the text's first byte, and the text runs to its NUL.
// 0 gives null and true; false when the text and its NUL do not lie inside
// the loaded file. Only the string table's entries are offsets of string
// records (GameData_StringAt).
bool GameData_Text(uint32_t offset, const char** out);
// The same over a view of the file that a chunk reader was handed: `file` is
// the start of the file and `size` the bytes it may read.
bool GameData_Text(const uint8_t* file, uint64_t size, uint32_t offset, const char** out);
// The text of entry i of the string table (its offset points at the string
// record's length word), or null when there is no such entry or its record
// does not lie wholly inside the file.
const char* GameData_StringAt(uint32_t index);
// The code ids of "GLOB" and "GMEN".
bool GameData_GlobalInitId(uint32_t i, int32_t* id);
bool GameData_GameEndId(uint32_t i, int32_t* id);

// Records a malformed-file failure: logs "Error loading game data: <text>" on
// the main console (once per pass) and marks the load failed. Always false.
bool GameData_Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process after a load error (exit code 1), or, for a launched game,
// ends that game so the launcher comes back.
void GameData_EndAfterLoadError();

// What ends the process after a load error: the program's own calls
// std::exit; tests put in one that throws or records the code.
class GameDataExit {
 public:
  virtual ~GameDataExit() = default;
  virtual void Exit(int code);
};
void GameData_SetExit(GameDataExit* exit);  // null: back to the program's own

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

// Hook for the INI reader (it comes with the INI files): loads "options.ini",
// keeps it as the options INI unless a launched game keeps its launcher's, then
// reads the virtual buttons and applies the options. Null: the file is only noted.

