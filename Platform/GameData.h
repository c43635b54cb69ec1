// The loaded game as every floor reads it: the engine-wide settings its header
// carries, the loader's state and the bounds-checked readers of the loaded
// block. Finding the file and the passes over its chunks are the entry's
// (Files/Runner/GameLoader.h).
#pragma once

#include <cstddef>
#include <cstdint>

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
  bool failureLogged = false;     // this pass logged its first failure
};
extern GameDataState g_GameData;

// ---------------------------------------------------------------------------
// Reading the loaded block.

// Whether the block is a container whose length matches its size (the only
// data either pass reads).
bool GameData_IsContainer(const uint8_t* data, size_t size);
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
// ends that game (the running flag cleared) so the launcher comes back.
void GameData_EndAfterLoadError();

// What ends the process after a load error or an unhandled script exception:
// the default calls std::exit; the program puts in the entry's, which stops
// its services first; tests put in one that throws or records the code.
class GameDataExit {
 public:
  virtual ~GameDataExit() = default;
  virtual void Exit(int code);
};
void GameData_SetExit(GameDataExit* exit);  // null: back to the program's own
// Ends the process with `code` through the exit in place.
void GameData_Exit(int code);
