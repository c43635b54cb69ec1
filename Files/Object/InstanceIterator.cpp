/*
 * Resolves a target number into a vector of instance pointers, which Get and Advance then step
 * through. The negative targets and instance ids return early, and an object index goes on to
 * merge several lists that may overlap. Since the pointers are copied out first, lists that change
 * during a walk do not alter what it yields.
 */
#include "Files/Object/InstanceIterator.h"

#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

namespace {
uint32_t s_gatherMark = 0;
}

uint32_t Instance_NextGatherMark() {
  // Zero is skipped on wrap-around, so 0 never counts as a current mark: 4294967295 is followed by
  // 1.
  if (++s_gatherMark == 0) s_gatherMark = 1;
  return s_gatherMark;
}

void InstanceIterator::Init(CInstance* self, CInstance* other, int32_t target, bool includeDeactivated) {
  m_items.clear();
  m_pos = 0;
  if (target == -1) {
    if (self) m_items.push_back(self);
    return;
  }
  if (target == -2) {
    if (other) m_items.push_back(other);
    return;
  }
  if (target >= INSTANCE_ID_FIRST) {
    if (CInstance* inst = Instance_Find(target)) m_items.push_back(inst);
    return;
  }
  if (target == -3) {
    if (!g_RunRoom) return;
    for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) m_items.push_back(inst);
    return;
  }
  if (target < 0) return;  // -5 (global) and other negatives name no instance here

  const uint32_t mark = Instance_NextGatherMark();
  // Stamping the instance replaces a search through m_items; an instance found in a second list
  // already carries this mark and is dropped.
  auto take = [&](CInstance* inst) {
    if (inst->m_gatherMark == mark) return;
    inst->m_gatherMark = mark;
    m_items.push_back(inst);
  };
  if (CObject* object = Object_Get(target)) {
    for (ObjectInstanceNode* n = object->m_instancesAll.head; n; n = n->next) take(n->instance);
  }
  for (int32_t i = 0; i < g_ObjectChanges.count; i++)
    if (g_ObjectChanges.items[i]->m_objectIndex == target) take(g_ObjectChanges.items[i]);
  for (int32_t i = 0; i < g_ActivationChanges.count; i++)
    if (g_ActivationChanges.items[i]->m_objectIndex == target) take(g_ActivationChanges.items[i]);
  if (includeDeactivated && g_RunRoom) {
    for (CInstance* inst = g_RunRoom->m_Deactive.first; inst; inst = inst->m_pNext) {
      if (inst->m_objectIndex == target || (inst->m_pObject && inst->m_pObject->HasAncestor(target))) take(inst);
    }
  }
}
