// The user variable of self, other or an object on the stack as a decoded
// step reads it: the cell the step found last, while its object's cell stamp
// holds, else the shared cell cache (vm_fast::InstanceSlot). (Internal to the
// interpreter's own files.)
#pragma once

#include <cstdint>

#include "Files/Code/QBObject.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"

namespace vm_fast {

// InstanceSlot of the step's variable, when the step holds no cell of that
// object: on a hit of the shared cache the step takes the cell too (only a
// cell the cache holds, so that a walk over many objects leaves the step as
// the cache leaves its entries).
__attribute__((noinline)) inline RValue* StepInstanceSlotFound(VMFastStep* step, CInstance* who) {
  if (!who) return nullptr;
  QBObjectBase* const o = reinterpret_cast<QBObjectBase*>(who);
  const int32_t id = step->id;
  InstanceCellCache::Entry& e = g_InstanceCells.entries[InstanceCellCache::IndexOf(o, id)];
  if (!(e.who == o && e.id == id && e.stamp == o->m_cellStamp && !o->m_yyvars)) return InstanceSlotFound(o, id, e);
  step->slotWho = o;
  step->slotStamp = e.stamp;
  step->slotCell = e.cell;
  RValue* const slot = e.cell;
  return PlainValueKind(slot->kind) ? slot : nullptr;
}

// InstanceSlot(who, step->id), the same slot or null.
inline RValue* StepInstanceSlot(VMFastStep* step, CInstance* who) {
  const QBObjectBase* const o = reinterpret_cast<const QBObjectBase*>(who);
  if (o && step->slotWho == o && step->slotStamp == o->m_cellStamp && !o->m_yyvars) {
    RValue* const slot = step->slotCell;
    return PlainValueKind(slot->kind) ? slot : nullptr;
  }
  return StepInstanceSlotFound(step, who);
}

}  // namespace vm_fast
