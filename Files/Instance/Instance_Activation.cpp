// Activation and deactivation of instances, and the active/inactive snapshots.
#include <cmath>

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"

// Switches instances between active and deactivated, by target, by region or all at once, and
// gathers snapshots of the live and the deactivated ones. Activate and Deactivate record the
// change and then set the flag on the instance. While g_ActivationChanges holds entries, a room
// list can contain instances whose flags no longer fit it, so the snapshots then look through both
// lists. The region functions must call SetRegion before their walk, because the visitors capture
// nothing and read the region from this global.
ActivationRegion g_ActivationRegion;

namespace {

// Callers receive this very list, not a copy, so a later rebuild changes what they hold.
InstancePtrList* s_activeSnapshot = nullptr;
InstancePtrList* s_inactiveSnapshot = nullptr;

// Both bits are masked and compared with one, so an instance that is deactivated and also deleted
// gives false.
bool DeactivatedNotDeleted(const CInstance* inst) {
  return (inst->m_instFlags & (INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DELETED)) == INSTANCE_FLAG_DEACTIVATED;
}

// The instance is added even when the visitor has just changed its state, so users of a snapshot
// test the flags again.
void Select(InstancePtrList* list, CInstance* inst, InstanceVisitor visitor, void* context) {
  if (visitor) visitor(inst, context);
  list->Add(inst);
}

void Activate(CInstance* inst) {
  Instance_RecordActivation(inst);
  inst->SetDeactivated(false);
}

void Deactivate(CInstance* inst) {
  Instance_RecordActivation(inst);
  inst->SetDeactivated(true);
}

// An instance is outside the region when its box lies wholly beyond an edge.
bool OutsideByBox(const CInstance* inst, const ActivationRegion& r) {
  // The comparisons are strict, so a box that only touches an edge is not outside: with left at
  // 100, a box whose right side is 100 still counts as in the region, and one at 99 does not.
  return static_cast<float>(inst->m_bboxBottom) < r.top || static_cast<float>(inst->m_bboxTop) > r.bottom ||
         static_cast<float>(inst->m_bboxRight) < r.left || static_cast<float>(inst->m_bboxLeft) > r.right;
}

bool OutsideByPosition(const CInstance* inst, const ActivationRegion& r) {
  return inst->m_y > r.bottom || inst->m_y < r.top || inst->m_x > r.right || inst->m_x < r.left;
}

// Turns a size into edges: left 100 and width 50 give right 150.
void SetRegion(float left, float top, float width, float height, bool inside) {
  g_ActivationRegion.left = left;
  g_ActivationRegion.top = top;
  g_ActivationRegion.right = left + width;
  g_ActivationRegion.bottom = top + height;
  g_ActivationRegion.inside = inside;
}

}  // namespace

InstancePtrList* InstanceList_Active(InstanceVisitor visitor, void* context) {
  if (!s_activeSnapshot) {
    s_activeSnapshot = new InstancePtrList();
    g_ActiveListDirty = true;
  }
  // A call with a visitor walks the room even when the snapshot is up to date, since the visitor
  // has to meet the instances.
  if (!visitor && !g_ActiveListDirty) return s_activeSnapshot;
  s_activeSnapshot->Clear();
  // Cleared before the walk, so that when a visitor's change sets the flag again it stays set and
  // the next call rebuilds the list.
  g_ActiveListDirty = false;
  if (!g_RunRoom) return s_activeSnapshot;
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    // The link is read before the visitor runs, so the walk does not depend on what the visitor
    // does to inst.
    next = inst->m_pNext;
    if (inst->IsLive()) Select(s_activeSnapshot, inst, visitor, context);
  }
  // An instance activated again may still be on the deactivated list while changes are recorded.
  if (g_ActivationChanges.count != 0) {
    for (CInstance* inst = g_RunRoom->m_Deactive.first; inst; inst = next) {
      next = inst->m_pNext;
      if (inst->IsLive()) Select(s_activeSnapshot, inst, visitor, context);
    }
  }
  return s_activeSnapshot;
}

InstancePtrList* InstanceList_Inactive(InstanceVisitor visitor, void* context) {
  if (!s_inactiveSnapshot) {
    s_inactiveSnapshot = new InstancePtrList();
    g_InactiveListDirty = true;
  }
  if (!visitor && !g_InactiveListDirty) return s_inactiveSnapshot;
  s_inactiveSnapshot->Clear();
  g_InactiveListDirty = false;
  if (!g_RunRoom) return s_inactiveSnapshot;
  CInstance* next = nullptr;
  // The mirror case: an instance just deactivated may still be on m_Active.
  if (g_ActivationChanges.count != 0) {
    for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
      next = inst->m_pNext;
      if (DeactivatedNotDeleted(inst)) Select(s_inactiveSnapshot, inst, visitor, context);
    }
  }
  for (CInstance* inst = g_RunRoom->m_Deactive.first; inst; inst = next) {
    next = inst->m_pNext;
    if (DeactivatedNotDeleted(inst)) Select(s_inactiveSnapshot, inst, visitor, context);
  }
  return s_inactiveSnapshot;
}

void InstanceList_FreeSnapshots() {
  // InstancePtrList has no destructor, so its array must be freed before the list itself is
  // deleted.
  if (s_activeSnapshot) s_activeSnapshot->Free();
  if (s_inactiveSnapshot) s_inactiveSnapshot->Free();
  delete s_activeSnapshot;
  delete s_inactiveSnapshot;
  s_activeSnapshot = s_inactiveSnapshot = nullptr;
}

void Instance_DeactivateAll(CInstance* self, bool notMe) {
  InstancePtrList* active = InstanceList_Active();
  // Deactivating marks the snapshot dirty but does not change it: walk it as taken.
  for (int32_t i = 0; i < active->count; i++) {
    CInstance* inst = active->items[i];
    if (inst->IsLive()) Deactivate(inst);
  }
  // Self went down with the rest and is brought back here; a deleted self is left alone.
  if (notMe && self && !(self->m_instFlags & INSTANCE_FLAG_DELETED)) Activate(self);
}

void Instance_ActivateAll() {
  InstancePtrList* inactive = InstanceList_Inactive();
  for (int32_t i = 0; i < inactive->count; i++) {
    CInstance* inst = inactive->items[i];
    if (DeactivatedNotDeleted(inst)) Activate(inst);
  }
}

void Instance_DeactivateObject(CInstance* self, CInstance* other, int32_t target) {
  InstancePtrList gathered;
  for (InstanceIterator it(self, other, target, false); CInstance* inst = it.Get(); it.Advance()) {
    if (!inst->IsLive()) continue;
    inst->SetDeactivated(true);
    gathered.Add(inst);
  }
  // Recording waits until the iterator is done, so that the record of changes does not grow during
  // the walk.
  for (int32_t i = 0; i < gathered.count; i++) Instance_RecordActivation(gathered.items[i]);
  gathered.Free();
}

void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target) {
  // Self (-1) and other (-2) are activated without asking whether they were deactivated; the other
  // targets check that first.
  if (target == -1 || target == -2) {
    CInstance* inst = target == -1 ? self : other;
    if (inst && !(inst->m_instFlags & INSTANCE_FLAG_DELETED)) Activate(inst);
    return;
  }
  if (target == -3) {
    Instance_ActivateAll();
    return;
  }
  // From INSTANCE_ID_FIRST up a target is an instance id; smaller ones from 0 are object indexes.
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* inst = Instance_Find(target);
    if (inst && DeactivatedNotDeleted(inst)) Activate(inst);
    return;
  }
  if (target < 0) return;
  InstancePtrList* inactive = InstanceList_Inactive();
  for (int32_t i = 0; i < inactive->count; i++) {
    CInstance* inst = inactive->items[i];
    if (!DeactivatedNotDeleted(inst)) continue;
    // Instances of objects that descend from the target are activated as well.
    if (inst->m_objectIndex == target || (inst->m_pObject && inst->m_pObject->HasAncestor(target))) Activate(inst);
  }
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside) {
  SetRegion(left, top, width, height, inside);
  InstanceList_Inactive(
      [](CInstance* inst, void*) {
        const ActivationRegion& r = g_ActivationRegion;
        // With neither a sprite nor a mask, the position decides instead of the box.
        const bool shapeless = !Sprite_Exists(inst->m_spriteIndex) && !Sprite_Exists(inst->m_maskIndex);
        const bool outside = shapeless ? OutsideByPosition(inst, r) : OutsideByBox(inst, r);
        // With inside true, the instances that are not outside are activated; with inside false,
        // those that are outside.
        if (outside != r.inside && DeactivatedNotDeleted(inst)) Activate(inst);
      },
      nullptr);
}

void Instance_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                               bool notMe) {
  SetRegion(left, top, width, height, inside);
  InstanceList_Active(
      [](CInstance* inst, void*) {
        if (!inst->IsLive()) return;
        if (OutsideByBox(inst, g_ActivationRegion) != g_ActivationRegion.inside) Deactivate(inst);
      },
      nullptr);
  // Self is recorded and activated only if it is deactivated now, so an untouched self causes no
  // change.
  if (notMe && self && (self->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) ==
                           INSTANCE_FLAG_DEACTIVATED)
    Activate(self);
}

bool Instance_InValueList(const RValue* list, const CInstance* instance) {
  if (!list || list->Kind() != VALUE_ARRAY || !list->pArray) return false;
  const RefDynamicArrayOfRValue* array = list->pArray;
  for (int32_t i = 0; i < array->m_length && array->m_items; i++) {
    const RValue& e = array->m_items[i];
    const uint32_t k = e.Kind();
    if (k == VALUE_UNSET || k == VALUE_UNDEFINED) continue;
    int32_t n;
    // An instance entry stands for its own id, not for its object.
    if (k == VALUE_OBJECT && e.pObj && e.pObj->m_kind == OBJECT_KIND_INSTANCE) {
      n = static_cast<const CInstance*>(e.pObj)->m_id;
    } else {
      const double d = RValue_ToReal(&e);
      // The limits leave just the values whose truncation fits an int32_t: -2147483648.5 passes
      // and becomes -2147483648, while 2147483648 is skipped. Casting a value beyond them would be
      // undefined.
      if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0) continue;
      n = static_cast<int32_t>(d);
    }
    if (n == instance->m_id || n == instance->m_objectIndex) return true;
    // Only numbers in the object index range are looked up as ancestors; an instance id can match
    // solely by the comparison above.
    if (n >= 0 && n < OBJECT_INDEX_LIMIT && instance->m_pObject && instance->m_pObject->HasAncestor(n)) return true;
  }
  return false;
}

void Instance_DeactivateRegionSpecial(CInstance* self, float left, float top, float width, float height, bool inside,
                                      bool notMe, const RValue* keep, const RValue* force) {
  SetRegion(left, top, width, height, inside);
  if (g_RunRoom) {
    CInstance* next = nullptr;
    for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
      next = inst->m_pNext;
      if (!inst->IsLive()) continue;
      // The force list is asked first, so an instance on both lists is deactivated, wherever it
      // lies.
      if (Instance_InValueList(force, inst)) {
        Deactivate(inst);
      } else if (!Instance_InValueList(keep, inst) &&
                 OutsideByBox(inst, g_ActivationRegion) != g_ActivationRegion.inside) {
        Deactivate(inst);
      }
    }
  }
  if (notMe && self && (self->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) ==
                           INSTANCE_FLAG_DEACTIVATED)
    Activate(self);
}
