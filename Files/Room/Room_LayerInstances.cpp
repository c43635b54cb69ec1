// Layer membership of instances: placing instances on layers by id or depth,
// taking them off, moving them when their depth changes or their activity
// changes, and the layer scripts with the shared instance they run on.
#include <cmath>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Graphics/ScriptValuesProxy.h"
#include "Files/Variable/Variable_OwnerServices.h"
#include "Platform/Console.h"

// Ties instances to room layers through one element per instance, recorded in the room's
// instanceElementMap and linked into the layer's list. The instance holds the other half of that
// state: the INSTANCE_FLAG_ON_LAYER bit, m_layerId and m_depth. Adding needs the bit clear and
// removing needs it set, so a move removes first and adds afterwards. Deactivated instances go to
// a list's tail, reactivated ones to its head. Layer scripts are stored on the layer and share a
// single instance.
CInstance* g_LayerScriptInstance = nullptr;

namespace {

CLayerInstanceElement* RecordedElement(CRoom* room, int32_t instanceId) {
  auto it = room->m_layers.instanceElementMap.find(instanceId);
  return it == room->m_layers.instanceElementMap.end() ? nullptr : it->second;
}

// The element must already be out of its old list, and m_layer is left to the caller. In an empty
// list it becomes tail as well as head.
void LinkAtHead(CLayer* layer, CLayerElementBase* e) {
  e->m_prev = nullptr;
  e->m_next = layer->m_elementsHead;
  if (layer->m_elementsHead) layer->m_elementsHead->m_prev = e;
  else layer->m_elementsTail = e;
  layer->m_elementsHead = e;
  layer->m_elementCount++;
}

void LinkAtTail(CLayer* layer, CLayerElementBase* e) {
  e->m_next = nullptr;
  e->m_prev = layer->m_elementsTail;
  if (layer->m_elementsTail) layer->m_elementsTail->m_next = e;
  else layer->m_elementsHead = e;
  layer->m_elementsTail = e;
  layer->m_elementCount++;
}

// Steps 2 to 4 of taking an element off a layer; `instance` may be null.
int32_t TakeOff(CRoom* room, CLayer* layer, int32_t instanceId, CInstance* instance) {
  // Returns -1 if the id has no recorded element and 0 otherwise, even when a mismatch leaves
  // everything unchanged. The last step can destroy the layer, so callers must not use that
  // pointer afterwards.
  CLayerInstanceElement* e = RecordedElement(room, instanceId);
  if (!e) return -1;
  if (!e->m_layer) return 0;
  if (e->m_layer != layer) {
    if (g_ReleaseConsole)
      g_ReleaseConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                               layer->m_id);
    return 0;
  }
  RoomLayerList& list = room->m_layers;
  // Both maps and the cached pointer must drop the element before it is freed, or a later lookup
  // would return freed memory.
  list.elementMap.erase(e->m_id);
  list.instanceElementMap.erase(instanceId);
  if (list.cache == e) list.cache = nullptr;
  Layer_UnlinkElement(layer, e);
  e->m_layer = nullptr;
  e->m_instance = nullptr;
  Layer_FreeElement(e);
  if (instance) {
    instance->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
    instance->m_layerId = -1;
  }
  if (layer->m_dynamic && layer->m_elementCount == 0) Layer_Destroy(room, layer->m_id);
  return 0;
}

}  // namespace

void Layer_AddInstance(CRoom* room, CInstance* instance) {
  if (!g_LayerMode || !room || !instance || (instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = Layer_FindById(room, instance->m_layerId);
  if (!layer) {
    // Reached only when no layer has the stored id. The cast drops the fraction towards zero, so
    // 100.9 is looked up as 100 and -0.5 as 0.
    const int32_t depth = static_cast<int32_t>(instance->m_depth);
    layer = Layer_FindAtDepth(room, depth, true);
    if (!layer) layer = Layer_CreateDynamic(room, depth);
  }
  Layer_AddInstanceToLayer(room, layer, instance);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (!room || !layer || !instance || (instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return;
  CLayerInstanceElement* e = RecordedElement(room, instance->m_id);
  const bool reused = e != nullptr;
  if (e && e->m_instance) {
    if (g_ReleaseConsole)
      g_ReleaseConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->m_id);
    return;
  }
  if (!e) {
    e = static_cast<CLayerInstanceElement*>(Layer_NewElement(LAYER_ELEMENT_INSTANCE));
    e->m_id = Layer_NextElementId();
    e->m_instanceId = instance->m_id;
  }
  // A reused element keeps its own layer whatever the caller asked for: if it sits on layer 3 and
  // the request names layer 5, the instance gets id 3 and layer 3's depth.
  CLayer* target = reused && e->m_layer ? e->m_layer : layer;
  e->m_instance = instance;
  e->m_built = true;
  instance->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
  instance->m_layerId = target->m_id;
  instance->m_depth = static_cast<float>(target->m_depth);
  if (!reused) {
    Layer_InsertElement(room, layer, e, (instance->m_instFlags & INSTANCE_FLAG_LOADED) != 0);
  } else if (instance->m_instFlags & INSTANCE_FLAG_DEACTIVATED) {
    // Depends on the flag and m_layerId set above; without them the call returns before moving the
    // element to the tail.
    Layer_InstanceActiveChanged(room, instance);
  }
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
  if (!room || !instance || !(instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return;
  if (CLayer* layer = Layer_FindById(room, instance->m_layerId)) {
    Layer_RemoveInstanceFromLayer(room, layer, instance);
  } else {
    instance->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
    instance->m_layerId = -1;
  }
}

int32_t Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (!room || !layer || !instance || !(instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return 0;
  return TakeOff(room, layer, instance->m_id, instance);
}

void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId) {
  if (!room || !layer || instanceId == -1) return;
  TakeOff(room, layer, instanceId, nullptr);
}

// Answers from the element map, so an id is enough, and unlike the `layer` variable it reports
// dynamic layers too.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
  if (!room) return -1;
  CLayerInstanceElement* e = RecordedElement(room, instanceId);
  return e && e->m_layer ? e->m_layer->m_id : -1;
}

void Layer_ReattachInstance(CRoom* room, CInstance* instance) {
  if (!room || !instance || !(instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = Layer_FindById(room, instance->m_layerId);
  if (!layer) return;
  const int32_t depth = static_cast<int32_t>(instance->m_depth);
  if (depth == layer->m_depth) return;
  // A lone instance on a dynamic layer takes the layer with it on a short move. From layer depth
  // 100, a new depth of 115 differs by 15 and shifts the layer; 120 differs by exactly 20 and goes
  // through removal and adding instead.
  if (std::fabs(instance->m_depth - static_cast<float>(layer->m_depth)) < 20.0f && layer->m_dynamic &&
      layer->m_elementCount == 1) {
    if (layer->m_elementsHead == RecordedElement(room, instance->m_id)) {
      Layer_SetDepth(room, layer, depth, true);
      // A merge leaves the instance on the layer it joined.
      CLayerInstanceElement* e = RecordedElement(room, instance->m_id);
      if (e && e->m_layer) instance->m_layerId = e->m_layer->m_id;
    }
    return;
  }
  const float newDepth = instance->m_depth;
  Layer_RemoveInstance(room, instance);
  // With the old id cleared, Layer_AddInstance chooses the layer by the new depth rather than
  // going back to the old one.
  instance->m_layerId = -1;
  instance->m_depth = newDepth;
  Layer_AddInstance(room, instance);
}

void Layer_InstanceActiveChanged(CRoom* room, CInstance* instance) {
  if (!g_LayerMode || !room || !instance || !(instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = Layer_FindById(room, instance->m_layerId);
  if (!layer) return;
  CLayerInstanceElement* e = RecordedElement(room, instance->m_id);
  if (!e || !e->m_layer) return;
  CLayer* own = e->m_layer;
  Layer_UnlinkElement(own, e);
  if (instance->m_instFlags & INSTANCE_FLAG_DEACTIVATED) LinkAtTail(own, e);
  else LinkAtHead(own, e);
}

// Moved instances end up in reverse order: A, d1, B, d2 from head to tail, with d1 and d2
// deactivated, becomes A, B, d2, d1. The previous element is read before the move because
// relinking overwrites m_prev.
void Layer_GatherInactiveInstances(CLayer* layer) {
  if (!layer) return;
  // Walk from the tail towards the head; each deactivated instance moves to
  // the tail, so the walk stops at the elements it has already moved.
  CLayerElementBase* stop = nullptr;
  for (CLayerElementBase* e = layer->m_elementsTail; e && e != stop;) {
    CLayerElementBase* prev = e->m_prev;
    if (e->m_kind == LAYER_ELEMENT_INSTANCE) {
      CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_instance;
      if (inst && (inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED)) {
        if (e != layer->m_elementsTail) {
          Layer_UnlinkElement(layer, e);
          LinkAtTail(layer, e);
        }
        if (!stop) stop = e;
      }
    }
    e = prev;
  }
}

// ---------------------------------------------------------------------------
// Layer scripts

namespace {

void SetScript(CLayer* layer, RValue* slot, const RValue* value) {
  if (!value) return;
  const bool method = value->Kind() == VALUE_OBJECT && value->pObj;
  // An object value needs a collector-visible owner, so the proxy is made on first use and then
  // kept. It holds the addresses of both script slots, so the layer must stay at the same address
  // while the proxy lives.
  if (method && !layer->m_proxy) layer->m_proxy = new Layer_GCProxy({&layer->m_beginScript, &layer->m_endScript});
  QBObjectBase* root = layer->m_proxy;
  if (root) GC_PushRoot(root);
  RValue copy;
  RValue_Init(&copy);
  RValue_Copy(&copy, value);
  // The new value is copied before the old one is freed, so passing the slot's own value works.
  // The slot then takes over the copy, which is why the copy is not freed.
  RValue_Free(slot);
  *slot = copy;
  if (method) GC_WriteBarrier(layer->m_proxy, value->pObj);
  if (root) GC_PopRoot();
}

// Numbers count from 0 upwards, so index 0 is a script and -1 means none. An object must be
// non-null and a script reference.
bool Runnable(const RValue* v) {
  if (v->Kind() == VALUE_OBJECT) return v->pObj && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
  return RValue_ToInt32(v) >= 0;
}

}  // namespace

void Layer_SetBeginScript(CLayer* layer, const RValue* value) {
  if (layer) SetScript(layer, &layer->m_beginScript, value);
}
void Layer_SetEndScript(CLayer* layer, const RValue* value) {
  if (layer) SetScript(layer, &layer->m_endScript, value);
}
bool Layer_HasBeginScript(const CLayer* layer) { return layer && Runnable(&layer->m_beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return layer && Runnable(&layer->m_endScript); }

void Layer_CreateScriptInstance() {
  if (g_LayerScriptInstance) return;
  const int32_t internal = ObjectRegistry_InternalIndex();
  g_LayerScriptInstance = new CInstance(0, 0, 0, internal >= 0 ? internal : 0, false);
  g_GCLayerScriptInstance = g_LayerScriptInstance;
}

void Layer_DestroyScriptInstance() {
  if (!g_LayerScriptInstance) return;
  CInstance* inst = g_LayerScriptInstance;
  // Both globals are cleared before the delete, so neither points at the instance while it is
  // being destroyed.
  g_LayerScriptInstance = nullptr;
  g_GCLayerScriptInstance = nullptr;
  GCObjectContainer_Remove(inst);
  delete inst;
}

// ---------------------------------------------------------------------------
// The `layer` built-in variable

int32_t Layer_GetInstanceLayerForVariable(CInstance* instance) {
  if (!instance || !g_RunRoom || !(instance->m_instFlags & INSTANCE_FLAG_ON_LAYER)) return -1;
  CLayer* layer = Layer_FindById(g_RunRoom, instance->m_layerId);
  return layer && !layer->m_dynamic ? layer->m_id : -1;
}

void Layer_SetInstanceLayerFromVariable(CInstance* instance, int32_t layerId) {
  if (!instance || !g_RunRoom) return;
  // Removal comes first because adding ignores an instance that is still flagged, and because it
  // resets m_layerId. The lookup follows it since removal can destroy an emptied dynamic layer. An
  // unknown id is still stored, but the instance stays off the layers.
  Layer_RemoveInstance(g_RunRoom, instance);
  instance->m_layerId = layerId;
  if (CLayer* layer = Layer_FindById(g_RunRoom, layerId)) Layer_AddInstanceToLayer(g_RunRoom, layer, instance);
}

int32_t VarLayer_GetInstanceLayer(CInstance* instance) { return Layer_GetInstanceLayerForVariable(instance); }
void VarLayer_SetInstanceLayer(CInstance* instance, int32_t layerId) {
  Layer_SetInstanceLayerFromVariable(instance, layerId);
}
