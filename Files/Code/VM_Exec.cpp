// Running a code entry's bytecode in a frame: the activation, the loop that
// alternates the fast loop with the handlers and the catches, leaving script
// calls, the error report and the handler table that VMBuffer::Prepare uses.
// (The fast loop: VM_ExecInline.cpp; what both share of a frame:
// VM_ExecFrame.h; the value stack's blocks and the string handles:
// VM_ExecBlocks.cpp.)
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecFrame.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"

using namespace vm_frame;

uint8_t g_VMIgnoreBadRefs = 0;
VMFrame* g_VMCurrentFrame = nullptr;

constinit VMHandlerTable g_VMHandlers = {
    {H(VM_Push), H(VM_DoPushLocal), H(VM_DoPushGlobal), H(VM_DoPushBuiltin), H(VM_DoPushImmediate), H(VM_Pop),
     H(VM_DoDup), H(VM_DoConv), H(VM_DoBinary), H(VM_DoBinary), H(VM_DoBinary), H(VM_DoBinary), H(VM_DoBinary),
     H(VM_DoBinary), H(VM_DoBinary), H(VM_DoBinary), H(VM_DoBinary), H(VM_DoNeg), H(VM_DoNot), H(VM_DoBinary),
     H(VM_DoBinary), H(VM_DoSet), H(VM_DoBranch), H(VM_DoBranchTrue), H(VM_DoBranchFalse), H(VM_DoCall),
     H(VM_DoPushEnv), H(VM_DoPopEnv), H(VM_DoRet), H(VM_DoExit), H(VM_DoPopNull), H(VM_DoPopNull)},
    H(VM_DoPopLocal),
    H(VM_DoConvInt32ToVar),
    H(VM_CallBuiltin),
    H(VM_DoCall),
    H(VM_CallScript),
};

const char* VM_StringConstant(int32_t index) {
  if (index < 0) return nullptr;
  return GameData_StringAt(uint32_t(index));
}

void VM_Error(VMFrame* frame, const char* format, ...) {
  g_ErrorRaised = true;
  if (g_ErrorSuppress && frame) {
    frame->pc = frame->codeLength;
    frame->ending = true;
  }
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Error_Report("%s", text);  // throws the script exception unless errors are suppressed
}

// Leaves every script call of the frame, releasing what each left on its
// stack; gives the stack position of the activation's own code.
static uint8_t* LeaveAllCalls(VMFrame* frame, uint8_t* sp) {
  while (frame->callDepth > 0) {
    VM_ReleaseCallStack(frame, sp);
    sp = VM_PopFrame(frame);
  }
  return sp;
}

bool VM_JumpTo(VMFrame* frame, int64_t offset) {
  const VMBuffer* vm = frame->vm;
  if (offset < 0 || offset >= frame->codeLength || (offset & 3) ||
      (offset != 0 && frame->offsetMap[offset / 4] == 0)) {
    if (offset == frame->codeLength) {  // jumping to the end ends the code
      frame->pc = frame->codeLength;
      frame->preparedIndex = vm ? vm->m_instructionCount : 0;
      return true;
    }
    VM_Error(frame, "Branch target %lld outside the code of %s", static_cast<long long>(offset),
             frame->codeName ? frame->codeName : "<code>");
    return false;
  }
  frame->pc = int32_t(offset);
  frame->preparedIndex = frame->offsetMap[offset / 4];
  return true;
}

QBObjectBase* VM_FrameLocals(VMFrame* frame) {
  if (!frame) return nullptr;
  if (!frame->locals && frame->localsBorrowed < 0 && frame->code && frame->code->m_pVM) {
    if (frame->callDepth > 0 && frame->callRecord && (frame->callRecord->callerSpare & kVMMethodCallRecord)) {
      // A method value's call: the locals object its own activation would have had.
      frame->locals = VM_NewMethodLocals(frame->code);
      frame->localsBorrowed = 1;
      return frame->locals;
    }
    frame->locals = NewCodeLocals(frame->code);
    frame->localsBorrowed = 0;
    if (g_ScriptObjectLibrary && frame->callDepth == 0) {
      // As the run's start does for a locals object: slot 0 holds the (absent) arguments object.
      GCRootScope root(frame->locals);
      if (RValue* slot0 = frame->locals->GetSlot(0)) {
        RValue_Free(slot0);
        slot0->pObj = nullptr;
        slot0->flags = 5;
        slot0->kind = VALUE_OBJECT;
      }
    }
  }
  return frame->locals;
}

__attribute__((noinline)) void vm_frame::ReleaseValues(RValue* values, int32_t n) {
  for (int32_t i = 0; i < n; ++i) RValue_Free(&values[i]);
}

void vm_frame::FreeLocals(QBObjectBase* locals) {
  if (locals) GC_FreeObject(locals, false);
}

int32_t g_VMMethodsInFrame = 0;

QBObjectBase* VM_NewMethodLocals(const CCode* code) {
  QBObjectBase* locals = VM_NewLocals(code->m_locals, code->m_pVM && code->m_pVM->m_localIds);
  if (g_ScriptObjectLibrary) {
    // Slot 0 holds the (absent) arguments object.
    GCRootScope root(locals);
    if (RValue* slot0 = locals->GetSlot(0)) {
      RValue_Free(slot0);
      slot0->pObj = nullptr;
      slot0->flags = 5;
      slot0->kind = VALUE_OBJECT;
    }
  }
  return locals;
}

void VM_FreeMethodLocals(QBObjectBase* locals) {
  if (!locals) return;
  GC_RemoveFromRememberedSets(locals);
  GC_FreeObject(locals, true);
}

__attribute__((noinline)) void vm_frame::LeaveMethodCall(QBObjectBase* locals) {
  VM_FreeMethodLocals(locals);
  --g_VMMethodsInFrame;
  JS_CallNestingAdd(-1);
}

uint8_t* VM_PopFrame(VMFrame* frame) { return PopFrame(frame); }

uint8_t* VM_EnterScriptChecked(CCode* code, int32_t argc, uint8_t* sp, VMFrame* frame) {
  return EnterScript(code, argc, sp, frame, nullptr, true);
}

uint8_t* VM_CallScriptCode(CCode* code, int32_t argc, uint8_t* sp, VMFrame* frame, QBObjectBase* locals) {
  if (!code || !code->m_pVM || code->m_pVM->m_size <= 0) {
    // No bytecode: the arguments go and a real 0 is the result.
    if (!VM_CheckPop(sp, 16 * argc, frame)) return sp;
    for (int32_t i = 0; i < argc; ++i) {
      RValue v = VM_Load<RValue>(sp + 16 * i);
      RValue_Free(&v);
    }
    sp += 16 * argc;
    sp -= 16;
    VM_Store(sp, RValue_MakeReal(0));
    return sp;
  }
  if (!code->m_pVM->m_pHandlers) code->m_pVM->Prepare();
  return EnterScript(code, argc, sp, frame, locals, false);
}

uint8_t* VM_EnterMethodCode(CCode* code, int32_t argc, int32_t count, uint8_t* sp, VMFrame* frame, CInstance* self,
                            QBObjectBase* locals) {
  const int32_t depth = frame->callDepth;
  uint8_t* entered = EnterScript(code, argc, sp, frame, locals, true, count);
  if (frame->callDepth == depth) return nullptr;  // the stack could not grow (reported)
  frame->callRecord->callerSpare |= kVMMethodCallRecord;
  ++g_VMMethodsInFrame;
  JS_CallNestingAdd(1);  // a nested call, as the call through its own activation counts
  frame->self = self;
  frame->other = self;
  frame->locals = locals;
  frame->localsBorrowed = locals ? 1 : -1;  // -1: made when asked for
  g_CurrentArrayOwner = Array_OwnerOf(self);
  return entered;
}

// Continues at the catch code the unwinding chose in this frame: what lies
// between the stack pointer and the try statement's level is released, and
// the thrown value is pushed there.
static uint8_t* CatchHere(VMFrame* frame, uint8_t* sp) {
  uint8_t* level = g_JSUnwindStackPosition;
  VM_ReleaseRange(frame, sp, level);
  sp = level - 16;
  RValue v;
  RValue_Copy(&v, &g_JSPendingException);
  VM_Store(sp, v);
  g_JSUnwinding = false;
  return sp;
}

// Runs the frame until its code ends at depth 0; exceptions that find a try
// handler in this frame continue there. `checked` chooses the loop that runs
// the debugger's checks (while a debugger is connected) over the prepared one.
static uint8_t* RunLoop(VMFrame* frame, uint8_t* sp, bool checked) {
  for (;;) {
    try {
      while (frame->pc < frame->codeLength && !frame->ending) {
        if (sp - frame->stackBlock < kMinFree) {
          uint8_t* grown = VM_GrowStack(sp, frame);
          if (!grown) return LeaveAllCalls(frame, sp);  // the overflow was reported
          sp = grown;
        }
        const int32_t index = frame->preparedIndex;
        const int32_t pc = frame->pc;
        // The position must be the start of the instruction the index names.
        if (pc < 0 || (pc & 3) || frame->offsetMap[pc >> 2] != index || (index == 0 && pc != 0)) {
          VM_Error(frame, "Execution position %d is not an instruction of %s", pc, frame->codeName);
          break;
        }
        const VMHandler handler = frame->handlers[index];
        const uint32_t word = VM_Load<uint32_t>(frame->bytecode + pc);
        const int32_t next = pc + 4 + VM_OperandSize(word);
        if (!handler || next > frame->codeLength) {
          VM_Error(frame, "Malformed instruction %08x at %d in %s", word, pc, frame->codeName);
          break;
        }
        if (checked) {
          VM_RunChecked(frame, &sp);
          if (frame->lowWater && sp < frame->lowWater) frame->lowWater = sp;
        } else if (RunInline(frame, &sp) == kSync) continue;
        if (g_JSUnwinding) {
          if (g_JSHandlingFrame != frame) return sp;
          sp = CatchHere(frame, sp);
        }
      }
      if (frame->ending) return LeaveAllCalls(frame, sp);
      if (frame->callDepth > 0 && frame->pc >= frame->codeLength && !g_ErrorRaised) {
        // A script that ran off its end gives its caller a real 0 (a method
        // value's code, as at the end of its own activation, undefined).
        const bool method = (frame->callRecord->callerSpare & kVMMethodCallRecord) != 0;
        sp = VM_PopFrame(frame) - 16;
        RValue value = RValue_MakeReal(0);
        if (method) RValue_SetUndefined(&value);
        VM_Store(sp, value);
        continue;
      }
      if (frame->callDepth > 0 && frame->pc >= frame->codeLength) sp = LeaveAllCalls(frame, sp);
      return sp;
    } catch (const QBTSLException& e) {
      g_VMCurrentFrame = frame;
      bool handler = false;
      for (VMFrame* f = frame; f && !handler; f = f->parent)
        for (VMCallRecord* r = f->callRecord; r; ) {
          if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
          if (r->tryChain) {
            handler = true;
            break;
          }
          if (!r->callerVM || r->callerRecordOffset < 0) break;
          r = reinterpret_cast<VMCallRecord*>(f->stackBlock + f->stackSize - r->callerRecordOffset);
        }
      if (!handler) {
        // The run ends here: what its calls and its own code hold goes.
        VM_ReleaseCallStack(frame, LeaveAllCalls(frame, sp));
        throw;
      }
      RValue value;
      RValue_Copy(&value, &e.m_value);
      JS_ThrowValue(&value);  // finds the handler: unwinds and jumps
      RValue_Free(&value);
      if (g_JSUnwinding && g_JSHandlingFrame != frame) {
        VM_ReleaseCallStack(frame, LeaveAllCalls(frame, sp));
        throw;
      }
      if (g_JSUnwinding) sp = CatchHere(frame, sp);
    }
  }
}

void VM_ExecCode(CCode* code, CInstance* self, CInstance* other, RValue* result, QBObjectBase* locals, int32_t argc,
                 RValue* args, void*, QBObjectBase* argumentsObject) {
  if (!code || !code->m_pVM || !code->m_pVM->m_pBuffer || code->m_pVM->m_size <= 0) return;
  if (g_EngineOptions.Trace) g_ReleaseConsole->Output("script = %s\n", code->m_name ? code->m_name : "<code>");
  const VMStringLevel strings = VM_StringLevelEnter();
  VMFrame frame(VM_TakeBlock(), kBlockSize, self, other);
  TakeVM(&frame, code);
  StartAt(&frame, code->m_offset);
  uint8_t* end = frame.stackBlock + frame.stackSize;
  const int32_t declared = DeclaredArguments(code);
  int32_t n = declared > argc ? declared : argc;
  if (n < 0) n = 0;
  if (16 * int64_t(n) > kBlockSize / 2) n = kBlockSize / 32;  // never more than the block holds
  const int32_t passed = argc < n ? (argc < 0 ? 0 : argc) : n;
  auto* area = reinterpret_cast<RValue*>(end - 16 - 16 * size_t(n));
  if (passed) std::memcpy(static_cast<void*>(area), args, 16 * size_t(passed));
  for (int32_t i = passed; i < n; ++i) RValue_SetUndefined(&area[i]);
  for (int32_t i = 0; i < n; ++i) frame.tags[(reinterpret_cast<uint8_t*>(&area[i]) - frame.stackBlock) >> 2] = 1;
  const ScriptArgContext savedArgs = g_ScriptArgContext;
  g_ScriptArgContext.args = area;
  g_ScriptArgContext.count = n;
  frame.args = area;
  frame.argCount = n;
  g_CurrentArrayOwner = Array_OwnerOf(self);
  auto* rec = reinterpret_cast<VMCallRecord*>(
      (reinterpret_cast<uintptr_t>(area) - sizeof(VMCallRecord)) & ~uintptr_t(15));
  // All zero but the guard and the caller-record field (-1): no caller to
  // return to. (Field by field: a cleared aggregate compiles to a string
  // instruction, slow to start.)
  rec->guard = VM_CALL_RECORD_GUARD;
  rec->callerPC = 0;
  rec->callerSpare = 0;
  rec->callerArgCount = 0;
  rec->callerRecordOffset = -1;
  rec->callerLocalsBorrowed = 0;
  rec->callerArgsOffset = 0;
  rec->callerSelf = nullptr;
  rec->callerOther = nullptr;
  rec->callerCode = nullptr;
  rec->callerVM = nullptr;
  rec->tryChain = nullptr;
  rec->callerLocals = nullptr;
  rec->returnStep = nullptr;
  frame.callRecord = rec;
  frame.lowWater = reinterpret_cast<uint8_t*>(rec);
  VMFrame* parent = g_VMCurrentFrame;
  if (parent) parent->child = &frame;
  frame.parent = parent;
  g_VMCurrentFrame = &frame;
  if (locals) {
    frame.locals = locals;
    frame.localsBorrowed = 1;
  } else if (argumentsObject) {
    frame.locals = NewCodeLocals(code);
    frame.localsBorrowed = 0;
  } else {
    OwnLocals(&frame, code);
  }
  if (g_ScriptObjectLibrary && frame.locals) {
    GCRootScope root(frame.locals);
    RValue* slot0 = frame.locals->GetSlot(0);
    if (slot0) {
      RValue_Free(slot0);
      slot0->pObj = argumentsObject;
      slot0->flags = 5;
      slot0->kind = VALUE_OBJECT;
      if (argumentsObject) GC_WriteBarrier(frame.locals, argumentsObject);
    }
  }
  auto cleanUp = [&]() {
    VM_WithEndFrame(&frame);
    while (frame.callDepth > 0) VM_PopFrame(&frame);
    g_VMCurrentFrame = parent;
    if (parent) parent->child = nullptr;
    // What the code stored into its arguments goes back to the caller.
    if (passed) std::memcpy(static_cast<void*>(args), frame.args, 16 * size_t(passed));
    for (int32_t i = passed; i < frame.argCount; ++i) RValue_Free(&frame.args[i]);
    while (VMTryRecord* t = frame.callRecord->tryChain) {
      frame.callRecord->tryChain = t->previous;
      MEM_FREE(t);
    }
    VM_GiveBlock(frame.stackBlock, frame.stackSize, frame.lowWater);
    // String entries the run left on its stack (however it ended) go with it.
    VM_StringLevelLeave(strings);
    g_ScriptArgContext = savedArgs;
    TempString_Reset();
    if (!frame.localsBorrowed) FreeLocals(frame.locals);
  };
  try {
    frame.result = result;
    uint8_t* end = RunLoop(&frame, reinterpret_cast<uint8_t*>(rec), VM_DebuggerConnected());
    // Values the code left on its stack are released, however the run ended.
    if (end && end < reinterpret_cast<uint8_t*>(frame.callRecord))
      VM_ReleaseRange(&frame, end, reinterpret_cast<uint8_t*>(frame.callRecord));
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

bool VM_IsRunning() { return g_VMCurrentFrame != nullptr; }

bool VM_GetCurrentFrame(ErrorFrameInfo* out) {
  const VMFrame* f = g_VMCurrentFrame;
  if (!f) return false;
  *out = ErrorFrameInfo{};
  out->codeName = f->codeName;
  if (const auto* row = static_cast<const VMLineEntry*>(f->lineTable)) {
    const VMLineEntry* at = nullptr;
    for (; row->offset >= 0; ++row)
      if (row->offset <= f->currentOffset) at = row;
    if (at) {
      out->hasDebugInfo = true;
      out->debugName = at->name;
      out->line = at->line;
      out->lineText = at->text;
    }
  }
  out->self = f->self;
  out->other = f->other;
  return true;
}
