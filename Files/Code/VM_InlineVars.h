// The fast loop's decoded steps of variables, members and elements (see
// VM_InlineLoop.h; internal to VM_ExecInline.cpp).
#pragma once

#include "Files/Code/VM_ExecCaseTests.h"
#include "Files/Code/VM_InlineLoop.h"

namespace vm_frame {

VM_INLINE Go InlineLoop::PopElementStep() {  // a real made an index, and the plain value beneath stored into that element of a local array
  // (An array not shared with another owner, that has the element.)
  if (sp + 32 > floor) return Go::ByWord;
  const uint8_t* const t = VM_TAG(sp);  // the value's tag 4 on, 16 bytes above
  if (t[0] != 1 || t[4] != 1 || !PlainElementKind(VM_Load<uint32_t>(sp + 28))) return Go::ByWord;
  RValue* const slot = Local(step->id);
  RValue* const item = slot ? PlainElementToStore(slot, VM_Load<uint32_t>(sp + 12), VM_Load<double>(sp)) : nullptr;
  if (!item) return Go::ByWord;
  CopyValue(static_cast<void*>(item), sp + 16);
  std::memset(VM_TAG(sp), 0, 4);  // as the index's entry leaves them
  sp += 32;
  step = step->after;
  return Go::Step;
}

// The plain value on top stored into a plain element of a local array (as
// PopElementStep stores it) at a real variable with the step's constant added
// (0 for the variable alone: the sum is the same index), the index never
// pushed.
VM_INLINE Go InlineLoop::VarPopElement() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || !PlainElementKind(VM_Load<uint32_t>(sp + 12))) return Go::ByWord;
  const RValue* from;
  VM_STEP_VAR(from, false);
  if (!from || from->kind != VALUE_REAL) return Go::ByWord;
  RValue* const slot = Local(step->id2);
  RValue* const item = slot ? PlainElementToStore(slot, VALUE_REAL, from->val + step->k) : nullptr;
  if (!item) return Go::ByWord;
  CopyValue(static_cast<void*>(item), sp);
  sp += 16;
  step = step->after;
  return Go::Step;
}

// A plain user variable that what the value on top names (an object, or
// the instance of a number's target: StepStackTargetSlot) holds itself: read
// in its place, or stored into from the plain value beneath it. (The tags
// the target's entry and the handlers leave written.)
VM_INLINE Go InlineLoop::MemberStep() {
  if (sp < freeLimit) return Go::StepSync;
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || step->id < VARIABLE_USER_ID_FIRST) return Go::ByWord;
  const RValue* const slot = StepStackTargetSlot(step, sp, false);
  if (!slot) return Go::ByWord;
  if (sp - 4 < low) low = sp - 4;
  CopyValue(sp, slot);
  uint8_t* const t = VM_TAG(sp);
  std::memset(t - 4, 0, 4);
  TagValue(t);
  step = step->after;
  return Go::Step;
}

VM_INLINE Go InlineLoop::MemberStoreStep() {
  if (sp < freeLimit) return Go::StepSync;
  if (sp + 32 > floor || *VM_TAG(sp) != 1 || *VM_TAG(sp + 16) != 1 || !PlainValueKind(VM_Load<uint32_t>(sp + 28)) ||
      step->id < VARIABLE_USER_ID_FIRST)
    return Go::ByWord;
  RValue* const slot = StepStackTargetSlot(step, sp, true);
  if (!slot) return Go::ByWord;
  if (sp - 4 < low) low = sp - 4;
  CopyValue(static_cast<void*>(slot), sp + 16);
  std::memset(VM_TAG(sp) - 4, 0, 12);  // every entry taken
  sp += 32;
  step = step->after;
  return Go::Step;
}

VM_INLINE Go InlineLoop::PopEnvStep() {  // popenv while its with-block has another instance: the body again, with that one as self
  if (!VM_PopEnvRepeat(sp, floor, frame)) return Go::ByWord;
  step = step->ifTrue;
  return Go::Step;
}

// A constant made a real value and stored into a local that exists and holds
// a plain value or a string, as the pop's step stores it (the entry never
// pushed, as a local counted in place leaves it).
VM_INLINE Go InlineLoop::ConstStoreLocalStep() {
  RValue* const slot = Local(step->id);
  if (!slot) return Go::ByWord;
  const uint32_t old = slot->kind;
  if (!PlainKind(old) && old != VALUE_STRING) return Go::ByWord;
  RValue previous;
  if (old == VALUE_STRING) CopyValue(&previous, slot);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  std::memcpy(static_cast<void*>(slot), &step->k, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  if (old == VALUE_STRING) RValue_Free(&previous);
  step = step->after;
  return Go::Step;
}

// A constant stored into a local (ConstStoreLocalStep) and the switch's
// break after it (JumpPopzStep), as their own steps run them.
VM_INLINE Go InlineLoop::ConstStoreBreakStep() {
  const VMFastStep* const brk = step;
  const Go stored = ConstStoreLocalStep();
  if (stored != Go::Step) return stored;
  if (((g_BranchCounter + 1) & 4095) == 0) return Go::ByWord;  // (the break's own step, from its word)
  return BreakPopz(brk);
}

// popz.v of a plain value or a string (its entry's tags left as they are, as the word's step leaves them)
VM_INLINE Go InlineLoop::PopzStep() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1) return Go::ByWord;
  const uint32_t kind = VM_Load<uint32_t>(sp + 12);
  if (kind == VALUE_STRING) RefString_Release(VM_Load<RefString*>(sp));
  else if (!PlainKind(kind) || kind == VALUE_UNSET) return Go::ByWord;
  sp += 16;
  VM_STEP(1);
}

VM_INLINE Go InlineLoop::PopLocalStep() {  // pop.v.v of a plain value or a string into a local that exists and holds one
  if (sp + 16 > floor || *VM_TAG(sp) != 1) return Go::ByWord;
  RValue* const slot = Local(step->id);
  if (!slot || !StoreLocal(frame->locals, slot, sp)) return Go::ByWord;
  sp += 16;
  VM_STEP(1);
}

// pop.v.v of a plain value into a plain user variable of another place than
// a local or an argument (the store's instructions before it too, for a
// target or what a variable names).
VM_INLINE Go InlineLoop::PopInstanceStep() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || !PlainValueKind(VM_Load<uint32_t>(sp + 12))) return Go::ByWord;
  RValue* const slot = PlaceSlot(true);
  if (!slot) return Go::ByWord;
  CopyValue(static_cast<void*>(slot), sp);
  *VM_TAG(sp) = 0;
  sp += 16;
  step = step->after;
  return Go::Step;
}

// A plain element of a local array at a real variable made an index, the
// variable found by kLookup: a local (kLocalVar, known from the decoding),
// an argument (kArgVar), or wherever it lives (kAnyVar).
// The two lookups go first and at once, every test before any write.
template <int kLookup>
VM_INLINE Go InlineLoop::VarElement() {
  if (sp < freeLimit) return Go::StepSync;
  RValue *from, *slot;
  if constexpr (kLookup == kLocalVar) {
    // (Both among the kept slots with one test of the larger id.)
    const uint32_t first = uint32_t(step->id) - uint32_t(QBOBJECT_LOCAL_ID_FIRST),
                   second = uint32_t(step->id2) - uint32_t(QBOBJECT_LOCAL_ID_FIRST);
    if ((first > second ? first : second) < localCount) [[likely]] {
      from = localSlots + first;
      slot = localSlots + second;
    } else {
      if (!frame->locals) return Go::ByWord;
      const LocalSlots pair = LocalPairFound(frame->locals, step->id, step->id2);
      from = pair.first;
      slot = pair.second;
    }
  } else {
    if constexpr (kLookup == kAnyVar) VM_STEP_VAR(from, false);
    else VM_STEP_ARG(from);
    slot = Local(step->id2);
  }
  if (!from || !slot) return Go::ByWord;
  const RValue* const item = PlainElementToRead(slot, from);
  if (!item) return Go::ByWord;
  sp -= 16;
  VM_LOW();
  CopyValue(sp, item);
  TagValue(VM_TAG(sp));
  step = step->after;
  return Go::Step;
}

// The slots of an element step's operands when they are not all among the
// loop's kept fixed slots (out of the loop): its index variable (wherever it
// lives, as VM_STEP_VAR finds it), its array (id2) and the locals of count
// and, with `target`, of target. Null where one does not exist.
struct ElementSlots {
  const RValue *index, *array;
  RValue *local, *other;
};
[[gnu::noinline]] inline ElementSlots ElementSlotsFound(VMFastStep* step, VMFrame* frame, const RValue* args,
                                                      int32_t argCount, bool target) {
  ElementSlots e{};
  if (step->arg == VMF_AT_ARG) e.index = uint32_t(step->id) < uint32_t(argCount) ? &args[step->id] : nullptr;
  else if (step->arg == VMF_AT_LOCAL) e.index = FindFrameLocal(frame, step->id);
  else e.index = StepPlaceSlot(step, frame, args, argCount, false);
  e.array = FindFrameLocal(frame, step->id2);
  e.local = FindFrameLocal(frame, step->count);
  e.other = target ? FindFrameLocal(frame, step->target) : nullptr;
  return e;
}

// A plain element of a local array at a real variable made an index (found
// as VarElement finds them) stored into a local that exists and holds a plain
// value: the element itself (VMF_VAR_ELEMENT_LOCAL), or the real value
// beneath and a real element added, subtracted or multiplied; with kPushed,
// that value is a real local pushed first (VMF_LOCAL_ELEMENT_ADD_LOCAL ..:
// its id in step->target). Every test goes before any write; the values are
// never pushed (nothing is written below the stack pointer), and the value
// beneath is taken.
template <bool kPushed>
VM_INLINE Go InlineLoop::VarElementIntoLocal() {
  const uint8_t kind = step->kind;
  const bool beneath = kPushed || kind != VMF_VAR_ELEMENT_LOCAL;
  if (!kPushed && beneath && (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL))
    return Go::ByWord;
  const RValue *from, *slot, *pushed = nullptr;
  RValue* into;
  // (The locals among the kept slots with one test of the largest.)
  const uint32_t first = uint32_t(step->id) - uint32_t(QBOBJECT_LOCAL_ID_FIRST),
                 second = uint32_t(step->id2) - uint32_t(QBOBJECT_LOCAL_ID_FIRST),
                 third = uint32_t(step->count) - uint32_t(QBOBJECT_LOCAL_ID_FIRST),
                 fourth = kPushed ? uint32_t(step->target) - uint32_t(QBOBJECT_LOCAL_ID_FIRST) : 0;
  uint32_t most = first > second ? first : second;
  most = most > third ? most : third;
  if constexpr (kPushed) most = most > fourth ? most : fourth;
  if (step->arg == VMF_AT_LOCAL && most < localCount) [[likely]] {
    from = localSlots + first;
    slot = localSlots + second;
    into = localSlots + third;
    if constexpr (kPushed) pushed = localSlots + fourth;
  } else {
    const ElementSlots e = ElementSlotsFound(step, frame, args, argCount, kPushed);
    from = e.index;
    slot = e.array;
    into = e.local;
    pushed = e.other;
    if (!from || !slot || !into || (kPushed && !pushed)) return Go::ByWord;
  }
  if (kPushed && pushed->kind != VALUE_REAL) return Go::ByWord;
  if (into->kind != VALUE_REAL && !PlainKind(into->kind)) return Go::ByWord;  // (a real told first)
  const RValue* const item = PlainElementAt(slot, from);
  if (!item || (beneath && item->kind != VALUE_REAL)) return Go::ByWord;
  Array_SetOwnerIfNone(slot->pArray);
  if (!beneath) {
    CopyValue(static_cast<void*>(into), item);
  } else {
    const int op = kind - (kPushed ? VMF_LOCAL_ELEMENT_ADD_LOCAL : VMF_VAR_ELEMENT_ADD_LOCAL);
    const double a = kPushed ? pushed->val : VM_Load<double>(sp), b = item->val;
    const double v = op == 0 ? a + b : op == 1 ? a - b : a * b;
    const uint32_t flagsKind[2] = {0, VALUE_REAL};
    std::memcpy(static_cast<void*>(into), &v, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(into) + 8, flagsKind, 8);
    if constexpr (!kPushed) sp += 16;
  }
  step = step->after;
  return Go::Step;
}

// A real element of a local array at a real variable made an index (found
// as VarElement finds them) compared with a real local, or with kConst the
// step's constant, and the branch on the result (one label for the six kinds,
// VMF_VAR_ELEMENT_SET_BRANCH or VMF_VAR_ELEMENT_K_SET_BRANCH + kind - 1): the
// element and the local never pushed.
template <bool kConst>
VM_INLINE Go InlineLoop::VarElementCompareBranch() {
  const RValue *from, *slot, *right = nullptr;
  const uint32_t first = uint32_t(step->id) - uint32_t(QBOBJECT_LOCAL_ID_FIRST),
                 second = uint32_t(step->id2) - uint32_t(QBOBJECT_LOCAL_ID_FIRST),
                 third = kConst ? first : uint32_t(step->count) - uint32_t(QBOBJECT_LOCAL_ID_FIRST);
  uint32_t most = first > second ? first : second;
  most = most > third ? most : third;
  if (step->arg == VMF_AT_LOCAL && most < localCount) [[likely]] {
    from = localSlots + first;
    slot = localSlots + second;
    if constexpr (!kConst) right = localSlots + third;
  } else {
    const ElementSlots e = ElementSlotsFound(step, frame, args, argCount, false);
    from = e.index;
    slot = e.array;
    if constexpr (!kConst) right = e.local;
    if (!from || !slot || (!kConst && !right)) return Go::ByWord;
  }
  const RValue* const item = PlainElementAt(slot, from);
  if (!item || !BothReal(item->kind, kConst ? VALUE_REAL : right->kind) || ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  Array_SetOwnerIfNone(slot->pArray);
  const int kind = step->kind - ((kConst ? VMF_VAR_ELEMENT_K_SET_BRANCH : VMF_VAR_ELEMENT_SET_BRANCH) - 1);
  return Branch(CompareReals(kind, item->val, kConst ? step->k : right->val) != 0);
}

// The argument that `argument[index]` reads, at a real variable made an
// index (VM_STEP_VAR), pushed as the built-in's getter gives it while there
// is a self; an index past the arguments, or an argument that is an array or
// an object, is read by the word.
VM_INLINE Go InlineLoop::VarArgumentElement() {
  if (sp < freeLimit) return Go::StepSync;
  const RValue* from;
  VM_STEP_VAR(from, false);
  if (!from || from->kind != VALUE_REAL || !frame->self) return Go::ByWord;
  const int32_t at = IndexOfReal(from->val);
  if (uint32_t(at) >= uint32_t(argCount) || at >= kVMCheckedIndexLimit) return Go::ByWord;
  const RValue* const a = &args[at];
  const uint32_t kind = a->Kind();
  if (kind == VALUE_ARRAY || kind == VALUE_OBJECT || a->kind == VALUE_UNSET) return Go::ByWord;
  sp -= 16;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), a);
  step = step->after;
  return Go::Step;
}

// push.v of a variable that holds a value (VM_STEP_VAR: the instructions of
// a push of a target's or of what a variable names too), or of one of a
// place known from the decoding (kWhere: VM_STEP_VAR_WHERE, one instruction).
template <int kWhere>
VM_INLINE Go InlineLoop::PushVar() {
  if (sp < freeLimit) return Go::StepSync;
  const RValue* from;
  VM_STEP_VAR_WHERE(from, true);
  if (!from || from->kind == VALUE_UNSET) return Go::ByWord;
  sp -= 16;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), from);
  if constexpr (kWhere != kWhereAny) VM_STEP(1);
  step = step->after;
  return Go::Step;
}

// push.v of a variable (as PushVar of any place) and, for a real, the case
// tests of equality after it (DupConstCompareBranch), as their own steps run
// them; any other value goes on to the tests' own step.
VM_INLINE Go InlineLoop::PushVarCasesStep() {
  if (sp < freeLimit) return Go::StepSync;
  const RValue* from;
  VM_STEP_VAR(from, true);
  if (!from || from->kind == VALUE_UNSET) return Go::ByWord;
  sp -= 16;
  const VMCaseTable* const cases = step->cases;
  step = step->after;
  if (from->kind != VALUE_REAL) [[unlikely]] {
    VM_LOW();
    PushCopy(sp, VM_TAG(sp), from);
    return Go::Step;
  }
  const double v = from->val;
  CopyValue(sp, from);
  uint8_t* const t = VM_TAG(sp);
  VMFastStep* to = cases ? CaseByTable(cases, v) : nullptr;
  if (!to) {
    if (((g_BranchCounter + 1) & 4095) == 0) {
      VM_LOW();
      TagValue(t);
      return Go::Step;
    }
    to = CaseTestsInTurn<3>(step, v);
  }
  // (the entry's tag, and below it those the copy and the compare leave)
  const uint32_t entryTag = 1;
  std::memset(t - 7, 0, 7);
  std::memcpy(t, &entryTag, 4);
  if (sp - 16 < low) low = sp - 16;
  step = to;
  return Go::Step;
}

}  // namespace vm_frame
