// The script-facing forms of the instance commands (instance_create_*,
// instance_destroy, instance_exists, instance_number, instance_find,
// instance_nearest/furthest, instance_copy, instance_change and the
// activation built-ins), with the built-in routine signature.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;

// With the script object library on (g_ScriptObjectLibrary, Files/Runner/GameData.h)
// instance-returning built-ins give the instance as an object value.
// The form compiled code calls directly: argument 0 the target (default -1),
// argument 1 whether the destroy event runs (default true).
void Game_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, RValue* args);

TESSARO_BUILTIN(F_InstanceCreate);
TESSARO_BUILTIN(F_InstanceCreateDepth);
TESSARO_BUILTIN(F_InstanceCreateLayer);
TESSARO_BUILTIN(F_InstanceDestroy);
TESSARO_BUILTIN(F_InstanceExists);
TESSARO_BUILTIN(F_InstanceNumber);
TESSARO_BUILTIN(F_InstanceFind);
TESSARO_BUILTIN(F_InstanceNearest);
TESSARO_BUILTIN(F_InstanceFurthest);
TESSARO_BUILTIN(F_InstanceCopy);
TESSARO_BUILTIN(F_InstanceChange);
TESSARO_BUILTIN(F_InstanceActivateAll);
TESSARO_BUILTIN(F_InstanceActivateObject);
TESSARO_BUILTIN(F_InstanceDeactivateAll);
TESSARO_BUILTIN(F_InstanceDeactivateObject);
TESSARO_BUILTIN(F_InstanceActivateRegion);
TESSARO_BUILTIN(F_InstanceDeactivateRegion);
// Reads eight arguments; a missing keep or force list names no instance.
TESSARO_BUILTIN(F_InstanceDeactivateRegionSpecial);

// Adds the instance built-ins to the built-in function table with their
// registered argument counts (instance_create only outside layer mode).
void Instance_RegisterFunctions();
