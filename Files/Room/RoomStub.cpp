// STAND-IN room and layers (see RoomStub.h); replaced by the room issues.
#include "Files/Room/RoomStub.h"

#include <strings.h>

#include "Files/Code/GC.h"
#include "Files/Instance/InstanceServicesStub.h"
#include "Files/Object/Object.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Deferred.h"
#include "Files/Runner/GameData_Owners.h"

// Keeps a room's instances on an active and an inactive list and frees them when they are deleted
// or the room is destroyed. The creation methods take the next id, fill in depth and layer, then
// share one adoption step that links and registers the instance. Activation and deletion work from
// flags already set on the instances: the update passes read them and relink or free. The room
// also owns its layers.
void Room_SetLastInstanceId(uint32_t id) { g_LastInstanceId = static_cast<int32_t>(id); }

CRoom* g_RunRoom = nullptr;
int32_t g_RoomIndex = -1;
int32_t g_NewRoom = -1;

namespace {
// Until the room owns its instances' lifetime through the collector, the
// stand-in frees an instance as soon as it leaves the room.
void FreeInstance(CInstance* inst) {
  GCObjectContainer_Remove(inst);
  GC_FreeObject(inst, false);  // out of the object table; deletes the instance
}

void FreeList(RoomInstanceList& list) {
  CInstance* inst = list.first;
  while (inst) {
    // Read the link before the instance is freed; afterwards inst can't be touched.
    CInstance* next = inst->m_pNext;
    inst->m_pNext = inst->m_pPrev = nullptr;
    FreeInstance(inst);
    inst = next;
  }
  list.Reset();
}
}  // namespace

CRoom::~CRoom() {
  FreeList(m_Active);
  FreeList(m_Deactive);
  for (CLayer* l : m_layers) delete l;
}

void CRoom::Adopt(CInstance* instance) {
  // The list is ordered at insertion, so depth must already be set by the caller, and the layer id
  // too for the lookup below.
  InstanceList_InsertSorted(&m_Active, instance);
  Instance_Register(instance);
  GCObjectContainer_Add(instance);  // kept alive while in the room
  if (g_LayerMode) {
    CLayer* layer = Layer_FindById(this, instance->m_layerId);
    if (layer) instance->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
  }
  CollisionTree_AddInstance(instance);
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  Adopt(inst);
  return inst;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex) {
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  // Set before Adopt, which uses the depth to place the instance in the list.
  inst->m_depth = static_cast<float>(depth);
  Adopt(inst);
  return inst;
}

CInstance* CRoom::CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
  if (!layer) return nullptr;
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(x, y, id, objectIndex, true);
  inst->m_depth = static_cast<float>(layer->m_depth);
  inst->m_layerId = layer->m_id;
  Adopt(inst);
  // Adopt sets this flag only in layer mode and when the id is found in this room; here it is set
  // regardless.
  inst->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
  return inst;
}

void CRoom::CopyInstance(CInstance* instance) { Adopt(instance); }

void CRoom::UpdateActiveLists() {
  // Membership is found by walking the lists, so an instance already on the right list is left
  // alone and a repeated entry does nothing the second time.
  for (int32_t i = 0; i < g_ActivationChanges.count; i++) {
    CInstance* inst = g_ActivationChanges.items[i];
    const bool deactivated = (inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
    bool onActive = false;
    for (CInstance* a = m_Active.first; a; a = a->m_pNext)
      if (a == inst) {
        onActive = true;
        break;
      }
    if (deactivated && onActive) {
      InstanceList_Remove(&m_Active, inst);
      InstanceList_Append(&m_Deactive, inst);
      if (inst->m_pObject) inst->m_pObject->RemoveInstance(inst);
    } else if (!deactivated && !onActive) {
      bool onInactive = false;
      for (CInstance* a = m_Deactive.first; a; a = a->m_pNext)
        if (a == inst) {
          onInactive = true;
          break;
        }
      // On neither list means the instance isn't held by this room, so there is nothing to unlink.
      if (!onInactive) continue;
      InstanceList_Remove(&m_Deactive, inst);
      InstanceList_InsertSorted(&m_Active, inst);
      if (inst->m_pObject) inst->m_pObject->AddInstance(inst);
    }
  }
}

void CRoom::RemoveDeletedInstances() {
  if (g_DeletedCount <= 0) return;
  // Many deletions: rebuilding the collision tree beats removing each entry.
  const bool rebuildTree = g_DeletedCount > 250;
  if (rebuildTree) CollisionTree_Delete();
  for (RoomInstanceList* list : {&m_Active, &m_Deactive}) {
    CInstance* next = nullptr;
    for (CInstance* inst = list->first; inst; inst = next) {
      next = inst->m_pNext;
      if (!(inst->m_instFlags & INSTANCE_FLAG_DELETED)) continue;
      InstanceList_Remove(list, inst);
      // Drop the pending depth change while the pointer is valid, or that list would keep a freed
      // instance.
      g_DepthChanges.Remove(inst);
      FreeInstance(inst);
    }
  }
  if (rebuildTree) CollisionTree_Rebuild(false);
  g_DeletedCount = 0;
}

CLayer* CRoom::AddLayer(int32_t id, int32_t depth, const char* name) {
  auto* l = new CLayer();
  l->m_id = id;
  l->m_depth = depth;
  l->m_name = name ? name : "";
  // Layers stay in the order added, not by depth; the lookups return the first match in that
  // order.
  m_layers.push_back(l);
  return l;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (!room) return nullptr;
  for (CLayer* l : room->m_layers)
    if (l->m_id == id) return l;
  return nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  for (CLayer* l : room->m_layers)
    if (strcasecmp(l->m_name.c_str(), name) == 0) return l;
  return nullptr;
}

void Layer_RemoveInstance(CRoom*, CInstance* instance) { instance->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER; }
