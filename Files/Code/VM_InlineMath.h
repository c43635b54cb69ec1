// The fast loop's decoded steps of arithmetic, compares and branches (see
// VM_InlineLoop.h; internal to VM_ExecInline.cpp).
#pragma once

#include "Files/Code/RefString.h"
#include "Files/Code/VM_InlineLoop.h"

namespace vm_frame {

// A real variable and a constant: add, subtract, multiply or mod (kWhere: where
// the variable lives). With kCall, the value the one argument of the call
// after it (with the room a lean entry asks for left below it).
template <int kWhere, int32_t kRoom, char kOp, bool kCall>
VM_INLINE Go InlineLoop::VarConstArithmetic() {
  if constexpr (kRoom == kMinFree) {  // (the room every push needs: the kept limit)
    if (sp < freeLimit) return Go::StepSync;
  } else if (sp - base < kRoom) {
    if (sp < freeLimit) return Go::StepSync;
    return Go::ByWord;
  }
  const RValue* from;
  VM_STEP_VAR_WHERE(from, !kCall);
  if (!from || from->kind != VALUE_REAL) return Go::ByWord;
  const double v = Apply<kOp>(from->val, step->k);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 16;
  VM_LOW();
  std::memcpy(sp, &v, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  step = step->after;
  if constexpr (kCall) return Go::CallPushed;
  else return Go::Step;
}

// A real local or variable of another place and a constant, the result stored
// back into it: the value the arithmetic makes (no flags) replaces the
// variable's in place, as the push, the arithmetic and the store would leave it.
// (kWhere: kWhereLocal for a local, kWhereSelf for a variable of self.)
template <char kOp, int kWhere>
VM_INLINE Go InlineLoop::VarConstStore() {
  const bool local = kWhere == kWhereLocal || (kWhere == kWhereAny && step->arg == VMF_AT_LOCAL);
  RValue* slot;
  if constexpr (kWhere == kWhereLocal) VM_STEP_LOCAL(slot);
  else if constexpr (kWhere == kWhereSelf) slot = StepInstanceSlot(step, frame->self);
  else
    slot = local ? Local(step->id) : PlaceSlot(true);
  if (!slot || slot->kind != VALUE_REAL) return Go::ByWord;
  const double v = Apply<kOp>(slot->val, step->k);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  std::memcpy(static_cast<void*>(slot), &v, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  step = step->after;
  return Go::Step;
}

// A real variable and a constant, the result stored into a local that
// exists and holds a plain value, as the arithmetic's step and the pop's leave
// it (the result never pushed).
template <char kOp>
VM_INLINE Go InlineLoop::VarConstToLocal() {
  const RValue* from;
  VM_STEP_VAR(from, false);
  if (!from || from->kind != VALUE_REAL) return Go::ByWord;
  RValue* const slot = Local(step->id2);
  if (!slot || (slot->kind != VALUE_REAL && !PlainKind(slot->kind))) return Go::ByWord;  // (a real told first)
  const double v = Apply<kOp>(from->val, step->k);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  std::memcpy(static_cast<void*>(slot), &v, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  step = step->after;
  return Go::Step;
}

// The real value on top and a real argument, local or argument built-in:
// added, subtracted or multiplied as the step's kind says, the result in the
// value's place (the variable never pushed).
VM_INLINE Go InlineLoop::ValueVarArithmetic() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL) return Go::ByWord;
  const RValue* from;
  if (step->arg == VMF_AT_ARG) VM_STEP_ARG(from);
  else if (step->arg == VMF_AT_LOCAL) from = Local(step->id);
  else from = ArgumentOfBuiltin();
  if (!from || from->kind != VALUE_REAL) return Go::ByWord;
  const double a = VM_Load<double>(sp), b = from->val;
  const double v = step->kind == VMF_VALUE_VAR_ADD ? a + b : step->kind == VMF_VALUE_VAR_SUB ? a - b : a * b;
  const uint32_t flags = 0;
  std::memcpy(sp, &v, 8);
  std::memcpy(sp + 8, &flags, 4);
  step = step->after;
  return Go::Step;
}

// The real value on top and a constant: the result in its place (the
// constant never pushed).
template <char kOp>
VM_INLINE Go InlineLoop::ConstArithmetic() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL) return Go::ByWord;
  const double v = Apply<kOp>(VM_Load<double>(sp), step->k);
  const uint32_t flags = 0;
  std::memcpy(sp, &v, 8);
  std::memcpy(sp + 8, &flags, 4);
  step = step->after;
  return Go::Step;
}

// A real variable compared with a constant and the branch on the result,
// the result never pushed. (Every 4096th branch counts a block of a bounded
// run: the branch's handler does that.)
template <int kWhere, int K>
VM_INLINE Go InlineLoop::VarConstCompareBranch() {
  const RValue* from;
  VM_STEP_VAR_WHERE(from, false);
  if (!from || from->kind != VALUE_REAL || ((g_BranchCounter + 1) & 4095) == 0) return Go::ByWord;
  const bool result = CompareRealsOf<K>(from->val, step->k) != 0;
  return Branch(result);
}

// Two real values compared and the branch on the result, the result never
// pushed (its entry's tags written as the compare writes them). (One label
// serves the six kinds, VMF_SET_BRANCH + kind - 1.)
VM_INLINE Go InlineLoop::CompareBranch() {
  if (sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||
      !BothReal(VM_Load<uint32_t>(sp + 12), VM_Load<uint32_t>(sp + 28)) ||
      ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  const bool result = CompareReals(step->kind - (VMF_SET_BRANCH - 1), VM_Load<double>(sp + 16), VM_Load<double>(sp)) != 0;
  TagNone4(VM_TAG(sp + 28));
  sp += 32;
  return Branch(result);
}

// The real value on top compared with a constant and the branch on the
// result, the value left in place (its copy never made; the tags the copy and
// the compare would leave below it written), and for an (in)equality, a
// switch's case test, the case tests of the same value after it
// (RunCaseTests; a test of another kind is each its own step).
template <int K>
VM_INLINE Go InlineLoop::DupConstCompareBranch() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL ||
      ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  std::memset(VM_TAG(sp) - 7, 0, 7);
  if (sp - 16 < low) low = sp - 16;
  if constexpr (K == 3) {
    step = RunCaseTests<K>(step, VM_Load<double>(sp));
    return Go::Step;
  } else if constexpr (K == 4) {
    step = VM_RunInequalityCaseTests(step, VM_Load<double>(sp));  // (rare: out of the loop)
    return Go::Step;
  } else {
    return Branch(CompareRealsOf<K>(VM_Load<double>(sp), step->k) != 0);
  }
}

// The string value on top compared with a string constant (kinds 3 and 4)
// and the branch on the result, as DupConstCompareBranch leaves a real (the
// tags the copy, the constant's entry and the compare leave below it
// written), and the case tests on strings after it.
template <int K>
VM_INLINE Go InlineLoop::DupStringCompareBranch() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_STRING ||
      ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  std::memset(VM_TAG(sp) - 8, 0, 8);
  if (sp - 20 < low) low = sp - 20;
  step = VM_RunStringCaseTests(step, VM_Load<const RefString*>(sp), K);
  return Go::Step;
}

// The real value on top compared with a constant and the branch on the result.
template <int K>
VM_INLINE Go InlineLoop::ConstCompareBranch() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL ||
      ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  const bool result = CompareRealsOf<K>(VM_Load<double>(sp), step->k) != 0;
  TagNone4(VM_TAG(sp + 12));
  sp += 16;
  return Branch(result);
}

// The real value on top compared with a real variable and the branch on the
// result, the variable never pushed (the value's tags written as the compare
// writes them; kWhere: kWhereLocal for a local).
template <int K, int kWhere>
VM_INLINE Go InlineLoop::ValueVarCompareBranch() {
  const RValue* right;
  VM_STEP_VAR_WHERE(right, false);
  if (!right || sp + 16 > floor || *VM_TAG(sp) != 1 || !BothReal(right->kind, VM_Load<uint32_t>(sp + 12)) ||
      ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  const bool result = CompareRealsOf<K>(VM_Load<double>(sp), right->val) != 0;
  TagNone4(VM_TAG(sp + 12));
  sp += 16;
  return Branch(result);
}

// Two real variables compared and the branch on the result, neither pushed
// (kWhere: kWhereLocal for a local first). (One label serves the six kinds,
// VMF_VAR_VAR_SET_BRANCH + kind - 1.)
template <int kWhere>
VM_INLINE Go InlineLoop::VarVarCompareBranch() {
  const RValue *left, *right;
  if constexpr (kWhere == kWhereLocal) VM_STEP_LOCAL(left);
  else VM_VAR_AT(left, step->arg, step->id);
  if (!left) return Go::ByWord;
  VM_VAR_AT(right, step->arg2, step->id2);
  if (!right || !BothReal(left->kind, right->kind) ||
      ((g_BranchCounter + 1) & 4095) == 0)
    return Go::ByWord;
  const bool result = CompareReals(step->kind - (VMF_VAR_VAR_SET_BRANCH - 1), left->val, right->val) != 0;
  return Branch(result);
}

// Add, subtract, multiply or mod two real values. With kRet the step is followed by
// ret.v: when the two values are all the call left on its stack and it can
// return the lean way, the result is returned at once.
template <char kOp, bool kRet>
VM_INLINE Go InlineLoop::ArithmeticReals() {
  // (the two values' tags, 4 apart, read at once)
  if (sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||
      !BothReal(VM_Load<uint32_t>(sp + 12), VM_Load<uint32_t>(sp + 28)))
    return Go::ByWord;
  if (kOp == '%' && std::fabs(VM_Load<double>(sp)) < 1e-10) return Go::ByWord;  // (the word reports it)
  const double v = Apply<kOp>(VM_Load<double>(sp + 16), VM_Load<double>(sp));
  if (kRet && sp + 32 == floor) {
    r = reinterpret_cast<VMCallRecord*>(floor);
    if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
    if (r->returnStep && !r->tryChain && r->callerEpoch == g_VMCodeEpoch) {
      value = RValue_MakeReal(v);
      return Go::RetLean;
    }
  }
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp += 16;
  std::memcpy(sp, &v, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_STEP(1);
}

// Add, subtract or multiply two real values, the result stored into a local
// that exists and holds a plain value. (The tags the push of the result and
// its pop would leave are the ones there already.) Two values that are not
// reals go to the add of two strings (ConcatenateStore) or by the word.
template <char kOp>
VM_INLINE Go InlineLoop::ArithmeticRealsStore() {
  if (sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||
      !BothReal(VM_Load<uint32_t>(sp + 12), VM_Load<uint32_t>(sp + 28)))
    return kOp == '+' ? Go::ConcatenateStore : Go::ByWord;
  RValue* const slot = Local(step->id);
  if (!slot || (slot->kind != VALUE_REAL && !PlainKind(slot->kind))) return Go::ByWord;  // (a real told first)
  const double v = Apply<kOp>(VM_Load<double>(sp + 16), VM_Load<double>(sp));
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  std::memcpy(static_cast<void*>(slot), &v, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  sp += 32;
  step = step->after;
  return Go::Step;
}

// The add of two strings under the typed rules (step->count: the add's mode),
// the joined string stored into a local that exists and holds a plain value
// or a string: as the add and the pop leave it, the entries and tags too.
VM_INLINE Go InlineLoop::ConcatenateStore() {
  if (step->count != 0 || sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||
      VM_Load<uint32_t>(sp + 12) != VALUE_STRING || VM_Load<uint32_t>(sp + 28) != VALUE_STRING)
    return Go::ByWord;
  RefString* const left = VM_Load<RefString*>(sp + 16);
  RefString* const right = VM_Load<RefString*>(sp);
  RValue* const slot = Local(step->id);
  if (!left || !right || !slot || !(PlainKind(slot->kind) || slot->kind == VALUE_STRING)) return Go::ByWord;
  RefString* const joined = VM_JoinTaking(left, right);
  g_ArrayIndexContainer = frame->locals;
  Array_LowerIndexError();
  RValue previous;
  CopyValue(&previous, slot);
  const uint32_t flagsKind[2] = {0, VALUE_STRING};
  const uint64_t payload = reinterpret_cast<uintptr_t>(joined);
  std::memcpy(static_cast<void*>(slot), &payload, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  RValue_Free(&previous);
  *VM_TAG(sp) = 0;
  TagValue(VM_TAG(sp + 16));
  sp += 32;
  step = step->after;
  return Go::Step;
}

VM_INLINE Go InlineLoop::PushRealStep() {  // a constant made a real value
  if (sp < freeLimit) return Go::StepSync;
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 16;
  VM_LOW();
  std::memcpy(sp, &step->k, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  step = step->after;
  return Go::Step;
}

// A real local and a constant, the result stored back (as VarConstStore),
// then the jump after it and the test of the local it goes to (its step at
// ifTrue, where it goes on when it holds at ifFalse), as their own steps run them: each counts its branch, and both go
// to their own steps when either would be a 4096th branch.
template <char kOp>
VM_INLINE Go InlineLoop::StoreJumpTest() {
  RValue* slot;
  VM_STEP_LOCAL(slot);
  if (!slot || slot->kind != VALUE_REAL) return Go::ByWord;
  const double v = Apply<kOp>(slot->val, step->k);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  std::memcpy(static_cast<void*>(slot), &v, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  const uint32_t branches = g_BranchCounter;
  if (((branches + 2) & 4095) < 2) [[unlikely]] {
    step = step->after;
    return Go::Step;
  }
  g_BranchCounter = branches + 2;
  const VMFastStep* const test = step->ifTrue;
  const int kind = test->kind - (VMF_VAR_K_SET_BRANCH - 1);
  // (a loop's commonest test, i < n, told apart)
  const bool result = kind == 1 ? CompareRealsOf<1>(v, test->k) != 0 : CompareReals(kind, v, test->k) != 0;
  // (where a test that holds goes on is the step's own ifFalse: one load away)
  if (result) [[likely]]
    step = step->ifFalse;
  else
    step = test->ifFalse;
  return Go::Step;
}

VM_INLINE Go InlineLoop::JumpStep() {  // b (every 4096th branch runs its handler, which pumps the messages)
  if (((g_BranchCounter + 1) & 4095) == 0) return Go::ByWord;
  ++g_BranchCounter;
  step = step->ifTrue;
  return Go::Step;
}

// b to a popz.v (a switch's break), and that popz of a real or a string;
// the popz's own step runs for any other value.
VM_INLINE Go InlineLoop::JumpPopzStep() {
  if (((g_BranchCounter + 1) & 4095) == 0) return Go::ByWord;
  return BreakPopz(step);
}

// The break whose popz step and the step past it are brk's ifTrue and
// ifFalse (read from the step that runs it, so that where the loop goes on
// is one load away): its branch counted, the popz of a real or a string run
// and the step past it next; the popz's own step for any other value.
VM_INLINE Go InlineLoop::BreakPopz(const VMFastStep* brk) {
  ++g_BranchCounter;
  step = brk->ifTrue;
  if (sp + 16 > floor || *VM_TAG(sp) != 1) return Go::Step;
  const uint32_t kind = VM_Load<uint32_t>(sp + 12);
  if (kind == VALUE_STRING) RefString_Release(VM_Load<RefString*>(sp));
  else if (kind != VALUE_REAL) return Go::Step;
  sp += 16;
  step = brk->ifFalse;
  return Go::Step;
}

}  // namespace vm_frame
