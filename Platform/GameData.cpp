// The loaded game as every floor reads it: the header's settings, the loader's
// state and the bounds-checked readers of the loaded block. The passes over the
// chunks are the entry's (Files/Runner/GameLoader.h).
#include "Platform/GameData.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/RunState.h"

bool g_ScriptObjectLibrary = false;
bool g_DebugMode = false;
bool g_ExternalCallsRestricted = false;
const char* g_ConfigName = "Default";
const char* g_GameProjectName = nullptr;
const char* g_GameDisplayName = nullptr;
uint32_t g_GameId = 0;
uint8_t g_GameGuid[16] = {};
uint32_t g_InitialWindowWidth = 0;
uint32_t g_InitialWindowHeight = 0;
uint32_t g_GameOptionFlags = 0;
int64_t g_GameOptionFlags2 = -1;
uint32_t g_SteamAppId = 0;
int g_BytecodeVersion = 0;
bool g_NewCodeFormat = false;
int g_HeaderGeneration = 800;
GameDataSwitches g_GameDataSwitches;
GameDataState g_GameData;

namespace {

GameDataExit s_processExit;
// Never null: GameData_SetExit puts the process exit back when it is given null, so calls through
// it need no check.
GameDataExit* s_exit = &s_processExit;

}  // namespace

bool GameData_Fail(const char* format, ...) {
  g_GameData.failed = true;
  // Later failures still set the failed mark but leave the first text in place; a text longer than
  // 255 characters is cut to fit.
  if (!g_GameData.failureLogged) {
    g_GameData.failureLogged = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_GameData.failure, sizeof g_GameData.failure, format, args);
    va_end(args);
    g_ReleaseConsole->Output("Error loading game data: %s\n", g_GameData.failure);
  }
  return false;
}

void GameDataExit::Exit(int code) { std::exit(code); }
void GameData_SetExit(GameDataExit* exit) { s_exit = exit ? exit : &s_processExit; }
void GameData_Exit(int code) { s_exit->Exit(code); }

void GameData_EndAfterLoadError() {
  if (g_GameDataSwitches.launchedGame) {
    // Control returns to the caller here, so code after the call still runs, unlike with the
    // default exit.
    g_Running = 0;  // the run loop's Run_EndGame
    return;
  }
  s_exit->Exit(1);
}

bool GameData_U32(uint64_t offset, uint32_t* out) {
  // The offset is tested first because the subtraction is unsigned and would wrap for an offset
  // past the end. With size 10, offset 6 leaves 4 bytes and passes, offset 7 leaves 3 and fails.
  if (!g_GameData.data || offset > g_GameData.size || g_GameData.size - offset < 4) return false;
  *out = Bytes_U32(g_GameData.data + offset);
  return true;
}

bool GameData_Text(const uint8_t* file, uint64_t size, uint32_t offset, const char** out) {
  *out = nullptr;
  if (offset == 0) return true;
  if (!file || offset >= size) return false;
  const uint8_t* text = file + offset;
  // The search is bounded by the bytes left, so a text without its NUL is refused instead of being
  // read past the end.
  if (!std::memchr(text, 0, size - offset)) return false;
  *out = reinterpret_cast<const char*>(text);
  return true;
}

bool GameData_Text(uint32_t offset, const char** out) {
  return GameData_Text(g_GameData.data, g_GameData.size, offset, out);
}

namespace {

// A string record of the string table: {u32 length, the bytes, NUL}, `offset`
// at its length word. The record must lie wholly inside the file.
bool StringRecordText(uint32_t offset, const char** out) {
  *out = nullptr;
  if (offset == 0) return true;
  uint32_t length = 0;
  if (!GameData_U32(offset, &length)) return false;
  const uint64_t text = uint64_t(offset) + 4;
  // The length read above proved that text is at most size, so the subtraction cannot wrap, and
  // the 64-bit sum keeps a length of 0xFFFFFFFF from becoming 0. With size 20 and offset 8, 8
  // bytes remain, so the length may be at most 7.
  if (uint64_t(length) + 1 > g_GameData.size - text) return false;
  if (g_GameData.data[text + length] != 0) return false;
  *out = reinterpret_cast<const char*>(g_GameData.data + text);
  return true;
}

}  // namespace

const char* GameData_StringAt(uint32_t index) {
  if (index >= g_GameData.stringCount) return nullptr;
  uint32_t offset = 0;
  const char* text = nullptr;
  // The position is computed in 64 bits so that a large list offset or index cannot wrap round to
  // a readable place.
  if (!GameData_U32(uint64_t(g_GameData.stringListOffset) + 4ull * index, &offset)) return nullptr;
  // A list entry of 0 succeeds with a null text, so it gives null just as a bad record does.
  return StringRecordText(offset, &text) ? text : nullptr;
}

namespace {
bool IdAt(uint32_t listOffset, uint32_t count, uint32_t i, int32_t* id) {
  uint32_t v = 0;
  // On either failure the id is left unwritten, so the result must be checked before it is used.
  if (i >= count || !GameData_U32(uint64_t(listOffset) + 4ull * i, &v)) return false;
  *id = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool GameData_GlobalInitId(uint32_t i, int32_t* id) {
  return IdAt(g_GameData.globalInitListOffset, g_GameData.globalInitCount, i, id);
}

bool GameData_GameEndId(uint32_t i, int32_t* id) {
  return IdAt(g_GameData.gameEndListOffset, g_GameData.gameEndCount, i, id);
}

bool GameData_IsContainer(const uint8_t* data, size_t size) {
  if (!data || size < 8) return false;
  // The stored length leaves out the first 8 bytes: a block of 108 bytes must say 100. Widening
  // before the addition keeps a huge length from wrapping to a small size.
  return static_cast<uint64_t>(Bytes_U32(data + 4)) + 8 == size;
}
