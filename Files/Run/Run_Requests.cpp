// Game requests, the game-end code run, the screen save and the room and
// game built-ins.
#include "Files/Run/Run_Requests.h"

#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/IO/FileAccess.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Requests.h"
#include "Platform/RunState.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

// Turns the game's requests into values the main loop picks up: a restart or an end leaves a
// negative code in g_NewRoom. Ending also runs the game-end scripts at once, with g_GameEndRunning
// set meanwhile so that a game_end call among them does not start a second end. The built-ins read
// their arguments and hand them to these commands or to the room functions, and they become
// callable by name once the row table is registered.
uint8_t g_GameEndRunning = 0;

namespace {

// Both codes are negative, so they share g_NewRoom with room indices without being taken for one.
constexpr int32_t kRequestEndGame = -100;
constexpr int32_t kRequestRestart = -200;

}  // namespace

void Command_GameRestart() {
  g_NewRoom = kRequestRestart;
  g_TransitionKind = 0;
  if (g_LayerMode && !g_DebugMode) Debug_QueueMessage(2, "Game restarted");
}

void Command_GameEnd() {
  if (g_DebugRestartPending) return;
  g_GameEndRunning = 1;
  // The destructor clears the flag on a normal return and also when a script throws.
  struct Running {
    ~Running() { g_GameEndRunning = 0; }
  } running;
  // The list runs once per game, also when one of its scripts throws.
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < g_GameData.gameEndCount; i++) {
    int32_t id = -1;
    if (!GameData_GameEndId(i, &id)) break;
    ids.push_back(id);
  }
  // The ids are already copied, so the count can drop to zero before the first script runs; a
  // later call then finds no scripts and just makes the request.
  g_GameData.gameEndCount = 0;
  auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
  for (int32_t id : ids) {
    // The id is passed with its top bit set: 5 becomes 0x80000005.
    CCode* code = new CCode(static_cast<int32_t>(static_cast<uint32_t>(id) | 0x80000000u), false);
    RValue result;
    RValue_Init(&result);
    struct Release {
      CCode* code;
      RValue* result;
      ~Release() {
        RValue_Free(result);
        delete code;
      }
    } release{code, &result};
    Code_ExecuteChecked(global, global, code, &result, 0);
  }
  // Written after the scripts, so it replaces a room request made by one of them.
  g_NewRoom = kRequestEndGame;
  g_TransitionKind = 0;
}

void Run_EndGame(int32_t argc, RValue* args) {
  // The exit code is stored even while the list runs; just the second end is held back.
  if (argc > 0 && args) g_ExitCode = Arg_GetInt32(args, 0);
  if (!g_GameEndRunning) Command_GameEnd();
}

void Command_ScreenSave(const char* name) {
  if (!name || !*name) {
    Error_Report("Trying to save screen to empty image file name.");
    return;
  }
  int w = 0, h = 0;
  uint8_t* pixels = GR_ReadPixels(GR_GetBackBufferWidth(), GR_GetBackBufferHeight(), 0, 0, &w, &h);
  if (!pixels) return;
  if (!write_png_file(name, pixels, w, h)) g_ReleaseConsole->Output("Unable to write screen save %s\n", name);
  MEM_FREE(pixels);
}

// ---------------------------------------------------------------------------
// Built-ins.
namespace {

TESSARO_BUILTIN(F_RoomGoto) { Command_RoomGoto(Arg_GetInt32(args, 0)); }
TESSARO_BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
TESSARO_BUILTIN(F_RoomGotoNext) { Command_RoomGotoNext(); }
TESSARO_BUILTIN(F_RoomGotoPrevious) { Command_RoomGotoPrevious(); }

TESSARO_BUILTIN(F_RoomNext) {
  const int32_t n = Arg_GetInt32(args, 0);
  // Gives -1 for a room that does not exist as well as for the last one.
  RValue_SetReal(result, (Room_Exists(n) && n != Room_Last()) ? Room_Next(n) : -1);
}

TESSARO_BUILTIN(F_RoomPrevious) {
  const int32_t n = Arg_GetInt32(args, 0);
  RValue_SetReal(result, (Room_Exists(n) && n != Room_First()) ? Room_Previous(n) : -1);
}

TESSARO_BUILTIN(F_GameRestart) { Command_GameRestart(); }
TESSARO_BUILTIN(F_GameEnd) { Run_EndGame(argc, args); }

// The number is the argument count; -1 leaves it open, since game_end's exit code is optional.
constexpr BuiltinRow kRows[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_restart", F_RoomRestart, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_next", F_RoomNext, 1},
    {"room_previous", F_RoomPrevious, 1},
    {"game_restart", F_GameRestart, 0},
    {"game_end", F_GameEnd, -1},
};

}  // namespace

void Requests_RegisterFunctions() {
  Function_AddRows(kRows);
}
