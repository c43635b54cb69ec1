// The script-facing forms of the instance commands (instance_create_*,
// instance_destroy, instance_exists, instance_number, instance_find,
// instance_nearest/furthest, instance_copy, instance_change and the
// activation built-ins), with the built-in routine signature.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// With the script object library on (g_ScriptObjectLibrary, Files/Runner/GameData.h)
// instance-returning built-ins give the instance as an object value.
// The form compiled code calls directly: argument 0 the target (default -1),
// argument 1 whether the destroy event runs (default true).
void Game_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, RValue* args);

void F_InstanceCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceCreateDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceCreateLayer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDestroy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceFind(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceNearest(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceFurthest(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceCopy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceChange(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceActivateAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceActivateObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDeactivateAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDeactivateObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceActivateRegion(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceDeactivateRegion(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Reads eight arguments; a missing keep or force list names no instance.
void F_InstanceDeactivateRegionSpecial(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Adds the instance built-ins to the built-in function table with their
// registered argument counts (instance_create only outside layer mode).
void Instance_RegisterFunctions();
