// The interpreter's fast loop: the decoded steps of a code block and the
// commonest instruction words run inline, script calls and returns between
// decoded blocks the lean way; everything else by its prepared handler.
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
#include "Files/Code/VM_ExecElements.h"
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
#include "Files/Code/VM_ExecFrame.h"

namespace vm_frame {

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
// Gives kSync or kUnwinding (see VM_ExecFrame.h); the position, index and
// stack pointer are written back either way.
//
// Inline steps only work between the stack pointer and the call record, and
// pushes keep the stack pointer at least 1 KB above the block base, so their
// tag writes need no range checks. Sequential steps keep the position and the
// instruction index in step as Prepare numbered them.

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

__attribute__((noinline)) int RunInline(VMFrame* frame, uint8_t** spInOut) {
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
  RValue* const item = slot ? PlainElementToStore(slot, VM_Load<double>(sp)) : nullptr;
  if (!item) goto byWord;
  g_ArrayIndexContainer = locals;
  g_ArrayIndexError = ArrayIndexError{};
  CopyValue(static_cast<void*>(item), sp + 16);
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
#define VM_STEP_LOCAL(out, slot)                                    \
  do {                                                              \
    const LocalSlots pair = LocalPair(locals, step->id, step->id2); \
    out = pair.first;                                               \
    slot = pair.second;                                             \
    if (!out || !slot) goto byWord;                                 \
  } while (0)
#define VM_STEP_VAR_LOCAL(out, slot)       \
  do {                                     \
    VM_STEP_VAR(out);                      \
    slot = FindLocal(locals, step->id2);   \
    if (!out || !slot) goto byWord;        \
  } while (0)
#define VM_STEP_ARG_LOCAL(out, slot)       \
  do {                                     \
    VM_STEP_ARG(out);                      \
    slot = FindLocal(locals, step->id2);   \
    if (!out || !slot) goto byWord;        \
  } while (0)
#define VM_VAR_ELEMENT(label, FIRST, LOOKUP)                                                          \
  label : {                                                                                           \
    FIRST;                                                                                            \
    if (sp - base < kMinFree) goto stepSync;                                                          \
    QBObjectBase* const locals = frame->locals;                                                       \
    if (!locals) goto byWord;                                                                         \
    RValue *from, *slot;                                                                              \
    LOOKUP(from, slot);                                                                               \
    const RValue* const item = PlainElementToRead(slot, from);                                        \
    if (!item) goto byWord;                                                                           \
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
  VM_VAR_ELEMENT(varElementAny, , VM_STEP_VAR_LOCAL)
  VM_VAR_ELEMENT(varElementArg, , VM_STEP_ARG_LOCAL)
#undef VM_VAR_ELEMENT
#undef VM_STEP_LOCAL
#undef VM_STEP_VAR_LOCAL
#undef VM_STEP_ARG_LOCAL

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

}  // namespace vm_frame
