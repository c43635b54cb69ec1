// What the interpreter's two loops share of a frame: entering and leaving a
// script call inside the running activation, the running code and its
// locals object, the room the fast loop's lean call asks for. (Internal to
// the interpreter's own files.)
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Script/Script.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

namespace vm_frame {
inline constexpr VMHandler H(VMHandler f) { return f; }

inline constexpr int32_t kBlockSize = kVMBlockSize;
inline constexpr int32_t kMinFree = kVMMinFree;
// The stack room the fast loop's lean script entry asks for below the arguments.
inline constexpr int32_t kLeanCallRoom = 16 * (64 + 8) + int32_t(sizeof(VMCallRecord)) + 32 + kMinFree;

// What RunInline gives: kSync when the caller must check the position or the
// stack room again, kUnwinding when a script exception is pending.
enum { kSync = 0, kUnwinding = 1 };

// Releases n values (their tags are the caller's business).
void ReleaseValues(RValue* values, int32_t n);
// Frees a frame's own locals object.
void FreeLocals(QBObjectBase* locals);
// The end of a method value's call inside the activation (see
// VM_EnterMethodCode): its locals object goes, as at the end of its own
// activation.
void LeaveMethodCall(QBObjectBase* locals);
// The fast loop (VM_ExecInline.cpp).
int RunInline(VMFrame* frame, uint8_t** spInOut);

// The arguments a code entry declares: the low 13 bits of its argument word
// (the bits above are flags, not a count).
inline int32_t DeclaredArguments(const CCode* code) {
  const int32_t word = code->m_pVM->m_args & 0x1FFF;
  return word > code->m_argCount ? word : code->m_argCount;
}

// The slot count of a code entry's locals object.
inline int32_t LocalsCount(const CCode* code) {
  return code->m_pVM->m_numLocals > code->m_locals ? code->m_pVM->m_numLocals : code->m_locals;
}

// A new locals object for a run of a code entry.
inline QBObjectBase* NewCodeLocals(const CCode* code) {
  return VM_NewLocals(LocalsCount(code), code->m_pVM->m_localIds);
}

// Gives the running code of a frame its own locals object, or marks it to be
// made on first use when the code's bytecode never reaches it.
inline void OwnLocals(VMFrame* frame, const CCode* code) {
  if (code->m_pVM->m_usesLocals) {
    frame->locals = NewCodeLocals(code);
    frame->localsBorrowed = 0;
  } else {
    frame->locals = nullptr;
    frame->localsBorrowed = -1;  // made by VM_FrameLocals when asked for
  }
}

// Makes a code entry with a prepared buffer the frame's running code.
inline __attribute__((always_inline)) void SetCode(VMFrame* frame, CCode* code, VMBuffer* vm) {
  frame->vm = vm;
  frame->bytecode = vm->m_pBuffer;
  frame->codeLength = vm->m_size & ~3;
  frame->handlers = vm->m_pHandlers;
  frame->offsetMap = vm->m_pOffsetMap;
  frame->code = code;
  frame->codeName = code->m_name ? code->m_name : "<code>";
  frame->lineTable = code->m_lines;
  frame->sourceText = code->m_lines ? code->m_source : nullptr;
  frame->codeStale = false;
}

inline void TakeVM(VMFrame* frame, CCode* code) {
  VMBuffer* vm = code->m_pVM;
  if (!vm->m_pHandlers) vm->Prepare();
  SetCode(frame, code, vm);
  if (!vm->m_pHandlers) frame->codeLength = 0;
}

// Starts the frame at an entry's start offset (the loop checks that it is an instruction).
inline void StartAt(VMFrame* frame, int32_t offset) {
  frame->pc = offset;
  frame->preparedIndex = (offset >= 0 && offset < frame->codeLength) ? frame->offsetMap[offset / 4] : 0;
}

inline __attribute__((always_inline)) uint8_t* PopFrame(VMFrame* frame) {
  VMCallRecord* r = frame->callRecord;
  if (!r || r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
  TESSARO_ASSERT(frame->callDepth > 0);  // a call record is left only by the call that made it
  if (frame->callDepth > 0) --frame->callDepth;
  uint8_t* above = reinterpret_cast<uint8_t*>(frame->args) + 16 * size_t(frame->argCount) +
                   size_t(r->callerSpare & ~kVMMethodCallRecord);
  if (!r->callerVM) return reinterpret_cast<uint8_t*>(r + 1);
  uint8_t* end = frame->stackBlock + frame->stackSize;
  // Release the callee's arguments; a script call's arguments lie in the
  // block (the call put them there, growth moves them), and only their
  // starts were tagged.
  {
    RValue* const a = frame->args;
    const int32_t count = frame->argCount;
    uint8_t* const t = frame->tags + ((reinterpret_cast<uint8_t*>(a) - frame->stackBlock) >> 2);
    for (int32_t i = 0; i < count; ++i) {
      RValue_Free(&a[i]);
      t[4 * i] = 0;
    }
  }
  if (__builtin_expect(r->callerSpare & kVMMethodCallRecord, 0)) LeaveMethodCall(frame->locals);
  else if (!frame->localsBorrowed) FreeLocals(frame->locals);
  while (VMTryRecord* t = r->tryChain) {
    r->tryChain = t->previous;
    MEM_FREE(t);
  }
  frame->self = r->callerSelf;
  frame->other = r->callerOther;
  frame->locals = r->callerLocals;
  frame->localsBorrowed = r->callerLocalsBorrowed;
  frame->callRecord =
      r->callerRecordOffset < 0 ? nullptr : reinterpret_cast<VMCallRecord*>(end - r->callerRecordOffset);
  frame->args = reinterpret_cast<RValue*>(end - r->callerArgsOffset);
  frame->argCount = r->callerArgCount;
  g_ScriptArgContext.args = frame->args;
  g_ScriptArgContext.count = frame->argCount;
  TakeVM(frame, r->callerCode);
  frame->pc = r->callerPC;
  frame->preparedIndex = uint32_t(frame->pc) < uint32_t(frame->codeLength) ? frame->offsetMap[uint32_t(frame->pc) >> 2]
                                                                          : frame->vm->m_instructionCount;
  // (After a method's call the array owner stays the one its code left, as
  // after its own activation.)
  if (__builtin_expect(!(r->callerSpare & kVMMethodCallRecord), 1)) g_CurrentArrayOwner = Array_OwnerOf(frame->self);
  return above;
}

// Enters a bytecode script whose code has a prepared handler array, with
// `argc` value arguments at sp; gives the callee's stack start.
inline __attribute__((always_inline)) uint8_t* EnterScript(CCode* code, int32_t argc, uint8_t* sp,
                                                                  VMFrame* frame, QBObjectBase* locals,
                                                                  bool argumentsChecked, int32_t atLeast = 0) {
  const int32_t declared = DeclaredArguments(code) > atLeast ? DeclaredArguments(code) : atLeast;
  const int32_t room = 16 * (declared + 8) + int32_t(sizeof(VMCallRecord)) + 32;
  if (sp - frame->stackBlock < room + kMinFree) {
    uint8_t* grown = VM_GrowStackFor(sp, frame, room);
    if (!grown) return sp;
    sp = grown;
  }
  uint8_t* end = frame->stackBlock + frame->stackSize;
  // Arguments must be 8-aligned to be read as values: shift them down by 4 when needed.
  if (!argumentsChecked) VM_CheckArguments(sp, argc);
  int32_t shift = int32_t(reinterpret_cast<uintptr_t>(sp) & 7);
  if (shift) {
    VM_Move(sp - shift, sp, 16 * argc);
    sp -= shift;
  }
  const int32_t n = declared > argc ? declared : argc;
  if (n > argc) {
    VM_Move(sp - 16 * (n - argc), sp, 16 * argc);
    sp -= 16 * (n - argc);
    for (int32_t i = argc; i < n; ++i) {
      RValue u;
      RValue_SetUndefined(&u);
      VM_Store(sp + 16 * i, u);
    }
  }
  auto* args = reinterpret_cast<RValue*>(sp);
  auto* rec = reinterpret_cast<VMCallRecord*>(
      (reinterpret_cast<uintptr_t>(sp) - sizeof(VMCallRecord)) & ~uintptr_t(15));
  // Every field is given, so the record is written without clearing it first.
  new (rec) VMCallRecord{
      VM_CALL_RECORD_GUARD,
      frame->pc,
      shift,
      frame->argCount,
      frame->callRecord ? int32_t(end - reinterpret_cast<uint8_t*>(frame->callRecord)) : -1,
      frame->localsBorrowed,
      int32_t(end - reinterpret_cast<uint8_t*>(frame->args)),
      0,
      frame->locals,
      frame->self,
      frame->other,
      frame->code,
      frame->vm,
      nullptr,
      nullptr,
  };
  {
    // The record holds no values: a fixed span of tags ending at the arguments
    // covers it (what lies below it is the callee's unused stack).
    constexpr size_t kSpan = (sizeof(VMCallRecord) + 15 + 12 + 3) / 4;
    if (frame->tags) std::memset(frame->tags + ((sp - frame->stackBlock) >> 2) - kSpan, 0, kSpan);
  }
  TakeVM(frame, code);
  StartAt(frame, code->m_offset);
  frame->callRecord = rec;
  frame->args = args;
  frame->argCount = n;
  g_ScriptArgContext.args = args;
  g_ScriptArgContext.count = n;
  g_CurrentArrayOwner = Array_OwnerOf(frame->self);
  if (code->m_argFlags & 4) {
    frame->locals = nullptr;
    frame->localsBorrowed = 1;
  } else if (locals) {
    frame->locals = locals;
    frame->localsBorrowed = 1;
  } else {
    OwnLocals(frame, code);
  }
  ++frame->callDepth;
  return reinterpret_cast<uint8_t*>(rec);
}

}  // namespace vm_frame
