// Loads arbitrary bytes as a game data file, both passes, and frees it again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/VariableNames.h"
#include "Files/Runner/DebugInfo.h"
#include "Files/Runner/GameData.h"
#include "Files/Variable/Variable.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool FindFunction(const char* name, int* id) {
  static const char* kNames[] = {"draw_text", "show_message", "tsl_Script_scr_a"};
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(name, kNames[i]) == 0) {
      *id = i == 2 ? 100000 : i;
      return true;
    }
  return false;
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
  g_pfnGameDataExit = [](int) {};
  g_pfnCodeFunctionFind = FindFunction;
  UseBuiltinVariables();
  g_GameDataSwitches = {};
  g_GameDataSwitches.launchedGame = size > 0 && (data[size - 1] & 1);
  g_LayerMode = g_ScriptObjectLibrary = false;

  std::vector<uint8_t> block(data, data + size);
  uint8_t* p = block.empty() ? nullptr : block.data();
  GameData_Prepass(p, block.size());
  GameData_ProcessChunks(p, block.size());
  for (uint32_t i = 0; i < 4; ++i) {
    int32_t id;
    GameData_GlobalInitId(i, &id);
    GameData_GameEndId(i, &id);
    GameData_StringAt(i);
  }
  Code_Variable_Name("tsl_Script_scr_a", -7, 100001);
  Code_Variable_Name(nullptr, -1, 100000);
  // The same bytes as a debug companion.
  GameData_ReadDebugInfo(data, size);
  for (int i = -1; i < 4; ++i) GameData_GetDebugInfo(i);
  GameData_Free();
  Code_Variable_ResetForTests();
  return 0;
}
