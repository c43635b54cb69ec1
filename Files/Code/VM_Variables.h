// The interpreter's variable access: on one object, in the local-scope chain,
// on the globals, and on a target. Targets name the world's instances, which
// stand above the code core, so the world installs its target routines in
// g_VMWorld at its set-up (Variable_BuiltIn_Init); until then no instance
// exists and every world target finds none.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// ---------------------------------------------------------------------------
// On one object: user slots (own, then the direct prototype's), members named
// like built-ins on objects that are not instances, built-in accessors.

bool Variable_GetValueOfObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray,
                               bool extra);
bool Variable_SetValueOfObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);
// A user variable's read alone: own slot, then the direct prototype's; false
// when neither exists (the result is left as it was).
bool Variable_ReadUserSlot(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray);

// ---------------------------------------------------------------------------
// The local-scope chain of the running interpreter frame (its locals object
// and the scopes it encloses in). Get reads the innermost scope holding a set
// value (an accessor through its getter); none leaves the result unset. Set
// writes there, or into the innermost scope when none holds it. SetExisting
// unsets the innermost set value: false when it is not configurable.

bool VM_GetLocal(int32_t id, int32_t arrayIndex, RValue* result);
void VM_SetLocal(int32_t id, int32_t arrayIndex, RValue* value);
bool VM_SetExistingLocal(int32_t id, int32_t arrayIndex);

// ---------------------------------------------------------------------------
// Globals (the slots of the global object) and the flag table that makes bare
// names resolve to globals.

bool Variable_Global_GetByIndex(int32_t index, int32_t arrayIndex, RValue* result, bool makeArray, bool extra);
void Variable_Global_SetByIndex(int32_t index, int32_t arrayIndex, RValue* value);
// The global object's slot of an index (null when there is none).
RValue* Variable_Global_Slot(int32_t index);
// Game preparation: 10000 flags, all 0.
void Variable_Global_InitFlags();
uint8_t Variable_GlobalFlag(int32_t id);
void Variable_Global_FreeFlags();
// The flag table as it is (null and 0 when there is none), and its
// replacement by a table made with MEM_ALLOC, which the table then owns.
const uint8_t* Variable_Global_Flags(int32_t* count);
void Variable_Global_TakeFlags(uint8_t* flags, int32_t count);

// ---------------------------------------------------------------------------
// Targets: -1 self, -2 other, -3 every instance of the running room, 0..99999
// an object index, 100000 and up an instance id.
constexpr int32_t VM_TARGET_INSTANCE_FIRST = 100000;

// How the interpreter reaches the world's instances. The installed routines
// are the world's; the defaults behave as a world without instances.
struct VMWorldAccess {
  // Read on the first live instance a target names (-3 or an object index
  // with its descendants, or an id); false, with the no-instance mark set,
  // when there is none.
  bool (*getOnTarget)(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray, bool extra);
  // Write on every live instance a target names; false, reported, when none.
  bool (*setOnTarget)(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
  // The first instance of -3, an object index or an instance id as the
  // instance iterator yields them (deleted and deactivated ones included).
  CInstance* (*firstInstance)(int32_t target);
  int32_t (*instanceId)(const CInstance* instance);
  // The name of the instance's object (null when it has none).
  const char* (*instanceObjectName)(const CInstance* instance);
  // The instance a read on a target reads (getOnTarget's): an id's instance
  // unless it is deleted, an object index's first live instance (its own, or
  // one changed into it or activated), the first live one of -3; null when
  // there is none.
  CInstance* (*readInstance)(int32_t target);
};
extern VMWorldAccess g_VMWorld;

// Set when the last target operation found no instance.
extern bool g_VMNoInstance;

inline bool VM_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool makeArray,
                           bool extra) {
  return g_VMWorld.getOnTarget(target, id, arrayIndex, result, makeArray, extra);
}
inline bool VM_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
  return g_VMWorld.setOnTarget(target, id, arrayIndex, value);
}

// The first of what a target names: self and other as they are (which may be
// structs), the world's instances for -3, object indices and ids; null for
// any other target.
QBObjectBase* VM_FirstOfTarget(CInstance* self, CInstance* other, int32_t target);
// The name of what a target names, for messages: an instance's object name,
// "accessor", "function", "struct" or a class name without "tsl_Script_".
const char* VM_GetOwnerName(CInstance* self, CInstance* other, int32_t target);
