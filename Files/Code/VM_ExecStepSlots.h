// The user variable of self, other, the global object, a target or an object
// on the stack as a decoded step reads it: the cell the step found last,
// while its object's cell stamp holds, else the shared cell cache
// (vm_fast::InstanceSlot). (Internal to the interpreter's own files.)
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Code/QBObject.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Code/VMFrame.h"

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

// The instance a target names for a step's read (a store's: an instance id
// only, since a store into an object index writes each of its instances).
inline CInstance* TargetObject(int32_t target, bool store) {
  if (store && target < VM_TARGET_INSTANCE_FIRST) return nullptr;
  return g_VMWorld.readInstance(target);
}

// What the value of the stack target -9 names for a step: an object (an
// instance or a struct) as it is, a number as the target of its int32 value;
// null for any other value (the handler's way: a pointer, undefined, a string).
inline CInstance* TargetValueObject(const RValue* v, bool store) {
  const uint32_t k = v->Kind();
  if (k == VALUE_OBJECT) return reinterpret_cast<CInstance*>(v->pObj);
  if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64 && k != VALUE_BOOL) return nullptr;
  return TargetObject(RValue_ToInt32(v), store);
}

// The value of the variable at (where, id) that names a VMF_AT_MEMBER step's
// object, as its push would read it when it holds a value: an argument, a
// local, or a variable that self, other or the global object holds itself.
inline const RValue* NamingValue(const VMFrame* frame, uint8_t where, int32_t id, const RValue* args,
                                 int32_t argCount) {
  if (where == VMF_AT_ARG) return uint32_t(id) < uint32_t(argCount) ? &args[id] : nullptr;
  QBObjectBase* const o = where == VMF_AT_LOCAL   ? frame->locals
                          : where == VMF_AT_SELF  ? reinterpret_cast<QBObjectBase*>(frame->self)
                          : where == VMF_AT_OTHER ? reinterpret_cast<QBObjectBase*>(frame->other)
                                                  : g_GlobalObject;
  return o ? FindSlotInline(o, id) : nullptr;
}

// StepInstanceSlot of a step's variable in the object its place names, for
// the places other than an argument and a local: self, other, the global
// object, a target, or what a variable names (`store`: for a store into it).
// One lookup out of the loop serves every step of these places.
__attribute__((noinline)) inline RValue* StepPlaceSlot(VMFastStep* step, const VMFrame* frame, const RValue* args,
                                                       int32_t argCount, bool store) {
  CInstance* who;
  switch (step->arg) {
    case VMF_AT_SELF: who = frame->self; break;
    case VMF_AT_OTHER: who = frame->other; break;
    case VMF_AT_GLOBAL: who = reinterpret_cast<CInstance*>(g_GlobalObject); break;
    case VMF_AT_TARGET: who = TargetObject(step->target, store); break;
    case VMF_AT_MEMBER: {
      const RValue* const v = NamingValue(frame, step->arg2, step->target, args, argCount);
      who = v ? TargetValueObject(v, store) : nullptr;
      break;
    }
    default: return nullptr;
  }
  return StepInstanceSlot(step, who);
}

// StepInstanceSlot of a step's variable in what the value at sp names (the
// stack target -9's value).
__attribute__((noinline)) inline RValue* StepStackTargetSlot(VMFastStep* step, const uint8_t* sp, bool store) {
  RValue v;
  std::memcpy(&v, sp, sizeof v);
  return StepInstanceSlot(step, TargetValueObject(&v, store));
}

// InstanceSlot of a variable of self, other or the global object.
__attribute__((noinline)) inline RValue* HolderSlot(const VMFrame* frame, uint8_t where, int32_t id) {
  CInstance* const who = where == VMF_AT_SELF    ? frame->self
                         : where == VMF_AT_OTHER ? frame->other
                                                 : reinterpret_cast<CInstance*>(g_GlobalObject);
  return InstanceSlot(who, id);
}

}  // namespace vm_fast
