// Instance commands: creation, destruction, change, copy and queries.
#include "Files/Instance/Instance_Command.h"

#include <cfloat>
#include <cstdio>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Console.h"

// Creates, destroys, changes, copies and queries the instances of g_RunRoom. The create commands
// check the object, let the room make the instance and hand it to FinishCreate, which runs its
// first events. Destroying runs the closing events and then only flags and records the instance,
// so it can still be met on the lists and the walks here have to filter by flags. g_LastInstanceId
// is the last id given out; it starts one below the first, because Instance_Copy increments it
// before use.
int32_t g_LastInstanceId = INSTANCE_ID_FIRST - 1;

// The text lives in one static buffer and lasts until the next call, so use it at once; anything
// over 1023 characters is cut.
const char* Command_FormatError(const char* prefix, int32_t number) {
  static char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "%s%d", prefix, number);
  return buffer;
}

// ---------------------------------------------------------------------------
// Creation

namespace {

bool CheckObject(int32_t objectIndex) {
  if (Object_Exists(objectIndex)) return true;
  Error_Report("%s", Command_FormatError("Creating instance for non-existing object: ", objectIndex));
  return false;
}

CInstance* FinishCreate(CInstance* inst, QBObjectBase* sequenceInstance) {
  if (!inst) return nullptr;
  // The link to the sequence is made before the events, so that their code already finds it.
  if (sequenceInstance) {
    inst->m_instFlags |= INSTANCE_FLAG_MADE_BY_SEQUENCE | INSTANCE_FLAG_IN_SEQUENCE;
    inst->m_sequenceInstance = sequenceInstance;
    // Tells the collector about the reference just stored in inst.
    GC_WriteBarrier(inst, sequenceInstance);
  }
  // A new instance belongs in the next active snapshot.
  g_ActiveListDirty = true;
  Perform_Event(inst, inst, EVENT_PRE_CREATE, 0);
  Perform_Event(inst, inst, EVENT_CREATE, 0);
  // Set only after both events have returned, so the flag marks a finished creation.
  inst->m_instFlags |= INSTANCE_FLAG_CREATED;
  return inst;
}

}  // namespace

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
  // The room is tested first, so without one the call returns null and reports nothing about the
  // object.
  if (!g_RunRoom || !CheckObject(objectIndex)) return nullptr;
  return FinishCreate(g_RunRoom->CreateInstance(x, y, objectIndex), nullptr);
}

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       QBObjectBase* sequenceInstance) {
  if (!g_RunRoom || !CheckObject(objectIndex)) return nullptr;
  return FinishCreate(g_RunRoom->CreateInstanceDepth(x, y, depth, objectIndex), sequenceInstance);
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       QBObjectBase* sequenceInstance) {
  if (!CheckObject(objectIndex)) return nullptr;
  CLayer* layer = Layer_FindById(g_RunRoom, layerId);
  if (!layer) {
    // An unknown layer id only gives a console line, whereas an unknown layer name is reported as
    // an error.
    if (g_ReleaseConsole) g_ReleaseConsole->Output("Specified layer does not exist\n");
    return nullptr;
  }
  return FinishCreate(g_RunRoom->CreateInstanceLayer(x, y, layer, objectIndex), sequenceInstance);
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             QBObjectBase* sequenceInstance) {
  if (!CheckObject(objectIndex)) return nullptr;
  CLayer* layer = Layer_FindByName(g_RunRoom, layerName);
  if (!layer) {
    // A null name is printed as empty text, since %s needs a valid string.
    Error_Report("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
    return nullptr;
  }
  return FinishCreate(g_RunRoom->CreateInstanceLayer(x, y, layer, objectIndex), sequenceInstance);
}

// ---------------------------------------------------------------------------
// Destruction and change

namespace {

void MarkDeleted(CInstance* inst) {
  inst->SetLifeFlags(INSTANCE_FLAG_DELETED, INSTANCE_FLAG_DELETED);
  Instance_RecordDeletion(inst);
  // Only the snapshot that can hold the instance is marked for rebuilding: the inactive one if it
  // was deactivated, otherwise the active one.
  if (inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED) g_InactiveListDirty = true;
  else g_ActiveListDirty = true;
}

CInstance* AsInstance(QBObjectBase* object) {
  if (!object || object->m_kind != OBJECT_KIND_INSTANCE) {
    Error_Report("not an instance");
    return nullptr;
  }
  return static_cast<CInstance*>(object);
}

}  // namespace

void Command_InstanceDestroy(QBObjectBase* object) {
  CInstance* inst = AsInstance(object);
  if (!inst) return;
  // The flag is set before the events run, so a destroy event that destroys its own instance again
  // returns here instead of recursing.
  if (inst->m_instFlags & INSTANCE_FLAG_DESTROYING) return;
  inst->m_instFlags |= INSTANCE_FLAG_DESTROYING;
  Perform_Event(inst, inst, EVENT_DESTROY, 0);
  Perform_Event(inst, inst, EVENT_CLEANUP, 0);
  // Marked last, so that both events run on an instance not yet flagged as deleted by this call.
  MarkDeleted(inst);
}

void Instance_DestroyTargets(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent) {
  for (InstanceIterator it(self, other, target, false); CInstance* inst = it.Get(); it.Advance()) {
    // Tested at each step, as the events of an earlier instance may have destroyed this one.
    if (!inst->IsLive()) continue;
    if (runDestroyEvent) {
      Command_InstanceDestroy(inst);
    } else {
      // Leaving out the destroy event does not leave out the cleanup event.
      Perform_Event(inst, inst, EVENT_CLEANUP, 0);
      MarkDeleted(inst);
    }
  }
}

void Command_InstanceChange(QBObjectBase* object, int32_t newObjectIndex, bool performEvents) {
  if (!Object_Exists(newObjectIndex)) {
    Error_Report("%s", Command_FormatError("Asking to change into non-existing object: ", newObjectIndex));
    return;
  }
  // Changing into the object it already has does nothing and runs no events. The kind is tested
  // first because the cast is valid only for an instance.
  if (object && object->m_kind == OBJECT_KIND_INSTANCE &&
      static_cast<CInstance*>(object)->m_objectIndex == newObjectIndex)
    return;
  CInstance* inst = AsInstance(object);
  if (!inst) return;
  // An instance already being destroyed has begun these events in Command_InstanceDestroy, so they
  // are not run a second time.
  if (performEvents && !(inst->m_instFlags & INSTANCE_FLAG_DESTROYING)) {
    Perform_Event(inst, inst, EVENT_DESTROY, 0);
    Perform_Event(inst, inst, EVENT_CLEANUP, 0);
  }
  // The change sits between the event pairs: destroy and cleanup run while m_objectIndex still
  // names the old object, pre-create and create when it has been changed.
  inst->ChangeObject(newObjectIndex);
  if (performEvents) {
    Perform_Event(inst, inst, EVENT_PRE_CREATE, 0);
    Perform_Event(inst, inst, EVENT_CREATE, 0);
  }
}

namespace {
template <typename Apply>
void ForEachAtPoint(float x, float y, Apply apply) {
  if (!g_RunRoom) return;
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    // Read before apply, which may destroy the instance or change its object.
    next = inst->m_pNext;
    if (inst->IsLive() && inst->CollisionPoint(x, y, true)) apply(inst);
  }
}
}  // namespace

void Command_PositionChange(float x, float y, int32_t newObjectIndex, bool performEvents) {
  // Checked once before the walk, so a bad index gives one report and not one for each instance at
  // the point.
  if (!Object_Exists(newObjectIndex)) {
    Error_Report("%s", Command_FormatError("Asking to change into non-existing object: ", newObjectIndex));
    return;
  }
  ForEachAtPoint(x, y, [&](CInstance* inst) { Command_InstanceChange(inst, newObjectIndex, performEvents); });
}

void Command_PositionDestroy(float x, float y) {
  ForEachAtPoint(x, y, [](CInstance* inst) { Command_InstanceDestroy(inst); });
}

int32_t Instance_Copy(CInstance* self, bool performEvents) {
  if (!g_RunRoom || !self) return -1;
  const int32_t id = ++g_LastInstanceId;
  auto* inst = new CInstance(self->m_x, self->m_y, id, self->m_objectIndex, false);
  inst->CopyFrom(self, true);
  // The copied flags may say that the source is on a layer, which is not yet true of the copy, so
  // the bit is cleared before the room takes the copy.
  inst->m_instFlags &= ~INSTANCE_FLAG_ON_LAYER;
  // Set again after CopyFrom, so that the copy is sure to carry its new id and not that of its
  // source.
  inst->m_id = id;
  g_RunRoom->CopyInstance(inst);
  g_ActiveListDirty = true;
  if (performEvents) {
    Perform_Event(inst, inst, EVENT_PRE_CREATE, 0);
    Perform_Event(inst, inst, EVENT_CREATE, 0);
    inst->m_instFlags |= INSTANCE_FLAG_CREATED;
  }
  return id;
}

// ---------------------------------------------------------------------------
// Queries

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
  for (InstanceIterator it(self, other, target, false); CInstance* inst = it.Get(); it.Advance())
    if (inst->IsLive()) return true;
  return false;
}

int32_t Command_InstanceNumber(int32_t target) {
  if (!g_RunRoom) return 0;
  if (target == -3) {
    int32_t n = 0;
    for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) n += inst->IsLive() ? 1 : 0;
    return n;
  }
  // An id names a single instance, so the answer is 1 or 0.
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(target);
    return (inst && inst->IsLive()) ? 1 : 0;
  }
  if (target < 0) return 0;
  // Each instance counts once, whichever lists it is on this frame.
  const uint32_t mark = Instance_NextGatherMark();
  int32_t n = 0;
  auto count = [&](CInstance* inst) {
    // An instance on the object's list and also on a change list is met twice: the first visit
    // stores the mark and raises n to 1, the second finds the mark and leaves n at 1. Each call
    // takes a new mark, so old ones need no clearing.
    if (inst->m_gatherMark == mark) return;
    inst->m_gatherMark = mark;
    n++;
  };
  if (CObject* object = Object_Get(target)) {
    for (ObjectInstanceNode* node = object->m_instancesAll.head; node; node = node->next) {
      CInstance* inst = node->instance;
      // An instance whose object has changed is passed over here and counted from g_ObjectChanges,
      // if its new m_objectIndex is the target.
      if (inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_OBJECT_CHANGED))
        continue;
      count(inst);
    }
  }
  for (int32_t i = 0; i < g_ObjectChanges.count; i++) {
    CInstance* inst = g_ObjectChanges.items[i];
    if (inst->m_objectIndex == target && inst->IsLive()) count(inst);
  }
  for (int32_t i = 0; i < g_ActivationChanges.count; i++) {
    CInstance* inst = g_ActivationChanges.items[i];
    if (inst->m_objectIndex == target && inst->IsLive()) count(inst);
  }
  return n;
}

namespace {

template <typename Better>
CInstance* PickByDistance(float x, float y, int32_t target, float start, Better better) {
  // An instance id as target gives null; only objects and -3 (all active instances) are searched.
  if (!g_RunRoom || target >= INSTANCE_ID_FIRST) return nullptr;
  CInstance* best = nullptr;
  float bestDistance = start;
  auto visit = [&](CInstance* inst) {
    if (!inst->IsLive()) return;
    const float dx = x - inst->m_x;
    const float dy = y - inst->m_y;
    // The squared distance orders instances as the real one does and saves the root: offsets 3 and
    // 4 give 25.
    const float d = dx * dx + dy * dy;
    // Both callers compare strictly, so of two equally distant instances the one visited first is
    // kept.
    if (better(d, bestDistance)) {
      bestDistance = d;
      best = inst;
    }
  };
  if (target == -3) {
    for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) visit(inst);
  } else if (CObject* object = Object_Get(target)) {
    for (ObjectInstanceNode* n = object->m_instancesAll.head; n; n = n->next) visit(n->instance);
  }
  return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  return PickByDistance(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  // The start of -1 lies below every squared distance, so an instance exactly at the point, with
  // distance 0, can still be chosen.
  return PickByDistance(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

CInstance* Instance_FindNth(CInstance* self, CInstance* other, int32_t target, int32_t n) {
  if (!g_RunRoom || n < 0) return nullptr;
  int32_t k = 0;
  for (InstanceIterator it(self, other, target, false); CInstance* inst = it.Get(); it.Advance()) {
    if (!inst->IsLive()) continue;
    // Only live instances advance k, which starts at 0: n = 2 returns the third live one.
    if (k++ == n) return inst;
  }
  return nullptr;
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
  // With an unknown sprite the instance keeps the one it has.
  if (!Sprite_Exists(spriteIndex)) {
    Error_Report("%s", Command_FormatError("Setting instance to non-existing sprite: ", spriteIndex));
    return;
  }
  instance->SetSpriteIndex(spriteIndex);
}
