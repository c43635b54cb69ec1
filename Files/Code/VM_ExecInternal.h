// What the interpreter's handler files share: the handler signature, typed
// stack access (entries keep their byte widths: 4 for int32, float, bool and
// string handles, 8 for double and int64, 16 for a value), the string handle
// table behind the 4-byte string entries, and the error report.
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Code/VMFrame.h"

struct BuiltinFunction;

// (instruction word, stack pointer, pointer just past the word, frame) -> new stack pointer.
using VMOp = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

enum : int { VT_D = 0, VT_F = 1, VT_I = 2, VT_L = 3, VT_B = 4, VT_V = 5, VT_S = 6, VT_DS = 7, VT_DEL = 8, VT_U = 9, VT_E = 15 };

// Stack width of a type: 8 for d and l, 16 for v, 4 for f, i, b and s, 0 above 6.
inline int32_t VM_OperandStackSize(int type) {
  static constexpr int8_t kWidth[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return kWidth[type & 15];
}
// Operand bytes that follow a word with bit 30 set.
inline int32_t VM_OperandSize(uint32_t word) {
  static constexpr int8_t kSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return (word & 0x40000000u) ? kSize[(word >> 16) & 15] : 0;
}

extern VMFrame* g_VMCurrentFrame;
// Branch instructions run so far; every 4096th counts a block of a bounded run.
extern uint32_t g_BranchCounter;

// The tag of a stack position of the running frame (null outside its block).
inline uint8_t* VM_TagOf(const uint8_t* p) {
  VMFrame* f = g_VMCurrentFrame;
  if (!f || !f->tags || p < f->stackBlock || p >= f->stackBlock + f->stackSize) return nullptr;
  return f->tags + ((p - f->stackBlock) >> 2);
}
// Forgets the values whose first bytes lie in [p - 12, p + n).
inline void VM_UntagRange(const uint8_t* p, int32_t n) {
  VMFrame* f = g_VMCurrentFrame;
  if (!f || !f->tags) return;
  const ptrdiff_t lo = ((p - f->stackBlock) >> 2) - 3, hi = ((p + n - f->stackBlock) + 3) >> 2;
  const ptrdiff_t size = f->stackSize >> 2;
  const ptrdiff_t from = lo < 0 ? 0 : lo, to = hi < size ? hi : size;
  if (to > from) std::memset(f->tags + from, 0, size_t(to - from));
}
// Forgets the values of [lo, hi) that reach past hi.
inline void VM_UntagCrossing(const uint8_t* lo, const uint8_t* hi) {
  for (const uint8_t* q = hi - 12; q < hi; q += 4)
    if (q >= lo)
      if (uint8_t* t = VM_TagOf(q)) *t = 0;
}
// Moves n stack bytes with their tags (values must not cross the edges: see VM_UntagCrossing).
inline void VM_Move(uint8_t* dst, const uint8_t* src, int32_t n) {
  if (n <= 0) return;
  uint8_t* td = VM_TagOf(dst);
  uint8_t* ts = VM_TagOf(src);
  std::memmove(dst, src, size_t(n));
  if (td && ts) std::memmove(td, ts, size_t(n) / 4);
}

template <typename T>
inline T VM_Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
// A value is read only where the interpreter wrote one; elsewhere it reads undefined.
template <>
inline RValue VM_Load<RValue>(const uint8_t* p) {
  RValue v;
  const uint8_t* t = VM_TagOf(p);
  if (t && *t == 1) {
    std::memcpy(&v, p, sizeof v);
  } else {
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
  }
  return v;
}
// Writes n bytes' worth of tags at p: the values that covered them are gone,
// and `start` says whether a value now starts at p.
inline void VM_Retag(const uint8_t* p, int32_t n, uint8_t start) {
  VMFrame* f = g_VMCurrentFrame;
  if (!f || !f->tags) return;
  const ptrdiff_t i = (p - f->stackBlock) >> 2;
  if (i >= 3 && i + (n >> 2) <= (f->stackSize >> 2)) {
    uint8_t* t = f->tags + i;
    std::memset(t - 3, 0, size_t(3 + (n >> 2)));
    *t = start;
    return;
  }
  VM_UntagRange(p, n);
  if (start)
    if (uint8_t* t = VM_TagOf(p)) *t = start;
}
template <typename T>
inline void VM_Store(uint8_t* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
  VM_Retag(p, int32_t(sizeof(T)), 0);
}
inline void VM_Store(uint8_t* p, const RValue& v) {
  std::memcpy(p, &v, sizeof v);
  VM_Retag(p, 16, 1);
}

// Forgets the value that starts at p (it was released or moved elsewhere).
inline void VM_Forget(const uint8_t* p) {
  if (uint8_t* t = VM_TagOf(p)) *t = 0;
}
// Releases every value that starts in [from, to) of the frame's block.
void VM_ReleaseRange(VMFrame* frame, uint8_t* from, uint8_t* to);
// Releases what the running script call left on its stack, from sp up to its call record.
inline void VM_ReleaseCallStack(VMFrame* frame, uint8_t* sp) {
  VM_ReleaseRange(frame, sp, reinterpret_cast<uint8_t*>(frame->callRecord));
}

// The lowest position the running code may pop to: its call record.
inline uint8_t* VM_StackFloor(const VMFrame* f) { return reinterpret_cast<uint8_t*>(f->callRecord); }
// Makes every argument entry of a call a value (undefined where none was written).
void VM_CheckArguments(uint8_t* sp, int32_t argc);
// True when n bytes can be popped; otherwise reports the underflow (the run ends).
bool VM_CheckPop(uint8_t* sp, int32_t n, VMFrame* frame);
// True when n more bytes fit below sp (the block grows when needed); may move the stack.
bool VM_CheckPush(uint8_t** sp, int32_t n, VMFrame* frame);

// A stack block's size, and the room every push keeps free below sp.
constexpr int32_t kVMBlockSize = 32768;
constexpr int32_t kVMMinFree = 1024;
// A stack block of kVMBlockSize bytes (and its tags) from the pool.
uint8_t* VM_TakeBlock();
// Gives a block back; `low` is the lowest stack position used in it (null:
// anywhere). Below it, less the handlers' margin, no value was ever tagged.
void VM_GiveBlock(uint8_t* block, int32_t size, const uint8_t* low = nullptr);
// Moves the frame's stack to a larger block until `need` bytes and the margin
// are free below sp; gives the moved sp (null: the overflow was reported).
uint8_t* VM_GrowStackFor(uint8_t* sp, VMFrame* frame, int32_t need);

// 4-byte string entries are handles into this table (0: no string).
uint32_t VM_StringHandleNew(RefString* s);  // takes over one reference
RefString* VM_StringHandleGet(uint32_t handle);
RefString* VM_StringHandleTake(uint32_t handle);  // the reference leaves the table
void VM_StringHandleRelease(uint32_t handle);
// An activation's level of the string handles: the strings its run leaves on
// its stack are released when it leaves.
struct VMStringLevel {
  int32_t level;
  size_t live;  // the handles held when it began
};
VMStringLevel VM_StringLevelEnter();
void VM_StringLevelLeave(const VMStringLevel& level);

// The interpreter's run-time error report: raises g_ErrorRaised; with errors
// suppressed ends the activation, otherwise throws the script exception.
void VM_Error(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The string-table text of an index (null outside the table).
const char* VM_StringConstant(int32_t index);

// Handler groups.
uint8_t* VM_Push(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPushImmediate(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_Pop(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPopLocal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoDup(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoConv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoConvInt32ToVar(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoBinary(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoNeg(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoNot(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoSet(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoBranch(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoBranchTrue(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoBranchFalse(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoCall(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_CallBuiltin(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_CallScript(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoRet(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoExit(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);

// The comparison of two texts as set compares two strings: -1, 0 or 1 by
// their order.
inline double VM_CompareTexts(const char* a, const char* b) {
  // (Texts that differ in their first byte, as most do, told without the call.)
  if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  const int c = std::strcmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
// The case tests of a switch on strings as the fast loop runs them (as
// RunCaseTests, VM_ExecCaseTests.h, runs those on reals): the string value
// on top (`top`) compared by set of `kind` (3 or 4) with the string constant
// of each step's id, the steps of the same label after the first; gives the
// step to go on with.
struct VMFastStep;
VMFastStep* VM_RunStringCaseTests(VMFastStep* step, const RefString* top, int kind);
// The same for case tests of inequality (kind 4) on the real value v
// (RunCaseTests, VM_ExecCaseTests.h), out of the loop.
VMFastStep* VM_RunInequalityCaseTests(VMFastStep* step, double v);

// Runs the instruction at the frame's (checked) position as the checked loop
// does, while a debugger is connected.
void VM_RunChecked(VMFrame* frame, uint8_t** sp);

// Reports a store into a variable that failed (a read-only variable).
void VM_StoreFailed(VMFrame* frame, int32_t target, int32_t id);

// The script object a value of kind object or pointer names, or null. A
// pointer value need not point at one (an element reference, a window handle,
// pointer_invalid): only one that points at a live script object is taken.
QBObjectBase* VM_TargetObject(const RValue* v);
// Moves the frame to a byte offset of its code; false (error reported) when
// the offset is not the start of an instruction of the block.
bool VM_JumpTo(VMFrame* frame, int64_t offset);
// Enters a bytecode script inside the running activation; gives the callee's stack start.
uint8_t* VM_CallScriptCode(CCode* code, int32_t argc, uint8_t* sp, VMFrame* frame, QBObjectBase* locals);
// Enters a method value's prepared bytecode inside the running activation, as
// its own activation would run it: `argc` checked value arguments at sp, at
// least `count` of them (undefined after the passed ones), self and other
// both `self`, and the given locals object (null: made when asked for, by
// VM_FrameLocals), which the call's end frees. Gives the callee's stack start, or null when the stack
// could not grow (the error was reported).
uint8_t* VM_EnterMethodCode(CCode* code, int32_t argc, int32_t count, uint8_t* sp, VMFrame* frame, CInstance* self,
                            QBObjectBase* locals);
// A method value's locals object as its activation has it, and its release.
QBObjectBase* VM_NewMethodLocals(const CCode* code);
void VM_FreeMethodLocals(QBObjectBase* locals);
// The mark in a call record's spare-byte field of a method value's call.
constexpr int32_t kVMMethodCallRecord = 0x100;
// Method values' calls running inside activations.
extern int32_t g_VMMethodsInFrame;
// Method values' calls nested inside activations before the next one runs
// in its own activation (whose entry counts the nesting of calls).
constexpr int32_t kVMMaxMethodsInFrame = 1000;
// (Whether a method value's call runs inside the activation: VM_ExecMethod.h.)
// Ends the with-blocks a frame left open.
void VM_WithEndFrame(VMFrame* frame);
// popenv's repeat as the fast loop runs it: when the with-block record at sp
// (below floor) is the frame's newest and the iterator has another instance,
// that instance becomes self and true is given; false otherwise, leaving the
// block for the handler to end or refuse as it would have.
bool VM_PopEnvRepeat(uint8_t* sp, const uint8_t* floor, VMFrame* frame);

// The decoded form of a code block: one step per instruction, in instruction
// order, and an end step after them. A step names the fused shape that starts
// at its instruction, with its operands resolved (variable ids, constants as
// reals, branch targets as step distances); VMF_WORD steps are decoded from
// the word itself. A shape covers whole instructions only, and the steps
// inside one keep their own shapes, so that a position reached mid-shape runs on.
enum : uint8_t {
  VMF_WORD = 0,
  VMF_VAR_K_ADD,         // push.v arg/local; an int or real constant made a value; add
  VMF_VAR_K_SUB,         // ... sub
  VMF_VAR_K_MUL,         // ... mul
  VMF_VAR_K_ADD_CALL,    // ... add, and a call of a script with that one argument after it
  VMF_VAR_K_SUB_CALL,    // ... sub, and the call
  VMF_VAR_K_MUL_CALL,    // ... mul, and the call
  VMF_VAR_K_ADD_STORE,   // ... add, and a pop.v.v of the sum into the same local or variable of self or other
  VMF_VAR_K_SUB_STORE,   // ... sub, and the store
  VMF_VAR_K_MUL_STORE,   // ... mul, and the store
  VMF_VAR_K_SET_BRANCH,  // ... set of kinds 1 to 6 instead of the arithmetic, and the bt or bf after it: the kinds in order
  VMF_VAR_K_SET_BRANCH_LAST = VMF_VAR_K_SET_BRANCH + 5,
  VMF_VAR_VAR_SET_BRANCH,  // two push.v as VMF_PUSH_VAR, a set of kinds 1 to 6 and the bt or bf: the kinds in order
  VMF_VAR_VAR_SET_BRANCH_LAST = VMF_VAR_VAR_SET_BRANCH + 5,
  VMF_VALUE_VAR_SET_BRANCH,  // push.v as VMF_PUSH_VAR, a set of the value beneath and it, kinds 1 to 6, and the
                             // bt or bf: the kinds in order
  VMF_VALUE_VAR_SET_BRANCH_LAST = VMF_VALUE_VAR_SET_BRANCH + 5,
  VMF_VAR_ELEMENT,       // push.v as VMF_PUSH_VAR, conv.v.i, and push.v of an element of a local array at that index
  VMF_PUSH_VAR,          // push.v of an argument, a local or a user variable of self or other
  VMF_CALL,              // call of a script by id
  VMF_RET,               // ret.v
  VMF_RET_VAR,           // push.v of an argument, a local or an argument built-in, and ret.v
  VMF_ADD,               // add of two values
  VMF_SUB,               // sub of two values
  VMF_MUL,               // mul of two values
  VMF_ADD_RET,           // add of two values, and ret.v
  VMF_SUB_RET,           // sub of two values, and ret.v
  VMF_MUL_RET,           // mul of two values, and ret.v
  VMF_ADD_STORE,         // add of two values, and pop.v.v of the result into a local
  VMF_SUB_STORE,         // sub ..., and the store
  VMF_MUL_STORE,         // mul ..., and the store
  VMF_POP_INSTANCE,      // pop.v.v into a user variable of self or other
  VMF_POP_LOCAL,         // pop.v.v into a local, without an index
  VMF_SET_BRANCH,        // set of two values and the bt or bf after it: kinds 1 to 6 follow in order
  VMF_SET_BRANCH_LAST = VMF_SET_BRANCH + 5,
  VMF_JUMP,              // b
  VMF_K_SET_BRANCH,      // an int or real constant made a value, a set of the value beneath and it, kinds 1 to 6,
                         // and the bt or bf after it: the kinds follow in order
  VMF_K_SET_BRANCH_LAST = VMF_K_SET_BRANCH + 5,
  VMF_DUP_K_SET_BRANCH,  // dup.v 0 and VMF_K_SET_BRANCH after it (a switch's case test): the kinds in order
  VMF_DUP_K_SET_BRANCH_LAST = VMF_DUP_K_SET_BRANCH + 5,
  VMF_PUSH_REAL,         // an int or real constant made a value
  VMF_POP_ELEMENT,       // conv.v.i, and pop.v.v of the value beneath into an element of a local array at that index
  VMF_MEMBER,            // push.i -9 (or pushim -9) and push.v of a variable of the object beneath (a member read)
  VMF_MEMBER_STORE,      // push.i -9 (or pushim -9) and pop.v.v into a variable of the object beneath
  VMF_POPENV,            // popenv back to the body of its with-block
  VMF_POPZ,              // popz.v
  VMF_K_STORE_LOCAL,     // an int or real constant made a value, and a pop.v.v of it into a local, without an index
  VMF_CALL_VALUE,        // call of a method value (call.v), with 64 arguments at most
  VMF_DUP_S_SET_BRANCH,  // dup.v 0, push.s of a string constant, set.v.s of kind 3 or 4 and the bt or bf (a switch's
                         // case test on strings): the kinds in order
  VMF_DUP_S_SET_BRANCH_LAST = VMF_DUP_S_SET_BRANCH + 1,
  VMF_VAR_ARGUMENT_ELEMENT,  // push.v as VMF_PUSH_VAR, conv.v.i, and push.v of the element of the argument built-in
                             // `argument` at that index (an argument by its number)
  VMF_VAR_K_MOD,         // as VMF_VAR_K_ADD, mod under the typed rules (a constant that is not 0 as mod takes it)
  VMF_MOD,               // mod of two values under the typed rules
  VMF_PUSH_STRING,       // push.s of a string constant: the step's own record shared (see VMFastStep::text)
  VMF_PUSH_STRING_VALUE, // push.s and conv.s.v: the constant made a value
  VMF_STRING_STORE_LOCAL,  // push.s and a pop.v.s of it into a local, without an index
  VMF_VAR_S_ADD_STORE,   // push.v of a local, push.s, add.v.s of mode 0 and a pop.v.v of the joined string into the
                         // same local
  VMF_CALL_BUILTIN,      // call of a built-in row by id, its arguments all values
  VMF_ELEMENT,           // conv.v.i of the value on top (and chkindex), and push.v of an element of a local array at that
                         // index
  VMF_K_ADD,             // an int or real constant, made a value or as it is pushed, and an add of the value beneath
                         // and it that takes it as VMF_VAR_K_ADD does
  VMF_K_SUB,             // ... sub
  VMF_K_MUL,             // ... mul
  VMF_K_MOD,             // ... mod (as VMF_VAR_K_MOD)
  VMF_VAR_K_ADD_LOCAL,   // as VMF_VAR_K_ADD, and a pop.v.v of the sum into another local, without an index
  VMF_VAR_K_SUB_LOCAL,   // ... sub, and the store
  VMF_VAR_K_MUL_LOCAL,   // ... mul, and the store
  VMF_VAR_K_MOD_LOCAL,   // as VMF_VAR_K_MOD, and the store
  VMF_JUMP_POPZ,         // b to a popz.v (a VMF_POPZ step), and that popz
  VMF_VALUE_VAR_ADD,     // push.v of an argument, a local or an argument built-in and an add of the value beneath
                         // and it, the sum not stored into a local nor returned
  VMF_VALUE_VAR_SUB,     // ... sub
  VMF_VALUE_VAR_MUL,     // ... mul
  VMF_VAR_K_ADD_STORE_TEST,  // VMF_VAR_K_ADD_STORE of a local, and a b after it to a VMF_VAR_K_SET_BRANCH of that
                             // local (a counting loop's step and its test)
  VMF_VAR_K_SUB_STORE_TEST,  // ... sub
  VMF_K_STORE_LOCAL_BREAK,  // VMF_K_STORE_LOCAL and a VMF_JUMP_POPZ after it (a switch's case ending in a constant
                             // stored and its break)
  VMF_PUSH_VAR_CASES,    // VMF_PUSH_VAR of a variable of any place but an argument built-in, and a switch's case
                         // test of equality after it (VMF_DUP_K_SET_BRANCH of kind 3) with the tests it runs
  VMF_VAR_ELEMENT_LOCAL,      // VMF_VAR_ELEMENT, and a pop.v.v of the element into a local (count: its id), without
                              // an index
  VMF_VAR_ELEMENT_ADD_LOCAL,  // VMF_VAR_ELEMENT, an add of the value beneath and the element, and a pop.v.v of the sum
                              // into a local (count: its id), without an index
  VMF_VAR_ELEMENT_SUB_LOCAL,  // ... sub
  VMF_VAR_ELEMENT_MUL_LOCAL,  // ... mul
  VMF_LOCAL_ELEMENT_ADD_LOCAL,  // push.v of a local (target: its id), and VMF_VAR_ELEMENT_ADD_LOCAL after it
  VMF_LOCAL_ELEMENT_SUB_LOCAL,  // ... VMF_VAR_ELEMENT_SUB_LOCAL
  VMF_LOCAL_ELEMENT_MUL_LOCAL,  // ... VMF_VAR_ELEMENT_MUL_LOCAL
  VMF_VAR_ELEMENT_SET_BRANCH,   // VMF_VAR_ELEMENT, a push.v of a local (count: its id), a set.v.v of kinds 1 to 6 of
                                // the element and it, and the bt or bf after it: the kinds in order
  VMF_VAR_ELEMENT_SET_BRANCH_LAST = VMF_VAR_ELEMENT_SET_BRANCH + 5,
  VMF_VAR_ELEMENT_K_SET_BRANCH,  // VMF_VAR_ELEMENT, a constant (k) pushed, a set of kinds 1 to 6 of the element and
                                 // it, and the bt or bf after it: the kinds in order
  VMF_VAR_ELEMENT_K_SET_BRANCH_LAST = VMF_VAR_ELEMENT_K_SET_BRANCH + 5,
  VMF_VAR_POP_ELEMENT,  // push.v of a variable (as VMF_VAR_ELEMENT's), with a constant added or subtracted or alone
                        // (k: the constant added, its negation subtracted, 0 alone), conv.v.i, and pop.v.v of the
                        // value beneath into an element of a local array (id2) at that index
  VMF_PUSH_ARGS_CALL,    // pushes of constants made values, arguments, locals and argument built-ins, each a
                         // VMF_PUSH_REAL or VMF_PUSH_VAR step of its own (count: how many; the first is this one,
                         // id2 its kind), that are all the arguments of the call of a script or built-in after
                         // them (ifTrue)
  VMF_END,               // past the last instruction
  VMF_KINDS
};
// The index from which chkindex refuses an element (as below 0); the element
// steps take only indexes below it, whether or not a check comes before them.
constexpr int32_t kVMCheckedIndexLimit = 32000;
// Where a decoded step's variable lives. Self and other are read by step
// only for user variables that exist on the instance itself and hold a plain
// value; any other case runs the instruction from its word. An argument
// built-in (argument0 to argument15 read as a variable of self) names the
// argument of its number, read by step while there is a self and the
// argument is neither an array nor an object (the built-in's getter reads
// those its own way). A global variable (pushglb, or a push or pop of the
// global target, or of the built-in target for an id the global flag marks)
// is read by step as a user variable of self is, in the global object. A
// variable of a target named in the code (VMF_AT_TARGET: an object index or
// an instance id in the instruction, or an int constant pushed before a push
// or pop of the stack target) or of what another variable's value names
// (VMF_AT_MEMBER: that variable pushed, the stack target -9, and the push or
// pop of the variable of what it names) is read by step as one of self is, in
// the instance a read of that target reads (VMWorldAccess::readInstance) or
// the object the value holds; a store by step takes an instance id or an
// object only (a store into an object index writes each of its instances).
enum : uint8_t {
  VMF_AT_LOCAL = 0,
  VMF_AT_ARG = 1,
  VMF_AT_SELF = 2,
  VMF_AT_OTHER = 3,
  VMF_AT_ARGUMENT = 4,
  VMF_AT_GLOBAL = 5,
  VMF_AT_TARGET = 6,
  VMF_AT_MEMBER = 7,
  VMF_AT_PLACES
};
// The first of a chain of case tests of one real value for equality
// (VMF_DUP_K_SET_BRANCH of kind 3, each test the false branch of the one
// before), made when the block is decoded and freed with its steps. A short
// chain of finite constants is scanned: its constants in the chain's order
// and the step each test goes on with when it holds, read from one place
// rather than step by step. A longer chain of integer constants is a table:
// for each integer of [low, low + span) the step the chain goes on with and
// the tests it runs to get there (the first that holds, in the chain's
// order), and for any other integer where the chain ends (miss).
struct VMCaseEntry {
  VMFastStep* to;
  int32_t tests;
};
constexpr int32_t kVMCaseScanMost = 8;
struct VMCaseTable {
  int32_t low;
  uint32_t span;  // 0: the chain is scanned
  VMCaseEntry miss;
  VMCaseEntry* entries;  // span of them, in the table's own block after it
  int32_t scanned;       // the chain's tests, when it is scanned
  double keys[kVMCaseScanMost];
  VMFastStep* hits[kVMCaseScanMost];
};
// The entry of a chain's table (span > 0) for the real v: where the chain
// goes on and the tests it runs; {null, 0} where v is no integer of the int32
// range or the epsilon is one by which integers apart would be equal or none
// would (the tests then run in turn).
VMCaseEntry VM_CaseTableEntry(const VMCaseTable* table, double v);
struct VMFastStep {
  const void* handler = nullptr;  // where the fast loop runs the step (from g_VMStepLabels)
  uint8_t kind = VMF_WORD;
  uint8_t branchTrue = 0;  // 1: bt, 0: bf
  uint8_t arg = 0;         // where the variable lives: VMF_AT_*
  uint8_t arg2 = 0;        // for two variables, where the second lives, and its id (of an array: a local);
                           // for VMF_AT_MEMBER where the variable naming the object lives
  int32_t id2 = 0;
  int32_t pc = 0;          // byte offset of the first instruction
  int32_t index = 0;       // its instruction index
  int32_t id = 0;          // variable id; for a call the script index
  int32_t count = 0;       // for a call the argument count; for an add, sub or mul its mode; for an element stored
                           // into a local, that local's id
  int32_t next = 1;        // steps to the one after the shape (not branching)
  int32_t toDelta = 0;     // steps to the branch target
  double k = 0;            // the constant
  // Filled in once the block's steps are all decoded: the step after the
  // shape (not branching), and for a compare and branch the steps to go on
  // with when the comparison is true and when it is false (for a counting
  // loop's step, VMF_VAR_K_ADD_STORE_TEST, ifTrue is its test's step and
  // ifFalse where that test goes on when it holds; for a
  // switch's break, VMF_JUMP_POPZ and VMF_K_STORE_LOCAL_BREAK, ifTrue is the
  // popz's step and ifFalse the step past it).
  VMFastStep* after = nullptr;
  VMFastStep* ifTrue = nullptr;
  VMFastStep* ifFalse = nullptr;
  // A call's callee as the last call found it, when it can be entered the
  // lean way (see RunInline), with the buffer and start step it had then.
  CCode* callee = nullptr;
  VMBuffer* calleeVM = nullptr;
  VMFastStep* calleeStart = nullptr;
  int16_t calleeLocalsBorrowed = 0;  // 1: the callee has no locals object; 0: its own, made at entry; -1: made when asked for
  // The offset in the frame of the object the variable's place names (self,
  // other, the global object; for any other place VMFrame::noObject).
  int16_t placeAt = 0;
  // VMF_AT_TARGET: the target's number; VMF_AT_MEMBER: the id of the variable
  // whose value names the object, which lives where arg2 says; for a local
  // pushed before an element's step, that local's id.
  int32_t target = 0;
  // The cell of the step's user variable in the object it last found it in
  // through the shared cell cache, with that object's cell stamp then (0:
  // none), as vm_fast::InstanceCellCache keeps it (see VM_ExecStepSlots.h).
  const QBObjectBase* slotWho = nullptr;
  uint64_t slotStamp = 0;
  RValue* slotCell = nullptr;
  // A string constant's text as one record the step holds a reference to
  // (released when the block is decoded again or freed): each run of the step
  // shares it instead of copying the text.
  RefString* text = nullptr;
  // The first test of a chain of case tests on reals: the chain scanned or as
  // a table (for a switch's head, VMF_PUSH_VAR_CASES, the same chain's, held
  // by its first test).
  VMCaseTable* cases = nullptr;
};
// The fast loop's entry point for each step kind (set when it first runs):
// VMF_KINDS entries, then as many for steps whose variable is an argument,
// a local and a variable of self, in turn (their own entries where the loop
// has a form for that place alone; a step with no variable has VMF_AT_LOCAL
// and takes the same entry as the first ones), then as many for an argument
// built-in (the word's own where the loop has no form for it).
extern const void* const* g_VMStepLabels;
// The decoded steps of a prepared block, made again after code was patched.
VMFastStep* VM_FastSteps(VMBuffer* vm);
// Runs built-in row `row` (of index id) on the argc values at sp, whose count
// and tags the caller checked, and puts its result in their place, as the
// call's handler does; gives the new stack pointer.
uint8_t* VM_CallRowChecked(BuiltinFunction* row, int32_t id, int32_t argc, uint8_t* sp, VMFrame* frame);
// The same for the fast loop's call of built-in row id on argc values at sp
// (8-aligned, inside the frame's block, all tagged values), the row found
// here: the new stack pointer (null, nothing done, when the table has no
// such row), and whether the loop may go on with what it keeps of the frame
// (no error ended the run or passes, and the position, the stack block, the
// locals object and its slots, the global object and the code's decoding are
// the ones before the call).
struct VMBuiltinCall {
  uint8_t* top;
  bool kept;
};
VMBuiltinCall VM_CallBuiltinInPlace(int32_t id, int32_t argc, uint8_t* sp, VMFrame* frame);
// Finds whether a call step of argc arguments can enter callee the lean way
// (its block prepared and decoded, decoded here when it never was, as many
// arguments as it declares, its start an instruction) and keeps the answer
// in the step: the callee, its block, how its locals are kept and its start
// step when yes, no callee when no.
bool VM_FindLeanScript(VMFastStep* step, CCode* callee, int32_t argc);
// The work of the string and built-in call steps out of the fast loop's way
// (VM_ExecStrings.cpp). A step of VMF_STRING_STORE_LOCAL stores its constant
// into the local's slot when that holds a plain value or a string; one of
// VMF_VAR_S_ADD_STORE stores the local's string followed by the constant's
// text when it holds a string. False, nothing done, for any other. (The
// locals object is the one that holds the slot, noted as a store notes it.)
bool VM_StringIntoLocal(const VMFastStep* step, RValue* slot, QBObjectBase* locals);
// A new string of the left text followed by the right, the references to
// both taken (released).
RefString* VM_JoinTaking(RefString* left, RefString* right);
// The element of the array a local's slot holds at the index value at sp,
// copied over that value, when the index is a real, the element is there and
// holds a plain value or a string (the array owned by the current owner when
// it had none, as a read leaves it); false, nothing done, otherwise (no array, an index that is no
// real or that chkindex refuses). The entry's tags are the caller's to write.
bool VM_ReadElement(uint8_t* sp, const RValue* slot);
// The code-patch count (see VM_CodePatched).
extern uint32_t g_VMCodeEpoch;
inline VMFastStep* VM_FastStepsOf(VMBuffer* vm) {
  if (vm && vm->m_pFast && vm->m_fastEpoch == g_VMCodeEpoch) return static_cast<VMFastStep*>(vm->m_pFast);
  return VM_FastSteps(vm);
}
