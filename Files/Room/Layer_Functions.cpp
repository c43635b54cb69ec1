// The layer built-ins: creation and destruction, depth, visibility, offset
// and speed, begin and end scripts, shader, the target room, the forced draw
// depth, instance membership and activation by layer, and enumeration; and
// the registration of the whole layer family.
#include "Files/Code/Function.h"
#include "Files/Room/Layer_Functions.h"

#include <cstdio>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer_FunctionRows.h"
#include "Files/Room/Room_Draw.h"


// Gives scripts their view of a room's layers: a typical built-in puts a failure value in result,
// checks the argument count, finds the layer of argument 0 in the target room, then reads or
// changes it. The target room number outlives a call, as do the forced draw depth and global tile
// mask kept with the room drawing; the reset puts these back to their start values. The rows at
// the end tie script names to routines, and registration adds the four row tables in order.
void LayerFunctions_Reset() {
  Layer_ForceDrawDepth(false, 0);
  Tilemap_SetGlobalMask(0x7FFFFFFFu);
  g_LayerTargetRoom = -1;
}

namespace layerfn {
namespace {

// Returns void so that a built-in can leave with return Warn(...). The text goes through %s, so a
// percent sign in it is not read as a format.
void Warn(const char* text) {
  if (g_ReleaseConsole) g_ReleaseConsole->Output("%s", text);
}

// Writes the ids as reals in the order given. An empty list returns before the resize, so the
// script still gets an array, with no items.
void ReturnIds(RValue* result, const std::vector<int32_t>& ids) {
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  if (ids.empty()) return;
  Array_Resize(a, static_cast<int32_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) RValue_SetReal(&a->m_items[i], ids[i]);
}

// The layer of argument 0 in the target room; null when there is none.
CLayer* TargetLayer(const RValue* args, CRoom** roomOut = nullptr) {
  // The room is handed out before the lookup, so a caller that gets null can tell a missing room
  // from a missing layer.
  CRoom* room = Layer_GetTargetRoom();
  if (roomOut) *roomOut = room;
  return LayerArg(room, args, 0);
}

// The name is optional, which is why the count is checked here and not through ArgsOk. A missing
// target room ends in the same error as a failed creation.
TESSARO_BUILTIN(F_LayerCreate) {
  SetReal(result, -1);
  if (argc < 1) {
    Error_Report("layer_create() - must have at least 1 argument");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  const int32_t depth = Arg_GetInt32(args, 0);
  const char* name = argc >= 2 ? Arg_GetString(args, 1) : nullptr;
  CLayer* layer = room ? Layer_Create(room, depth, name) : nullptr;
  if (!layer) {
    Error_Report("layer_create() - can't create layer");
    return;
  }
  // The generated name contains the id, so it has to wait until the layer exists. Layer 31 becomes
  // _layer_1f; with 8 hex digits and the terminator the text takes 16 of the 32 bytes.
  if (!name) {
    char generated[32];
    std::snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<uint32_t>(layer->m_id));
    Layer_SetName(layer, generated);
  }
  SetReal(result, layer->m_id);
}

// The result stays -1 after a successful removal too, so a script cannot read success from it.
TESSARO_BUILTIN(F_LayerDestroy) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_destroy")) return;
  CRoom* room = nullptr;
  CLayer* layer = TargetLayer(args, &room);
  if (!layer) return Warn("layer_destroy() - layer not found in current room\n");
  Layer_Destroy(room, layer->m_id);
}

TESSARO_BUILTIN(F_LayerExists) {
  SetReal(result, 0);
  if (!ArgsOk(argc, 1, "layer_exists")) return;
  if (TargetLayer(args)) SetReal(result, 1);
}

TESSARO_BUILTIN(F_LayerGetId) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_get_id")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (CLayer* layer = Layer_FindByName(room, Arg_GetString(args, 0))) SetReal(result, layer->m_id);
}

// Returns an array because several layers may share a depth. No match gives an array holding the
// single value -1, while a wrong argument count gives a plain -1. Layers marked m_dynamic are left
// out.
TESSARO_BUILTIN(F_LayerGetIdAtDepth) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
  const int32_t depth = Arg_GetInt32(args, 0);
  std::vector<int32_t> ids;
  if (CRoom* room = Layer_GetTargetRoom())
    for (CLayer* l = room->m_layers.head; l; l = l->m_next)
      if (l->m_depth == depth && !l->m_dynamic) ids.push_back(l->m_id);
  if (ids.empty()) ids.push_back(-1);
  ReturnIds(result, ids);
}

TESSARO_BUILTIN(F_LayerGetDepth) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_get_depth")) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return Warn("layer_get_depth() - layer not found in current room\n");
  SetReal(result, layer->m_depth);
}

// Moves the layer first and then the instances on it, so that their m_depth agrees with it. If the
// layer already has the wanted depth, neither step runs and the instance depths stay as they are.
TESSARO_BUILTIN(F_LayerDepth) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 2, "layer_depth() - wrong number of parameters")) return;
  CRoom* room = nullptr;
  CLayer* layer = TargetLayer(args, &room);
  const int32_t depth = Arg_GetInt32(args, 1);
  if (!room) return;
  if (!layer) return Warn("layer_depth() - can't find specified layer\n");
  if (layer->m_depth == depth) return;
  Layer_SetDepth(room, layer, depth, false);
  // The list is walked after Layer_SetDepth, so that call has to keep the layer object and its
  // elements alive. Instance elements with no instance attached are passed over.
  for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) {
    if (e->m_kind != LAYER_ELEMENT_INSTANCE) continue;
    if (CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance) {
      inst->m_depth = static_cast<float>(depth);
      Instance_RecordDepthChange(inst);
    }
  }
}

// A missing layer leaves the number -1, while a layer without a name gives an empty string, so the
// two differ by type.
TESSARO_BUILTIN(F_LayerGetName) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return Warn("layer_get_name() - could not find specified layer in current room\n");
  RValue_Free(result);
  RValue_SetString(result, layer->m_name ? layer->m_name : "");
}

TESSARO_BUILTIN(F_LayerSetVisible) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_set_visible")) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return Warn("layer_set_visible() - could not find specified layer in current room\n");
  layer->m_visible = Arg_GetBool(args, 1);
}

TESSARO_BUILTIN(F_LayerGetVisible) {
  SetReal(result, 0);
  if (!ArgsOk(argc, 1, "layer_get_visible")) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return Warn("layer_get_visible() - could not find specified layer in current room\n");
  SetReal(result, layer->m_visible ? 1 : 0);
}

// A quiet setter and getter of one float field of a layer.
template <Name N, float CLayer::*M>
TESSARO_BUILTIN(LayerSetFloat) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, N.text)) return;
  if (CLayer* layer = TargetLayer(args)) layer->*M = Arg_GetFloat(args, 1);
}
// The member pointer picks the field at compile time, so the four getters share this body. A
// missing layer reads as 0, the same as a field that holds 0.
template <Name N, float CLayer::*M>
TESSARO_BUILTIN(LayerGetFloat) {
  SetReal(result, 0);
  if (!ArgsOk(argc, 1, N.text)) return;
  if (CLayer* layer = TargetLayer(args)) SetReal(result, layer->*M);
}

template <Name N, bool Begin>
TESSARO_BUILTIN(LayerScript) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, N.text)) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return;
  if (Begin) Layer_SetBeginScript(layer, &args[1]);
  else Layer_SetEndScript(layer, &args[1]);
  bool runnable;
  // An object is judged by asking the layer, so this has to follow the setter. A number counts
  // from 0 up: 0 leads to Layer_CreateScriptInstance, while -1 goes to the setter but creates no
  // instance.
  if (args[1].Kind() == VALUE_OBJECT) runnable = Begin ? Layer_HasBeginScript(layer) : Layer_HasEndScript(layer);
  else runnable = Arg_GetInt32(args, 1) >= 0;
  if (runnable) Layer_CreateScriptInstance();
}

template <Name N, bool Begin>
TESSARO_BUILTIN(LayerGetScript) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, N.text)) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return;
  RValue_Free(result);
  RValue_Copy(result, Begin ? &layer->m_beginScript : &layer->m_endScript);
}

TESSARO_BUILTIN(F_LayerShader) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_shader")) return;
  if (CLayer* layer = TargetLayer(args)) layer->m_shader = Arg_GetInt32(args, 1);
}

TESSARO_BUILTIN(F_LayerGetShader) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_get_shader")) return;
  if (CLayer* layer = TargetLayer(args)) SetReal(result, layer->m_shader);
}

// Without a target room the result is the number -1. A room with no matching layers gives an empty
// array, unlike layer_get_id_at_depth, which then returns one item of -1.
TESSARO_BUILTIN(F_LayerGetAll) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  std::vector<int32_t> ids;
  for (CLayer* l = room->m_layers.head; l; l = l->m_next)
    if (!l->m_dynamic) ids.push_back(l->m_id);
  ReturnIds(result, ids);
}

TESSARO_BUILTIN(F_LayerGetAllElements) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 1, "layer_get_all_elements() - takes one argument")) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return Warn("layer_get_all_elements() - can't find specified layer\n");
  std::vector<int32_t> ids;
  for (CLayerElementBase* e = layer->m_elementsHead; e && static_cast<int32_t>(ids.size()) < layer->m_elementCount;
       e = e->m_next)
    ids.push_back(e->m_id);
  ReturnIds(result, ids);
}

// In the running room the live CInstance is moved; in another room an element is made that carries
// the instance id. An instance already on the layer is left alone in both cases, and the result
// stays -1.
TESSARO_BUILTIN(F_LayerAddInstance) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_add_instance")) return;
  CRoom* room = nullptr;
  CLayer* layer = TargetLayer(args, &room);
  if (!layer) {
    Error_Report("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = Arg_GetInt32(args, 1);
  if (room == g_RunRoom) {
    CInstance* inst = Instance_Find(id);
    if (!inst) {
      Error_Report("layer_add_instance() - could not find specified instance");
      return;
    }
    // Already there: taking it off could free an emptied run-time layer
    // before it is added back.
    if ((inst->m_instFlags & INSTANCE_FLAG_ON_LAYER) && inst->m_layerId == layer->m_id) return;
    // Taken off its old layer before being added, so that it does not sit on two at once.
    Layer_RemoveInstance(room, inst);
    Layer_AddInstanceToLayer(room, layer, inst);
    return;
  }
  auto it = room->m_layers.instanceElementMap.find(id);
  if (it != room->m_layers.instanceElementMap.end()) {
    // An element with this id on the wanted layer ends the call. One on another layer is removed
    // first, so the id does not end up with two elements.
    CLayer* present = it->second->m_layer;
    if (present == layer) return;
    if (present) Layer_RemoveInstanceById(room, present, id);
  }
  auto* e = static_cast<CLayerInstanceElement*>(Layer_NewElement(LAYER_ELEMENT_INSTANCE));
  e->m_instanceId = id;
  Layer_AddElement(room, layer, e, false);
}

// Argument 1 is read by size: up to 99999 it is compared as an object index, from 100000 on it is
// looked up as an instance id. A yes gives 1; a no leaves -1, the same value as a missing layer or
// instance.
TESSARO_BUILTIN(F_LayerHasInstance) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_has_instance")) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return Warn("layer_has_instance() - could not find specified layer in current room\n");
  const int32_t value = Arg_GetInt32(args, 1);
  bool yes = false;
  if (value > 99999) {
    CInstance* inst = Instance_Find(value);
    if (!inst) return Warn("layer_has_instance() - could not find specified instance\n");
    yes = (inst->m_instFlags & INSTANCE_FLAG_ON_LAYER) && inst->m_layerId == layer->m_id;
  } else {
    for (CLayerElementBase* e = layer->m_elementsHead; e && !yes; e = e->m_next) {
      if (e->m_kind != LAYER_ELEMENT_INSTANCE) continue;
      const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
      if (!inst) continue;
      // Matches the object itself or an ancestor, so asking for a parent object also finds
      // instances of its children.
      yes = inst->m_objectIndex == value || (inst->m_pObject && inst->m_pObject->HasAncestor(value));
    }
  }
  if (yes) SetReal(result, 1);
}

// True while `e` (with id `id`) is still an element of `layer` in the room.
bool StillOn(CRoom* room, CLayer* layer, CLayerElementBase* e, int32_t id) {
  // The id is looked up first and the pointer compared next, so e is dereferenced only once the
  // map shows it is still registered. The order matters because e may have been freed by then.
  auto it = room->m_layers.elementMap.find(id);
  return it != room->m_layers.elementMap.end() && it->second == e && e->m_layer == layer;
}

// Removes instance elements and leaves other kinds in place. For instance, background, instance,
// the first removal has nothing before it and restarts at the head; the second goes on from the
// background and reaches the end.
TESSARO_BUILTIN(F_LayerDestroyInstances) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 1, "layer_destroy_instances() - takes one argument")) return;
  CRoom* room = nullptr;
  CLayer* layer = TargetLayer(args, &room);
  if (!room) return;
  if (!layer) return Warn("layer_destroy_instances() - can't find specified layer\n");
  // While the walk runs the layer counts as being deleted, so a destroy event
  // cannot free it under the element being taken off.
  const bool wasDeleting = layer->m_deleting;
  layer->m_deleting = true;
  CLayerElementBase* e = layer->m_elementsHead;
  while (e) {
    if (e->m_kind != LAYER_ELEMENT_INSTANCE) {
      e = e->m_next;
      continue;
    }
    // The element before and its id are read now, because the destroy event run by the removal may
    // free that element.
    CLayerElementBase* prev = e->m_prev;
    const int32_t prevId = prev ? prev->m_id : -1;
    Layer_RemoveElement(room, layer, e, true);
    // The destroy event may have changed the layer: go on from the element
    // before only while it is still there.
    e = prev && StillOn(room, layer, prev, prevId) ? prev->m_next : layer->m_elementsHead;
  }
  layer->m_deleting = wasDeleting;
}

// Activation by layer: activation from the tail, deactivation from the head,
// each stopping at the first instance already in the wanted state; elements
// with no instance are passed over.
template <Name N, bool Activate>
TESSARO_BUILTIN(LayerActivation) {
  SetReal(result, 0);
  if (!ArgsOk(argc, 1, N.text)) return;
  CLayer* layer = TargetLayer(args);
  if (!layer) return;
  for (CLayerElementBase* e = Activate ? layer->m_elementsTail : layer->m_elementsHead; e;
       e = Activate ? e->m_prev : e->m_next) {
    if (e->m_kind != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
    if (!inst) continue;
    const bool deactivated = (inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
    // Activation goes on while instances are deactivated, deactivation while they are active.
    // Deactivating a list of active, deactivated, active changes the first and stops at the
    // second, so the third stays active.
    if (deactivated != Activate) break;
    inst->SetDeactivated(!Activate);
    Instance_RecordActivation(inst);
  }
}

TESSARO_BUILTIN(F_LayerSetTargetRoom) {
  if (argc >= 1) g_LayerTargetRoom = Arg_GetInt32(args, 0);
}

TESSARO_BUILTIN(F_LayerGetTargetRoom) { SetReal(result, g_LayerTargetRoom); }

TESSARO_BUILTIN(F_LayerResetTargetRoom) { g_LayerTargetRoom = -1; }

// The depth is clamped to -16000 to 16000 before the conversion to float, so 20000 is passed on as
// 16000. The result is not written.
TESSARO_BUILTIN(F_LayerForceDrawDepth) {
  if (!ArgsOkText(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  const int32_t depth = Arg_GetInt32(args, 1);
  Layer_ForceDrawDepth(Arg_GetBool(args, 0),
                       static_cast<float>(depth < -16000 ? -16000 : depth > 16000 ? 16000 : depth));
}

TESSARO_BUILTIN(F_LayerIsDrawDepthForced) { SetReal(result, Layer_IsDepthForced() ? 1 : 0); }

TESSARO_BUILTIN(F_LayerGetForcedDepth) { SetReal(result, Layer_GetForcedDepth()); }

constexpr BuiltinRow kLayerRows[] = {
    {"layer_get_id", &F_LayerGetId, 1},
    {"layer_get_id_at_depth", &F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", &F_LayerGetDepth, 1},
    {"layer_create", &F_LayerCreate, 2},
    {"layer_destroy", &F_LayerDestroy, 1},
    {"layer_destroy_instances", &F_LayerDestroyInstances, 1},
    {"layer_add_instance", &F_LayerAddInstance, 2},
    {"layer_has_instance", &F_LayerHasInstance, 2},
    {"layer_set_visible", &F_LayerSetVisible, 2},
    {"layer_get_visible", &F_LayerGetVisible, 1},
    {"layer_exists", &F_LayerExists, 1},
    {"layer_x", &LayerSetFloat<"layer_x", &CLayer::m_xOffset>, 2},
    {"layer_y", &LayerSetFloat<"layer_y", &CLayer::m_yOffset>, 2},
    {"layer_get_x", &LayerGetFloat<"layer_get_x", &CLayer::m_xOffset>, 1},
    {"layer_get_y", &LayerGetFloat<"layer_get_y", &CLayer::m_yOffset>, 1},
    {"layer_hspeed", &LayerSetFloat<"layer_hspeed", &CLayer::m_hSpeed>, 2},
    {"layer_vspeed", &LayerSetFloat<"layer_vspeed", &CLayer::m_vSpeed>, 2},
    {"layer_get_hspeed", &LayerGetFloat<"layer_get_hspeed", &CLayer::m_hSpeed>, 1},
    {"layer_get_vspeed", &LayerGetFloat<"layer_get_vspeed", &CLayer::m_vSpeed>, 1},
    {"layer_script_begin", &LayerScript<"layer_script_begin", true>, 2},
    {"layer_script_end", &LayerScript<"layer_script_end", false>, 2},
    {"layer_shader", &F_LayerShader, 2},
    {"layer_get_script_begin", &LayerGetScript<"layer_get_script_begin", true>, 1},
    {"layer_get_script_end", &LayerGetScript<"layer_get_script_end", false>, 1},
    {"layer_get_shader", &F_LayerGetShader, 1},
    {"layer_set_target_room", &F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", &F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", &F_LayerResetTargetRoom, 0},
    {"layer_get_all", &F_LayerGetAll, 0},
    {"layer_get_all_elements", &F_LayerGetAllElements, 1},
    {"layer_get_name", &F_LayerGetName, 1},
    {"layer_depth", &F_LayerDepth, 2},
    {"instance_activate_layer", &LayerActivation<"instance_activate_layer", true>, 1},
    {"instance_deactivate_layer", &LayerActivation<"instance_deactivate_layer", false>, 1},
    {"layer_force_draw_depth", &F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", &F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", &F_LayerGetForcedDepth, 0},
};

}  // namespace

void LayerRows_Add() { Function_AddRows(kLayerRows); }

}  // namespace layerfn

// Has to run after the background rows are registered, because TilemapRows_Add looks their
// routines up by name and falls back to an empty routine when they are missing.
void Layer_RegisterFunctions() {
  layerfn::LayerRows_Add();
  layerfn::ElementRows_Add();
  layerfn::TilemapRows_Add();
  layerfn::SequenceRows_Add();
}
