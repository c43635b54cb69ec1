/*
 * Adapts script calls about instances to the engine's instance commands: the routines read script
 * arguments, reorder them where a command takes another order, and write a real, an instance or
 * undefined as the result. TargetArg reduces an instance object to its id before a target reaches
 * a command, and SetInstanceResult chooses between object and id by g_ScriptObjectLibrary.
 * Instance_RegisterFunctions binds the routines to their script names, so it has to run before a
 * script can find them by name.
 */
#include "Files/Run/Run_InstanceBuiltins.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Platform/GameData.h"
#include "Platform/EngineSettings.h"

namespace {

// The id reported for no instance by find, nearest, furthest and create_layer; the other two
// create routines report -1.
constexpr double kNoOne = -4.0;

// A target argument: an instance given as an object value names its id.
int32_t TargetArg(RValue* args, int i) {
  // The pointer is tested before m_kind is read, and the kind before the cast, because an object
  // value may be null or hold another kind of object. Those cases fall through to the integer
  // conversion.
  if (args[i].Kind() == VALUE_OBJECT && args[i].pObj && args[i].pObj->m_kind == OBJECT_KIND_INSTANCE)
    return static_cast<CInstance*>(args[i].pObj)->m_id;
  return Arg_GetInt32(args, i);
}

// The instance as an object value, or its id (`none` when there is none).
void SetInstanceResult(RValue* result, CInstance* inst, double none) {
  // In this mode `none` is ignored: a null instance becomes an object value whose pointer is null,
  // not a number.
  if (g_ScriptObjectLibrary) {
    result->pObj = inst;
    result->flags = 0;
    result->kind = VALUE_OBJECT;
    return;
  }
  RValue_SetReal(result, inst ? static_cast<double>(inst->m_id) : none);
}

}  // namespace

void Game_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  // argc is tested before each read, so a call without arguments never touches args and passes on
  // target -1 with the destroy event enabled.
  const int32_t target = argc > 0 ? TargetArg(args, 0) : -1;
  const bool runDestroy = argc > 1 ? Arg_GetBool(args, 1) : true;
  Instance_DestroyTargets(self, other, target, runDestroy);
}

TESSARO_BUILTIN(F_InstanceCreate) {
  CInstance* inst = Command_InstanceCreate(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
  SetInstanceResult(result, inst, -1.0);
}

// Scripts pass x, y, depth, object, while the command takes the object first and the depth last,
// hence the indices 3, 0, 1, 2.
TESSARO_BUILTIN(F_InstanceCreateDepth) {
  CInstance* inst = Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                                Arg_GetInt32(args, 2), nullptr);
  SetInstanceResult(result, inst, -1.0);
}

TESSARO_BUILTIN(F_InstanceCreateLayer) {
  const int32_t object = Arg_GetInt32(args, 3);
  const float x = Arg_GetFloat(args, 0);
  const float y = Arg_GetFloat(args, 1);
  // The layer argument may be a name or a number, and its type alone decides: a string is looked
  // up by name, anything else is converted to an integer layer id. The string "2" is therefore a
  // name, while the real 2 is an id.
  CInstance* inst = args[2].Kind() == VALUE_STRING
                        ? Command_InstanceCreateLayerByName(object, x, y, Arg_GetString(args, 2), nullptr)
                        : Command_InstanceCreateLayer(object, x, y, Arg_GetInt32(args, 2), nullptr);
  SetInstanceResult(result, inst, kNoOne);
}

// Registered with an argument count of -1, so argc says which arguments are present and
// Game_InstanceDestroy supplies defaults for the others.
TESSARO_BUILTIN(F_InstanceDestroy) {
  RValue_SetUndefined(result);
  Game_InstanceDestroy(self, other, argc, args);
}

TESSARO_BUILTIN(F_InstanceExists) {
  RValue_SetReal(result, Instance_Exists(self, other, TargetArg(args, 0)) ? 1.0 : 0.0);
}

TESSARO_BUILTIN(F_InstanceNumber) {
  const int32_t target = TargetArg(args, 0);
  // -1 and -2 mean self and other, which are single instances, so they are answered here: 1 if
  // that instance is live, 0 if it is null or not live. Other targets go to the command to be
  // counted.
  if (target == -1 || target == -2) {
    CInstance* inst = target == -1 ? self : other;
    RValue_SetReal(result, (inst && inst->IsLive()) ? 1.0 : 0.0);
    return;
  }
  RValue_SetReal(result, Command_InstanceNumber(target));
}

// A null from the lookup reaches the script as -4, or as a null object value when the object
// library is on.
TESSARO_BUILTIN(F_InstanceFind) {
  SetInstanceResult(result, Instance_FindNth(self, other, TargetArg(args, 0), Arg_GetInt32(args, 1)), kNoOne);
}

TESSARO_BUILTIN(F_InstanceNearest) {
  CInstance* inst = Command_InstanceNearest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), TargetArg(args, 2));
  RValue_SetReal(result, inst ? inst->m_id : kNoOne);
}

TESSARO_BUILTIN(F_InstanceFurthest) {
  CInstance* inst = Command_InstanceFurthest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), TargetArg(args, 2));
  RValue_SetReal(result, inst ? inst->m_id : kNoOne);
}

// The script passes only the flag; the instance to copy is the caller, self.
TESSARO_BUILTIN(F_InstanceCopy) {
  RValue_SetReal(result, Instance_Copy(self, Arg_GetBool(args, 0)));
}

// Acts on self, so the script names only the new object and the flag that goes with it.
TESSARO_BUILTIN(F_InstanceChange) {
  RValue_SetUndefined(result);
  Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

TESSARO_BUILTIN(F_InstanceActivateAll) {
  RValue_SetUndefined(result);
  Instance_ActivateAll();
}

TESSARO_BUILTIN(F_InstanceActivateObject) {
  RValue_SetUndefined(result);
  Instance_ActivateTarget(self, other, TargetArg(args, 0));
}

TESSARO_BUILTIN(F_InstanceDeactivateAll) {
  RValue_SetUndefined(result);
  Instance_DeactivateAll(self, Arg_GetBool(args, 0));
}

TESSARO_BUILTIN(F_InstanceDeactivateObject) {
  RValue_SetUndefined(result);
  Instance_DeactivateObject(self, other, TargetArg(args, 0));
}

TESSARO_BUILTIN(F_InstanceActivateRegion) {
  RValue_SetUndefined(result);
  Instance_ActivateRegion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                          Arg_GetBool(args, 4));
}

// Takes one more flag than F_InstanceActivateRegion and also hands over self, which activation
// does not need.
TESSARO_BUILTIN(F_InstanceDeactivateRegion) {
  RValue_SetUndefined(result);
  Instance_DeactivateRegion(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                            Arg_GetFloat(args, 3), Arg_GetBool(args, 4), Arg_GetBool(args, 5));
}

TESSARO_BUILTIN(F_InstanceDeactivateRegionSpecial) {
  RValue_SetUndefined(result);
  if (argc < 6) return;
  Instance_DeactivateRegionSpecial(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                   Arg_GetFloat(args, 3), Arg_GetBool(args, 4), Arg_GetBool(args, 5),
                                   argc > 6 ? &args[6] : nullptr, argc > 7 ? &args[7] : nullptr);
}

void Instance_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"instance_find", F_InstanceFind, 2},
      {"instance_exists", F_InstanceExists, 1},
      {"instance_number", F_InstanceNumber, 1},
      {"instance_nearest", F_InstanceNearest, 3},
      {"instance_furthest", F_InstanceFurthest, 3},
      {"instance_create_depth", F_InstanceCreateDepth, 4},
      {"instance_create_layer", F_InstanceCreateLayer, 4},
      {"instance_copy", F_InstanceCopy, 1},
      {"instance_change", F_InstanceChange, 2},
      {"instance_destroy", F_InstanceDestroy, -1},
      {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
      {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
      {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
      {"instance_activate_all", F_InstanceActivateAll, 0},
      {"instance_activate_object", F_InstanceActivateObject, 1},
      {"instance_activate_region", F_InstanceActivateRegion, 5},
      {"instance_deactivate_region_special", F_InstanceDeactivateRegionSpecial, 5},
  };
  // The mode is read once, here, so g_LayerMode must be settled before registration; changing it
  // later neither adds nor removes instance_create.
  if (!g_LayerMode) Function_Add("instance_create", F_InstanceCreate, 3);
  Function_AddRows(kRows);
}
