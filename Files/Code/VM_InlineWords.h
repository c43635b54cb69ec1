// The instruction words the fast loop runs itself, with the same effects as
// their handlers (see VM_InlineLoop.h; internal to VM_ExecInline.cpp):
// constants, arguments and locals, int to value, real arithmetic and
// comparison, branches, local stores and popz; an inline shape whose operands
// are not the plain ones runs its prepared handler.
#pragma once

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_InlineLoop.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Script/Script.h"
#include "Platform/EngineOptions.h"

namespace vm_frame {

VM_INLINE Go InlineLoop::Push() {  // push with an operand
  if (sp < freeLimit) return Go::Sync;
  const uint8_t* const operand = code + pc + 4;
  const int t = (word >> 16) & 0xF;
  if (t == VT_V) return Go::PushVariable;  // the commonest
  // (A constant made a value is a decoded step, VMF_PUSH_REAL or one that
  // reads it: the conv.i.v or conv.d.v after it runs as its own word here.)
  if (t == VT_I || t == VT_F || t == VT_B) {
    sp -= 4;
    VM_LOW();
    std::memcpy(sp, operand, 4);
    TagNone4(VM_TAG(sp));
    VM_NEXT(8);
  }
  if (t == VT_D || t == VT_L) {
    sp -= 8;
    VM_LOW();
    std::memcpy(sp, operand, 8);
    TagNone8(VM_TAG(sp));
    VM_NEXT(12);
  }
  return Go::Slow;
}

VM_INLINE Go InlineLoop::PushVariable() {  // push.v of an argument or a set local, without an index
  const uint32_t ref = VM_Load<uint32_t>(code + pc + 4);
  if ((ref & 0xF0000000u) == 0x20000000u && int16_t(word & 0xFFFF) == -7) return Go::PushLocalElement;
  if ((ref & 0xF0000000u) == 0x80000000u) return Go::PushStackMember;
  if ((ref & 0xF0000000u) != 0xA0000000u) return Go::Slow;  // an index, a stack target or an array made
  const int16_t target = int16_t(word & 0xFFFF);
  const int32_t id = int32_t(ref & 0x07FFFFFF);
  const RValue* from = nullptr;
  if (target == -13 && id < 256) {
    if (id < frame->argCount && frame->args) from = &frame->args[id];
  } else if (target == -7) {
    from = Local(id);
  } else if (target == -1 || target == -2) {
    // A variable of self or other: read as the handler reads it, the copy
    // already the entry's own. The read may report: the state is written back first.
    CInstance* const who = target == -1 ? frame->self : frame->other;
    if (!who) return Go::Slow;
    frame->currentOffset = pc;
    frame->pc = pc + 8;
    frame->preparedIndex = index + 1;
    *spInOut = sp;
    frame->lowWater = low;
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    Array_LowerIndexError();
    const bool read = Variable_GetValueOfObject(reinterpret_cast<QBObjectBase*>(who), id, ARRAY_NO_INDEX, &v, false,
                                                false);
    g_VMCurrentFrame = frame;
    if (!read || v.kind == VALUE_UNSET || g_JSUnwinding) {
      RValue_Free(&v);
      return Go::Slow;  // the handler reads again and reports
    }
    sp -= 16;
    VM_LOW();
    std::memcpy(sp, &v, 16);
    TagValue(VM_TAG(sp));
    VM_NEXT(8);
  }
  if (!from || from->kind == VALUE_UNSET) return Go::Slow;
  sp -= 16;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), from);
  VM_NEXT(8);
}

// push.v of a plain or string element of a local array, its index the int32 entry on top
VM_INLINE Go InlineLoop::PushLocalElement() {
  if (sp + 4 > floor) return Go::Slow;
  const RValue* const slot = Local(int32_t(VM_Load<uint32_t>(code + pc + 4) & 0x07FFFFFF));
  if (!slot || slot->kind != VALUE_ARRAY || !slot->pArray) return Go::Slow;
  RefDynamicArrayOfRValue* const a = slot->pArray;
  const int32_t at = VM_Load<int32_t>(sp);
  if (uint32_t(at) >= uint32_t(a->m_length)) return Go::Slow;
  const RValue* const item = &a->m_items[at];
  if (!PlainValueKind(item->kind) && item->kind != VALUE_STRING) return Go::Slow;
  Array_SetOwnerIfNone(a);
  sp -= 12;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), item);
  VM_NEXT(8);
}

VM_INLINE Go InlineLoop::PushStackMember() {  // push.v of a plain user variable that an object on the stack holds itself
  // (The stack target -9 on top, the object's value beneath it.)
  const int32_t id = int32_t(VM_Load<uint32_t>(code + pc + 4) & 0x07FFFFFF);
  if (sp + 20 > floor || VM_Load<int32_t>(sp) != -9 || *VM_TAG(sp + 4) != 1 ||
      VM_Load<uint32_t>(sp + 16) != VALUE_OBJECT || id < VARIABLE_USER_ID_FIRST)
    return Go::Slow;
  const RValue* const slot = InstanceSlot(VM_Load<CInstance*>(sp + 4), id);
  if (!slot) return Go::Slow;
  sp += 4;
  CopyValue(sp, static_cast<const void*>(slot));
  uint8_t* const t = VM_TAG(sp);
  t[-4] = 0;  // the target entry's tag too
  TagValue(t);
  VM_NEXT(8);
}

VM_INLINE Go InlineLoop::PushImmediate() {
  if (sp < freeLimit) return Go::Sync;
  const int32_t v = int16_t(word & 0xFFFF);
  sp -= 4;
  VM_LOW();
  std::memcpy(sp, &v, 4);
  TagNone4(VM_TAG(sp));
  VM_NEXT(4);
}

// a number made a real value by conv.i.v or conv.d.v (an operation after it
// is a decoded step of its own)
VM_INLINE Go InlineLoop::PushReal() {
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 16;
  VM_LOW();
  std::memcpy(sp, &d, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_DISPATCH();
}

VM_INLINE Go InlineLoop::Conv() {  // conv.i.v and conv.d.v
  if ((word & 0x00FF0F00u) == 0x00500000u && sp + 8 <= floor && sp - base >= kMinFree) {
    d = VM_Load<double>(sp);
    sp += 8;
    pc += 4;
    ++index;
    return Go::PushReal;
  }
  if ((word & 0x00FF0F00u) == 0x00250000u) {  // conv.v.i of a real value
    if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL) return Go::Slow;
    const int32_t i = Real_TruncInt32(VM_Load<double>(sp));
    sp += 12;
    std::memcpy(sp, &i, 4);
    TagNone4(VM_TAG(sp));
    VM_NEXT(4);
  }
  if ((word & 0x00FF0F00u) != 0x00520000u || sp + 4 > floor || sp < freeLimit) return Go::Slow;
  const double d = VM_Load<int32_t>(sp);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 12;
  VM_LOW();
  std::memcpy(sp, &d, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_NEXT(4);
}

VM_INLINE Go InlineLoop::Dup() {  // dup.v 0: a copy of the value on top
  if (word != 0x86050000u || sp + 16 > floor || *VM_TAG(sp) != 1) return Go::Slow;
  if (sp < freeLimit) return Go::Sync;
  sp -= 16;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), reinterpret_cast<const RValue*>(sp + 16));
  VM_NEXT(4);
}

VM_INLINE Go InlineLoop::Arithmetic() {  // mul, add and sub of two real values, and add of two strings
  if ((word & 0x00FF0000u) != 0x00550000u || sp + 32 > floor || *VM_TAG(sp) != 1 || *VM_TAG(sp + 16) != 1)
    return Go::Slow;
  if (VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL) {
    if ((word >> 24) == 0x0C && (word & 0xF00) == 0 && VM_Load<uint32_t>(sp + 12) == VALUE_STRING &&
        VM_Load<uint32_t>(sp + 28) == VALUE_STRING)
      return Go::Concatenate;
    return Go::Slow;
  }
  const double a = VM_Load<double>(sp + 16), b = VM_Load<double>(sp);
  const uint32_t op = word >> 24;
  const double v = op == 0x0C ? a + b : op == 0x0D ? a - b : a * b;
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp += 16;
  std::memcpy(sp, &v, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_NEXT(4);
}

VM_INLINE Go InlineLoop::Concatenate() {  // the two strings joined in a new one; the entries' references go
  RefString* const left = VM_Load<RefString*>(sp + 16);
  RefString* const right = VM_Load<RefString*>(sp);
  if (!left || !right) return Go::Slow;
  RefString* const joined = VM_JoinTaking(left, right);
  *VM_TAG(sp) = 0;
  sp += 16;
  const uint32_t flagsKind[2] = {0, VALUE_STRING};
  const uint64_t payload = reinterpret_cast<uintptr_t>(joined);
  std::memcpy(sp, &payload, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_NEXT(4);
}

VM_INLINE Go InlineLoop::Compare() {  // set of two real values, kinds 1 to 6
  const int kind = (word >> 8) & 0xF;
  if ((word & 0x00FF0000u) != 0x00550000u || kind < 1 || kind > 6 || sp + 32 > floor || *VM_TAG(sp) != 1 ||
      *VM_TAG(sp + 16) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL)
    return Go::Slow;
  const int32_t result = CompareReals(kind, VM_Load<double>(sp + 16), VM_Load<double>(sp));
  sp += 28;
  std::memcpy(sp, &result, 4);
  TagNone4(VM_TAG(sp));
  pc += 4;
  ++index;
  if (pc < length && index < count) {
    word = VM_Load<uint32_t>(code + pc);
    if ((word >> 24) == 0xB7 || (word >> 24) == 0xB8) return Go::Branch;  // the usual next step, without a dispatch
  }
  VM_DISPATCH();
}

VM_INLINE Go InlineLoop::Branch() {  // b, bt, bf
  const uint32_t op = word >> 24;
  bool taken = true;
  if (op != 0xB6) {
    if (sp + 4 > floor) return Go::Slow;
    const bool b = VM_Load<int32_t>(sp) != 0;
    taken = op == 0xB7 ? b : !b;
  }
  if (((g_BranchCounter + 1) & 4095) == 0) return Go::Slow;  // the handler pumps the messages
  if (taken) {
    const int64_t to = int64_t(pc) + 4 * int64_t(int32_t(word << 9) >> 9);
    if (to < 0 || to >= length || (to & 3) || (to != 0 && map[to >> 2] == 0)) return Go::Slow;
    ++g_BranchCounter;
    if (op != 0xB6) sp += 4;
    pc = int32_t(to);
    index = map[to >> 2];
    VM_DISPATCH();
  }
  ++g_BranchCounter;
  sp += 4;
  VM_NEXT(4);
}

VM_INLINE Go InlineLoop::PopLocal() {  // pop.v.v into a local that exists (plain values and strings)
  if ((word & 0x00FFFFFEu) == 0x0055FFFEu) return Go::PopInstance;
  // Only pop.v.v has the variable operand word read below.
  if ((word & 0x00FF0000u) != 0x00550000u) return Go::Slow;
  const uint32_t ref = VM_Load<uint32_t>(code + pc + 4);
  if ((ref & 0xF0000000u) == 0x80000000u) {
    // Into a plain user variable that an object on the stack holds itself,
    // of a plain value (the stack target -9 on top, the object's value
    // beneath it, the value beneath that).
    const int32_t id = int32_t(ref & 0x07FFFFFF);
    if (sp + 36 > floor || VM_Load<int32_t>(sp) != -9 || *VM_TAG(sp + 4) != 1 ||
        VM_Load<uint32_t>(sp + 16) != VALUE_OBJECT || *VM_TAG(sp + 20) != 1 ||
        !PlainValueKind(VM_Load<uint32_t>(sp + 32)) || id < VARIABLE_USER_ID_FIRST)
      return Go::Slow;
    RValue* const slot = InstanceSlot(VM_Load<CInstance*>(sp + 4), id);
    if (!slot) return Go::Slow;
    CopyValue(static_cast<void*>(slot), sp + 20);
    std::memset(VM_TAG(sp) - 3, 0, 12);  // every entry taken
    sp += 36;
    VM_NEXT(8);
  }
  if ((word & 0x00FFFFFFu) != 0x0055FFF9u) return Go::Slow;
  if ((ref & 0xA0000000u) == 0x20000000u) {
    // Into a plain element of a local array, its index the int32 entry on top
    // of the value: an array not shared with another owner, that has the element.
    if (sp + 20 > floor || *VM_TAG(sp + 4) != 1 || !PlainValueKind(VM_Load<uint32_t>(sp + 16))) return Go::Slow;
    RValue* const slot = Local(int32_t(ref & 0x07FFFFFF));
    if (!slot || slot->kind != VALUE_ARRAY || !slot->pArray) return Go::Slow;
    RefDynamicArrayOfRValue* const a = slot->pArray;
    const int32_t at = VM_Load<int32_t>(sp);
    if (Array_MustCopy(a) || (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) || uint32_t(at) >= uint32_t(a->m_length) ||
        !PlainValueKind(a->m_items[at].kind))
      return Go::Slow;
    Array_SetOwnerIfNone(a);
    CopyValue(static_cast<void*>(&a->m_items[at]), sp + 4);
    sp += 20;
    VM_NEXT(8);
  }
  if ((ref & 0xA0000000u) != 0xA0000000u || sp + 16 > floor || *VM_TAG(sp) != 1) return Go::Slow;
  RValue* slot = Local(int32_t(ref & 0x07FFFFFF));
  if (!slot || !StoreLocal(frame->locals, slot, sp)) return Go::Slow;
  sp += 16;
  VM_NEXT(8);
}

VM_INLINE Go InlineLoop::PopInstance() {  // pop.v.v into a variable of self or other, without an index
  const uint32_t ref = VM_Load<uint32_t>(code + pc + 4);
  const int32_t target = (word & 1) ? -1 : -2;
  CInstance* const who = target == -1 ? frame->self : frame->other;
  if ((ref & 0xF0000000u) != 0xA0000000u || sp + 16 > floor || *VM_TAG(sp) != 1 || !who) return Go::Slow;
  RValue value;
  CopyValue(&value, sp);
  if (value.kind == VALUE_UNSET && g_ScriptObjectLibrary) return Go::Slow;  // the handler raises the error
  // The entry stays on the stack while the store runs, as in the handler.
  frame->currentOffset = pc;
  frame->pc = pc + 8;
  frame->preparedIndex = index + 1;
  *spInOut = sp;
  frame->lowWater = low;
  Array_LowerIndexError();
  const int32_t id = int32_t(ref & 0x07FFFFFF);
  const bool stored = Variable_SetValueOfObject(reinterpret_cast<QBObjectBase*>(who), id, ARRAY_NO_INDEX, &value);
  g_VMCurrentFrame = frame;
  *VM_TAG(sp) = 0;
  sp += 16;
  *spInOut = sp;
  RValue_Free(&value);
  if (!stored) {
    VM_StoreFailed(frame, target, id);
    return Go::ReturnSync;
  }
  if (g_JSUnwinding) return Go::ReturnUnwinding;
  pc += 8;
  ++index;
  VM_DISPATCH();
}

// popz of a 4-byte entry (popz.v is a decoded step, VMF_POPZ, whose word
// is only ever left to its handler)
VM_INLINE Go InlineLoop::Popz() {
  const int t = (word >> 16) & 0xF;
  if (t != VT_I && t != VT_B && t != VT_F) return Go::Slow;
  if (sp + 4 > floor) return Go::Slow;
  sp += 4;
  VM_NEXT(4);
}

VM_INLINE Go InlineLoop::Call() {  // a call of a bytecode script by id, its arguments all values
  if (frame->handlers[index] != g_VMHandlers.callScript || g_EngineOptions.Trace) return Go::Slow;  // the handler prints the trace
  argc = int32_t(word & 0xFFFF);
  CScript* const script = Script_Get(VM_Load<int32_t>(code + pc + 4) - FUNCTION_ID_SCRIPT);
  callee = script ? script->GetCode() : nullptr;
  return Go::CallChecked;
}

VM_INLINE Go InlineLoop::CallChecked() {
  // (A prepared buffer has bytecode: Prepare leaves an empty one unprepared.)
  if (!callee || !callee->m_pVM || !callee->m_pVM->m_pHandlers || argc > 64 ||
      sp + 16 * argc > floor)
    return Go::Slow;
  for (int32_t i = 0; i < argc; ++i)
    if (*VM_TAG(sp + 16 * i) != 1) return Go::Slow;
  frame->currentOffset = pc;
  frame->pc = pc + 8;
  frame->preparedIndex = index + 1;
  *spInOut = sp;
  frame->lowWater = low;
  sp = VM_EnterScriptChecked(callee, argc, sp, frame);
  low = frame->lowWater;  // null once the block grew
  if (low && sp < low) low = sp;
  pc = frame->pc;
  index = frame->preparedIndex;
  // The index came from the offset map at pc: only the position itself is checked.
  if (frame->ending || uint32_t(pc) >= uint32_t(frame->codeLength) || (pc & 3) || (index == 0 && pc != 0)) {
    *spInOut = sp;
    frame->lowWater = low;
    return Go::ReturnSync;  // the loop checks the entry's start position
  }
  return Go::Reload;
}

VM_INLINE Go InlineLoop::Ret() {  // ret.v of a script call inside this activation
  word = VM_Load<uint32_t>(code + pc);
  if ((word & 0x00FF0000u) != 0x00050000u || frame->callDepth <= 0 || sp + 16 > floor || *VM_TAG(sp) != 1) return Go::Slow;
  RValue value;
  CopyValue(&value, sp);
  frame->currentOffset = pc;
  frame->pc = pc + 4;
  frame->preparedIndex = index + 1;
  *spInOut = sp;
  frame->lowWater = low;
  if (sp + 16 < reinterpret_cast<uint8_t*>(frame->callRecord)) VM_ReleaseCallStack(frame, sp + 16);
  sp = VM_PopFrame(frame) - 16;
  CopyValue(sp, &value);
  TagValue(VM_TAG(sp));  // a call leaves the block where it is
  pc = frame->pc;
  index = frame->preparedIndex;
  // The caller's index came from the offset map at its restored position.
  if (uint32_t(pc) >= uint32_t(frame->codeLength) || (pc & 3) || (index == 0 && pc != 0)) {
    *spInOut = sp;
    return Go::ReturnSync;
  }
  return Go::Reload;
}

}  // namespace vm_frame
