// The fast loop's lean script calls and returns between decoded blocks (see
// VM_InlineLoop.h; internal to VM_ExecInline.cpp). A lean call writes the
// call record but leaves the frame's code fields for later (see
// VMFrame::codeStale).
#pragma once

#include <new>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM_InlineLoop.h"
#include "Files/Script/Script.h"
#include "Platform/EngineOptions.h"

namespace vm_frame {

// The lean entry: the callee the step found before (prepared, its steps
// decoded, as many arguments passed as it declares), with room on the stack and its arguments aligned values. Anything
// else enters it the general way.
#define VM_CALL_LOOKUP()                                                                  \
  do {                                                                                    \
    if (g_EngineOptions.Trace) return Go::StepSlow; /* the handler prints the trace */    \
    argc = step->count;                                                                   \
    CScript* const script = Script_Get(step->id);                                         \
    callee = script ? script->GetCode() : nullptr;                                        \
    if (!callee || callee != step->callee || callee->m_pVM != step->calleeVM ||           \
        step->calleeVM->m_fastEpoch != g_VMCodeEpoch)                                     \
      return Go::CallFind;                                                                \
    if (reinterpret_cast<uintptr_t>(sp) & 7) return Go::StepCallChecked;                  \
  } while (0)

// (Rare work of the steps below, out of the loop's way.)
[[gnu::noinline, gnu::cold]] static void ClearTagsOneByOne(uint8_t* t, int32_t n) {
  for (int32_t i = 0; i < n; ++i) t[4 * i] = 0;
}

// Whether the n stack entries from the one whose tag is at t on are all
// values (each tagged where it starts). One start at a time: the tags were
// mostly written just before, by stores that a load of several would wait for.
VM_INLINE bool AllTaggedValues(const uint8_t* t, int32_t n) {
  uint32_t other = 0;
  for (int32_t i = 0; i < n; ++i) {
    other |= t[4 * i] ^ 1u;
    asm("" : "+r"(other));  // (one at a time: the vector loop costs more for a few)
  }
  return other == 0;
}

VM_INLINE Go InlineLoop::CallScript() {  // a call of a bytecode script by id, its arguments all values
  VM_CALL_LOOKUP();
  if (sp - base < kLeanCallRoom) return Go::StepCallChecked;
  if (sp + 16 * argc > floor) return Go::StepCallChecked;
  if (!AllTaggedValues(VM_TAG(sp), argc)) return Go::StepSlow;
  return Go::CallEnter;
}

VM_INLINE Go InlineLoop::CallPushed() {  // the same, its one argument the value the step before pushed (with the room left)
  VM_CALL_LOOKUP();
  return Go::CallEnter;
}
#undef VM_CALL_LOOKUP

// The pushes of all the arguments of a call (VMF_PUSH_ARGS_CALL: this step's,
// of the kind id2 names, and those after it, count of them), pushed as their own steps push them,
// and the call after them (ifTrue) entered the lean way without the test of
// the arguments' tags, which they wrote. A push whose variable holds no value
// here (not there, unset, an argument built-in holding an array or an
// object) and those after it run by their own steps, the values before it
// pushed: the pushes keep their order.
VM_INLINE Go InlineLoop::PushArgsCall() {
  if (sp - base < kLeanCallRoom + 16 * step->count) {
    if (sp < freeLimit) return Go::StepSync;
    return Go::ByWord;
  }
  const int32_t n = step->count;
  uint32_t kind = uint32_t(step->id2);  // (the first push's own kind: this step's is the run's)
  uint8_t* at = sp;
  for (int32_t j = 0; j < n; ++j) {
    at -= 16;
    if (kind == VMF_PUSH_REAL) {
      const uint32_t flagsKind[2] = {0, VALUE_REAL};
      std::memcpy(at, &step->k, 8);
      std::memcpy(at + 8, flagsKind, 8);
      TagValue(VM_TAG(at));
    } else {
      const RValue* from;
      if (step->arg == VMF_AT_ARG) VM_STEP_ARG(from);
      else if (step->arg == VMF_AT_LOCAL) from = Local(step->id);
      else from = ArgumentOfBuiltin();
      if (!from || from->kind == VALUE_UNSET) [[unlikely]] {
        if (j == 0) return Go::ByWord;  // (this step is the first push's)
        sp = at + 16;
        VM_LOW();
        return Go::Step;
      }
      PushCopy(at, VM_TAG(at), from);
    }
    step = step->after;
    kind = step->kind;
  }
  sp = at;
  VM_LOW();
  if (step->kind == VMF_CALL) return Go::CallPushed;
  return Go::Step;
}

// The record of a lean call from the running step below the arguments at sp,
// its tags cleared: the caller's state, the position to go back to (the
// step's position and returnOffset) and the caller's step after this one.
VM_INLINE VMCallRecord* InlineLoop::WriteCallRecord(int32_t returnOffset, int32_t spare) {
  uint8_t* const end = base + frame->stackSize;
  auto* rec = reinterpret_cast<VMCallRecord*>((reinterpret_cast<uintptr_t>(sp) - sizeof(VMCallRecord)) & ~uintptr_t(15));
  // (Read one by one, in integer registers: a return just stored them one by
  // one, and a load of two joined would wait for both stores to land.)
  QBObjectBase* locals = frame->locals;
  CInstance* self = frame->self;
  CInstance* other = frame->other;
  CCode* code = frame->code;
  asm("" : "+r"(locals), "+r"(self), "+r"(other), "+r"(code));
  new (rec) VMCallRecord{
      VM_CALL_RECORD_GUARD,
      step->pc + returnOffset,
      spare,
      argCount,
      int32_t(end - floor),
      frame->localsBorrowed,
      int32_t(end - reinterpret_cast<uint8_t*>(args)),
      frame->vm->m_fastEpoch,
      locals,
      self,
      other,
      code,
      frame->vm,
      nullptr,
      step + 1,
  };
  {
    constexpr size_t kSpan = (sizeof(VMCallRecord) + 15 + 12 + 3) / 4;
    // (Two 16-byte stores, the second overlapping the first: a memset of
    // this size can be made a string instruction, much slower here.)
    static_assert(kSpan >= 16 && kSpan <= 32);
    uint8_t* const t = VM_TAG(sp) - kSpan;
    const uint64_t zero[2] = {0, 0};
    std::memcpy(t, zero, 16);
    std::memcpy(t + kSpan - 16, zero, 16);
  }
  return rec;
}

// The frame of a lean call of code (the step's callee) with its argc
// arguments at sp and no locals object yet (localsBorrowed as the frame keeps it).
VM_INLINE void InlineLoop::EnterCallFrame(CCode* code, int32_t localsBorrowed) {
  frame->code = code;
  frame->vm = step->calleeVM;
  frame->codeStale = true;  // with the call record and the arguments
  args = reinterpret_cast<RValue*>(sp);
  argCount = argc;
  frame->locals = nullptr;
  frame->localsBorrowed = localsBorrowed;
  KeepLocals(nullptr);
  ++frame->callDepth;
}

VM_INLINE Go InlineLoop::CallEnter() {
  VMCallRecord* const rec = WriteCallRecord(8, 0);
  EnterCallFrame(callee, step->calleeLocalsBorrowed);
  if (step->calleeLocalsBorrowed == 0) {
    frame->locals = NewCodeLocals(callee);
    KeepLocals(frame->locals);
  }
  return EnterCallee(rec);
}

VM_INLINE Go InlineLoop::CallFind() {  // the callee changed or was never looked at: can it be entered the lean way?
  return VM_FindLeanScript(step, callee, argc) ? Go::CallScript : Go::StepCallChecked;
}

VM_INLINE Go InlineLoop::CallValue() {  // a call of a method value that VM_LeanMethodCall lets enter the lean way, as CallEnter does
  argc = step->count;
  if (sp - base < kLeanCallRoom || (reinterpret_cast<uintptr_t>(sp) & 7) || sp + 32 + 16 * argc > floor)
    return Go::StepSlow;
  {
    // (the method and self values, then the arguments)
    const uint8_t* const t = VM_TAG(sp);
    if (t[0] != 1 || t[4] != 1 || !AllTaggedValues(t + 8, argc)) return Go::StepSlow;
  }
  CInstance* self;
  // (Lean calls leave the machine stack as it is: the room found for one
  // is there for the next. A copy of the flag goes out of the loop, whose
  // record stays in registers.)
  bool room = stackRoom;
  const bool lean = VM_LeanMethodCall(step, sp, frame, &self, &room);
  stackRoom = room;
  if (!lean) return Go::StepSlow;
  // The method and self values hold nothing to release: the call record takes their place.
  sp += 32;
  VMCallRecord* const rec = WriteCallRecord(4, kVMMethodCallRecord);
  EnterCallFrame(step->callee, -1);  // its locals made when asked for (VM_FrameLocals)
  frame->self = self;
  frame->other = self;
  g_CurrentArrayOwner = Array_OwnerOf(self);
  ++g_VMMethodsInFrame;  // (VM_LeanMethodCall counted the nesting of calls)
  return EnterCallee(rec);
}

VM_INLINE Go InlineLoop::RetValue() {  // ret.v of a script call inside this activation
  // The lean return: nothing left on the callee's stack, no try records, a
  // caller that called from a decoded step still current. Anything else
  // returns the general way.
  // (The record of the activation itself has no return step.)
  if (sp + 16 != floor || *VM_TAG(sp) != 1) return Go::StepRet;
  r = reinterpret_cast<VMCallRecord*>(floor);
  if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
  if (!r->returnStep || r->tryChain || r->callerEpoch != g_VMCodeEpoch) return Go::StepRet;
  CopyValue(&value, sp);
  return Go::RetLean;
}

// push.v of a plain argument or local (VM_STEP_VAR), of an argument
// (kWhereArg: VM_STEP_ARG) or of an argument built-in (kWhereArgument), and
// ret.v: the variable returned as it is. Returning the one argument of the
// call leaves it where it is: that is where the result goes.
template <int kWhere>
VM_INLINE Go InlineLoop::RetVar() {
  static_assert(kWhere == kWhereAny || kWhere == kWhereArg || kWhere == kWhereArgument);
  constexpr Go kPush = kWhere == kWhereArg ? Go::PushArg : kWhere == kWhereArgument ? Go::PushArgument : Go::PushVar;
  if (sp != floor) return kPush;
  const RValue* from;
  VM_STEP_VAR_WHERE(from, false);
  if (!from || from->kind == VALUE_UNSET || rvalue_detail::NeedsCopyWork(from->kind)) return kPush;
  r = reinterpret_cast<VMCallRecord*>(floor);
  if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
  if (!r->returnStep || r->tryChain || r->callerEpoch != g_VMCodeEpoch) return kPush;
  if (kWhere != kWhereAny && argCount == 1 && from == args) return Go::RetLeanInPlace;
  CopyValue(&value, from);
  return Go::RetLean;
}

// (Lean calls and returns leave currentOffset alone: nothing in them reports,
// and every handler sets it for the instruction it runs.)
// Leaves the call of record r once its arguments are released: the caller's
// state back, its steps the running ones.
VM_INLINE void InlineLoop::LeaveLeanCall() {
  const bool method = r->callerSpare & kVMMethodCallRecord;
  if (__builtin_expect(method, 0)) LeaveMethodCall(frame->locals);
  else if (!frame->localsBorrowed) FreeLocals(frame->locals);
  uint8_t* const end = base + frame->stackSize;
  --frame->callDepth;
  // (One by one, as the call stored them: a short call returns while those
  // stores are still on their way, and a load of two joined would wait.)
  QBObjectBase* locals = r->callerLocals;
  CInstance* self = r->callerSelf;
  asm("" : "+r"(locals), "+r"(self));
  frame->self = self;
  frame->other = r->callerOther;
  frame->locals = locals;
  frame->localsBorrowed = r->callerLocalsBorrowed;
  KeepLocals(locals);
  floor = end - r->callerRecordOffset;
  args = reinterpret_cast<RValue*>(end - r->callerArgsOffset);
  argCount = r->callerArgCount;
  frame->code = r->callerCode;
  frame->vm = r->callerVM;
  frame->codeStale = true; /* with the call record and the arguments */
  /* (after a method's call the owner stays the one its code left) */
  if (__builtin_expect(!method, 1)) g_CurrentArrayOwner = Array_OwnerOf(self);
  fast = static_cast<VMFastStep*>(r->callerVM->m_pFast);
  step = r->returnStep;
}

// Clears the tags of the running call's arguments, which end at `above`.
// (A tagged value's inner tags are clear: 32 bytes of tags ending at the
// last argument's cover eight arguments; below the arguments lie the call
// record and the callee's stack, free once the call returns.)
VM_INLINE void InlineLoop::ClearArgumentTags(const RValue* above) {
  if (__builtin_expect(argCount <= 8, 1)) {
    // (Two 16-byte stores of one zero: the 32 bytes as one constant went
    // through the machine stack.)
    const uint64_t zero[2] = {0, 0};
    uint8_t* const t = VM_TAG(above) - 4 - 31;
    std::memcpy(t, zero, 16);
    std::memcpy(t + 16, zero, 16);
  } else {
    ClearTagsOneByOne(VM_TAG(reinterpret_cast<uint8_t*>(args)), argCount);
  }
}

VM_INLINE Go InlineLoop::RetLean() {  // leaves the call of record r with the value
  const RValue* const end = args + argCount;
  ClearArgumentTags(end);
  // Reals, the commonest arguments, own nothing: only other kinds are
  // looked at one by one.
  uint32_t kinds = 0;
  for (const RValue* a = args; a != end; ++a) {
    kinds |= a->kind;
    asm("" : "+r"(kinds));  // (one at a time: the vector loop costs more for a few)
  }
  static_assert(VALUE_REAL == 0);
  if (kinds & KIND_MASK) ReleaseValues(args, argCount);
  // (A lean call's arguments were aligned: no spare bytes above them.)
  uint8_t* const above = reinterpret_cast<uint8_t*>(args) + 16 * size_t(argCount);
  LeaveLeanCall();
  sp = above - 16;
  CopyValue(sp, &value);
  TagValue(VM_TAG(sp));
  return Go::Step;
}

VM_INLINE Go InlineLoop::RetLeanInPlace() {  // the same, the value the call's one argument itself: it stays where it is, its tag too
  uint8_t* const at = reinterpret_cast<uint8_t*>(args);
  LeaveLeanCall();
  sp = at;
  return Go::Step;
}

}  // namespace vm_frame
