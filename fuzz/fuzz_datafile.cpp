// Loads arbitrary bytes as a game data file, both passes, then walks what was
// read (rooms built into a run-time room, objects, scripts, paths, timelines)
// and frees everything as the shutdown does, so no input leaves memory behind
// for the next. The container's length word is set to the input's length
// first (unless bit 1 of the last byte is set), so that inputs which grow or
// shrink still reach the chunks; the same bytes are also read as a debug
// companion.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Function.h"
#include "Files/Code/VariableNames.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Code/DebugInfo.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Variable/Variable.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Built-in rows 0 to 2 of the table (scripts come from each input's own
// script chunk).
void NoBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void UseFunctions() {
  static bool done = false;
  if (done) return;
  done = true;
  Function_Free();
  for (const char* name : {"draw_text", "show_message", "abs"}) Function_Add(name, &NoBuiltin, -1);
}

// Built-in variable 4 is "score", as in the loader's tests.
void UseBuiltinVariables() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const char* name : {"x", "y", "image_index", "room", "score"}) Variable_BuiltIn_Add(name, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  fuzz::UseNullDevices();
  fuzz::KeepProcessAfterLoadError();
  UseFunctions();
  UseBuiltinVariables();
  g_GameDataSwitches = {};
  g_GameDataSwitches.launchedGame = size > 0 && (data[size - 1] & 1);
  g_LayerMode = g_ScriptObjectLibrary = false;

  std::vector<uint8_t> block(data, data + size);
  if (block.size() >= 8 && !(data[size - 1] & 2)) fuzz::PutU32(block, 4, static_cast<uint32_t>(block.size() - 8));
  uint8_t* p = block.empty() ? nullptr : block.data();
  const bool first = GameData_Prepass(p, block.size());
  const bool loaded = GameData_ProcessChunks(p, block.size()) && first;
  for (uint32_t i = 0; i < 4; ++i) {
    int32_t id;
    GameData_GlobalInitId(i, &id);
    GameData_GameEndId(i, &id);
    GameData_StringAt(i);
  }
  Code_Variable_Name("tsl_Script_scr_a", -7, 100001);
  Code_Variable_Name(nullptr, -1, 100000);
  if (loaded) {
    for (int32_t i = -1; i <= Script_GetCount(); ++i) Script_Find(Script_GetFullName(i));
    for (int32_t i = 0; i < Path_Count(); ++i) Path_Find(Path_Name(i));
    for (int32_t i = 0; i < TimeLine_Count(); ++i) TimeLine_Find(TimeLine_Name(i));
    for (int32_t i = 0; i < ObjectRegistry_Count(); ++i) Object_FindByName(Object_Name(i));
    fuzz::BuildEveryRoom();
  }
  // The same bytes as a debug companion.
  GameData_ReadDebugInfo(data, size);
  for (int i = -1; i < 4; ++i) {
    GameData_GetDebugInfo(i);
    std::vector<int32_t> words;
    std::string text;
    GameData_DebugRecord(i, &words, &text);
    GameData_DebugInstanceName(uint32_t(i));
  }

  fuzz::FreeGame();
  Code_Variable_ResetForTests();
  return 0;
}
