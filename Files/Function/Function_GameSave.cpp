// game_save, game_load, game_save_buffer and game_load_buffer.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Run/Run_GameSave.h"

namespace {

// Puts four save and load calls within reach of scripts: the two file forms pass on a string and
// set no result, while the two buffer forms pass on an integer and answer 1 or 0.
TESSARO_BUILTIN(F_GameSave) { Game_Save(Arg_GetString(args, 0)); }

TESSARO_BUILTIN(F_GameLoad) { Game_Load(Arg_GetString(args, 0)); }

TESSARO_BUILTIN(F_GameSaveBuffer) {
  // Lets go of whatever result held before the number overwrites it.
  RValue_Free(result);
  RValue_SetReal(result, Game_SaveToBuffer(Arg_GetInt32(args, 0)) ? 1 : 0);
}

TESSARO_BUILTIN(F_GameLoadBuffer) {
  RValue_Free(result);
  RValue_SetReal(result, Game_QueueLoad(Arg_GetInt32(args, 0)) ? 1 : 0);
}

constexpr BuiltinRow kRows[] = {
    {"game_save", &F_GameSave, 1},
    {"game_load", &F_GameLoad, 1},
    {"game_save_buffer", &F_GameSaveBuffer, 1},
    {"game_load_buffer", &F_GameLoadBuffer, 1},
};

}  // namespace

void GameSave_RegisterFunctions() { Function_AddRows(kRows); }
