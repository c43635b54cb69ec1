// The registers of the interpreter's fast loop (RunInline, VM_ExecInline.cpp)
// and what a step of it gives: each step's body is a member of the record,
// always inlined into the loop, that tells the loop where to go next. The
// record is a local of the loop whose address reaches no function that is not
// inlined, so that the compiler keeps its fields in registers. (Internal to
// VM_ExecInline.cpp: only it includes this and the step headers.)
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecFrame.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Platform/Assert.h"

namespace vm_frame {

using namespace vm_fast;

#if defined(TESSARO_STEP_COUNTS)
// The counting build's tallies (tools/step_counts.sh): the decoded steps run,
// by kind and by where their variable lives, the words the loop runs itself
// and the handlers it runs, by first byte; written at exit to the file that
// TESSARO_STEP_COUNTS names, one "step|word|handler name count" line each.
struct StepCounts {
  uint64_t steps[VMF_KINDS][VMF_AT_PLACES] = {};
  uint64_t words[256] = {};
  uint64_t handlers[256] = {};
  const char* names[VMF_KINDS] = {};
  ~StepCounts() {
    const char* path = std::getenv("TESSARO_STEP_COUNTS");
    FILE* out = path ? std::fopen(path, "a") : nullptr;
    if (!out) return;
    static const char* kWhere[VMF_AT_PLACES] = {"local", "arg", "self", "other", "argument", "global", "target", "member"};
    for (int k = 0; k < VMF_KINDS; ++k)
      for (int w = 0; w < VMF_AT_PLACES; ++w)
        if (steps[k][w]) std::fprintf(out, "step %s.%s %llu\n", names[k] ? names[k] : "?", kWhere[w], (unsigned long long)steps[k][w]);
    for (int b = 0; b < 256; ++b) {
      if (words[b]) std::fprintf(out, "word 0x%02X %llu\n", b, (unsigned long long)words[b]);
      if (handlers[b]) std::fprintf(out, "handler 0x%02X %llu\n", b, (unsigned long long)handlers[b]);
    }
    std::fclose(out);
  }
};
inline StepCounts g_StepCounts;
#define VM_COUNT_STEP(s) ++g_StepCounts.steps[(s)->kind][(s)->arg % VMF_AT_PLACES]
#define VM_COUNT_WORD(w) ++g_StepCounts.words[(w) >> 24]
#else
#define VM_COUNT_STEP(s) ((void)0)
#define VM_COUNT_WORD(w) ((void)0)
#endif

// Where the loop goes after a step: the dispatch at the position, the step
// now in the record, the word's label, a shared tail or label of the loop,
// or out of the loop with its result.
enum class Go : uint8_t {
  Dispatch,         // the step or the word at (pc, index)
  Step,             // the step in the record
  Table,            // the label of the word in the record
  ByWord,           // the running step's first instruction from the word
  StepSync,         // the running step's position, then Sync
  StepSlow,         // the running step's position, then Slow
  StepCallChecked,  // the running step's position, then CallChecked
  StepRet,          // the running step's position, then Ret
  Slow,             // the handler of the instruction at the position
  Sync,             // the state written back, kSync
  Reload,           // the frame's code and stack read again
  ReturnSync,       // kSync, the state written back already
  ReturnUnwinding,  // kUnwinding, the state written back already
  PushVar,
  PushArg,
  PushArgument,
  ConcatenateStore,
  CallScript,
  CallPushed,
  CallEnter,
  CallFind,
  RetLean,
  RetLeanInPlace,
  PushVariable,
  PushLocalElement,
  PushStackMember,
  PushReal,
  Concatenate,
  Branch,
  PopInstance,
  CallChecked,
  Ret,
  Called,           // after a handler or a built-in ran, the state written back before it
};

#define VM_INLINE [[gnu::always_inline]] inline

// The arithmetic of a step family: '+', '-', '*' or '%' (mod of reals, its
// divisor one that mod takes).
template <char kOp>
VM_INLINE double Apply(double a, double b) {
  static_assert(kOp == '+' || kOp == '-' || kOp == '*' || kOp == '%');
  if constexpr (kOp == '+') return a + b;
  else if constexpr (kOp == '-') return a - b;
  else if constexpr (kOp == '*') return a * b;
  else {
    // Whole numbers in int32 range by a positive one: the remainder fmod
    // gives, exactly (its sign the dividend's, a zero's too), without the call.
    const int32_t x = IndexOfReal(a), y = IndexOfReal(b);
    if (y > 0 && double(x) == a && double(y) == b) [[likely]]
      return std::copysign(double(x % y), a);
    return std::fmod(a, b);
  }
}

// Two ways through the code: decoded steps (`step`), and instruction words
// at (pc, index) with the block's bytecode, length, count and offset map.
// The word registers are current whenever the frame's code fields are (see
// VMFrame::codeStale); a step that leaves for the words, the handlers or
// the caller first sets the position from the step, and writes those fields
// and loads the word registers when a lean call or return left them behind.
struct InlineLoop {
  VMFrame* const frame;
  uint8_t** const spInOut;
  const uint8_t* code;
  int32_t length, count;
  const int32_t* map;
  uint8_t *base, *tags, *floor;
  uint8_t* freeLimit;  // base + kMinFree: a step that pushes needs the stack pointer at or above it
  uintptr_t tagOrigin;  // the tag of stack byte p is at tagOrigin + p / 4 (the base is 4-aligned)
  VMFastStep* fast;  // the running block's steps
  VMFastStep* step;
  uint8_t* sp;
  int32_t pc, index;
  uint32_t word = 0;
  double d;  // the value of a fused int32 push
  CCode* callee;  // the script a call enters, with its argument count
  int32_t argc;
  RValue* args;  // the running call's arguments
  int32_t argCount;
  VMCallRecord* r;  // the record a lean return leaves, with the value it returns
  RValue value;
  uint8_t* low;  // kept below every stack position reached
  // The fixed slots of the frame's locals and their count (null and 0 while
  // it has none, or none that serve the ids a compiler gives locals), kept
  // whenever the loop changes the frame's locals (Reload, a lean call's entry
  // and return): a step finds a local among them with one range test. Locals
  // made later (by a handler, which the loop leaves by Reload) are found the
  // general way until then.
  RValue* localSlots = nullptr;
  uint32_t localCount = 0;
  bool stackRoom = false;  // whether the machine stack had room for a method's lean call

  InlineLoop(VMFrame* f, uint8_t** s) : frame(f), spInOut(s), sp(*s), low(f->lowWater) {}

  // The loop itself (VM_InlineLoop.h).
  VM_INLINE Go Reload();
  VM_INLINE void KeepLocals(QBObjectBase* locals);
  VM_INLINE RValue* Local(int32_t id);
  // Shared pieces of the steps: a counted branch on a result, a lean call's
  // entry into its callee's steps.
  VM_INLINE Go Branch(bool result);
  VM_INLINE Go EnterCallee(VMCallRecord* rec);
  VM_INLINE void EnterCallFrame(CCode* code, int32_t localsBorrowed);
  VM_INLINE void StepPosition();
  VM_INLINE Go ByWord();
  VM_INLINE Go StepSync();
  VM_INLINE Go StepSlow();
  VM_INLINE Go StepCallChecked();
  VM_INLINE Go StepRet();
  VM_INLINE Go Slow();
  VM_INLINE Go Called();
  VM_INLINE Go Sync();

  // Where a step's variable is known to live from its decoding (the handler
  // Prepare gives it): anywhere (false), an argument (true), a local or self.
  enum VarWhere : int { kWhereAny = 0, kWhereArg = 1, kWhereLocal = 2, kWhereSelf = 3, kWhereArgument = 4 };
  VM_INLINE const RValue* ArgumentOfBuiltin();
  VM_INLINE RValue* PlaceSlot(bool store);

  // Arithmetic, compares and branches (VM_InlineMath.h).
  template <int kWhere, int32_t kRoom, char kOp, bool kCall>
  VM_INLINE Go VarConstArithmetic();
  template <char kOp, int kWhere = kWhereAny>
  VM_INLINE Go VarConstStore();
  template <int kWhere, int K>
  VM_INLINE Go VarConstCompareBranch();
  VM_INLINE Go CompareBranch();
  template <int K>
  VM_INLINE Go DupConstCompareBranch();
  template <int K>
  VM_INLINE Go DupStringCompareBranch();
  template <int K>
  VM_INLINE Go ConstCompareBranch();
  template <int K, int kWhere = kWhereAny>
  VM_INLINE Go ValueVarCompareBranch();
  template <int kWhere = kWhereAny>
  VM_INLINE Go VarVarCompareBranch();
  template <char kOp, bool kRet>
  VM_INLINE Go ArithmeticReals();
  template <char kOp>
  VM_INLINE Go ArithmeticRealsStore();
  template <char kOp>
  VM_INLINE Go VarConstToLocal();
  template <char kOp>
  VM_INLINE Go ConstArithmetic();
  VM_INLINE Go ValueVarArithmetic();
  VM_INLINE Go ConcatenateStore();
  VM_INLINE Go PushRealStep();
  template <char kOp>
  VM_INLINE Go StoreJumpTest();
  VM_INLINE Go JumpStep();
  VM_INLINE Go JumpPopzStep();
  VM_INLINE Go BreakPopz(const VMFastStep* brk);

  // Variables, members and elements (VM_InlineVars.h).
  VM_INLINE Go PopElementStep();
  VM_INLINE Go VarPopElement();
  VM_INLINE Go MemberStep();
  VM_INLINE Go MemberStoreStep();
  VM_INLINE Go PopEnvStep();
  VM_INLINE Go ConstStoreLocalStep();
  VM_INLINE Go ConstStoreBreakStep();
  VM_INLINE Go PopzStep();
  VM_INLINE Go PopLocalStep();
  VM_INLINE Go PopInstanceStep();
  enum VarLookup { kAnyVar, kArgVar, kLocalVar };
  template <int kLookup>
  VM_INLINE Go VarElement();
  template <bool kPushed>
  VM_INLINE Go VarElementIntoLocal();
  template <bool kConst>
  VM_INLINE Go VarElementCompareBranch();
  template <int kWhere>
  VM_INLINE Go PushVar();
  VM_INLINE Go VarArgumentElement();
  VM_INLINE Go PushVarCasesStep();

  // Calls and returns (VM_InlineCalls.h).
  VM_INLINE Go CallScript();
  VM_INLINE Go CallPushed();
  VM_INLINE Go PushArgsCall();
  VM_INLINE VMCallRecord* WriteCallRecord(int32_t returnOffset, int32_t spare);
  VM_INLINE Go CallEnter();
  VM_INLINE Go CallFind();
  VM_INLINE Go CallValue();
  VM_INLINE Go RetValue();
  template <int kWhere>
  VM_INLINE Go RetVar();
  VM_INLINE void LeaveLeanCall();
  VM_INLINE void ClearArgumentTags(const RValue* above);
  VM_INLINE Go RetLean();
  VM_INLINE Go RetLeanInPlace();

  // String constants and built-in calls (VM_InlineStrings.h).
  VM_INLINE Go PushStringStep();
  VM_INLINE Go PushStringValueStep();
  VM_INLINE Go StringIntoLocalStep();
  VM_INLINE Go ElementStep();
  VM_INLINE Go CallBuiltinStep();

  // The instruction words the loop runs itself (VM_InlineWords.h).
  VM_INLINE Go Push();
  VM_INLINE Go PushVariable();
  VM_INLINE Go PushLocalElement();
  VM_INLINE Go PushStackMember();
  VM_INLINE Go PushImmediate();
  VM_INLINE Go PushReal();
  VM_INLINE Go Conv();
  VM_INLINE Go Dup();
  VM_INLINE Go Arithmetic();
  VM_INLINE Go Concatenate();
  VM_INLINE Go Compare();
  VM_INLINE Go Branch();
  VM_INLINE Go PopLocal();
  VM_INLINE Go PopInstance();
  VM_INLINE Go Popz();
  VM_INLINE Go Call();
  VM_INLINE Go CallChecked();
  VM_INLINE Go Ret();
};

// The steps leave g_VMNoInstance as they find it: only a read's handler
// reads it, after writing it itself, so a read that succeeds has nothing to
// leave there.
//
// The steps that read or store a value in place (and the words the loop runs
// itself that do) leave g_ArrayIndexContainer and the index-error record as
// they find them, for the same reason: every code that indexes names its
// container before the access that may make an array (RValue_GetIndexed's
// only reader of it), and every reader of the record clears it before the
// access it reports on, so an access that succeeds has nothing to leave in
// either. (Those that call out of the loop to store or read still write them
// as their handlers do.)

// Inline steps only work between the stack pointer and the call record, and
// pushes keep the stack pointer at least 1 KB above the block base, so their
// tag writes need no range checks. Sequential steps keep the position and the
// instruction index in step as Prepare numbered them.
#define VM_TAG(p) reinterpret_cast<uint8_t*>(tagOrigin + (reinterpret_cast<uintptr_t>(p) >> 2))
#define VM_LOW()           \
  do {                     \
    if (sp < low) low = sp; \
  } while (0)
// The dispatch at the position (from the words a plain word goes straight to
// its label: the position and the word registers are already the step's).
#define VM_DISPATCH() return Go::Dispatch
#define VM_NEXT(bytes) \
  do {                 \
    pc += (bytes);     \
    ++index;           \
    VM_DISPATCH();     \
  } while (0)
#define VM_STEP(n)                \
  do {                            \
    step += (n);                  \
    return Go::Step;              \
  } while (0)
// The variable a decoded step reads: an argument or a local that exists, or
// a user variable that the object of its place holds itself with a plain
// value; null otherwise. The steps that run most for self, other and
// globals (HOT) test the cell the step found last inline (PlaceSlot); the
// others find it out of the loop (StepPlaceSlot), which keeps the loop small.
#define VM_STEP_VAR(out, HOT)                                             \
  do {                                                                    \
    out = nullptr;                                                        \
    if (step->arg == VMF_AT_ARG) {                                        \
      if (uint32_t(step->id) < uint32_t(argCount)) out = &args[step->id]; \
    } else if (step->arg == VMF_AT_LOCAL) {                               \
      out = Local(step->id);                                              \
    } else if constexpr (HOT) {                                           \
      out = PlaceSlot(false);                                             \
    } else {                                                              \
      out = StepPlaceSlot(step, frame, args, argCount, false);            \
    }                                                                     \
  } while (0)
// VM_STEP_VAR of the variable at (where, id) of the step (an argument, a
// local, or a variable of self, other or the global object).
#define VM_VAR_AT(out, WHERE, ID)                             \
  do {                                                        \
    out = nullptr;                                            \
    if ((WHERE) == VMF_AT_ARG) {                              \
      if (uint32_t(ID) < uint32_t(argCount)) out = &args[ID]; \
    } else if ((WHERE) == VMF_AT_LOCAL) {                     \
      out = Local(ID);                                        \
    } else {                                                  \
      out = HolderSlot(frame, WHERE, ID);                     \
    }                                                         \
  } while (0)
// VM_STEP_VAR of a step whose variable is an argument.
#define VM_STEP_ARG(out)                                                \
  do {                                                                  \
    out = nullptr;                                                      \
    if (uint32_t(step->id) < uint32_t(argCount)) out = &args[step->id]; \
  } while (0)
// VM_STEP_VAR of a step whose variable is a local. (Only a local of an id
// that is not negative has the local's own handler; Local finds nothing for
// any other.)
#define VM_STEP_LOCAL(out)              \
  do {                                  \
    const int32_t localId = step->id;   \
    TESSARO_ASSERT(localId >= 0);       \
    out = Local(localId);               \
  } while (0)
// VM_STEP_VAR of a step whose variable lives where kWhere says.
#define VM_STEP_VAR_WHERE(out, HOT)                        \
  do {                                                     \
    if constexpr (kWhere == kWhereArg)                     \
      VM_STEP_ARG(out);                                    \
    else if constexpr (kWhere == kWhereLocal)              \
      VM_STEP_LOCAL(out);                                  \
    else if constexpr (kWhere == kWhereSelf)               \
      out = StepInstanceSlot(step, frame->self);           \
    else if constexpr (kWhere == kWhereArgument)           \
      out = ArgumentOfBuiltin();                           \
    else                                                   \
      VM_STEP_VAR(out, HOT);                               \
  } while (0)

// The frame's code fields made those of its running code again after a lean
// call or return left them behind (VMFrame::codeStale), with the record, the
// arguments and their count of the running call when those are given too
// (out of the loop: it runs once per call that leaves for the words).
[[gnu::noinline]] inline void FreshenCode(VMFrame* frame) { SetCode(frame, frame->code, frame->vm); }
[[gnu::noinline]] inline void FreshenCall(VMFrame* frame, uint8_t* record, RValue* args, int32_t argCount) {
  SetCode(frame, frame->code, frame->vm);
  frame->callRecord = reinterpret_cast<VMCallRecord*>(record);
  frame->args = args;
  frame->argCount = argCount;
  g_ScriptArgContext.args = args;
  g_ScriptArgContext.count = argCount;
}

// FindLocalOrNull of the frame's locals, out of line (the frame, not its
// locals, is what each step has at hand).
__attribute__((noinline)) inline RValue* FindFrameLocal(VMFrame* frame, int32_t id) {
  return frame->locals ? FindSlotInline(frame->locals, id) : nullptr;
}

// (The slots are read only below the count: none are kept once it is 0.)
VM_INLINE void InlineLoop::KeepLocals(QBObjectBase* locals) {
  localCount = 0;
  if (locals && locals->m_yyvars && locals->m_numVars > 0 && locals->FixedFirstId() == QBOBJECT_LOCAL_ID_FIRST) {
    localSlots = locals->m_yyvars;
    localCount = uint32_t(locals->m_numVars);
  }
}

// The slot of the frame's local id, or null when it has none.
VM_INLINE RValue* InlineLoop::Local(int32_t id) {
  const uint32_t i = uint32_t(id) - uint32_t(QBOBJECT_LOCAL_ID_FIRST);
  if (i < localCount) [[likely]] return &localSlots[i];
  return FindFrameLocal(frame, id);
}

// The slot of the step's variable at a place other than an argument or a
// local: the cell the step found last, while the object its place names in
// the frame (placeAt) still has it, else StepPlaceSlot out of the loop (every
// step of a target or of what a variable names goes there: their placeAt
// names no object). (`store`: for a store into it.)
VM_INLINE RValue* InlineLoop::PlaceSlot(bool store) {
  QBObjectBase* o;
  std::memcpy(&o, reinterpret_cast<const uint8_t*>(frame) + step->placeAt, sizeof o);
  if (o && step->slotWho == o && step->slotStamp == o->m_cellStamp && !o->m_yyvars) {
    RValue* const slot = step->slotCell;
    if (PlainValueKind(slot->kind)) return slot;
  }
  return StepPlaceSlot(step, frame, args, argCount, store);
}

// The argument an argument built-in's step reads (VMF_AT_ARGUMENT), or null
// for the word to read it: with no self, past the arguments, or an array or
// object (whose getter's read sets an owner or reads a property through).
VM_INLINE const RValue* InlineLoop::ArgumentOfBuiltin() {
  if (!frame->self || uint32_t(step->id) >= uint32_t(argCount)) return nullptr;
  const RValue* const a = &args[step->id];
  const uint32_t kind = a->Kind();
  return kind == VALUE_ARRAY || kind == VALUE_OBJECT ? nullptr : a;
}

VM_INLINE Go InlineLoop::Branch(bool result) {
  ++g_BranchCounter;
  step = result ? step->ifTrue : step->ifFalse;
  return Go::Step;
}

VM_INLINE Go InlineLoop::EnterCallee(VMCallRecord* rec) {
  fast = static_cast<VMFastStep*>(step->calleeVM->m_pFast);
  step = step->calleeStart;
  floor = reinterpret_cast<uint8_t*>(rec);
  sp = floor;
  VM_LOW();
  return Go::Step;
}

VM_INLINE Go InlineLoop::Reload() {
  if (frame->codeStale) FreshenCode(frame);
  code = frame->bytecode;
  length = frame->codeLength;
  count = frame->vm ? frame->vm->m_instructionCount : 0;
  map = frame->offsetMap;
  base = frame->stackBlock;
  freeLimit = base ? base + kMinFree : base;
  tags = frame->tags;
  tagOrigin = reinterpret_cast<uintptr_t>(tags) - (reinterpret_cast<uintptr_t>(base) >> 2);
  floor = VM_StackFloor(frame);
  frame->globalObject = g_GlobalObject;
  pc = frame->pc;
  index = frame->preparedIndex;
  fast = VM_FastStepsOf(frame->vm);
  args = frame->args;
  argCount = args ? frame->argCount : 0;
  KeepLocals(frame->locals);
  // A grown block has no low mark (it is never pooled): the base stands in.
  if (!low) low = base;
  if (!tags || !fast) return Go::Slow;
  VM_DISPATCH();
}

// The position of the running step, with the frame's code fields written
// and the word registers loaded when a lean call or return left them behind.
VM_INLINE void InlineLoop::StepPosition() {
  if (frame->codeStale) {
    FreshenCall(frame, floor, args, argCount);
    code = frame->bytecode;
    length = frame->codeLength;
    count = frame->vm->m_instructionCount;
    map = frame->offsetMap;
  }
  pc = step->pc;
  index = step->index;
}

VM_INLINE Go InlineLoop::ByWord() {
  StepPosition();
  word = VM_Load<uint32_t>(code + pc);
  return Go::Table;
}

VM_INLINE Go InlineLoop::StepSync() {
  StepPosition();
  return Go::Sync;
}

VM_INLINE Go InlineLoop::StepSlow() {
  StepPosition();
  return Go::Slow;
}

VM_INLINE Go InlineLoop::StepCallChecked() {
  StepPosition();
  return Go::CallChecked;
}

VM_INLINE Go InlineLoop::StepRet() {
  StepPosition();
  return Go::Ret;
}

// Runs the handler of the instruction at the frame's position.
static inline void RunHandler(VMFrame* frame, uint8_t** sp) {
  const int32_t pc = frame->pc, index = frame->preparedIndex;
  const uint32_t word = VM_Load<uint32_t>(frame->bytecode + pc);
#if defined(TESSARO_STEP_COUNTS)
  ++g_StepCounts.handlers[word >> 24];
#endif
  frame->currentOffset = pc;
  frame->pc = pc + 4 + VM_OperandSize(word);
  frame->preparedIndex = index + 1;
  *sp = frame->handlers[index](word, *sp, frame->bytecode + pc + 4, frame);
  g_VMCurrentFrame = frame;
}

VM_INLINE Go InlineLoop::Slow() {
  // The handler runs here, with the state written back; after it the
  // position it left must again be the start of the instruction its index
  // names, or the caller reports it.
  if (sp < freeLimit) return Go::Sync;
  frame->pc = pc;
  frame->preparedIndex = index;
  *spInOut = sp;
  frame->lowWater = low;
  RunHandler(frame, spInOut);
  return Go::Called;
}

VM_INLINE Go InlineLoop::Called() {
  sp = *spInOut;
  low = frame->lowWater;  // null once the block grew
  if (low && sp < low) low = sp;
  if (g_JSUnwinding) {
    frame->lowWater = low;
    return Go::ReturnUnwinding;
  }
  if (frame->ending) {  // a suppressed error ended the activation
    frame->lowWater = low;
    return Go::ReturnSync;
  }
  pc = frame->pc;
  index = frame->preparedIndex;
  if (pc >= frame->codeLength || pc < 0 || (pc & 3) || frame->offsetMap[pc >> 2] != index || (index == 0 && pc != 0))
    return Go::ReturnSync;
  return Go::Reload;
}

VM_INLINE Go InlineLoop::Sync() {
  frame->pc = pc;
  frame->preparedIndex = index;
  *spInOut = sp;
  frame->lowWater = low;
  return Go::ReturnSync;
}

}  // namespace vm_frame
