// The interpreter's fast loop: the decoded steps of a code block and the
// commonest instruction words run inline, script calls and returns between
// decoded blocks the lean way; everything else by its prepared handler.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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
#include "Files/Code/VM_ExecCaseTests.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_ExecMethod.h"
#include "Files/Code/VM_ExecStepSlots.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/MemoryManager.h"
#include "Files/Code/VM_ExecFrame.h"
#include "Files/Code/VM_InlineLoop.h"
#include "Files/Code/VM_InlineMath.h"
#include "Files/Code/VM_InlineVars.h"
#include "Files/Code/VM_InlineCalls.h"
#include "Files/Code/VM_InlineWords.h"
#include "Files/Code/VM_InlineStrings.h"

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
// Each label below runs one member of the loop's record (VM_InlineLoop.h and
// the step headers) and goes where its outcome says; the outcome of each
// path through an inlined member is a constant, so the switch folds away.

// The decoded steps: X(label, kind, member).
#define VM_INLINE_STEPS(X)                                                              \
  X(byWord, VMF_WORD, ByWord)                                                           \
  X(varConstAdd, VMF_VAR_K_ADD, VarConstArithmetic<false, kMinFree, '+', false>)        \
  X(varConstSub, VMF_VAR_K_SUB, VarConstArithmetic<false, kMinFree, '-', false>)        \
  X(varConstMul, VMF_VAR_K_MUL, VarConstArithmetic<false, kMinFree, '*', false>)        \
  X(varConstAddCall, VMF_VAR_K_ADD_CALL, VarConstArithmetic<false, kLeanCallRoom + 16, '+', true>) \
  X(varConstSubCall, VMF_VAR_K_SUB_CALL, VarConstArithmetic<false, kLeanCallRoom + 16, '-', true>) \
  X(varConstMulCall, VMF_VAR_K_MUL_CALL, VarConstArithmetic<false, kLeanCallRoom + 16, '*', true>) \
  X(varConstAddStore, VMF_VAR_K_ADD_STORE, VarConstStore<'+'>)                          \
  X(varConstSubStore, VMF_VAR_K_SUB_STORE, VarConstStore<'-'>)                          \
  X(varConstMulStore, VMF_VAR_K_MUL_STORE, VarConstStore<'*'>)                          \
  X(varConstCompareBranch1, VMF_VAR_K_SET_BRANCH + 0, VarConstCompareBranch<false, 1>)  \
  X(varConstCompareBranch2, VMF_VAR_K_SET_BRANCH + 1, VarConstCompareBranch<false, 2>)  \
  X(varConstCompareBranch3, VMF_VAR_K_SET_BRANCH + 2, VarConstCompareBranch<false, 3>)  \
  X(varConstCompareBranch4, VMF_VAR_K_SET_BRANCH + 3, VarConstCompareBranch<false, 4>)  \
  X(varConstCompareBranch5, VMF_VAR_K_SET_BRANCH + 4, VarConstCompareBranch<false, 5>)  \
  X(varConstCompareBranch6, VMF_VAR_K_SET_BRANCH + 5, VarConstCompareBranch<false, 6>)  \
  X(varVarCompareBranch, VMF_VAR_VAR_SET_BRANCH, VarVarCompareBranch<>)                 \
  X(valueVarCompareBranch1, VMF_VALUE_VAR_SET_BRANCH + 0, ValueVarCompareBranch<1>)     \
  X(valueVarCompareBranch2, VMF_VALUE_VAR_SET_BRANCH + 1, ValueVarCompareBranch<2>)     \
  X(valueVarCompareBranch3, VMF_VALUE_VAR_SET_BRANCH + 2, ValueVarCompareBranch<3>)     \
  X(valueVarCompareBranch4, VMF_VALUE_VAR_SET_BRANCH + 3, ValueVarCompareBranch<4>)     \
  X(valueVarCompareBranch5, VMF_VALUE_VAR_SET_BRANCH + 4, ValueVarCompareBranch<5>)     \
  X(valueVarCompareBranch6, VMF_VALUE_VAR_SET_BRANCH + 5, ValueVarCompareBranch<6>)     \
  X(varElement, VMF_VAR_ELEMENT, VarElement<InlineLoop::kAnyVar>)                       \
  X(pushVar, VMF_PUSH_VAR, PushVar<false>)                                              \
  X(callScript, VMF_CALL, CallScript)                                                   \
  X(retValue, VMF_RET, RetValue)                                                        \
  X(retVar, VMF_RET_VAR, RetVar<InlineLoop::kWhereAny>)                                 \
  X(addReals, VMF_ADD, ArithmeticReals<'+', false>)                                     \
  X(subReals, VMF_SUB, ArithmeticReals<'-', false>)                                     \
  X(mulReals, VMF_MUL, ArithmeticReals<'*', false>)                                     \
  X(addRealsRet, VMF_ADD_RET, ArithmeticReals<'+', true>)                               \
  X(addRealsStore, VMF_ADD_STORE, ArithmeticRealsStore<'+'>)                            \
  X(subRealsStore, VMF_SUB_STORE, ArithmeticRealsStore<'-'>)                            \
  X(mulRealsStore, VMF_MUL_STORE, ArithmeticRealsStore<'*'>)                            \
  X(subRealsRet, VMF_SUB_RET, ArithmeticReals<'-', true>)                               \
  X(mulRealsRet, VMF_MUL_RET, ArithmeticReals<'*', true>)                               \
  X(popInstanceStep, VMF_POP_INSTANCE, PopInstanceStep)                                 \
  X(popLocalStep, VMF_POP_LOCAL, PopLocalStep)                                          \
  X(compareBranch, VMF_SET_BRANCH, CompareBranch)                                       \
  X(jumpStep, VMF_JUMP, JumpStep)                                                       \
  X(jumpPopzStep, VMF_JUMP_POPZ, JumpPopzStep)                                          \
  X(constCompareBranch1, VMF_K_SET_BRANCH + 0, ConstCompareBranch<1>)                   \
  X(constCompareBranch2, VMF_K_SET_BRANCH + 1, ConstCompareBranch<2>)                   \
  X(constCompareBranch3, VMF_K_SET_BRANCH + 2, ConstCompareBranch<3>)                   \
  X(constCompareBranch4, VMF_K_SET_BRANCH + 3, ConstCompareBranch<4>)                   \
  X(constCompareBranch5, VMF_K_SET_BRANCH + 4, ConstCompareBranch<5>)                   \
  X(constCompareBranch6, VMF_K_SET_BRANCH + 5, ConstCompareBranch<6>)                   \
  X(dupConstCompareBranch1, VMF_DUP_K_SET_BRANCH + 0, DupConstCompareBranch<1>)         \
  X(dupConstCompareBranch2, VMF_DUP_K_SET_BRANCH + 1, DupConstCompareBranch<2>)         \
  X(dupConstCompareBranch3, VMF_DUP_K_SET_BRANCH + 2, DupConstCompareBranch<3>)         \
  X(dupConstCompareBranch4, VMF_DUP_K_SET_BRANCH + 3, DupConstCompareBranch<4>)         \
  X(dupConstCompareBranch5, VMF_DUP_K_SET_BRANCH + 4, DupConstCompareBranch<5>)         \
  X(dupConstCompareBranch6, VMF_DUP_K_SET_BRANCH + 5, DupConstCompareBranch<6>)         \
  X(pushRealStep, VMF_PUSH_REAL, PushRealStep)                                          \
  X(popElementStep, VMF_POP_ELEMENT, PopElementStep)                                    \
  X(memberStep, VMF_MEMBER, MemberStep)                                                 \
  X(memberStoreStep, VMF_MEMBER_STORE, MemberStoreStep)                                 \
  X(popEnvStep, VMF_POPENV, PopEnvStep)                                                 \
  X(popzStep, VMF_POPZ, PopzStep)                                                       \
  X(constStoreLocalStep, VMF_K_STORE_LOCAL, ConstStoreLocalStep)                        \
  X(dupStringCompareBranch3, VMF_DUP_S_SET_BRANCH + 0, DupStringCompareBranch<3>)      \
  X(dupStringCompareBranch4, VMF_DUP_S_SET_BRANCH + 1, DupStringCompareBranch<4>)      \
  X(pushStringStep, VMF_PUSH_STRING, PushStringStep)                                    \
  X(pushStringValueStep, VMF_PUSH_STRING_VALUE, PushStringValueStep)                    \
  X(stringStoreLocalStep, VMF_STRING_STORE_LOCAL, StringIntoLocalStep)                  \
  X(callBuiltinStep, VMF_CALL_BUILTIN, CallBuiltinStep)                                 \
  X(elementStep, VMF_ELEMENT, ElementStep)                                              \
  X(stepSync, VMF_END, StepSync)                                                        \
  X(callValue, VMF_CALL_VALUE, CallValue)                                               \
  X(varArgumentElement, VMF_VAR_ARGUMENT_ELEMENT, VarArgumentElement)                   \
  X(varConstMod, VMF_VAR_K_MOD, VarConstArithmetic<false, kMinFree, '%', false>)        \
  X(modReals, VMF_MOD, ArithmeticReals<'%', false>)                                    \
  X(constAdd, VMF_K_ADD, ConstArithmetic<'+'>)                                          \
  X(constSub, VMF_K_SUB, ConstArithmetic<'-'>)                                          \
  X(constMul, VMF_K_MUL, ConstArithmetic<'*'>)                                          \
  X(constMod, VMF_K_MOD, ConstArithmetic<'%'>)                                          \
  X(varConstAddToLocal, VMF_VAR_K_ADD_LOCAL, VarConstToLocal<'+'>)                        \
  X(varConstSubToLocal, VMF_VAR_K_SUB_LOCAL, VarConstToLocal<'-'>)                        \
  X(varConstMulToLocal, VMF_VAR_K_MUL_LOCAL, VarConstToLocal<'*'>)                        \
  X(varConstModToLocal, VMF_VAR_K_MOD_LOCAL, VarConstToLocal<'%'>)                        \
  X(valueVarArithmetic, VMF_VALUE_VAR_ADD, ValueVarArithmetic)                         \
  X(storeJumpTestAdd, VMF_VAR_K_ADD_STORE_TEST, StoreJumpTest<'+'>)                     \
  X(storeJumpTestSub, VMF_VAR_K_SUB_STORE_TEST, StoreJumpTest<'-'>)                     \
  X(pushVarCases, VMF_PUSH_VAR_CASES, PushVarCasesStep)                                 \
  X(constStoreBreak, VMF_K_STORE_LOCAL_BREAK, ConstStoreBreakStep)                      \
  X(varElementIntoLocal, VMF_VAR_ELEMENT_LOCAL, VarElementIntoLocal<false>)                \
  X(localElementIntoLocal, VMF_LOCAL_ELEMENT_ADD_LOCAL, VarElementIntoLocal<true>)        \
  X(varElementCompareBranch, VMF_VAR_ELEMENT_SET_BRANCH, VarElementCompareBranch)      \
  X(pushArgsCall, VMF_PUSH_ARGS_CALL, PushArgsCall)

// The steps of an argument (at VMF_KINDS + kind): the same, less the test of
// where the variable lives. The kinds not named here take the step's own label.
#define VM_INLINE_ARG_STEPS(X)                                                                           \
  X(varConstAddArg, VMF_VAR_K_ADD, VarConstArithmetic<true, kMinFree, '+', false>)                       \
  X(varConstSubArg, VMF_VAR_K_SUB, VarConstArithmetic<true, kMinFree, '-', false>)                       \
  X(varConstMulArg, VMF_VAR_K_MUL, VarConstArithmetic<true, kMinFree, '*', false>)                       \
  X(varConstAddCallArg, VMF_VAR_K_ADD_CALL, VarConstArithmetic<true, kLeanCallRoom + 16, '+', true>)     \
  X(varConstSubCallArg, VMF_VAR_K_SUB_CALL, VarConstArithmetic<true, kLeanCallRoom + 16, '-', true>)     \
  X(varConstMulCallArg, VMF_VAR_K_MUL_CALL, VarConstArithmetic<true, kLeanCallRoom + 16, '*', true>)     \
  X(varConstCompareBranchArg1, VMF_VAR_K_SET_BRANCH + 0, VarConstCompareBranch<true, 1>)                 \
  X(varConstCompareBranchArg2, VMF_VAR_K_SET_BRANCH + 1, VarConstCompareBranch<true, 2>)                 \
  X(varConstCompareBranchArg3, VMF_VAR_K_SET_BRANCH + 2, VarConstCompareBranch<true, 3>)                 \
  X(varConstCompareBranchArg4, VMF_VAR_K_SET_BRANCH + 3, VarConstCompareBranch<true, 4>)                 \
  X(varConstCompareBranchArg5, VMF_VAR_K_SET_BRANCH + 4, VarConstCompareBranch<true, 5>)                 \
  X(varConstCompareBranchArg6, VMF_VAR_K_SET_BRANCH + 5, VarConstCompareBranch<true, 6>)                 \
  X(pushArg, VMF_PUSH_VAR, PushVar<true>)                                                                \
  X(retArg, VMF_RET_VAR, RetVar<InlineLoop::kWhereArg>)                                                  \
  X(varElementArg, VMF_VAR_ELEMENT, VarElement<InlineLoop::kArgVar>)

// The steps of a local (at 2 * VMF_KINDS + kind): the same, less the test of
// where the variable lives. The kinds not named here take the step's own label.
#define VM_INLINE_LOCAL_STEPS(X)                                                                             \
  X(varConstAddLocal, VMF_VAR_K_ADD, VarConstArithmetic<InlineLoop::kWhereLocal, kMinFree, '+', false>)      \
  X(varConstSubLocal, VMF_VAR_K_SUB, VarConstArithmetic<InlineLoop::kWhereLocal, kMinFree, '-', false>)      \
  X(varConstMulLocal, VMF_VAR_K_MUL, VarConstArithmetic<InlineLoop::kWhereLocal, kMinFree, '*', false>)      \
  X(varConstCompareBranchLocal1, VMF_VAR_K_SET_BRANCH + 0, VarConstCompareBranch<InlineLoop::kWhereLocal, 1>) \
  X(varConstCompareBranchLocal2, VMF_VAR_K_SET_BRANCH + 1, VarConstCompareBranch<InlineLoop::kWhereLocal, 2>) \
  X(varConstCompareBranchLocal3, VMF_VAR_K_SET_BRANCH + 2, VarConstCompareBranch<InlineLoop::kWhereLocal, 3>) \
  X(varConstCompareBranchLocal4, VMF_VAR_K_SET_BRANCH + 3, VarConstCompareBranch<InlineLoop::kWhereLocal, 4>) \
  X(varConstCompareBranchLocal5, VMF_VAR_K_SET_BRANCH + 4, VarConstCompareBranch<InlineLoop::kWhereLocal, 5>) \
  X(varConstCompareBranchLocal6, VMF_VAR_K_SET_BRANCH + 5, VarConstCompareBranch<InlineLoop::kWhereLocal, 6>) \
  X(varConstAddStoreLocal, VMF_VAR_K_ADD_STORE, VarConstStore<'+', InlineLoop::kWhereLocal>)                  \
  X(varConstSubStoreLocal, VMF_VAR_K_SUB_STORE, VarConstStore<'-', InlineLoop::kWhereLocal>)                  \
  X(varConstMulStoreLocal, VMF_VAR_K_MUL_STORE, VarConstStore<'*', InlineLoop::kWhereLocal>)                  \
  X(varVarCompareBranchLocal, VMF_VAR_VAR_SET_BRANCH, VarVarCompareBranch<InlineLoop::kWhereLocal>)         \
  X(valueVarCompareBranchLocal1, VMF_VALUE_VAR_SET_BRANCH + 0, ValueVarCompareBranch<1, InlineLoop::kWhereLocal>) \
  X(valueVarCompareBranchLocal2, VMF_VALUE_VAR_SET_BRANCH + 1, ValueVarCompareBranch<2, InlineLoop::kWhereLocal>) \
  X(valueVarCompareBranchLocal3, VMF_VALUE_VAR_SET_BRANCH + 2, ValueVarCompareBranch<3, InlineLoop::kWhereLocal>) \
  X(valueVarCompareBranchLocal4, VMF_VALUE_VAR_SET_BRANCH + 3, ValueVarCompareBranch<4, InlineLoop::kWhereLocal>) \
  X(valueVarCompareBranchLocal5, VMF_VALUE_VAR_SET_BRANCH + 4, ValueVarCompareBranch<5, InlineLoop::kWhereLocal>) \
  X(valueVarCompareBranchLocal6, VMF_VALUE_VAR_SET_BRANCH + 5, ValueVarCompareBranch<6, InlineLoop::kWhereLocal>) \
  X(pushLocal, VMF_PUSH_VAR, PushVar<InlineLoop::kWhereLocal>)                                              \
  X(varElementLocal, VMF_VAR_ELEMENT, VarElement<InlineLoop::kLocalVar>)

// The steps of a variable of self (at 3 * VMF_KINDS + kind), the same way.
#define VM_INLINE_SELF_STEPS(X)                                                                \
  X(varConstAddStoreSelf, VMF_VAR_K_ADD_STORE, VarConstStore<'+', InlineLoop::kWhereSelf>)     \
  X(varConstSubStoreSelf, VMF_VAR_K_SUB_STORE, VarConstStore<'-', InlineLoop::kWhereSelf>)     \
  X(varConstMulStoreSelf, VMF_VAR_K_MUL_STORE, VarConstStore<'*', InlineLoop::kWhereSelf>)     \
  X(pushSelf, VMF_PUSH_VAR, PushVar<InlineLoop::kWhereSelf>)

// The steps of an argument built-in (at 4 * VMF_KINDS + kind): the kinds not
// named here run from the word (the decoding gives an argument built-in no other).
#define VM_INLINE_ARGUMENT_STEPS(X)                                                                              \
  X(pushArgument, VMF_PUSH_VAR, PushVar<InlineLoop::kWhereArgument>)                                             \
  X(retArgument, VMF_RET_VAR, RetVar<InlineLoop::kWhereArgument>)                                                \
  X(varConstAddArgument, VMF_VAR_K_ADD, VarConstArithmetic<InlineLoop::kWhereArgument, kMinFree, '+', false>)   \
  X(varConstSubArgument, VMF_VAR_K_SUB, VarConstArithmetic<InlineLoop::kWhereArgument, kMinFree, '-', false>)   \
  X(varConstMulArgument, VMF_VAR_K_MUL, VarConstArithmetic<InlineLoop::kWhereArgument, kMinFree, '*', false>)   \
  X(varConstAddCallArgument, VMF_VAR_K_ADD_CALL,                                                                 \
    VarConstArithmetic<InlineLoop::kWhereArgument, kLeanCallRoom + 16, '+', true>)                               \
  X(varConstSubCallArgument, VMF_VAR_K_SUB_CALL,                                                                 \
    VarConstArithmetic<InlineLoop::kWhereArgument, kLeanCallRoom + 16, '-', true>)                               \
  X(varConstCompareBranchArgument1, VMF_VAR_K_SET_BRANCH + 0, VarConstCompareBranch<InlineLoop::kWhereArgument, 1>) \
  X(varConstCompareBranchArgument2, VMF_VAR_K_SET_BRANCH + 1, VarConstCompareBranch<InlineLoop::kWhereArgument, 2>) \
  X(varConstCompareBranchArgument3, VMF_VAR_K_SET_BRANCH + 2, VarConstCompareBranch<InlineLoop::kWhereArgument, 3>) \
  X(varConstCompareBranchArgument4, VMF_VAR_K_SET_BRANCH + 3, VarConstCompareBranch<InlineLoop::kWhereArgument, 4>) \
  X(varConstCompareBranchArgument5, VMF_VAR_K_SET_BRANCH + 4, VarConstCompareBranch<InlineLoop::kWhereArgument, 5>) \
  X(varConstCompareBranchArgument6, VMF_VAR_K_SET_BRANCH + 5, VarConstCompareBranch<InlineLoop::kWhereArgument, 6>)

// The instruction words the loop runs itself: X(label, first byte, member).
#define VM_INLINE_WORDS(X)           \
  X(push, 0xC0, Push)                \
  X(pushImmediate, 0x84, PushImmediate) \
  X(conv, 0x07, Conv)                \
  X(dup, 0x86, Dup)                  \
  X(arithmetic, 0x08, Arithmetic)    \
  X(compare, 0x15, Compare)          \
  X(branch, 0xB6, Branch)            \
  X(popLocal, 0x45, PopLocal)        \
  X(popz, 0x9E, Popz)                \
  X(ret, 0x9C, Ret)                  \
  X(call, 0xD9, Call)
// More first bytes of the same words.
#define VM_INLINE_WORD_ALIASES(X) \
  X(arithmetic, 0x0C)             \
  X(arithmetic, 0x0D)             \
  X(branch, 0xB7)                 \
  X(branch, 0xB8)

// The labels the others go to, in no table: X(label, member).
#define VM_INLINE_TAILS(X)                                    \
  X(concatenateStore, ConcatenateStore)                       \
  X(callPushed, CallPushed)                                   \
  X(callEnter, CallEnter)                                     \
  X(callFind, CallFind)                                       \
  X(stepCallChecked, StepCallChecked)                         \
  X(retLean, RetLean)                                         \
  X(retLeanInPlace, RetLeanInPlace)                           \
  X(stepRet, StepRet)                                         \
  X(stepSlow, StepSlow)                                       \
  X(pushVariable, PushVariable)                               \
  X(pushLocalElement, PushLocalElement)                       \
  X(pushStackMember, PushStackMember)                         \
  X(pushReal, PushReal)                                       \
  X(concatenate, Concatenate)                                 \
  X(popInstance, PopInstance)                                 \
  X(callChecked, CallChecked)                                 \
  X(slow, Slow)                                               \
  X(called, Called)                                           \
  X(sync, Sync)

// Goes where the outcome of the member says.
#define VM_GO(...)                                                         \
  switch (L.__VA_ARGS__()) {                                               \
    case Go::Dispatch:                                                     \
      if (L.pc >= L.length || L.index >= L.count) goto sync;               \
      L.step = &L.fast[L.index];                                           \
      if (L.step->kind == VMF_WORD) {                                      \
        L.word = VM_Load<uint32_t>(L.code + L.pc);                         \
        VM_COUNT_WORD(L.word);                                             \
        goto* table[L.word >> 24];                                         \
      }                                                                    \
      VM_COUNT_STEP(L.step);                                               \
      goto* L.step->handler;                                               \
    case Go::Step: VM_COUNT_STEP(L.step); goto* L.step->handler;          \
    case Go::Table: VM_COUNT_WORD(L.word); goto* table[L.word >> 24];     \
    case Go::ByWord: goto byWord;                                          \
    case Go::StepSync: goto stepSync;                                      \
    case Go::StepSlow: goto stepSlow;                                      \
    case Go::StepCallChecked: goto stepCallChecked;                        \
    case Go::StepRet: goto stepRet;                                        \
    case Go::Slow: goto slow;                                              \
    case Go::Sync: goto sync;                                              \
    case Go::Reload: goto reload;                                          \
    case Go::ReturnSync: return kSync;                                     \
    case Go::ReturnUnwinding: return kUnwinding;                           \
    case Go::PushVar: goto pushVar;                                        \
    case Go::PushArg: goto pushArg;                                        \
    case Go::PushArgument: goto pushArgument;                              \
    case Go::ConcatenateStore: goto concatenateStore;                      \
    case Go::CallScript: goto callScript;                                  \
    case Go::CallPushed: goto callPushed;                                  \
    case Go::CallEnter: goto callEnter;                                    \
    case Go::CallFind: goto callFind;                                      \
    case Go::RetLean: goto retLean;                                        \
    case Go::RetLeanInPlace: goto retLeanInPlace;                          \
    case Go::PushVariable: goto pushVariable;                              \
    case Go::PushLocalElement: goto pushLocalElement;                      \
    case Go::PushStackMember: goto pushStackMember;                        \
    case Go::PushReal: goto pushReal;                                      \
    case Go::Concatenate: goto concatenate;                                \
    case Go::Branch: goto branch;                                          \
    case Go::PopInstance: goto popInstance;                                \
    case Go::CallChecked: goto callChecked;                                \
    case Go::Ret: goto ret;                                                \
    case Go::Called: goto called;                                          \
  }                                                                        \
  __builtin_unreachable();
// Defines one label and, right after it, the switch on its member's outcome, so each label carries
// its own copy of the dispatch and its own jump to the next step. The member is taken as the
// variadic part because template arguments hold commas: VarConstArithmetic<true, kMinFree, '+',
// false> reaches the macro as four arguments, and __VA_ARGS__ joins them again. The kind, or the
// first byte of a word, is not used here; it matters only where the tables are filled.
#define VM_LABEL(label, kind, ...) \
  label:                           \
  VM_GO(__VA_ARGS__)
// The same for the tails, whose list has no kind or byte column. They are reached by the named
// gotos of VM_GO; slow is also the default entry of the word table. A new tail needs three things
// that agree: its line in the list, a value of Go, and a case in VM_GO that jumps to the label.
#define VM_TAIL(label, ...) \
  label:                    \
  VM_GO(__VA_ARGS__)

// The first call fills the jump tables; each call then builds the loop record and moves from label
// to label until a member's outcome is ReturnSync or ReturnUnwinding, the two outcomes that leave
// the function. The tables keep addresses of labels in this body, so the function must stay a
// single copy: inlined or cloned, it could have labels at other addresses than those stored, hence
// noinline. flatten pulls the members into the body, where their constant outcomes can turn each
// switch into a direct jump.
__attribute__((noinline, flatten)) int RunInline(VMFrame* frame, uint8_t** spInOut) {
  // Where to go for an instruction word, by its first byte. VM_GO indexes it with the word shifted
  // right by 24, so 0x9E000000 gives 0x9E and lands on popz. With 256 entries there is a slot for
  // each value of a byte, and the jump needs no range test.
  static const void* table[256];
  // Where to go for a decoded step: five banks of VMF_KINDS labels, one after the other. Bank 0 is
  // for a variable whose place is still to be tested, bank 1 for an argument, 2 for a local, 3 for
  // a variable of self and 4 for an argument built-in. The slot is bank * VMF_KINDS + kind; with
  // 100 kinds, say, kind 7 of a local would be slot 207. A new kind must be given a label in bank
  // 0, since a slot nobody fills keeps the null of static storage.
  static const void* steps[5 * VMF_KINDS];
  // The address of a label can be taken only inside its own function, so the tables are filled
  // here on the first call rather than by an initializer elsewhere. Filling runs no step, so the
  // work is done before any code of the block can call back into this loop.
  static bool ready = false;
  if (!ready) {
    // The labels are listed as data, (index, label) pairs, and set by one loop.
    struct Entry {
      // The slot to fill: the first byte for a word, or the kind for a step. For steps it is
      // counted from the start of a bank, and the loops below add the bank's offset.
      int32_t at;
      const void* label;
    };
// Turns a list line into one pair, so X(push, 0xC0, Push) becomes {0xC0, &&push}. The variadic
// tail swallows the member, which the table does not need, and lets the same macro take the alias
// lines, which have no member at all.
#define VM_WORD_ENTRY(label, first, ...) {first, &&label},
    // The eleven words and five further first bytes share one array, since an alias is just a
    // second slot with the same label: 0x08, 0x0C and 0x0D go to arithmetic, and 0xB6, 0xB7 and
    // 0xB8 to branch. The aliases are kept in their own list because expanding them with VM_LABEL
    // as well would define those two labels more than once.
    static const Entry kWords[] = {VM_INLINE_WORDS(VM_WORD_ENTRY) VM_INLINE_WORD_ALIASES(VM_WORD_ENTRY)};
#undef VM_WORD_ENTRY
// The kind may be an expression, as in VMF_VAR_K_SET_BRANCH + 2, and is evaluated as the pair's
// index. The members are dropped here too, commas included.
#define VM_STEP_ENTRY(label, kind, ...) {kind, &&label},
    // In the numeric compare families that have a label for each comparison, the offset is one
    // less than the template's number: + 0 is comparison 1 and + 5 is comparison 6. The string
    // family differs, as it has only comparisons 3 and 4, at + 0 and + 1. The six kinds of a
    // family must therefore stay consecutive and in this order.
    static const Entry kSteps[] = {VM_INLINE_STEPS(VM_STEP_ENTRY)};
    // Steps of an argument, a local and a variable of self: the same, less
    // the test of where the variable lives, where the loop has such a form.
    static const Entry kArgSteps[] = {VM_INLINE_ARG_STEPS(VM_STEP_ENTRY)};
    // A local has forms an argument lacks, such as the stores and the comparisons with a second
    // variable or with the value beneath, but none for the fused calls and returns. Those kinds
    // keep the general label copied from bank 0, which tests the place of the variable itself.
    static const Entry kLocalSteps[] = {VM_INLINE_LOCAL_STEPS(VM_STEP_ENTRY)};
    // Only the push and the three arithmetic stores have a form for self; every other kind in this
    // bank runs the general label.
    static const Entry kSelfSteps[] = {VM_INLINE_SELF_STEPS(VM_STEP_ENTRY)};
    // This list is laid over a bank that starts out as byWord, not as a copy of the general
    // labels, so a kind left out is run from its word. The fused multiply and call is one such
    // kind: addition and subtraction before a call are listed, multiplication is not.
    static const Entry kArgumentSteps[] = {VM_INLINE_ARGUMENT_STEPS(VM_STEP_ENTRY)};
#undef VM_STEP_ENTRY
    // Has to come before the words are set, as it writes the whole table. The sixteen first bytes
    // listed above are then overwritten, and the other 240 keep slow, so an unlisted word still
    // has a label to jump to.
    for (const void*& entry : table) entry = &&slow;
    // The first bytes in the two word lists are all different, so the order of the entries does
    // not matter. If two lines named the same byte, the later one would silently win.
    for (const Entry& e : kWords) table[e.at] = e.label;
    // Fills bank 0 alone. The lines down to the copy loop complete this bank with kinds that share
    // a label, and they must stay ahead of that loop, or the other banks would inherit unfilled
    // slots.
    for (const Entry& e : kSteps) steps[e.at] = e.label;
    // This kind has no line of its own in the list, as a second line with the same label would
    // define the label twice. The slot is copied from the one set just above, so it must follow
    // the loop over kSteps.
    steps[VMF_VAR_S_ADD_STORE] = steps[VMF_STRING_STORE_LOCAL];  // one label stores or appends a string
    // (one label adds, subtracts or multiplies the value beneath and a variable)
    steps[VMF_VALUE_VAR_SUB] = steps[VMF_VALUE_VAR_MUL] = steps[VMF_VALUE_VAR_ADD];
    // (one label stores an element into a local, alone or with the value beneath)
    steps[VMF_VAR_ELEMENT_ADD_LOCAL] = steps[VMF_VAR_ELEMENT_SUB_LOCAL] = steps[VMF_VAR_ELEMENT_MUL_LOCAL] =
        steps[VMF_VAR_ELEMENT_LOCAL];
    // The same sharing for the form that reads its element through a local. Here the list names
    // the add kind, so that slot is the source, and the label is a different instance of the
    // member, VarElementIntoLocal<true>.
    steps[VMF_LOCAL_ELEMENT_SUB_LOCAL] = steps[VMF_LOCAL_ELEMENT_MUL_LOCAL] = steps[VMF_LOCAL_ELEMENT_ADD_LOCAL];
    // Banks 1 to 3 start as copies of bank 0, so a kind without a special form falls back to the
    // label that tests where the variable lives: the slot for VMF_RET_VAR in the bank of locals,
    // for example, stays retVar. Bank 4 is left out because it gets a different default further
    // down.
    for (int where = 1; where < 4; ++where)
      for (int k = 0; k < VMF_KINDS; ++k) steps[where * VMF_KINDS + k] = steps[k];
    // Replaces the copied labels where an argument has its own form: slot VMF_KINDS + VMF_PUSH_VAR
    // changes from pushVar to pushArg. It must follow the copy, which would otherwise put the
    // general labels back.
    for (const Entry& e : kArgSteps) steps[VMF_KINDS + e.at] = e.label;
    // For the comparison of two variables this sets only the first of six slots, since the list
    // names the family once. The loop over kOneLabelCompares spreads it to the other five.
    for (const Entry& e : kLocalSteps) steps[2 * VMF_KINDS + e.at] = e.label;
    // With this the special forms of banks 1 to 3 are in place, which the loop over the compare
    // families relies on.
    for (const Entry& e : kSelfSteps) steps[3 * VMF_KINDS + e.at] = e.label;
    // The compare families whose one label serves all six kinds (the step's
    // kind tells them apart), at each place that has the family's label.
    static const int32_t kOneLabelCompares[] = {VMF_SET_BRANCH, VMF_VAR_VAR_SET_BRANCH, VMF_VAR_ELEMENT_SET_BRANCH};
    // Copies the label at a family's first kind to the five kinds after it, bank by bank. It runs
    // after the special forms so that it picks up the right source: for bank 2 and offset 3, the
    // slot of VMF_VAR_VAR_SET_BRANCH + 3 gets varVarCompareBranchLocal, while in bank 1, which has
    // no such form, it gets varVarCompareBranch. Run earlier, it would leave the last five kinds
    // of a local on the general label.
    for (int where = 0; where < 4; ++where)
      for (const int32_t first : kOneLabelCompares)
        for (int k = 1; k < 6; ++k) steps[where * VMF_KINDS + first + k] = steps[where * VMF_KINDS + first];
    // The default of bank 4 is to run the step's first instruction from its word, rather than to
    // use a general label that was not written for an argument built-in. It covers the whole bank,
    // so the three assignments that follow must stay below it.
    for (int k = 0; k < VMF_KINDS; ++k) steps[4 * VMF_KINDS + k] = &&byWord;
    // Puts the forms made for an argument built-in over the byWord default. Kinds whose shared
    // label can also serve this bank are added one by one after it, taken from bank 0.
    for (const Entry& e : kArgumentSteps) steps[4 * VMF_KINDS + e.at] = e.label;
    steps[4 * VMF_KINDS + VMF_PUSH_ARGS_CALL] = steps[VMF_PUSH_ARGS_CALL];  // (the pushes, whatever the first reads)
    // (the label of a variable and the value beneath reads an argument built-in too)
    steps[4 * VMF_KINDS + VMF_VALUE_VAR_ADD] = steps[4 * VMF_KINDS + VMF_VALUE_VAR_SUB] =
        steps[4 * VMF_KINDS + VMF_VALUE_VAR_MUL] = steps[VMF_VALUE_VAR_ADD];
    // Published once every slot has its final label. The loop itself does not index this table
    // when it dispatches: it jumps through the handler held in each step, so those handlers have
    // to be labels of this function. The array is static, so the pointer stays valid after the
    // call returns.
    g_VMStepLabels = steps;
#if defined(TESSARO_STEP_COUNTS)
// The # operator turns the label into a string, so a step is counted under the very name its label
// has in the list. Names are kept by kind alone, without the bank: an add on a local is named
// varConstAdd, not varConstAddLocal.
#define VM_STEP_NAME(label, kind, ...) g_StepCounts.names[kind] = #label;
    // Expands to one assignment for each line of the list. Kinds that borrow another kind's label
    // get no name from it, which is why the lines below supply them.
    VM_INLINE_STEPS(VM_STEP_NAME)
#undef VM_STEP_NAME
    g_StepCounts.names[VMF_VAR_S_ADD_STORE] = "appendStringStep";
    // The six kinds of such a family take the name of the first, so the name alone does not tell
    // which comparison was run. It needs the names set by the list, and so comes after it.
    for (const int32_t first : kOneLabelCompares)
      for (int k = 1; k < 6; ++k) g_StepCounts.names[first + k] = g_StepCounts.names[first];
    // Kinds that share a label but do different arithmetic get names of their own. The add kind
    // keeps the name from the list, valueVarArithmetic, so that name stands for additions only.
    g_StepCounts.names[VMF_VALUE_VAR_SUB] = "valueVarSub";
    g_StepCounts.names[VMF_VALUE_VAR_MUL] = "valueVarMul";
    // The plain store into a local is already named varElementIntoLocal by the list; these three
    // are the forms that combine the element with the value beneath.
    g_StepCounts.names[VMF_VAR_ELEMENT_ADD_LOCAL] = "varElementAddIntoLocal";
    g_StepCounts.names[VMF_VAR_ELEMENT_SUB_LOCAL] = "varElementSubIntoLocal";
    g_StepCounts.names[VMF_VAR_ELEMENT_MUL_LOCAL] = "varElementMulIntoLocal";
    // The add kind of this family is the one in the list and so appears as localElementIntoLocal,
    // without the word Add that the family above has.
    g_StepCounts.names[VMF_LOCAL_ELEMENT_SUB_LOCAL] = "localElementSubIntoLocal";
    g_StepCounts.names[VMF_LOCAL_ELEMENT_MUL_LOCAL] = "localElementMulIntoLocal";
#endif
    // Set last, once both tables are filled and the pointer is published; from then on neither
    // table is written again.
    ready = true;
  }
  // All state of the run is in this one local record: position, step index, current word and the
  // bounds they are checked against. Labels pass nothing else to one another, so a member that
  // hands over to a tail must leave what the tail needs in L. No statement of this function stores
  // the position or stack pointer after a return outcome, so writing them back is up to the
  // record.
  InlineLoop L(frame, spInOut);

// The first entry falls into this label, and Go::Reload comes back to it, so starting a run and
// picking up the frame afresh go through the same member. It stands after the declaration of L, so
// a jump back here keeps the existing record and does not construct it again.
reload:
  // A Dispatch outcome first compares position and index with their limits: at pc 12 of a length
  // of 12 it goes to sync. Otherwise a step of kind VMF_WORD jumps by its word's first byte and
  // any other by its handler. Control never runs from one label into the next, because each case
  // jumps or returns; the end of the switch is marked unreachable, so a value of Go without a case
  // would be undefined behaviour. The lists below must together name each label once.
  VM_GO(Reload)
  VM_INLINE_STEPS(VM_LABEL)
  VM_INLINE_ARG_STEPS(VM_LABEL)
  VM_INLINE_LOCAL_STEPS(VM_LABEL)
  VM_INLINE_SELF_STEPS(VM_LABEL)
  VM_INLINE_ARGUMENT_STEPS(VM_LABEL)
  VM_INLINE_WORDS(VM_LABEL)
  VM_INLINE_TAILS(VM_TAIL)
}

#undef VM_TAIL
#undef VM_LABEL
#undef VM_GO
#undef VM_COUNT_WORD
#undef VM_COUNT_STEP

#undef VM_INLINE_TAILS
#undef VM_INLINE_WORD_ALIASES
#undef VM_INLINE_WORDS
#undef VM_INLINE_ARGUMENT_STEPS
#undef VM_INLINE_SELF_STEPS
#undef VM_INLINE_LOCAL_STEPS
#undef VM_INLINE_ARG_STEPS
#undef VM_INLINE_STEPS
#undef VM_STEP_VAR_WHERE
#undef VM_STEP_LOCAL
#undef VM_STEP_ARG
#undef VM_VAR_AT
#undef VM_STEP_VAR
#undef VM_STEP
#undef VM_NEXT
#undef VM_DISPATCH
#undef VM_LOW
#undef VM_TAG
#undef VM_INLINE

}  // namespace vm_frame
