// The interpreter loop: running a code entry's bytecode in a frame, leaving
// script calls, the error report and the handler table that VMBuffer::Prepare
// uses. (The value stack's blocks and the string handles: VM_ExecBlocks.cpp.)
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
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"

uint8_t g_VMIgnoreBadRefs = 0;
VMFrame* g_VMCurrentFrame = nullptr;

namespace {

constexpr VMHandler H(VMHandler f) { return f; }

constexpr int32_t kBlockSize = kVMBlockSize;
constexpr int32_t kMinFree = kVMMinFree;
// The stack room the fast loop's lean script entry asks for below the arguments.
constexpr int32_t kLeanCallRoom = 16 * (64 + 8) + int32_t(sizeof(VMCallRecord)) + 32 + kMinFree;

}  // namespace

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

// The arguments a code entry declares: the low 13 bits of its argument word
// (the bits above are flags, not a count).
static inline int32_t DeclaredArguments(const CCode* code) {
  const int32_t word = code->m_pVM->m_args & 0x1FFF;
  return word > code->m_argCount ? word : code->m_argCount;
}

// The slot count of a code entry's locals object.
static inline int32_t LocalsCount(const CCode* code) {
  return code->m_pVM->m_numLocals > code->m_locals ? code->m_pVM->m_numLocals : code->m_locals;
}

// Gives the running code of a frame its own locals object, or marks it to be
// made on first use when the code's bytecode never reaches it.
static inline void OwnLocals(VMFrame* frame, const CCode* code) {
  if (code->m_pVM->m_usesLocals) {
    frame->locals = VM_NewLocals(LocalsCount(code));
    frame->localsBorrowed = 0;
  } else {
    frame->locals = nullptr;
    frame->localsBorrowed = -1;  // made by VM_FrameLocals when asked for
  }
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
    frame->locals = VM_NewLocals(LocalsCount(frame->code));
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

// Releases n values (their tags are the caller's business).
__attribute__((noinline)) static void ReleaseValues(RValue* values, int32_t n) {
  for (int32_t i = 0; i < n; ++i) RValue_Free(&values[i]);
}

// Frees a frame's own locals object.
static void FreeLocals(QBObjectBase* locals) {
  if (locals) GC_FreeObject(locals, false);
}

// Makes a code entry with a prepared buffer the frame's running code.
static inline __attribute__((always_inline)) void SetCode(VMFrame* frame, CCode* code, VMBuffer* vm) {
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

static inline void TakeVM(VMFrame* frame, CCode* code) {
  VMBuffer* vm = code->m_pVM;
  if (!vm->m_pHandlers) vm->Prepare();
  SetCode(frame, code, vm);
  if (!vm->m_pHandlers) frame->codeLength = 0;
}

// Starts the frame at an entry's start offset (the loop checks that it is an instruction).
static void StartAt(VMFrame* frame, int32_t offset) {
  frame->pc = offset;
  frame->preparedIndex = (offset >= 0 && offset < frame->codeLength) ? frame->offsetMap[offset / 4] : 0;
}

int32_t g_VMMethodsInFrame = 0;

QBObjectBase* VM_NewMethodLocals(const CCode* code) {
  QBObjectBase* locals = VM_NewLocals(code->m_locals);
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

// The end of a method value's call inside the activation (see
// VM_EnterMethodCode): its locals object goes, as at the end of its own
// activation.
__attribute__((noinline)) static void LeaveMethodCall(QBObjectBase* locals) {
  VM_FreeMethodLocals(locals);
  --g_VMMethodsInFrame;
  JS_CallNestingAdd(-1);
}

static inline __attribute__((always_inline)) uint8_t* PopFrame(VMFrame* frame) {
  VMCallRecord* r = frame->callRecord;
  if (!r || r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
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

uint8_t* VM_PopFrame(VMFrame* frame) { return PopFrame(frame); }

// Enters a bytecode script whose code has a prepared handler array, with
// `argc` value arguments at sp; gives the callee's stack start.
static inline __attribute__((always_inline)) uint8_t* EnterScript(CCode* code, int32_t argc, uint8_t* sp,
                                                                  VMFrame* frame, QBObjectBase* locals,
                                                                  bool argumentsChecked, int32_t atLeast = 0);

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

static inline __attribute__((always_inline)) uint8_t* EnterScript(CCode* code, int32_t argc, uint8_t* sp,
                                                                  VMFrame* frame, QBObjectBase* locals,
                                                                  bool argumentsChecked, int32_t atLeast) {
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

using namespace vm_fast;

// Runs the commonest instruction shapes of the frame's code inline, from a
// position the caller checked, with the same effects as their handlers:
// constants, arguments and locals, int to value, real arithmetic and
// comparison, branches, local stores and popz; any other shape, and an inline
// shape whose operands are not the plain ones, runs its prepared handler.
// The block's decoded steps (VM_FastSteps) name the fused shapes found when
// it was decoded, with their operands; a step whose operands turn out not to
// be the plain ones runs its first instruction from the word instead. Script
// calls and returns between decoded blocks take a lean path that writes the
// call record but leaves the frame's code fields for later (see
// VMFrame::codeStale).
// Gives kSync when the caller must check the position or the stack room
// again, kUnwinding when a script exception is pending. The position, index
// and stack pointer are written back either way.
//
// Inline steps only work between the stack pointer and the call record, and
// pushes keep the stack pointer at least 1 KB above the block base, so their
// tag writes need no range checks. Sequential steps keep the position and the
// instruction index in step as Prepare numbered them.
enum { kSync = 0, kUnwinding = 1 };

// True when the instruction after the one at `index` starts at `at` and is a
// conv.i.v that Prepare gave DoConvInt32ToVar.
static inline bool FollowedByConvToValue(const uint8_t* code, int32_t at, int32_t index, int32_t count) {
  return index + 1 < count && (VM_Load<uint32_t>(code + at) & 0xFFFF0F00u) == 0x07520000u;
}

// Runs the handler of the instruction at the frame's position.
static inline void RunHandler(VMFrame* frame, uint8_t** sp) {
  const int32_t pc = frame->pc, index = frame->preparedIndex;
  const uint32_t word = VM_Load<uint32_t>(frame->bytecode + pc);
  frame->currentOffset = pc;
  frame->pc = pc + 4 + VM_OperandSize(word);
  frame->preparedIndex = index + 1;
  *sp = frame->handlers[index](word, *sp, frame->bytecode + pc + 4, frame);
  g_VMCurrentFrame = frame;
}

__attribute__((noinline)) static int RunInline(VMFrame* frame, uint8_t** spInOut) {
  static const void* table[256];
  static const void* steps[2 * VMF_KINDS];
  static bool ready = false;
  if (!ready) {
    for (const void*& entry : table) entry = &&slow;
    table[0xC0] = &&push;
    table[0x84] = &&pushImmediate;
    table[0x07] = &&conv;
    table[0x86] = &&dup;
    table[0x08] = &&arithmetic;
    table[0x0C] = &&arithmetic;
    table[0x0D] = &&arithmetic;
    table[0x15] = &&compare;
    table[0xB6] = &&branch;
    table[0xB7] = &&branch;
    table[0xB8] = &&branch;
    table[0x45] = &&popLocal;
    table[0x9E] = &&popz;
    table[0x9C] = &&ret;
    table[0xD9] = &&call;
    steps[VMF_WORD] = &&byWord;
    steps[VMF_VAR_K_ADD] = &&varConstAdd;
    steps[VMF_VAR_K_SUB] = &&varConstSub;
    steps[VMF_VAR_K_MUL] = &&varConstMul;
    steps[VMF_VAR_K_ADD_CALL] = &&varConstAddCall;
    steps[VMF_VAR_K_SUB_CALL] = &&varConstSubCall;
    steps[VMF_VAR_K_MUL_CALL] = &&varConstMulCall;
    steps[VMF_VAR_K_ADD_STORE] = &&varConstAddStore;
    steps[VMF_VAR_K_SUB_STORE] = &&varConstSubStore;
    steps[VMF_VAR_K_MUL_STORE] = &&varConstMulStore;
    steps[VMF_VAR_K_SET_BRANCH + 0] = &&varConstCompareBranch1;
    steps[VMF_VAR_K_SET_BRANCH + 1] = &&varConstCompareBranch2;
    steps[VMF_VAR_K_SET_BRANCH + 2] = &&varConstCompareBranch3;
    steps[VMF_VAR_K_SET_BRANCH + 3] = &&varConstCompareBranch4;
    steps[VMF_VAR_K_SET_BRANCH + 4] = &&varConstCompareBranch5;
    steps[VMF_VAR_K_SET_BRANCH + 5] = &&varConstCompareBranch6;
    steps[VMF_VAR_VAR_SET_BRANCH + 0] = &&varVarCompareBranch1;
    steps[VMF_VAR_VAR_SET_BRANCH + 1] = &&varVarCompareBranch2;
    steps[VMF_VAR_VAR_SET_BRANCH + 2] = &&varVarCompareBranch3;
    steps[VMF_VAR_VAR_SET_BRANCH + 3] = &&varVarCompareBranch4;
    steps[VMF_VAR_VAR_SET_BRANCH + 4] = &&varVarCompareBranch5;
    steps[VMF_VAR_VAR_SET_BRANCH + 5] = &&varVarCompareBranch6;
    steps[VMF_VALUE_VAR_SET_BRANCH + 0] = &&valueVarCompareBranch1;
    steps[VMF_VALUE_VAR_SET_BRANCH + 1] = &&valueVarCompareBranch2;
    steps[VMF_VALUE_VAR_SET_BRANCH + 2] = &&valueVarCompareBranch3;
    steps[VMF_VALUE_VAR_SET_BRANCH + 3] = &&valueVarCompareBranch4;
    steps[VMF_VALUE_VAR_SET_BRANCH + 4] = &&valueVarCompareBranch5;
    steps[VMF_VALUE_VAR_SET_BRANCH + 5] = &&valueVarCompareBranch6;
    steps[VMF_VAR_ELEMENT] = &&varElement;
    steps[VMF_PUSH_VAR] = &&pushVar;
    steps[VMF_CALL] = &&callScript;
    steps[VMF_RET] = &&retValue;
    steps[VMF_RET_VAR] = &&retVar;
    steps[VMF_ADD] = &&addReals;
    steps[VMF_SUB] = &&subReals;
    steps[VMF_MUL] = &&mulReals;
    steps[VMF_ADD_RET] = &&addRealsRet;
    steps[VMF_ADD_STORE] = &&addRealsStore;
    steps[VMF_SUB_STORE] = &&subRealsStore;
    steps[VMF_MUL_STORE] = &&mulRealsStore;
    steps[VMF_SUB_RET] = &&subRealsRet;
    steps[VMF_MUL_RET] = &&mulRealsRet;
    steps[VMF_POP_INSTANCE] = &&popInstanceStep;
    steps[VMF_POP_LOCAL] = &&popLocalStep;
    steps[VMF_SET_BRANCH + 0] = &&compareBranch1;
    steps[VMF_SET_BRANCH + 1] = &&compareBranch2;
    steps[VMF_SET_BRANCH + 2] = &&compareBranch3;
    steps[VMF_SET_BRANCH + 3] = &&compareBranch4;
    steps[VMF_SET_BRANCH + 4] = &&compareBranch5;
    steps[VMF_SET_BRANCH + 5] = &&compareBranch6;
    steps[VMF_JUMP] = &&jumpStep;
    steps[VMF_K_SET_BRANCH + 0] = &&constCompareBranch1;
    steps[VMF_K_SET_BRANCH + 1] = &&constCompareBranch2;
    steps[VMF_K_SET_BRANCH + 2] = &&constCompareBranch3;
    steps[VMF_K_SET_BRANCH + 3] = &&constCompareBranch4;
    steps[VMF_K_SET_BRANCH + 4] = &&constCompareBranch5;
    steps[VMF_K_SET_BRANCH + 5] = &&constCompareBranch6;
    steps[VMF_DUP_K_SET_BRANCH + 0] = &&dupConstCompareBranch1;
    steps[VMF_DUP_K_SET_BRANCH + 1] = &&dupConstCompareBranch2;
    steps[VMF_DUP_K_SET_BRANCH + 2] = &&dupConstCompareBranch3;
    steps[VMF_DUP_K_SET_BRANCH + 3] = &&dupConstCompareBranch4;
    steps[VMF_DUP_K_SET_BRANCH + 4] = &&dupConstCompareBranch5;
    steps[VMF_DUP_K_SET_BRANCH + 5] = &&dupConstCompareBranch6;
    steps[VMF_PUSH_REAL] = &&pushRealStep;
    steps[VMF_POP_ELEMENT] = &&popElementStep;
    steps[VMF_MEMBER] = &&memberStep;
    steps[VMF_MEMBER_STORE] = &&memberStoreStep;
    steps[VMF_POPENV] = &&popEnvStep;
    steps[VMF_POPZ] = &&popzStep;
    steps[VMF_K_STORE_LOCAL] = &&constStoreLocalStep;
    steps[VMF_END] = &&stepEnd;
    steps[VMF_CALL_VALUE] = &&callValue;
    // Steps of an argument: the same, less the test of where the variable lives.
    for (int k = 0; k < VMF_KINDS; ++k) steps[VMF_KINDS + k] = steps[k];
    steps[VMF_KINDS + VMF_VAR_K_ADD] = &&varConstAddArg;
    steps[VMF_KINDS + VMF_VAR_K_SUB] = &&varConstSubArg;
    steps[VMF_KINDS + VMF_VAR_K_MUL] = &&varConstMulArg;
    steps[VMF_KINDS + VMF_VAR_K_ADD_CALL] = &&varConstAddCallArg;
    steps[VMF_KINDS + VMF_VAR_K_SUB_CALL] = &&varConstSubCallArg;
    steps[VMF_KINDS + VMF_VAR_K_MUL_CALL] = &&varConstMulCallArg;
    steps[VMF_KINDS + VMF_VAR_K_SET_BRANCH + 0] = &&varConstCompareBranchArg1;
    steps[VMF_KINDS + VMF_VAR_K_SET_BRANCH + 1] = &&varConstCompareBranchArg2;
    steps[VMF_KINDS + VMF_VAR_K_SET_BRANCH + 2] = &&varConstCompareBranchArg3;
    steps[VMF_KINDS + VMF_VAR_K_SET_BRANCH + 3] = &&varConstCompareBranchArg4;
    steps[VMF_KINDS + VMF_VAR_K_SET_BRANCH + 4] = &&varConstCompareBranchArg5;
    steps[VMF_KINDS + VMF_VAR_K_SET_BRANCH + 5] = &&varConstCompareBranchArg6;
    steps[VMF_KINDS + VMF_PUSH_VAR] = &&pushArg;
    steps[VMF_KINDS + VMF_RET_VAR] = &&retArg;
    steps[VMF_KINDS + VMF_VAR_ELEMENT] = &&varElementArg;
    g_VMStepLabels = steps;
    ready = true;
  }
  // Two ways through the code: decoded steps (`step`), and instruction words
  // at (pc, index) with the block's bytecode, length, count and offset map.
  // The word registers are current whenever the frame's code fields are (see
  // VMFrame::codeStale); a step that leaves for the words, the handlers or
  // the caller first sets the position from the step, and writes those fields
  // and loads the word registers when a lean call or return left them behind.
  const uint8_t* code;
  int32_t length, count;
  const int32_t* map;
  uint8_t *base, *tags, *floor;
  uintptr_t tagOrigin;  // the tag of stack byte p is at tagOrigin + p / 4 (the base is 4-aligned)
  VMFastStep* fast;  // the running block's steps
  VMFastStep* step;
  uint8_t* sp = *spInOut;
  int32_t pc, index;
  uint32_t word = 0;
  double d;  // the value of a fused int32 push
  CCode* callee;  // the script a call enters, with its argument count
  int32_t argc;
  RValue* args;  // the running call's arguments
  int32_t argCount;
  VMCallRecord* r;  // the record a lean return leaves, with the value it returns
  RValue value;
  uint8_t* low = frame->lowWater;  // kept below every stack position reached
reload:
  if (frame->codeStale) SetCode(frame, frame->code, frame->vm);
  code = frame->bytecode;
  length = frame->codeLength;
  count = frame->vm ? frame->vm->m_instructionCount : 0;
  map = frame->offsetMap;
  base = frame->stackBlock;
  tags = frame->tags;
  tagOrigin = reinterpret_cast<uintptr_t>(tags) - (reinterpret_cast<uintptr_t>(base) >> 2);
  floor = VM_StackFloor(frame);
  pc = frame->pc;
  index = frame->preparedIndex;
  fast = VM_FastStepsOf(frame->vm);
  args = frame->args;
  argCount = args ? frame->argCount : 0;
  // A grown block has no low mark (it is never pooled): the base stands in.
  if (!low) low = base;
  if (!tags || !fast) goto slow;

#define VM_TAG(p) reinterpret_cast<uint8_t*>(tagOrigin + (reinterpret_cast<uintptr_t>(p) >> 2))
#define VM_LOW()           \
  do {                     \
    if (sp < low) low = sp; \
  } while (0)
// (From the words a plain word goes straight to its label: the position and
// the word registers are already the step's.)
#define VM_DISPATCH()                                   \
  do {                                                  \
    if (pc >= length || index >= count) goto sync;      \
    step = &fast[index];                                \
    if (step->kind == VMF_WORD) {                       \
      word = VM_Load<uint32_t>(code + pc);              \
      goto* table[word >> 24];                          \
    }                                                   \
    goto* step->handler;                                \
  } while (0)
#define VM_NEXT(bytes) \
  do {                 \
    pc += (bytes);     \
    ++index;           \
    VM_DISPATCH();     \
  } while (0)
#define VM_STEP(n)                \
  do {                            \
    step += (n);                  \
    goto* step->handler;      \
  } while (0)
// The position of the running step, with the frame's code fields written
// and the word registers loaded when a lean call or return left them behind.
#define VM_STEP_POSITION()                                        \
  do {                                                            \
    if (frame->codeStale) {                                       \
      SetCode(frame, frame->code, frame->vm);                     \
      frame->callRecord = reinterpret_cast<VMCallRecord*>(floor); \
      frame->args = args;                                         \
      frame->argCount = argCount;                                 \
      g_ScriptArgContext.args = args;                             \
      g_ScriptArgContext.count = argCount;                        \
      code = frame->bytecode;                                     \
      length = frame->codeLength;                                 \
      count = frame->vm->m_instructionCount;                      \
      map = frame->offsetMap;                                     \
    }                                                             \
    pc = step->pc;                                                \
    index = step->index;                                          \
  } while (0)
// The variable a decoded step reads: an argument or a local that exists, or
// a user variable of self or other that the instance itself holds with a
// plain value; null otherwise.
#define VM_STEP_VAR(out)                                                                        \
  do {                                                                                          \
    out = nullptr;                                                                              \
    if (step->arg == VMF_AT_ARG) {                                                              \
      if (step->id < argCount) out = &args[step->id];                                           \
    } else if (step->arg == VMF_AT_LOCAL) {                                                     \
      if (frame->locals) out = FindLocal(frame->locals, step->id);                              \
    } else {                                                                                    \
      out = InstanceSlot(step->arg == VMF_AT_SELF ? frame->self : frame->other, step->id);      \
    }                                                                                           \
  } while (0)
// VM_STEP_VAR of the variable at (where, id) of the step.
#define VM_VAR_AT(out, WHERE, ID)                                                     \
  do {                                                                                \
    out = nullptr;                                                                    \
    if ((WHERE) == VMF_AT_ARG) {                                                      \
      if ((ID) < argCount) out = &args[ID];                                           \
    } else if ((WHERE) == VMF_AT_LOCAL) {                                             \
      if (frame->locals) out = FindLocal(frame->locals, ID);                          \
    } else {                                                                          \
      out = InstanceSlot((WHERE) == VMF_AT_SELF ? frame->self : frame->other, ID);    \
    }                                                                                 \
  } while (0)
// VM_STEP_VAR of a step whose variable is an argument.
// (An argument that exists is never null: the tests after it need not ask.)
#define VM_STEP_ARG(out)                      \
  do {                                        \
    out = nullptr;                            \
    if (step->id < argCount) {                \
      out = &args[step->id];                  \
      if (!out) __builtin_unreachable();      \
    }                                         \
  } while (0)

  VM_DISPATCH();

byWord:
  VM_STEP_POSITION();
  word = VM_Load<uint32_t>(code + pc);
  goto* table[word >> 24];

stepEnd:
  VM_STEP_POSITION();
  goto sync;

stepSync:
  VM_STEP_POSITION();
  goto sync;

stepSlow:
  VM_STEP_POSITION();
  goto slow;

// A real variable and a constant: add, subtract or multiply.
#define VM_VAR_CONST_ARITHMETIC(label, VAR, ROOM, OP, THEN) \
  label : {                                             \
    if (sp - base < ROOM) {                             \
      if (sp - base < kMinFree) goto stepSync;          \
      goto byWord;                                      \
    }                                                   \
    const RValue* from;                                 \
    VAR(from);                                          \
    if (!from || from->kind != VALUE_REAL) goto byWord; \
    const double v = from->val OP step->k;              \
    const uint32_t flagsKind[2] = {0, VALUE_REAL};      \
    sp -= 16;                                           \
    VM_LOW();                                           \
    std::memcpy(sp, &v, 8);                             \
    std::memcpy(sp + 8, flagsKind, 8);                  \
    TagValue(VM_TAG(sp));                               \
    THEN;                                               \
  }
  VM_VAR_CONST_ARITHMETIC(varConstAdd, VM_STEP_VAR, kMinFree, +, step = step->after; goto* step->handler)
  VM_VAR_CONST_ARITHMETIC(varConstSub, VM_STEP_VAR, kMinFree, -, step = step->after; goto* step->handler)
  VM_VAR_CONST_ARITHMETIC(varConstMul, VM_STEP_VAR, kMinFree, *, step = step->after; goto* step->handler)
  VM_VAR_CONST_ARITHMETIC(varConstAddArg, VM_STEP_ARG, kMinFree, +, step = step->after; goto* step->handler)
  VM_VAR_CONST_ARITHMETIC(varConstSubArg, VM_STEP_ARG, kMinFree, -, step = step->after; goto* step->handler)
  VM_VAR_CONST_ARITHMETIC(varConstMulArg, VM_STEP_ARG, kMinFree, *, step = step->after; goto* step->handler)
  // ... and the value the one argument of the call after it (with the
  // room a lean entry asks for left below it).
  VM_VAR_CONST_ARITHMETIC(varConstAddCall, VM_STEP_VAR, kLeanCallRoom + 16, +, step = step->after; goto callPushed)
  VM_VAR_CONST_ARITHMETIC(varConstSubCall, VM_STEP_VAR, kLeanCallRoom + 16, -, step = step->after; goto callPushed)
  VM_VAR_CONST_ARITHMETIC(varConstMulCall, VM_STEP_VAR, kLeanCallRoom + 16, *, step = step->after; goto callPushed)
  VM_VAR_CONST_ARITHMETIC(varConstAddCallArg, VM_STEP_ARG, kLeanCallRoom + 16, +, step = step->after; goto callPushed)
  VM_VAR_CONST_ARITHMETIC(varConstSubCallArg, VM_STEP_ARG, kLeanCallRoom + 16, -, step = step->after; goto callPushed)
  VM_VAR_CONST_ARITHMETIC(varConstMulCallArg, VM_STEP_ARG, kLeanCallRoom + 16, *, step = step->after; goto callPushed)
#undef VM_VAR_CONST_ARITHMETIC

// A real local or variable of self or other and a constant, the result stored
// back into it: the value the arithmetic makes (no flags) replaces the
// variable's in place, as the push, the arithmetic and the store would leave it.
#define VM_VAR_CONST_STORE(label, OP)                                                           \
  label : {                                                                                     \
    QBObjectBase* const locals = step->arg == VMF_AT_LOCAL ? frame->locals : nullptr;            \
    RValue* const slot = step->arg == VMF_AT_LOCAL                                               \
                             ? (locals ? FindLocal(locals, step->id) : nullptr)                  \
                             : InstanceSlot(step->arg == VMF_AT_SELF ? frame->self : frame->other, step->id); \
    if (!slot || slot->kind != VALUE_REAL) goto byWord;                                         \
    const double v = slot->val OP step->k;                                                      \
    const uint32_t flagsKind[2] = {0, VALUE_REAL};                                              \
    std::memcpy(static_cast<void*>(slot), &v, 8);                                               \
    std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);                            \
    if (locals) g_ArrayIndexContainer = locals;                                                 \
    g_ArrayIndexError = ArrayIndexError{};                                                      \
    step = step->after;                                                                         \
    goto* step->handler;                                                                        \
  }
  VM_VAR_CONST_STORE(varConstAddStore, +)
  VM_VAR_CONST_STORE(varConstSubStore, -)
  VM_VAR_CONST_STORE(varConstMulStore, *)
#undef VM_VAR_CONST_STORE

// A real variable compared with a constant and the branch on the result,
// the result never pushed. (Every 4096th branch counts a block of a bounded
// run: the branch's handler does that.)
#define VM_VAR_CONST_COMPARE_BRANCH(label, VAR, K)                                                           \
  label : {                                                                                                 \
    const RValue* from;                                                                                     \
    VAR(from);                                                                                              \
    if (!from || from->kind != VALUE_REAL || ((g_BranchCounter + 1) & 4095) == 0) goto byWord;             \
    const bool result = CompareRealsOf<K>(from->val, step->k) != 0;                                         \
    ++g_BranchCounter;                                                                                      \
    step = result ? step->ifTrue : step->ifFalse;                                                           \
    goto* step->handler;                                                                                    \
  }
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranch1, VM_STEP_VAR, 1)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranchArg1, VM_STEP_ARG, 1)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranch2, VM_STEP_VAR, 2)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranchArg2, VM_STEP_ARG, 2)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranch3, VM_STEP_VAR, 3)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranchArg3, VM_STEP_ARG, 3)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranch4, VM_STEP_VAR, 4)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranchArg4, VM_STEP_ARG, 4)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranch5, VM_STEP_VAR, 5)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranchArg5, VM_STEP_ARG, 5)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranch6, VM_STEP_VAR, 6)
  VM_VAR_CONST_COMPARE_BRANCH(varConstCompareBranchArg6, VM_STEP_ARG, 6)
#undef VM_VAR_CONST_COMPARE_BRANCH

// Two real values compared and the branch on the result, the result never
// pushed (its entry's tags written as the compare writes them).
#define VM_COMPARE_BRANCH(label, K)                                                                    \
  label : {                                                                                            \
    if (sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||     \
        VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL ||        \
        ((g_BranchCounter + 1) & 4095) == 0)                                                           \
      goto byWord;                                                                                     \
    const bool result = CompareRealsOf<K>(VM_Load<double>(sp + 16), VM_Load<double>(sp)) != 0;         \
    TagNone4(VM_TAG(sp + 28));                                                                         \
    sp += 32;                                                                                          \
    ++g_BranchCounter;                                                                                 \
    step = result ? step->ifTrue : step->ifFalse;                                                      \
    goto* step->handler;                                                                               \
  }
  VM_COMPARE_BRANCH(compareBranch1, 1)
  VM_COMPARE_BRANCH(compareBranch2, 2)
  VM_COMPARE_BRANCH(compareBranch3, 3)
  VM_COMPARE_BRANCH(compareBranch4, 4)
  VM_COMPARE_BRANCH(compareBranch5, 5)
  VM_COMPARE_BRANCH(compareBranch6, 6)
#undef VM_COMPARE_BRANCH

// The real value on top compared with a constant and the branch on the
// result, the value left in place (its copy never made; the tags the copy and
// the compare would leave below it written).
#define VM_DUP_CONST_COMPARE_BRANCH(label, K)                                                              \
  label : {                                                                                                \
    if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL ||                 \
        ((g_BranchCounter + 1) & 4095) == 0)                                                               \
      goto byWord;                                                                                         \
    const bool result = CompareRealsOf<K>(VM_Load<double>(sp), step->k) != 0;                              \
    std::memset(VM_TAG(sp) - 7, 0, 7);                                                                     \
    if (sp - 16 < low) low = sp - 16;                                                                      \
    ++g_BranchCounter;                                                                                     \
    step = result ? step->ifTrue : step->ifFalse;                                                          \
    goto* step->handler;                                                                                   \
  }
  VM_DUP_CONST_COMPARE_BRANCH(dupConstCompareBranch1, 1)
  VM_DUP_CONST_COMPARE_BRANCH(dupConstCompareBranch2, 2)
  VM_DUP_CONST_COMPARE_BRANCH(dupConstCompareBranch3, 3)
  VM_DUP_CONST_COMPARE_BRANCH(dupConstCompareBranch4, 4)
  VM_DUP_CONST_COMPARE_BRANCH(dupConstCompareBranch5, 5)
  VM_DUP_CONST_COMPARE_BRANCH(dupConstCompareBranch6, 6)
#undef VM_DUP_CONST_COMPARE_BRANCH

// The real value on top compared with a constant and the branch on the result.
#define VM_CONST_COMPARE_BRANCH(label, K)                                                                  \
  label : {                                                                                                \
    if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL ||                 \
        ((g_BranchCounter + 1) & 4095) == 0)                                                               \
      goto byWord;                                                                                         \
    const bool result = CompareRealsOf<K>(VM_Load<double>(sp), step->k) != 0;                              \
    TagNone4(VM_TAG(sp + 12));                                                                             \
    sp += 16;                                                                                              \
    ++g_BranchCounter;                                                                                     \
    step = result ? step->ifTrue : step->ifFalse;                                                          \
    goto* step->handler;                                                                                   \
  }
  VM_CONST_COMPARE_BRANCH(constCompareBranch1, 1)
  VM_CONST_COMPARE_BRANCH(constCompareBranch2, 2)
  VM_CONST_COMPARE_BRANCH(constCompareBranch3, 3)
  VM_CONST_COMPARE_BRANCH(constCompareBranch4, 4)
  VM_CONST_COMPARE_BRANCH(constCompareBranch5, 5)
  VM_CONST_COMPARE_BRANCH(constCompareBranch6, 6)
#undef VM_CONST_COMPARE_BRANCH

pushRealStep : {  // a constant made a real value
  if (sp - base < kMinFree) goto stepSync;
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 16;
  VM_LOW();
  std::memcpy(sp, &step->k, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  step = step->after;
  goto* step->handler;
}

popElementStep : {  // a real made an index, and the plain value beneath stored into that element of a local array
  // (An array not shared with another owner, that has the element.)
  QBObjectBase* const locals = frame->locals;
  if (!locals || sp + 32 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL ||
      *VM_TAG(sp + 16) != 1 || !PlainValueKind(VM_Load<uint32_t>(sp + 28)))
    goto byWord;
  RValue* const slot = FindLocal(locals, step->id);
  if (!slot || slot->kind != VALUE_ARRAY || !slot->pArray) goto byWord;
  RefDynamicArrayOfRValue* const a = slot->pArray;
  const int32_t at = IndexOfReal(VM_Load<double>(sp));
  if (Array_MustCopy(a) || (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) || uint32_t(at) >= uint32_t(a->m_length) ||
      !PlainValueKind(a->m_items[at].kind))
    goto byWord;
  Array_SetOwnerIfNone(a);
  g_ArrayIndexContainer = locals;
  g_ArrayIndexError = ArrayIndexError{};
  CopyValue(static_cast<void*>(&a->m_items[at]), sp + 16);
  std::memset(VM_TAG(sp), 0, 4);  // as the index's entry leaves them
  sp += 32;
  step = step->after;
  goto* step->handler;
}

// A plain user variable that the object on top holds itself: read in its
// place, or stored into from the plain value beneath it. (The tags the
// target's entry and the handlers leave written.)
memberStep : {
  if (sp - base < kMinFree) goto stepSync;
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_OBJECT ||
      step->id < VARIABLE_USER_ID_FIRST)
    goto byWord;
  const RValue* const slot = InstanceSlot(VM_Load<CInstance*>(sp), step->id);
  if (!slot) goto byWord;
  g_VMNoInstance = false;
  g_ArrayIndexError = ArrayIndexError{};
  if (sp - 4 < low) low = sp - 4;
  CopyValue(sp, slot);
  uint8_t* const t = VM_TAG(sp);
  std::memset(t - 4, 0, 4);
  TagValue(t);
  step = step->after;
  goto* step->handler;
}

memberStoreStep : {
  if (sp - base < kMinFree) goto stepSync;
  if (sp + 32 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_OBJECT || *VM_TAG(sp + 16) != 1 ||
      !PlainValueKind(VM_Load<uint32_t>(sp + 28)) || step->id < VARIABLE_USER_ID_FIRST)
    goto byWord;
  RValue* const slot = InstanceSlot(VM_Load<CInstance*>(sp), step->id);
  if (!slot) goto byWord;
  g_ArrayIndexError = ArrayIndexError{};
  if (sp - 4 < low) low = sp - 4;
  CopyValue(static_cast<void*>(slot), sp + 16);
  std::memset(VM_TAG(sp) - 4, 0, 12);  // every entry taken
  sp += 32;
  step = step->after;
  goto* step->handler;
}

jumpStep : {  // b (every 4096th branch runs its handler, which pumps the messages)
  if (((g_BranchCounter + 1) & 4095) == 0) goto byWord;
  ++g_BranchCounter;
  step = step->ifTrue;
  goto* step->handler;
}

popEnvStep : {  // popenv while its with-block has another instance: the body again, with that one as self
  if (!VM_PopEnvRepeat(sp, floor, frame)) goto byWord;
  step = step->ifTrue;
  goto* step->handler;
}

// A constant made a real value and stored into a local that exists and holds
// a plain value or a string, as the pop's step stores it (the entry never
// pushed, as a local counted in place leaves it).
constStoreLocalStep : {
  QBObjectBase* const locals = frame->locals;
  if (!locals) goto byWord;
  RValue* const slot = FindLocal(locals, step->id);
  if (!slot) goto byWord;
  const uint32_t old = slot->kind;
  if (!PlainKind(old) && old != VALUE_STRING) goto byWord;
  g_ArrayIndexContainer = locals;
  g_ArrayIndexError = ArrayIndexError{};
  RValue previous;
  if (old == VALUE_STRING) CopyValue(&previous, slot);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  std::memcpy(static_cast<void*>(slot), &step->k, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);
  if (old == VALUE_STRING) RValue_Free(&previous);
  step = step->after;
  goto* step->handler;
}

popzStep : {  // popz.v of a plain value (its entry's tags left as they are, as the word's step leaves them)
  if (sp + 16 > floor || *VM_TAG(sp) != 1) goto byWord;
  const uint32_t kind = VM_Load<uint32_t>(sp + 12);
  if (!PlainKind(kind) || kind == VALUE_UNSET) goto byWord;
  sp += 16;
  VM_STEP(1);
}

popLocalStep : {  // pop.v.v of a plain value or a string into a local that exists and holds one
  QBObjectBase* const locals = frame->locals;
  if (sp + 16 > floor || *VM_TAG(sp) != 1 || !locals) goto byWord;
  RValue* const slot = FindLocal(locals, step->id);
  if (!slot || !StoreLocal(locals, slot, sp)) goto byWord;
  sp += 16;
  VM_STEP(1);
}

// The real value on top compared with a real variable and the branch on the
// result, the variable never pushed (the value's tags written as the compare
// writes them).
#define VM_VALUE_VAR_COMPARE_BRANCH(label, K)                                                      \
  label : {                                                                                        \
    const RValue* right;                                                                           \
    VM_STEP_VAR(right);                                                                            \
    if (!right || right->kind != VALUE_REAL || sp + 16 > floor || *VM_TAG(sp) != 1 ||              \
        VM_Load<uint32_t>(sp + 12) != VALUE_REAL || ((g_BranchCounter + 1) & 4095) == 0)           \
      goto byWord;                                                                                 \
    const bool result = CompareRealsOf<K>(VM_Load<double>(sp), right->val) != 0;                   \
    TagNone4(VM_TAG(sp + 12));                                                                     \
    sp += 16;                                                                                      \
    ++g_BranchCounter;                                                                             \
    step = result ? step->ifTrue : step->ifFalse;                                                  \
    goto* step->handler;                                                                           \
  }
  VM_VALUE_VAR_COMPARE_BRANCH(valueVarCompareBranch1, 1)
  VM_VALUE_VAR_COMPARE_BRANCH(valueVarCompareBranch2, 2)
  VM_VALUE_VAR_COMPARE_BRANCH(valueVarCompareBranch3, 3)
  VM_VALUE_VAR_COMPARE_BRANCH(valueVarCompareBranch4, 4)
  VM_VALUE_VAR_COMPARE_BRANCH(valueVarCompareBranch5, 5)
  VM_VALUE_VAR_COMPARE_BRANCH(valueVarCompareBranch6, 6)
#undef VM_VALUE_VAR_COMPARE_BRANCH

// A plain element of a local array at a real variable made an index, the
// variable found by LOOKUP: a local (the step's own label), an argument, or
// a variable of self or other. The two lookups go first and at once, every
// test before any write.
#define VM_STEP_LOCAL(out) out = FindLocal(locals, step->id)
#define VM_VAR_ELEMENT(label, FIRST, LOOKUP)                                                          \
  label : {                                                                                           \
    FIRST;                                                                                            \
    if (sp - base < kMinFree) goto stepSync;                                                          \
    QBObjectBase* const locals = frame->locals;                                                       \
    if (!locals) goto byWord;                                                                         \
    const RValue* from;                                                                               \
    LOOKUP(from);                                                                                     \
    const RValue* const slot = FindLocal(locals, step->id2);                                          \
    if (!from || !slot || from->kind != VALUE_REAL || slot->kind != VALUE_ARRAY || !slot->pArray)     \
      goto byWord;                                                                                    \
    RefDynamicArrayOfRValue* const a = slot->pArray;                                                  \
    const int32_t at = IndexOfReal(from->val);                                                        \
    if (uint32_t(at) >= uint32_t(a->m_length)) goto byWord;                                           \
    const RValue* const item = &a->m_items[at];                                                       \
    if (!PlainValueKind(item->kind)) goto byWord;                                                     \
    Array_SetOwnerIfNone(a);                                                                          \
    g_ArrayIndexContainer = locals;                                                                   \
    g_VMNoInstance = false;                                                                           \
    g_ArrayIndexError = ArrayIndexError{};                                                            \
    sp -= 16;                                                                                         \
    VM_LOW();                                                                                         \
    CopyValue(sp, item);                                                                              \
    TagValue(VM_TAG(sp));                                                                             \
    step = step->after;                                                                               \
    goto* step->handler;                                                                              \
  }
  VM_VAR_ELEMENT(varElement, if (step->arg != VMF_AT_LOCAL) goto varElementAny, VM_STEP_LOCAL)
  VM_VAR_ELEMENT(varElementAny, , VM_STEP_VAR)
  VM_VAR_ELEMENT(varElementArg, , VM_STEP_ARG)
#undef VM_VAR_ELEMENT
#undef VM_STEP_LOCAL

// Two real variables compared and the branch on the result, neither pushed.
#define VM_VAR_VAR_COMPARE_BRANCH(label, K)                                                          \
  label : {                                                                                          \
    const RValue *left, *right;                                                                      \
    VM_VAR_AT(left, step->arg, step->id);                                                            \
    VM_VAR_AT(right, step->arg2, step->id2);                                                         \
    if (!left || !right || left->kind != VALUE_REAL || right->kind != VALUE_REAL ||                  \
        ((g_BranchCounter + 1) & 4095) == 0)                                                         \
      goto byWord;                                                                                   \
    const bool result = CompareRealsOf<K>(left->val, right->val) != 0;                               \
    ++g_BranchCounter;                                                                               \
    step = result ? step->ifTrue : step->ifFalse;                                                    \
    goto* step->handler;                                                                             \
  }
  VM_VAR_VAR_COMPARE_BRANCH(varVarCompareBranch1, 1)
  VM_VAR_VAR_COMPARE_BRANCH(varVarCompareBranch2, 2)
  VM_VAR_VAR_COMPARE_BRANCH(varVarCompareBranch3, 3)
  VM_VAR_VAR_COMPARE_BRANCH(varVarCompareBranch4, 4)
  VM_VAR_VAR_COMPARE_BRANCH(varVarCompareBranch5, 5)
  VM_VAR_VAR_COMPARE_BRANCH(varVarCompareBranch6, 6)
#undef VM_VAR_VAR_COMPARE_BRANCH

// push.v of an argument or a set local (VM_STEP_VAR), or of an argument alone
// (VM_STEP_ARG).
#define VM_PUSH_VAR(label, LOOKUP)                        \
  label : {                                               \
    if (sp - base < kMinFree) goto stepSync;              \
    const RValue* from;                                   \
    LOOKUP(from);                                         \
    if (!from || from->kind == VALUE_UNSET) goto byWord;  \
    sp -= 16;                                             \
    VM_LOW();                                             \
    PushCopy(sp, VM_TAG(sp), from);                       \
    VM_STEP(1);                                           \
  }
  VM_PUSH_VAR(pushVar, VM_STEP_VAR)
  VM_PUSH_VAR(pushArg, VM_STEP_ARG)
#undef VM_PUSH_VAR

// Add, subtract or multiply two real values. With RET the step is followed by
// ret.v: when the two values are all the call left on its stack and it can
// return the lean way, the result is returned at once.
#define VM_ARITHMETIC_REALS(label, OP, RET)                                                              \
  label : {                                                                                              \
    /* (the two values' tags, 4 apart, read at once) */                                                 \
    if (sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||       \
        VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL)            \
      goto byWord;                                                                                       \
    const double v = VM_Load<double>(sp + 16) OP VM_Load<double>(sp);                                    \
    if (RET && sp + 32 == floor) {                                                                       \
      r = reinterpret_cast<VMCallRecord*>(floor);                                                        \
      if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();                                            \
      if (r->returnStep && !r->tryChain && r->callerEpoch == g_VMCodeEpoch) {                            \
        value = RValue_MakeReal(v);                                                                      \
        goto retLean;                                                                                    \
      }                                                                                                  \
    }                                                                                                    \
    const uint32_t flagsKind[2] = {0, VALUE_REAL};                                                      \
    sp += 16;                                                                                            \
    std::memcpy(sp, &v, 8);                                                                              \
    std::memcpy(sp + 8, flagsKind, 8);                                                                   \
    TagValue(VM_TAG(sp));                                                                                \
    VM_STEP(1);                                                                                          \
  }
  VM_ARITHMETIC_REALS(addReals, +, false)
  VM_ARITHMETIC_REALS(subReals, -, false)
  VM_ARITHMETIC_REALS(mulReals, *, false)
  VM_ARITHMETIC_REALS(addRealsRet, +, true)
  VM_ARITHMETIC_REALS(subRealsRet, -, true)
  VM_ARITHMETIC_REALS(mulRealsRet, *, true)
#undef VM_ARITHMETIC_REALS

// Add, subtract or multiply two real values, the result stored into a local
// that exists and holds a plain value. (The tags the push of the result and
// its pop would leave are the ones there already.)
#define VM_ARITHMETIC_REALS_STORE(label, OP, OTHER)                                                   \
  label : {                                                                                           \
    QBObjectBase* const locals = frame->locals;                                                       \
    if (!locals || sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||                     \
        VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL)         \
      goto OTHER;                                                                                     \
    RValue* const slot = FindLocal(locals, step->id);                                                 \
    if (!slot || !PlainKind(slot->kind)) goto byWord;                                                 \
    const double v = VM_Load<double>(sp + 16) OP VM_Load<double>(sp);                                 \
    const uint32_t flagsKind[2] = {0, VALUE_REAL};                                                    \
    std::memcpy(static_cast<void*>(slot), &v, 8);                                                     \
    std::memcpy(reinterpret_cast<uint8_t*>(slot) + 8, flagsKind, 8);                                  \
    g_ArrayIndexContainer = locals;                                                                   \
    g_ArrayIndexError = ArrayIndexError{};                                                            \
    sp += 32;                                                                                         \
    step = step->after;                                                                               \
    goto* step->handler;                                                                              \
  }
  VM_ARITHMETIC_REALS_STORE(addRealsStore, +, concatenateStore)
  VM_ARITHMETIC_REALS_STORE(subRealsStore, -, byWord)
  VM_ARITHMETIC_REALS_STORE(mulRealsStore, *, byWord)
#undef VM_ARITHMETIC_REALS_STORE

// The add of two strings under the typed rules (step->count: the add's mode),
// the joined string stored into a local that exists and holds a plain value
// or a string: as the add and the pop leave it, the entries and tags too.
concatenateStore : {
  QBObjectBase* const locals = frame->locals;
  if (step->count != 0 || !locals || sp + 32 > floor || VM_TAG(sp)[0] != 1 || VM_TAG(sp)[4] != 1 ||
      VM_Load<uint32_t>(sp + 12) != VALUE_STRING || VM_Load<uint32_t>(sp + 28) != VALUE_STRING)
    goto byWord;
  RefString* const left = VM_Load<RefString*>(sp + 16);
  RefString* const right = VM_Load<RefString*>(sp);
  RValue* const slot = FindLocal(locals, step->id);
  if (!left || !right || !slot || !(PlainKind(slot->kind) || slot->kind == VALUE_STRING)) goto byWord;
  RefString* const joined = RefString_Join(left, right);
  RefString_Release(left);
  RefString_Release(right);
  g_ArrayIndexContainer = locals;
  g_ArrayIndexError = ArrayIndexError{};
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
  goto* step->handler;
}

// The lean entry: the callee the step found before (prepared, its steps
// decoded, as many arguments passed as it declares, no locals object to
// make), with room on the stack and its arguments aligned values. Anything
// else enters it the general way.
#define VM_CALL_LOOKUP()                                                                  \
  do {                                                                                    \
    if (g_EngineOptions.Trace) goto stepSlow; /* the handler prints the trace */                        \
    argc = step->count;                                                                   \
    CScript* const script = Script_Get(step->id);                                         \
    callee = script ? script->GetCode() : nullptr;                                        \
    if (!callee || callee != step->callee || callee->m_pVM != step->calleeVM ||           \
        step->calleeVM->m_fastEpoch != g_VMCodeEpoch)                                     \
      goto callFind;                                                                      \
    if (reinterpret_cast<uintptr_t>(sp) & 7) goto stepCallChecked;                        \
  } while (0)

callScript : {  // a call of a bytecode script by id, its arguments all values
  VM_CALL_LOOKUP();
  if (sp - base < kLeanCallRoom) goto stepCallChecked;
  if (sp + 16 * argc > floor) goto stepCallChecked;
  const uint8_t* const t = VM_TAG(sp);
  for (int32_t i = 0; i < 4 * argc; i += 4)
    if (t[i] != 1) goto stepSlow;
  goto callEnter;
}

callPushed : {  // the same, its one argument the value the step before pushed (with the room left)
  VM_CALL_LOOKUP();
  goto callEnter;
}
#undef VM_CALL_LOOKUP

callEnter : {
  uint8_t* const end = base + frame->stackSize;
  auto* rec = reinterpret_cast<VMCallRecord*>((reinterpret_cast<uintptr_t>(sp) - sizeof(VMCallRecord)) & ~uintptr_t(15));
  new (rec) VMCallRecord{
      VM_CALL_RECORD_GUARD,
      step->pc + 8,
      0,
      argCount,
      int32_t(end - floor),
      frame->localsBorrowed,
      int32_t(end - reinterpret_cast<uint8_t*>(args)),
      frame->vm->m_fastEpoch,
      frame->locals,
      frame->self,
      frame->other,
      frame->code,
      frame->vm,
      nullptr,
      step + 1,
  };
  {
    constexpr size_t kSpan = (sizeof(VMCallRecord) + 15 + 12 + 3) / 4;
    std::memset(VM_TAG(sp) - kSpan, 0, kSpan);
  }
  frame->code = callee;
  frame->vm = step->calleeVM;
  frame->codeStale = true;  // with the call record and the arguments
  args = reinterpret_cast<RValue*>(sp);
  argCount = argc;
  frame->locals = nullptr;
  frame->localsBorrowed = step->calleeLocalsBorrowed;
  ++frame->callDepth;
  fast = static_cast<VMFastStep*>(step->calleeVM->m_pFast);
  step = step->calleeStart;
  floor = reinterpret_cast<uint8_t*>(rec);
  sp = floor;
  VM_LOW();
  goto* step->handler;
}

callFind : {  // the callee changed or was never looked at: can it be entered the lean way?
  step->callee = nullptr;
  VMBuffer* const cvm = callee ? callee->m_pVM : nullptr;
  // A prepared block never run here is decoded now (a decoded one that is
  // out of date is left to the reload after the general entry).
  if (cvm && cvm->m_pHandlers && !cvm->m_pFast) VM_FastSteps(cvm);
  if (!cvm || !cvm->m_pHandlers || !cvm->m_pFast || cvm->m_fastEpoch != g_VMCodeEpoch || argc > 64 ||
      DeclaredArguments(callee) != argc || (!(callee->m_argFlags & 4) && cvm->m_usesLocals))
    goto stepCallChecked;
  const int32_t start = callee->m_offset;
  if (uint32_t(start) >= uint32_t(cvm->m_size & ~3) || (start & 3)) goto stepCallChecked;
  const int32_t startIndex = cvm->m_pOffsetMap[start >> 2];
  if ((startIndex == 0 && start != 0) || startIndex >= cvm->m_instructionCount) goto stepCallChecked;
  step->callee = callee;
  step->calleeVM = cvm;
  step->calleeLocalsBorrowed = (callee->m_argFlags & 4) ? 1 : -1;
  step->calleeStart = static_cast<VMFastStep*>(cvm->m_pFast) + startIndex;
  goto callScript;
}

stepCallChecked:
  VM_STEP_POSITION();
  goto callChecked;

callValue : {  // a call of a method value that VM_LeanMethodCall lets enter the lean way, as callEnter does
  argc = step->count;
  if (sp - base < kLeanCallRoom || (reinterpret_cast<uintptr_t>(sp) & 7) || sp + 32 + 16 * argc > floor)
    goto stepSlow;
  {
    const uint8_t* const t = VM_TAG(sp);
    for (int32_t i = 0; i < 4 * (argc + 2); i += 4)
      if (t[i] != 1) goto stepSlow;
  }
  CInstance* self;
  if (!VM_LeanMethodCall(step, sp, frame, &self)) goto stepSlow;
  // The method and self values hold nothing to release: the call record takes their place.
  sp += 32;
  uint8_t* const end = base + frame->stackSize;
  auto* rec = reinterpret_cast<VMCallRecord*>((reinterpret_cast<uintptr_t>(sp) - sizeof(VMCallRecord)) & ~uintptr_t(15));
  new (rec) VMCallRecord{
      VM_CALL_RECORD_GUARD,
      step->pc + 4,
      kVMMethodCallRecord,
      argCount,
      int32_t(end - floor),
      frame->localsBorrowed,
      int32_t(end - reinterpret_cast<uint8_t*>(args)),
      frame->vm->m_fastEpoch,
      frame->locals,
      frame->self,
      frame->other,
      frame->code,
      frame->vm,
      nullptr,
      step + 1,
  };
  {
    constexpr size_t kSpan = (sizeof(VMCallRecord) + 15 + 12 + 3) / 4;
    std::memset(VM_TAG(sp) - kSpan, 0, kSpan);
  }
  frame->code = step->callee;
  frame->vm = step->calleeVM;
  frame->codeStale = true;  // with the call record and the arguments
  args = reinterpret_cast<RValue*>(sp);
  argCount = argc;
  frame->locals = nullptr;
  frame->localsBorrowed = -1;  // made when asked for (VM_FrameLocals)
  ++frame->callDepth;
  frame->self = self;
  frame->other = self;
  g_CurrentArrayOwner = Array_OwnerOf(self);
  ++g_VMMethodsInFrame;  // (VM_LeanMethodCall counted the nesting of calls)
  fast = static_cast<VMFastStep*>(step->calleeVM->m_pFast);
  step = step->calleeStart;
  floor = reinterpret_cast<uint8_t*>(rec);
  sp = floor;
  VM_LOW();
  goto* step->handler;
}

retValue : {  // ret.v of a script call inside this activation
  // The lean return: nothing left on the callee's stack, no try records, a
  // caller that called from a decoded step still current. Anything else
  // returns the general way.
  // (The record of the activation itself has no return step.)
  if (sp + 16 != floor || *VM_TAG(sp) != 1) goto stepRet;
  r = reinterpret_cast<VMCallRecord*>(floor);
  if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();
  if (!r->returnStep || r->tryChain || r->callerEpoch != g_VMCodeEpoch) goto stepRet;
  CopyValue(&value, sp);
  goto retLean;
}

popInstanceStep : {  // pop.v.v of a plain value into a plain user variable of self or other
  RValue* const slot = InstanceSlot(step->arg == VMF_AT_SELF ? frame->self : frame->other, step->id);
  if (!slot || sp + 16 > floor || *VM_TAG(sp) != 1) goto byWord;
  const uint32_t kind = VM_Load<uint32_t>(sp + 12);
  if (!PlainValueKind(kind)) goto byWord;
  g_ArrayIndexError = ArrayIndexError{};
  CopyValue(static_cast<void*>(slot), sp);
  *VM_TAG(sp) = 0;
  sp += 16;
  VM_STEP(1);
}

// push.v of a plain argument or local (VM_STEP_VAR), or of an argument
// (VM_STEP_ARG), and ret.v: the variable returned as it is. Returning the one
// argument (IN_PLACE) leaves it where it is: that is where the result goes.
#define VM_RET_VAR(label, LOOKUP, PUSH, IN_PLACE)                                                         \
  label : {                                                                                              \
    if (sp != floor) goto PUSH;                                                                          \
    const RValue* from;                                                                                  \
    LOOKUP(from);                                                                                        \
    if (!from || from->kind == VALUE_UNSET || rvalue_detail::NeedsCopyWork(from->kind)) goto PUSH;       \
    r = reinterpret_cast<VMCallRecord*>(floor);                                                          \
    if (r->guard != VM_CALL_RECORD_GUARD) __builtin_trap();                                              \
    if (!r->returnStep || r->tryChain || r->callerEpoch != g_VMCodeEpoch) goto PUSH;                     \
    if (IN_PLACE && argCount == 1) goto retLeanInPlace;                                                  \
    CopyValue(&value, from);                                                                       \
    goto retLean;                                                                                        \
  }
  VM_RET_VAR(retVar, VM_STEP_VAR, pushVar, false)
  VM_RET_VAR(retArg, VM_STEP_ARG, pushArg, true)
#undef VM_RET_VAR

// (Lean calls and returns leave currentOffset alone: nothing in them reports,
// and every handler sets it for the instruction it runs.)
// Leaves the call of record r once its arguments are released: the caller's
// state back, its steps the running ones.
#define VM_LEAVE_LEAN_CALL()                                             \
  do {                                                                   \
    const bool method = r->callerSpare & kVMMethodCallRecord;            \
    if (__builtin_expect(method, 0)) LeaveMethodCall(frame->locals);     \
    else if (!frame->localsBorrowed) FreeLocals(frame->locals);          \
    uint8_t* const end = base + frame->stackSize;                        \
    --frame->callDepth;                                                  \
    frame->self = r->callerSelf;                                         \
    frame->other = r->callerOther;                                       \
    frame->locals = r->callerLocals;                                     \
    frame->localsBorrowed = r->callerLocalsBorrowed;                     \
    floor = end - r->callerRecordOffset;                                 \
    args = reinterpret_cast<RValue*>(end - r->callerArgsOffset);         \
    argCount = r->callerArgCount;                                        \
    frame->code = r->callerCode;                                         \
    frame->vm = r->callerVM;                                             \
    frame->codeStale = true; /* with the call record and the arguments */ \
    /* (after a method's call the owner stays the one its code left) */ \
    if (__builtin_expect(!method, 1)) g_CurrentArrayOwner = Array_OwnerOf(frame->self); \
    fast = static_cast<VMFastStep*>(r->callerVM->m_pFast);               \
    step = r->returnStep;                                                \
  } while (0)
retLean : {  // leaves the call of record r with the value
  if (argCount == 1) {  // the commonest
    *VM_TAG(reinterpret_cast<uint8_t*>(args)) = 0;
    if (rvalue_detail::NeedsRelease(args->kind)) ReleaseValues(args, 1);
  } else {
    bool plain = true;
    for (int32_t i = 0; i < argCount; ++i) {
      plain &= !rvalue_detail::NeedsRelease(args[i].kind);
      *VM_TAG(reinterpret_cast<uint8_t*>(&args[i])) = 0;
    }
    if (!plain) ReleaseValues(args, argCount);
  }
  // (A lean call's arguments were aligned: no spare bytes above them.)
  uint8_t* const above = reinterpret_cast<uint8_t*>(args) + 16 * size_t(argCount);
  VM_LEAVE_LEAN_CALL();
  sp = above - 16;
  CopyValue(sp, &value);
  TagValue(VM_TAG(sp));
  goto* step->handler;
}

retLeanInPlace : {  // the same, the value the call's one argument itself: it stays where it is, its tag too
  uint8_t* const at = reinterpret_cast<uint8_t*>(args);
  VM_LEAVE_LEAN_CALL();
  sp = at;
  goto* step->handler;
}
#undef VM_LEAVE_LEAN_CALL

stepRet:
  VM_STEP_POSITION();
  goto ret;

push : {  // push with an operand
  if (sp - base < kMinFree) goto sync;
  const uint8_t* const operand = code + pc + 4;
  const int t = (word >> 16) & 0xF;
  if (t == VT_V) goto pushVariable;  // the commonest
  if (t == VT_I || t == VT_F || t == VT_B) {
    if (t == VT_I && FollowedByConvToValue(code, pc + 8, index, count) && sp - base >= kMinFree + 16) {
      d = VM_Load<int32_t>(operand);
      pc += 12;
      index += 2;
      goto pushReal;
    }
    sp -= 4;
    VM_LOW();
    std::memcpy(sp, operand, 4);
    TagNone4(VM_TAG(sp));
    VM_NEXT(8);
  }
  if (t == VT_D || t == VT_L) {
    if (t == VT_D && index + 1 < count && (VM_Load<uint32_t>(code + pc + 12) & 0xFFFF0F00u) == 0x07500000u &&
        sp - base >= kMinFree + 16) {
      d = VM_Load<double>(operand);  // and the conv.d.v after it
      pc += 16;
      index += 2;
      goto pushReal;
    }
    sp -= 8;
    VM_LOW();
    std::memcpy(sp, operand, 8);
    TagNone8(VM_TAG(sp));
    VM_NEXT(12);
  }
  goto slow;
}

pushVariable : {  // push.v of an argument or a set local, without an index
  const uint32_t ref = VM_Load<uint32_t>(code + pc + 4);
  if ((ref & 0xF0000000u) == 0x20000000u && int16_t(word & 0xFFFF) == -7) goto pushLocalElement;
  if ((ref & 0xF0000000u) == 0x80000000u) goto pushStackMember;
  if ((ref & 0xF0000000u) != 0xA0000000u) goto slow;  // an index, a stack target or an array made
  const int16_t target = int16_t(word & 0xFFFF);
  const int32_t id = int32_t(ref & 0x07FFFFFF);
  const RValue* from = nullptr;
  if (target == -13 && id < 256) {
    if (id < frame->argCount && frame->args) from = &frame->args[id];
  } else if (target == -7 && frame->locals) {
    from = FindLocal(frame->locals, id);
  } else if (target == -1 || target == -2) {
    // A variable of self or other: read as the handler reads it, the copy
    // already the entry's own. The read may report: the state is written back first.
    CInstance* const who = target == -1 ? frame->self : frame->other;
    if (!who) goto slow;
    frame->currentOffset = pc;
    frame->pc = pc + 8;
    frame->preparedIndex = index + 1;
    *spInOut = sp;
    frame->lowWater = low;
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    g_VMNoInstance = false;
    g_ArrayIndexError = ArrayIndexError{};
    const bool read = Variable_GetValueOfObject(reinterpret_cast<QBObjectBase*>(who), id, ARRAY_NO_INDEX, &v, false,
                                                false);
    g_VMCurrentFrame = frame;
    if (!read || v.kind == VALUE_UNSET || g_JSUnwinding) {
      RValue_Free(&v);
      goto slow;  // the handler reads again and reports
    }
    sp -= 16;
    VM_LOW();
    std::memcpy(sp, &v, 16);
    TagValue(VM_TAG(sp));
    VM_NEXT(8);
  }
  if (!from || from->kind == VALUE_UNSET) goto slow;
  // A real followed by an int32 constant made a value and an add, subtract,
  // multiply or comparison of the two: the four instructions run as one step.
  // (Four whole instructions of these shapes inside the code are four numbered ones.)
  if (from->kind == VALUE_REAL && pc + 24 <= length &&
      (VM_Load<uint32_t>(code + pc + 8) & 0xFFFF0000u) == 0xC0020000u &&
      (VM_Load<uint32_t>(code + pc + 16) & 0xFFFF0F00u) == 0x07520000u) {
    const uint32_t next = VM_Load<uint32_t>(code + pc + 20);
    const uint32_t op = next >> 24;
    const int kind = (next >> 8) & 0xF;
    const double a = from->val, k = VM_Load<int32_t>(code + pc + 12);
    if ((next & 0x00FF0000u) == 0x00550000u) {
      if (op == 0x0C || op == 0x0D || op == 0x08) {
        const double v = op == 0x0C ? a + k : op == 0x0D ? a - k : a * k;
        const uint32_t flagsKind[2] = {0, VALUE_REAL};
        sp -= 16;
        VM_LOW();
        std::memcpy(sp, &v, 8);
        std::memcpy(sp + 8, flagsKind, 8);
        TagValue(VM_TAG(sp));
        pc += 24;
        index += 4;
        VM_DISPATCH();
      }
      if (op == 0x15 && kind >= 1 && kind <= 6) {
        const int32_t result = CompareReals(kind, a, k);
        sp -= 4;
        VM_LOW();
        std::memcpy(sp, &result, 4);
        TagNone4(VM_TAG(sp));
        pc += 24;
        index += 4;
        if (pc < length && index < count) {
          word = VM_Load<uint32_t>(code + pc);
          if ((word >> 24) == 0xB7 || (word >> 24) == 0xB8) goto branch;
        }
        VM_DISPATCH();
      }
    }
  }
  sp -= 16;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), from);
  VM_NEXT(8);
}

pushLocalElement : {  // push.v of a plain element of a local array, its index the int32 entry on top
  QBObjectBase* const locals = frame->locals;
  if (!locals || sp + 4 > floor) goto slow;
  const RValue* const slot = FindLocal(locals, int32_t(VM_Load<uint32_t>(code + pc + 4) & 0x07FFFFFF));
  if (!slot || slot->kind != VALUE_ARRAY || !slot->pArray) goto slow;
  RefDynamicArrayOfRValue* const a = slot->pArray;
  const int32_t at = VM_Load<int32_t>(sp);
  if (uint32_t(at) >= uint32_t(a->m_length) || !PlainValueKind(a->m_items[at].kind)) goto slow;
  Array_SetOwnerIfNone(a);
  g_ArrayIndexContainer = locals;
  g_VMNoInstance = false;
  g_ArrayIndexError = ArrayIndexError{};
  sp -= 12;
  VM_LOW();
  CopyValue(sp, &a->m_items[at]);
  TagValue(VM_TAG(sp));
  VM_NEXT(8);
}

pushStackMember : {  // push.v of a plain user variable that an object on the stack holds itself
  // (The stack target -9 on top, the object's value beneath it.)
  const int32_t id = int32_t(VM_Load<uint32_t>(code + pc + 4) & 0x07FFFFFF);
  if (sp + 20 > floor || VM_Load<int32_t>(sp) != -9 || *VM_TAG(sp + 4) != 1 ||
      VM_Load<uint32_t>(sp + 16) != VALUE_OBJECT || id < VARIABLE_USER_ID_FIRST)
    goto slow;
  const RValue* const slot = InstanceSlot(VM_Load<CInstance*>(sp + 4), id);
  if (!slot) goto slow;
  g_VMNoInstance = false;
  g_ArrayIndexError = ArrayIndexError{};
  sp += 4;
  CopyValue(sp, static_cast<const void*>(slot));
  uint8_t* const t = VM_TAG(sp);
  t[-4] = 0;  // the target entry's tag too
  TagValue(t);
  VM_NEXT(8);
}

pushImmediate : {
  if (sp - base < kMinFree) goto sync;
  const int32_t v = int16_t(word & 0xFFFF);
  if (FollowedByConvToValue(code, pc + 4, index, count) && sp - base >= kMinFree + 16) {
    d = v;
    pc += 8;
    index += 2;
    goto pushReal;
  }
  sp -= 4;
  VM_LOW();
  std::memcpy(sp, &v, 4);
  TagNone4(VM_TAG(sp));
  VM_NEXT(4);
}

pushReal : {  // a number made a real value: a constant with its conversion, or conv.d.v
  // When the next instruction adds, subtracts, multiplies or compares it with
  // a real value beneath, the pair runs as one step without the push.
  if (pc < length && index < count && sp + 16 <= floor && *VM_TAG(sp) == 1 &&
      VM_Load<uint32_t>(sp + 12) == VALUE_REAL) {
    const uint32_t next = VM_Load<uint32_t>(code + pc);
    if ((next & 0x00FF0000u) == 0x00550000u) {
      const uint32_t op = next >> 24;
      if (op == 0x0C || op == 0x0D || op == 0x08) {
        const double a = VM_Load<double>(sp);
        const double v = op == 0x0C ? a + d : op == 0x0D ? a - d : a * d;
        const uint32_t flagsKind[2] = {0, VALUE_REAL};
        std::memcpy(sp, &v, 8);
        std::memcpy(sp + 8, flagsKind, 8);  // the tag stays
        VM_NEXT(4);
      }
      const int kind = (next >> 8) & 0xF;
      if (op == 0x15 && kind >= 1 && kind <= 6) {
        const int32_t result = CompareReals(kind, VM_Load<double>(sp), d);
        sp += 12;
        std::memcpy(sp, &result, 4);
        TagNone4(VM_TAG(sp));
        pc += 4;
        ++index;
        if (pc < length && index < count) {
          word = VM_Load<uint32_t>(code + pc);
          if ((word >> 24) == 0xB7 || (word >> 24) == 0xB8) goto branch;
        }
        VM_DISPATCH();
      }
    }
  }
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 16;
  VM_LOW();
  std::memcpy(sp, &d, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_DISPATCH();
}

conv : {  // conv.i.v and conv.d.v
  if ((word & 0x00FF0F00u) == 0x00500000u && sp + 8 <= floor && sp - base >= kMinFree) {
    d = VM_Load<double>(sp);
    sp += 8;
    pc += 4;
    ++index;
    goto pushReal;
  }
  if ((word & 0x00FF0F00u) == 0x00250000u) {  // conv.v.i of a real value
    if (sp + 16 > floor || *VM_TAG(sp) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL) goto slow;
    const int32_t i = Real_TruncInt32(VM_Load<double>(sp));
    sp += 12;
    std::memcpy(sp, &i, 4);
    TagNone4(VM_TAG(sp));
    VM_NEXT(4);
  }
  if ((word & 0x00FF0F00u) != 0x00520000u || sp + 4 > floor || sp - base < kMinFree) goto slow;
  const double d = VM_Load<int32_t>(sp);
  const uint32_t flagsKind[2] = {0, VALUE_REAL};
  sp -= 12;
  VM_LOW();
  std::memcpy(sp, &d, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_NEXT(4);
}

dup : {  // dup.v 0: a copy of the value on top
  if (word != 0x86050000u || sp + 16 > floor || *VM_TAG(sp) != 1) goto slow;
  if (sp - base < kMinFree) goto sync;
  sp -= 16;
  VM_LOW();
  PushCopy(sp, VM_TAG(sp), reinterpret_cast<const RValue*>(sp + 16));
  VM_NEXT(4);
}

arithmetic : {  // mul, add and sub of two real values, and add of two strings
  if ((word & 0x00FF0000u) != 0x00550000u || sp + 32 > floor || *VM_TAG(sp) != 1 || *VM_TAG(sp + 16) != 1)
    goto slow;
  if (VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL) {
    if ((word >> 24) == 0x0C && (word & 0xF00) == 0 && VM_Load<uint32_t>(sp + 12) == VALUE_STRING &&
        VM_Load<uint32_t>(sp + 28) == VALUE_STRING)
      goto concatenate;
    goto slow;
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

concatenate : {  // the two strings joined in a new one; the entries' references go
  RefString* const left = VM_Load<RefString*>(sp + 16);
  RefString* const right = VM_Load<RefString*>(sp);
  if (!left || !right) goto slow;
  RefString* const joined = RefString_Join(left, right);
  RefString_Release(left);
  RefString_Release(right);
  *VM_TAG(sp) = 0;
  sp += 16;
  const uint32_t flagsKind[2] = {0, VALUE_STRING};
  const uint64_t payload = reinterpret_cast<uintptr_t>(joined);
  std::memcpy(sp, &payload, 8);
  std::memcpy(sp + 8, flagsKind, 8);
  TagValue(VM_TAG(sp));
  VM_NEXT(4);
}

compare : {  // set of two real values, kinds 1 to 6
  const int kind = (word >> 8) & 0xF;
  if ((word & 0x00FF0000u) != 0x00550000u || kind < 1 || kind > 6 || sp + 32 > floor || *VM_TAG(sp) != 1 ||
      *VM_TAG(sp + 16) != 1 || VM_Load<uint32_t>(sp + 12) != VALUE_REAL || VM_Load<uint32_t>(sp + 28) != VALUE_REAL)
    goto slow;
  const int32_t result = CompareReals(kind, VM_Load<double>(sp + 16), VM_Load<double>(sp));
  sp += 28;
  std::memcpy(sp, &result, 4);
  TagNone4(VM_TAG(sp));
  pc += 4;
  ++index;
  if (pc < length && index < count) {
    word = VM_Load<uint32_t>(code + pc);
    if ((word >> 24) == 0xB7 || (word >> 24) == 0xB8) goto branch;  // the usual next step, without a dispatch
  }
  VM_DISPATCH();
}

branch : {  // b, bt, bf
  const uint32_t op = word >> 24;
  bool taken = true;
  if (op != 0xB6) {
    if (sp + 4 > floor) goto slow;
    const bool b = VM_Load<int32_t>(sp) != 0;
    taken = op == 0xB7 ? b : !b;
  }
  if (((g_BranchCounter + 1) & 4095) == 0) goto slow;  // the handler pumps the messages
  if (taken) {
    const int64_t to = int64_t(pc) + 4 * int64_t(int32_t(word << 9) >> 9);
    if (to < 0 || to >= length || (to & 3) || (to != 0 && map[to >> 2] == 0)) goto slow;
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

popLocal : {  // pop.v.v into a local that exists (plain values and strings)
  if ((word & 0x00FFFFFEu) == 0x0055FFFEu) goto popInstance;
  // Only pop.v.v has the variable operand word read below.
  if ((word & 0x00FF0000u) != 0x00550000u) goto slow;
  const uint32_t ref = VM_Load<uint32_t>(code + pc + 4);
  if ((ref & 0xF0000000u) == 0x80000000u) {
    // Into a plain user variable that an object on the stack holds itself,
    // of a plain value (the stack target -9 on top, the object's value
    // beneath it, the value beneath that).
    const int32_t id = int32_t(ref & 0x07FFFFFF);
    if (sp + 36 > floor || VM_Load<int32_t>(sp) != -9 || *VM_TAG(sp + 4) != 1 ||
        VM_Load<uint32_t>(sp + 16) != VALUE_OBJECT || *VM_TAG(sp + 20) != 1 ||
        !PlainValueKind(VM_Load<uint32_t>(sp + 32)) || id < VARIABLE_USER_ID_FIRST)
      goto slow;
    RValue* const slot = InstanceSlot(VM_Load<CInstance*>(sp + 4), id);
    if (!slot) goto slow;
    g_ArrayIndexError = ArrayIndexError{};
    CopyValue(static_cast<void*>(slot), sp + 20);
    std::memset(VM_TAG(sp) - 3, 0, 12);  // every entry taken
    sp += 36;
    VM_NEXT(8);
  }
  if ((word & 0x00FFFFFFu) != 0x0055FFF9u) goto slow;
  QBObjectBase* locals = frame->locals;
  if ((ref & 0xA0000000u) == 0x20000000u) {
    // Into a plain element of a local array, its index the int32 entry on top
    // of the value: an array not shared with another owner, that has the element.
    if (!locals || sp + 20 > floor || *VM_TAG(sp + 4) != 1 || !PlainValueKind(VM_Load<uint32_t>(sp + 16))) goto slow;
    RValue* const slot = FindLocal(locals, int32_t(ref & 0x07FFFFFF));
    if (!slot || slot->kind != VALUE_ARRAY || !slot->pArray) goto slow;
    RefDynamicArrayOfRValue* const a = slot->pArray;
    const int32_t at = VM_Load<int32_t>(sp);
    if (Array_MustCopy(a) || (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) || uint32_t(at) >= uint32_t(a->m_length) ||
        !PlainValueKind(a->m_items[at].kind))
      goto slow;
    Array_SetOwnerIfNone(a);
    g_ArrayIndexContainer = locals;
    g_ArrayIndexError = ArrayIndexError{};
    CopyValue(static_cast<void*>(&a->m_items[at]), sp + 4);
    sp += 20;
    VM_NEXT(8);
  }
  if ((ref & 0xA0000000u) != 0xA0000000u || sp + 16 > floor || *VM_TAG(sp) != 1 || !locals) goto slow;
  RValue* slot = FindLocal(locals, int32_t(ref & 0x07FFFFFF));
  if (!slot || !StoreLocal(locals, slot, sp)) goto slow;
  sp += 16;
  VM_NEXT(8);
}

popInstance : {  // pop.v.v into a variable of self or other, without an index
  const uint32_t ref = VM_Load<uint32_t>(code + pc + 4);
  const int32_t target = (word & 1) ? -1 : -2;
  CInstance* const who = target == -1 ? frame->self : frame->other;
  if ((ref & 0xF0000000u) != 0xA0000000u || sp + 16 > floor || *VM_TAG(sp) != 1 || !who) goto slow;
  RValue value;
  CopyValue(&value, sp);
  if (value.kind == VALUE_UNSET && g_ScriptObjectLibrary) goto slow;  // the handler raises the error
  // The entry stays on the stack while the store runs, as in the handler.
  frame->currentOffset = pc;
  frame->pc = pc + 8;
  frame->preparedIndex = index + 1;
  *spInOut = sp;
  frame->lowWater = low;
  g_ArrayIndexError = ArrayIndexError{};
  const int32_t id = int32_t(ref & 0x07FFFFFF);
  const bool stored = Variable_SetValueOfObject(reinterpret_cast<QBObjectBase*>(who), id, ARRAY_NO_INDEX, &value);
  g_VMCurrentFrame = frame;
  *VM_TAG(sp) = 0;
  sp += 16;
  *spInOut = sp;
  RValue_Free(&value);
  if (!stored) {
    VM_StoreFailed(frame, target, id);
    return kSync;
  }
  if (g_JSUnwinding) return kUnwinding;
  pc += 8;
  ++index;
  VM_DISPATCH();
}

popz : {  // popz of a plain value or a 4-byte entry
  const int t = (word >> 16) & 0xF;
  if (t == VT_V) {
    if (sp + 16 > floor || *VM_TAG(sp) != 1) goto slow;
    const uint32_t kind = VM_Load<uint32_t>(sp + 12);
    if (!PlainKind(kind) || kind == VALUE_UNSET) goto slow;
    sp += 16;
    VM_NEXT(4);
  }
  if (t != VT_I && t != VT_B && t != VT_F) goto slow;
  if (sp + 4 > floor) goto slow;
  sp += 4;
  VM_NEXT(4);
}

call : {  // a call of a bytecode script by id, its arguments all values
  if (frame->handlers[index] != g_VMHandlers.callScript || g_EngineOptions.Trace) goto slow;  // the handler prints the trace
  argc = int32_t(word & 0xFFFF);
  CScript* const script = Script_Get(VM_Load<int32_t>(code + pc + 4) - FUNCTION_ID_SCRIPT);
  callee = script ? script->GetCode() : nullptr;
  goto callChecked;
}

callChecked : {
  // (A prepared buffer has bytecode: Prepare leaves an empty one unprepared.)
  if (!callee || !callee->m_pVM || !callee->m_pVM->m_pHandlers || argc > 64 ||
      sp + 16 * argc > floor)
    goto slow;
  for (int32_t i = 0; i < argc; ++i)
    if (*VM_TAG(sp + 16 * i) != 1) goto slow;
  frame->currentOffset = pc;
  frame->pc = pc + 8;
  frame->preparedIndex = index + 1;
  *spInOut = sp;
  frame->lowWater = low;
  sp = EnterScript(callee, argc, sp, frame, nullptr, true);
  low = frame->lowWater;  // null once the block grew
  if (low && sp < low) low = sp;
  pc = frame->pc;
  index = frame->preparedIndex;
  // The index came from the offset map at pc: only the position itself is checked.
  if (frame->ending || uint32_t(pc) >= uint32_t(frame->codeLength) || (pc & 3) || (index == 0 && pc != 0)) {
    *spInOut = sp;
    frame->lowWater = low;
    return kSync;  // the loop checks the entry's start position
  }
  goto reload;
}

ret : {  // ret.v of a script call inside this activation
  word = VM_Load<uint32_t>(code + pc);
  if ((word & 0x00FF0000u) != 0x00050000u || frame->callDepth <= 0 || sp + 16 > floor || *VM_TAG(sp) != 1) goto slow;
  RValue value;
  CopyValue(&value, sp);
  frame->currentOffset = pc;
  frame->pc = pc + 4;
  frame->preparedIndex = index + 1;
  *spInOut = sp;
  frame->lowWater = low;
  if (sp + 16 < reinterpret_cast<uint8_t*>(frame->callRecord)) VM_ReleaseCallStack(frame, sp + 16);
  sp = PopFrame(frame) - 16;
  CopyValue(sp, &value);
  TagValue(VM_TAG(sp));  // a call leaves the block where it is
  pc = frame->pc;
  index = frame->preparedIndex;
  // The caller's index came from the offset map at its restored position.
  if (uint32_t(pc) >= uint32_t(frame->codeLength) || (pc & 3) || (index == 0 && pc != 0)) {
    *spInOut = sp;
    return kSync;
  }
  goto reload;
}

#undef VM_NEXT
#undef VM_DISPATCH
#undef VM_TAG
#undef VM_LOW

slow:
  // The handler runs here, with the state written back; after it the
  // position it left must again be the start of the instruction its index
  // names, or the caller reports it.
  if (sp - base < kMinFree) goto sync;
  frame->pc = pc;
  frame->preparedIndex = index;
  *spInOut = sp;
  frame->lowWater = low;
  RunHandler(frame, spInOut);
  sp = *spInOut;
  low = frame->lowWater;  // null once the block grew
  if (low && sp < low) low = sp;
  if (g_JSUnwinding) {
    frame->lowWater = low;
    return kUnwinding;
  }
  if (frame->ending) {  // a suppressed error ended the activation
    frame->lowWater = low;
    return kSync;
  }
  pc = frame->pc;
  index = frame->preparedIndex;
  if (pc >= frame->codeLength || pc < 0 || (pc & 3) || frame->offsetMap[pc >> 2] != index || (index == 0 && pc != 0))
    return kSync;
  goto reload;
sync:
  frame->pc = pc;
  frame->preparedIndex = index;
  *spInOut = sp;
  frame->lowWater = low;
  return kSync;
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
    frame.locals = VM_NewLocals(LocalsCount(code));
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
