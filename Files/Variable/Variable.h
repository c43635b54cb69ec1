// Variables: the built-in variable table's set-up and the reads and writes of
// a variable by id on a target (all instances, an object index, an instance
// id), plus the game-wide values behind the global built-in variables. The
// access on one object, on locals and on globals is the code core's
// (Files/Code/VM_Variables.h).
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Variables.h"

class CInstance;
class QBObjectBase;
struct IBuffer;

// Targets of the by-target operations.
constexpr int32_t VARIABLE_TARGET_ALL = -3;

// ---------------------------------------------------------------------------
// The table's set-up (the table itself: Files/Code/BuiltinVariables.h).

// Frees the names, empties the table and frees the global flag table.
void Variable_BuiltIn_Clear();
// Shutdown: the table emptied and the game-wide caption texts released.
void Variable_TearDown();
// Engine start: a fresh table, the instance variables, then the global ones;
// the variable-name registry is pointed at the table.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_RegisterInstance();
void Variable_BuiltIn_RegisterGlobals();
// The six read-only operating-system variables (last of the globals).
void InitOSVariables();

// ---------------------------------------------------------------------------
// Access by target (compiled code): -3 every instance, 0..99999 an object
// index, 100000 and up an instance id; any other target gives false.
bool Variable_GetValue(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra);
bool Variable_SetValue(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
CInstance* Instance_FindForObject(int32_t objectIndex);

// The world's target routines for the interpreter (Files/Code/VM_Variables.h),
// installed by Variable_BuiltIn_Init.
void Variable_InstallWorldAccess();

// ---------------------------------------------------------------------------
// Globals and their flag table (access: Files/Code/VM_Variables.h).

// Saved games: the globals' values (the variables of ids 100000 + i) and the
// flag table. A load refuses a count below the game's global count or one the
// data cannot hold ("Save game format has changed").
void Variable_Global_Save(IBuffer* buffer);
bool Variable_Global_Load(IBuffer* buffer);
// The load in two steps, so that a game load can read every section before it
// changes anything: Read takes the section into `staged` (false, reported,
// on a fault; the game is untouched), Apply puts it in place.
struct StagedGlobals {
  struct Value {
    RValue value;
    bool held;  // false: an object the snapshot does not hold; the global keeps its own
  };
  std::vector<Value> values;
  uint8_t* flags = nullptr;  // MEM_ALLOC'd
  int32_t flagCount = 0;
  StagedGlobals() = default;
  StagedGlobals(const StagedGlobals&) = delete;
  StagedGlobals& operator=(const StagedGlobals&) = delete;
  ~StagedGlobals();
};
bool Variable_Global_Read(IBuffer* buffer, StagedGlobals* staged);
void Variable_Global_Apply(StagedGlobals* staged);
