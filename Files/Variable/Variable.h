// Variables: the built-in variable table's set-up and every read and write
// of a variable by id: on one object, and on a target (all instances, an
// object index, an instance id), plus the game-wide values behind the global
// built-in variables.
#pragma once

#include <cstdint>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/RValue.h"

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
// Access on one object.

bool Variable_GetValueOfObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray,
                               bool extra);
bool Variable_SetValueOfObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);

// Access by target (compiled code): -3 every instance, 0..99999 an object
// index, 100000 and up an instance id; any other target gives false.
bool Variable_GetValue(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra);
bool Variable_SetValue(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
CInstance* Instance_FindForObject(int32_t objectIndex);

// Access by target (interpreter). The no-instance mark is set when no
// instance was found.
bool VM_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra);
bool VM_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
extern bool g_VMNoInstance;
// The local-scope chain of the running interpreter frame (its locals object
// and the scopes it encloses in). Get reads the innermost scope holding a set
// value (an accessor through its getter); none leaves the result unset. Set
// writes there, or into the innermost scope when none holds it. SetExisting
// unsets the innermost set value: false when it is not configurable.
bool VM_GetLocal(int32_t id, int32_t arrayIndex, RValue* result);
void VM_SetLocal(int32_t id, int32_t arrayIndex, RValue* value);
bool VM_SetExistingLocal(int32_t id, int32_t arrayIndex);
// The name of what a target names, for messages: an instance's object name,
// "accessor", "function", "struct" or a class name without "tsl_Script_".
const char* VM_GetOwnerName(CInstance* self, CInstance* other, int32_t target);

// ---------------------------------------------------------------------------
// Globals and their flag table.

bool Variable_Global_GetByIndex(int32_t index, int32_t arrayIndex, RValue* result, bool makeArray, bool extra);
void Variable_Global_SetByIndex(int32_t index, int32_t arrayIndex, RValue* value);
// Game preparation: 10000 flags, all 0.
void Variable_Global_InitFlags();
uint8_t Variable_GlobalFlag(int32_t id);
void Variable_Global_FreeFlags();
// Saved games: the globals' values and the flag table. Load refuses a count
// that differs from the game's ("Save game format has changed").
void Variable_Global_Save(IBuffer* buffer);
bool Variable_Global_Load(IBuffer* buffer);
