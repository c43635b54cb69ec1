// The fast loop's decoded steps of string constants, of element reads at a
// computed index and of built-in calls (see VM_InlineLoop.h; internal to
// VM_ExecInline.cpp). A string constant's step shares the record its block
// holds (VMFastStep::text) where the instruction's handler makes a copy of
// the text: the value a script sees is the same text.
#pragma once

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_InlineCalls.h"
#include "Files/Code/VM_InlineLoop.h"

namespace vm_frame {

VM_INLINE Go InlineLoop::PushStringStep() {  // push.s: its entry a handle of the shared record
  if (sp < freeLimit) return Go::StepSync;
  RefString_AddRef(step->text);
  const uint32_t handle = VM_StringHandleNew(step->text);
  sp -= 4;
  VM_LOW();
  std::memcpy(sp, &handle, 4);
  TagNone4(VM_TAG(sp));
  VM_STEP(1);
}

VM_INLINE Go InlineLoop::PushStringValueStep() {  // push.s and conv.s.v: the shared record as a value
  if (sp < freeLimit) return Go::StepSync;
  RefString_AddRef(step->text);
  const uint32_t flagsKind[2] = {0, VALUE_STRING};
  const uint64_t payload = reinterpret_cast<uintptr_t>(step->text);
  sp -= 16;
  VM_LOW();
  std::memcpy(sp, &payload, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  step = step->after;
  return Go::Step;
}

// push.s and pop.v.s into a local that exists and holds a plain value or a
// string, or push.v of a local holding a string, push.s, add.v.s and the pop
// of the joined string into it: the constant stored or appended, nothing
// pushed (VM_StringIntoLocal).
VM_INLINE Go InlineLoop::StringIntoLocalStep() {
  RValue* const slot = Local(step->id);
  if (!slot || !VM_StringIntoLocal(step, slot, frame->locals)) return Go::ByWord;
  step = step->after;
  return Go::Step;
}

// The real value on top made an index, and the element of a local array at
// it read in its place: a plain value or a string, copied (VM_ReadElement).
VM_INLINE Go InlineLoop::ElementStep() {
  if (sp + 16 > floor || *VM_TAG(sp) != 1) return Go::ByWord;
  const RValue* const slot = Local(step->id);
  if (!slot || !VM_ReadElement(sp, slot)) return Go::ByWord;
  TagValue(VM_TAG(sp));
  step = step->after;
  return Go::Step;
}

// A call of a built-in row whose arguments are all values (8-aligned): the
// row called on them in place, with the frame's state written as for its
// handler, and its result left in their place. Unless the call changed what
// the loop keeps of the frame (VM_CallBuiltinInPlace), the loop goes on from
// its registers.
VM_INLINE Go InlineLoop::CallBuiltinStep() {
  const int32_t n = step->count;
  if (sp < freeLimit || sp + 16 * n > floor || (reinterpret_cast<uintptr_t>(sp) & 7) ||
      !AllTaggedValues(VM_TAG(sp), n))
    return Go::StepSlow;
  StepPosition();
  frame->currentOffset = pc;
  frame->pc = pc + 8;
  frame->preparedIndex = index + 1;
  frame->lowWater = low;
  const VMBuiltinCall call = VM_CallBuiltinInPlace(step->id, n, sp, frame);
  if (!call.top) return Go::StepSlow;
  if (__builtin_expect(!call.kept, 0)) {
    *spInOut = call.top;
    return Go::Called;
  }
  sp = call.top;
  VM_LOW();
  step = step->after;
  return Go::Step;
}

}  // namespace vm_frame
