// Interpreter handlers of control flow: branches, calls of built-ins and
// scripts (scripts stay in the loop on the value stack), calls of values,
// "ret" and "exit", and the debug_get_callstack built-in.
#include <cstring>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/GC.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debugger.h"
#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecFrame.h"
#include "Files/Code/VM_ExecInternal.h"
#include "Files/Code/VM_ExecMethod.h"
#include "Platform/Profiler.h"
#include "Platform/EngineOptions.h"
#include "Platform/Console.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Script/Script.h"
#include "Platform/Timing.h"

uint32_t g_BranchCounter = 0;

namespace {

// Blocks of 4096 branches left before a bounded run ends; -1: unbounded.
int64_t s_branchBlocksLeft = -1;

// Every 4096th branch: the window's events (a long script keeps the window
// answering; the pump the entry installs does nothing off the main thread),
// and the bound of a bounded run.
void BranchBlock(VMFrame* f) {
  Timing_RunMessagePump();
  if (s_branchBlocksLeft < 0) return;
  if (s_branchBlocksLeft > 0) --s_branchBlocksLeft;
  if (s_branchBlocksLeft == 0) VM_Error(f, "Execution Error - the code ran past its instruction budget");
}

// The stack-trace head the interpreter's records hang on: the compiled
// game's when there is one, else the interpreter's own.
StackTraceRecord* s_ownHead = nullptr;
StackTraceRecord** TraceHead() {
  return g_pCompiledGame && g_pCompiledGame->stackTraceHead ? g_pCompiledGame->stackTraceHead : &s_ownHead;
}

uint8_t* Branch(uint32_t word, VMFrame* f) {
  const int32_t delta = int32_t(word << 9) >> 9;
  VM_JumpTo(f, int64_t(f->currentOffset) + 4 * int64_t(delta));
  if (((++g_BranchCounter) & 4095) == 0) BranchBlock(f);  // after the jump: an error ends the run
  return nullptr;
}

// Puts the call's result in place of its arguments (args at sp, argc of them).
uint8_t* ReplaceArgs(uint8_t* sp, int32_t argc, RValue* result) {
  // (The arguments lie inside the frame's block, as their pop checked: one
  // look-up finds all their tags. Each is released where a value starts.)
  const uint8_t* const tags = VM_TagOf(sp);
  for (int32_t i = 0; tags && i < argc; ++i) {
    if (tags[4 * i] != 1) continue;
    RValue a;
    std::memcpy(&a, sp + 16 * i, sizeof a);
    RValue_Free(&a);
  }
  uint8_t* top = sp + 16 * argc - 16;
  VM_Store(top, *result);
  return top;
}

// Calls a built-in row with argc arguments at sp.
uint8_t* CallRow(int32_t id, int32_t argc, uint8_t* sp, VMFrame* f) {
  BuiltinFunction* row = Function_GetRow(id);
  if (!row || !row->routine) {
    VM_Error(f, "DoCall :: built-in function %d does not exist", id);
    return sp;
  }
  if (!VM_CheckPop(sp, 16 * argc, f)) return sp;
  VM_CheckArguments(sp, argc);
  return VM_CallRowChecked(row, id, argc, sp, f);
}

}  // namespace

namespace {

// Runs the row on the argc values at args (8-aligned; at sp on the stack)
// with the built-in's call record, its name for errors and its profile
// section, giving its result in *result; the state a throw passes through
// is put back.
inline void RunRow(BuiltinFunction* row, int32_t id, int32_t argc, const uint8_t* sp, RValue* args, VMFrame* f,
                   RValue* result) {
  const int64_t owner = g_CurrentArrayOwner;
  StackTraceRecord** head = TraceHead();
  StackTraceRecord record{*head, row->name, -1};
  *head = &record;
  const uint8_t* const outerArgs = f->builtinArgs;
  f->builtinArgs = sp;
  try {
    ProfilerScope section(PROFILE_BUILTIN, id);
    RunningBuiltinScope running(row);
    row->routine(result, f->self, f->other, argc, args);
  } catch (...) {
    f->builtinArgs = outerArgs;
    *head = record.previous;
    g_CurrentArrayOwner = owner;
    g_VMCurrentFrame = f;
    RValue_Free(result);
    throw;
  }
  f->builtinArgs = outerArgs;
  *head = record.previous;
  g_VMCurrentFrame = f;
  TempString_Reset();
  g_CurrentArrayOwner = owner;
}

}  // namespace

uint8_t* VM_CallRowChecked(BuiltinFunction* row, int32_t id, int32_t argc, uint8_t* sp, VMFrame* f) {
  // Values are read in place: arguments must be 8-aligned.
  uint8_t* args = sp;
  if (reinterpret_cast<uintptr_t>(args) & 7) {
    args -= 4;
    VM_Move(args, sp, 16 * argc);
  }
  RValue result = RValue_MakeReal(0);
  RunRow(row, id, argc, sp, reinterpret_cast<RValue*>(args), f, &result);
  if (args != sp) VM_Move(sp, args, 16 * argc);
  if (g_JSUnwinding) {
    RValue_Free(&result);
    return sp;
  }
  return ReplaceArgs(sp, argc, &result);
}

VMBuiltinCall VM_CallBuiltinInPlace(int32_t id, int32_t argc, uint8_t* sp, VMFrame* f) {
  BuiltinFunction* const row = Function_GetRow(id);
  if (!row || !row->routine) return {nullptr, false};
  // What the fast loop keeps of the frame, to tell whether the call changed it.
  const int32_t pc = f->pc, index = f->preparedIndex;
  const uint8_t* const block = f->stackBlock;
  const QBObjectBase* const locals = f->locals;
  const RValue* const slots = locals ? locals->m_yyvars : nullptr;
  const int32_t slotCount = locals ? locals->m_numVars : 0;
  auto* const args = reinterpret_cast<RValue*>(sp);
  RValue result = RValue_MakeReal(0);
  RunRow(row, id, argc, sp, args, f, &result);
  if (g_JSUnwinding) {
    RValue_Free(&result);
    return {sp, false};
  }
  // Reals, the commonest arguments, own nothing: only other kinds are released.
  for (int32_t i = 0; i < argc; ++i)
    if (rvalue_detail::NeedsRelease(args[i].kind)) RValue_FreeSlow(&args[i]);
  uint8_t* const top = sp + 16 * argc - 16;
  std::memcpy(top, &result, sizeof result);
  vm_fast::TagValue(f->tags + ((top - f->stackBlock) >> 2));
  const bool kept = !f->ending && f->pc == pc && f->preparedIndex == index && f->stackBlock == block &&
                    f->locals == locals && (!locals || (locals->m_yyvars == slots && locals->m_numVars == slotCount)) &&
                    f->globalObject == g_GlobalObject && f->vm->m_fastEpoch == g_VMCodeEpoch;
  return {top, kept};
}

namespace {

uint8_t* CallScriptId(int32_t id, int32_t argc, uint8_t* sp, VMFrame* f) {
  CScript* script = Script_Get(id - FUNCTION_ID_SCRIPT);
  if (!script) {
    VM_Error(f, "call to non-existent script\n");
    return sp;
  }
  if (!VM_CheckPop(sp, 16 * argc, f)) return sp;
  CCode* code = script->GetCode();
  if ((!code || !code->m_pVM || code->m_pVM->m_size <= 0) && script->m_compiled && script->m_compiled->function) {
    RValue* argv[64];
    if (argc > 64) {
      VM_Error(f, "DoCall :: too many arguments (%d)", argc);
      return sp;
    }
    VM_CheckArguments(sp, argc);
    uint8_t* args = sp;
    if (reinterpret_cast<uintptr_t>(args) & 7) {
      args -= 4;
      VM_Move(args, sp, 16 * argc);
    }
    for (int32_t i = 0; i < argc; ++i) argv[i] = reinterpret_cast<RValue*>(args) + i;
    RValue result = RValue_MakeReal(0);
    script->m_compiled->function(f->self, f->other, &result, argc, argv);
    g_VMCurrentFrame = f;
    if (args != sp) VM_Move(sp, args, 16 * argc);
    return ReplaceArgs(sp, argc, &result);
  }
  if (g_EngineOptions.Trace && code && code->m_pVM && code->m_pVM->m_size > 0)
    g_ReleaseConsole->Output("script call = %s\n", script->m_name ? script->m_name : "<script>");
  return VM_CallScriptCode(code, argc, sp, f, nullptr);
}

// Calls an extension function (ids 500000 and up) with argc arguments at sp.
uint8_t* CallExtension(int32_t id, int32_t argc, uint8_t* sp, VMFrame* f) {
  if (id < 500000 || !VM_CheckPop(sp, 16 * argc, f)) {
    if (id < 500000) VM_Error(f, "DoCall :: function %d does not exist", id);
    return sp;
  }
  VM_CheckArguments(sp, argc);
  uint8_t* args = sp;
  if (reinterpret_cast<uintptr_t>(args) & 7) {
    args -= 4;
    VM_Move(args, sp, 16 * argc);
  }
  RValue result = RValue_MakeReal(0);
  bool called;
  try {
    called = Function_CallExtension(id, &result, f->self, f->other, argc, reinterpret_cast<RValue*>(args));
  } catch (...) {
    g_VMCurrentFrame = f;
    RValue_Free(&result);
    throw;
  }
  g_VMCurrentFrame = f;
  if (args != sp) VM_Move(sp, args, 16 * argc);
  if (!called) {
    RValue_Free(&result);
    VM_Error(f, "DoCall :: extension function %d is not available", id);
    return sp;
  }
  return ReplaceArgs(sp, argc, &result);
}

// The arguments of a call of a function value: a bound function's
// "[[BoundArgs]]" elements (copies) come first, then the passed arguments.
struct BoundArguments {
  BoundArguments(const RValue& method, int32_t argc, RValue** passed) : count(argc), argv(passed) {
    if (method.Kind() != VALUE_OBJECT || !method.pObj || method.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
    auto* ref = static_cast<CScriptRef*>(method.pObj);
    if (ref->m_boundSelf.Kind() != VALUE_OBJECT || !ref->m_boundSelf.pObj) return;
    const RValue* list = ref->FindValue("[[BoundArgs]]");
    if (!list || list->Kind() != VALUE_OBJECT || !list->pObj) return;
    const QBObjectBase* store = JS_ElementStore(list->pObj);
    if (!store || store->m_numVars <= 0 || !store->m_yyvars) return;
    const int32_t n = store->m_numVars;
    values.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      const RValue& e = store->m_yyvars[i];
      if (e.Kind() == VALUE_UNSET) RValue_SetUndefined(&values[size_t(i)]);
      else RValue_Copy(&values[size_t(i)], &e);
    }
    pointers.resize(size_t(n + argc));
    for (int32_t i = 0; i < n; ++i) pointers[size_t(i)] = &values[size_t(i)];
    for (int32_t i = 0; i < argc; ++i) pointers[size_t(n + i)] = passed[i];
    count = n + argc;
    argv = pointers.data();
  }
  ~BoundArguments() {
    for (RValue& v : values) RValue_Free(&v);
  }
  BoundArguments(const BoundArguments&) = delete;
  BoundArguments& operator=(const BoundArguments&) = delete;
  int32_t count;
  RValue** argv;
  std::vector<RValue> values;
  std::vector<RValue*> pointers;
};

// Calls a method value of script code or of a built-in routine whose
// arguments (argc of them, at args on the stack, none bound in front) are all
// plain values, as VM_CallMethod does but with the arguments where they lie:
// the copies it would make are their bytes, and what the callee stores into
// them is released with the call's stack. False: not such a call.
bool CallMethodInPlace(CInstance* self, CInstance* other, RValue* result, const RValue& method, int32_t argc,
                       RValue* args) {
  if (method.Kind() != VALUE_OBJECT || !method.pObj || method.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return false;
  auto* ref = static_cast<CScriptRef*>(method.pObj);
  if (ref->m_callNative) return false;
  if (const auto* script = static_cast<const CScript*>(ref->m_callScript))
    if (script->m_compiled && script->m_compiled->function) return false;
  for (int32_t i = 0; i < argc; ++i)
    if (rvalue_detail::NeedsCopyWork(args[i].kind)) return false;
  RValue_Free(result);
  RValue_SetUndefined(result);
  VM_CallScriptRef(ref, &method, VM_MethodSelf(ref, self), other, result, argc, args);
  return true;
}

// True when the code opens a with-block (ended with its own activation).
bool OpensWithBlocks(const CCode* code) {
  const VMBuffer* vm = code->m_pVM;
  for (int32_t i = 0; i < vm->m_instructionCount; ++i)
    if (vm->m_pHandlers[i] == &VM_DoPushEnv) return true;
  return false;
}

// True when the code opens no with-block. The calling step keeps the answer
// (the callee it was found for) while the caller's decoded steps are current.
bool OpensNoWithBlocks(CCode* code, VMFrame* f) {
  VMFastStep* step = nullptr;
  VMBuffer* const vm = f->vm;
  const int32_t at = f->preparedIndex - 1;
  if (vm && vm->m_pFast && vm->m_fastEpoch == g_VMCodeEpoch && at >= 0 && at < vm->m_instructionCount) {
    step = static_cast<VMFastStep*>(vm->m_pFast) + at;
    if ((step->kind != VMF_WORD && step->kind != VMF_CALL_VALUE) || step->pc != f->currentOffset) step = nullptr;
    else if (step->callee == code && step->calleeVM == code->m_pVM) return true;
  }
  if (OpensWithBlocks(code)) return false;
  // (A call.v step's callee is what FindLeanMethod found.)
  if (step && step->kind == VMF_WORD) {
    step->callee = code;
    step->calleeVM = code->m_pVM;
  }
  return true;
}

// The decoded step at which code of block cvm (its steps current) starts,
// or null when its offset names no instruction of the block.
VMFastStep* StartStep(const CCode* code, const VMBuffer* cvm) {
  const int32_t start = code->m_offset;
  if (uint32_t(start) >= uint32_t(cvm->m_size & ~3) || (start & 3)) return nullptr;
  const int32_t startIndex = cvm->m_pOffsetMap[start >> 2];
  if ((startIndex == 0 && start != 0) || startIndex >= cvm->m_instructionCount) return nullptr;
  return static_cast<VMFastStep*>(cvm->m_pFast) + startIndex;
}

// Finds whether the method value's code can be entered the lean way at the
// step (see VM_LeanMethodCall) and keeps the answer in the step: the code and
// its buffer when it opens no with-blocks (as OpensNoWithBlocks keeps them),
// and the start step when the answer is yes.
bool FindLeanMethod(VMFastStep* step, CCode* code) {
  step->callee = nullptr;
  step->calleeVM = nullptr;
  step->calleeStart = nullptr;
  if (!code || !code->m_pVM || !code->m_pVM->m_pBuffer || code->m_pVM->m_size <= 0 || (code->m_argFlags & 3) ||
      (code->m_pVM->m_args & 0x1FFF) > 64 || code->m_argCount > 64)
    return false;
  VMBuffer* const cvm = code->m_pVM;
  if (!cvm->m_pHandlers) cvm->Prepare();
  if (!cvm->m_pHandlers || OpensWithBlocks(code)) return false;
  step->callee = code;
  step->calleeVM = cvm;
  if (!cvm->m_pFast) VM_FastSteps(cvm);
  if (!cvm->m_pFast || cvm->m_fastEpoch != g_VMCodeEpoch || cvm->m_usesLocals) return false;
  step->calleeStart = StartStep(code, cvm);
  return step->calleeStart != nullptr;
}

// The prepared bytecode of a method value that runs as a script call inside
// the activation, its call the same as in an activation of its own (see
// VM_InFrameMethodRef): at most 64 declared arguments, code that makes no
// arguments object and opens no with-block. Null: the call goes the general
// way.
CCode* InFrameMethodCode(const RValue& method, const RValue& selfValue, VMFrame* f) {
  // (Past the nesting limit of calls the general way raises its error.)
  if (!JS_CallNestingHasRoom()) return nullptr;
  const CScriptRef* ref = VM_InFrameMethodRef(method, selfValue);
  if (!ref) return nullptr;
  const auto* script = static_cast<const CScript*>(ref->m_callScript);
  CCode* code = script->m_code;
  if (!code || !code->m_pVM || !code->m_pVM->m_pBuffer || code->m_pVM->m_size <= 0 || (code->m_argFlags & 3) ||
      (code->m_pVM->m_args & 0x1FFF) > 64 || code->m_argCount > 64)
    return nullptr;
  if (!code->m_pVM->m_pHandlers) code->m_pVM->Prepare();
  if (!code->m_pVM->m_pHandlers || !OpensNoWithBlocks(code, f)) return nullptr;
  return code;
}

// Calls the method value at sp (its self value beneath, then argc checked
// arguments) whose code InFrameMethodCode gave, inside the activation: the
// self its own activation would have, the arguments padded to the function's
// "length", a locals object of its own (made when the code asks for it, when
// its bytecode never reaches it). Gives the callee's stack start.
uint8_t* EnterMethodInFrame(CCode* code, const RValue& method, const RValue& selfValue, int32_t argc, uint8_t* sp,
                            VMFrame* f) {
  auto* ref = static_cast<CScriptRef*>(method.pObj);
  CInstance* self = f->self;
  if (QBObjectBase* const o = VM_TargetObject(&selfValue)) self = reinterpret_cast<CInstance*>(o);
  self = VM_MethodSelf(ref, self);
  const int32_t length = JS_DeclaredCount(ref);
  int32_t count = length > argc ? length : argc;
  if (16 * int64_t(count) > kVMBlockSize / 2) count = kVMBlockSize / 32;  // as an activation's entry limits it
  QBObjectBase* locals = nullptr;
  if (code->m_pVM->m_usesLocals || ref->m_functionValue.Kind() == VALUE_OBJECT) {
    locals = VM_NewMethodLocals(code);
    if (ref->m_functionValue.Kind() == VALUE_OBJECT) locals->m_pEnclosingScope = ref->m_functionValue.pObj;
  }
  // The method and self values hold nothing to release: the call record takes their place.
  VM_Forget(sp);
  VM_Forget(sp + 16);
  uint8_t* entered = nullptr;
  try {
    entered = VM_EnterMethodCode(code, argc, count, sp + 32, f, self, locals);
  } catch (...) {
    VM_FreeMethodLocals(locals);
    throw;
  }
  if (!entered) {
    VM_FreeMethodLocals(locals);
    return sp + 32;
  }
  return entered;
}

}  // namespace

bool VM_FindLeanMethod(VMFastStep* step, CCode* code) { return FindLeanMethod(step, code); }

bool VM_LeanMethodCall(VMFastStep* step, const uint8_t* sp, VMFrame* f, CInstance** selfOut, bool* stackRoom) {
  // The checks of the general way's look at the method (what it finds in the
  // code kept), the nesting of calls last: it counts the call.
  RValue method, selfValue;
  std::memcpy(static_cast<void*>(&method), sp, sizeof method);
  std::memcpy(static_cast<void*>(&selfValue), sp + 16, sizeof selfValue);
  CScriptRef* const ref = VM_InFrameMethodRef(method, selfValue);
  if (!ref) return false;
  const auto* script = static_cast<const CScript*>(ref->m_callScript);
  // (A locals object the method's scope encloses goes the general way.)
  if (ref->m_functionValue.Kind() == VALUE_OBJECT) return false;
  CCode* const code = script->m_code;
  if (__builtin_expect(!code || code != step->callee || code->m_pVM != step->calleeVM ||
                           step->calleeVM->m_fastEpoch != g_VMCodeEpoch,
                       0)) {
    if (!VM_FindLeanMethod(step, code)) return false;
  } else if (!step->calleeStart) {
    return false;  // found before to go the general way
  }
  // (What the code says of its arguments and locals, read again.)
  const VMBuffer* const cvm = step->calleeVM;
  if ((code->m_argFlags & 3) || cvm->m_usesLocals || (cvm->m_args & 0x1FFF) > step->count ||
      code->m_argCount > step->count)
    return false;
  if (VM_MayDeclareCount(ref) && JS_DeclaredCount(ref) > step->count) return false;
  // (Room once found at the caller's depth stays: the check keeps the lowest
  // frame it found with room.)
  if (__builtin_expect(!*stackRoom, 0)) {
    if (!JS_CallNestingHasRoom()) return false;
    *stackRoom = true;
  } else if (g_JSCallNesting >= kJSMaxCallNesting) {
    return false;
  }
  ++g_JSCallNesting;
  // The self its own activation would have (as VM_MethodSelf gives it: the
  // bound self when there is one).
  CInstance* self = f->self;
  if ((selfValue.Kind() == VALUE_OBJECT || selfValue.Kind() == VALUE_PTR) && selfValue.pObj)
    self = reinterpret_cast<CInstance*>(selfValue.pObj);
  if (ref->m_boundSelf.Kind() == VALUE_OBJECT && ref->m_boundSelf.pObj)
    self = reinterpret_cast<CInstance*>(ref->m_boundSelf.pObj);
  *selfOut = self;
  return true;
}

bool VM_FindLeanScript(VMFastStep* step, CCode* callee, int32_t argc) {
  step->callee = nullptr;
  VMBuffer* const cvm = callee ? callee->m_pVM : nullptr;
  // A prepared block never run here is decoded now (a decoded one that is
  // out of date is left to the reload after the general entry).
  if (cvm && cvm->m_pHandlers && !cvm->m_pFast) VM_FastSteps(cvm);
  if (!cvm || !cvm->m_pHandlers || !cvm->m_pFast || cvm->m_fastEpoch != g_VMCodeEpoch || argc > 64 ||
      vm_frame::DeclaredArguments(callee) != argc)
    return false;
  VMFastStep* const start = StartStep(callee, cvm);
  if (!start) return false;
  step->callee = callee;
  step->calleeVM = cvm;
  // (A callee whose bytecode reaches its locals gets its own object at entry, as OwnLocals makes it.)
  step->calleeLocalsBorrowed = (callee->m_argFlags & 4) ? 1 : cvm->m_usesLocals ? 0 : -1;
  step->calleeStart = start;
  return true;
}

VMBranchBudgetScope::VMBranchBudgetScope(uint32_t branches) : m_saved(s_branchBlocksLeft) {
  s_branchBlocksLeft = int64_t(branches / 4096) + 1;
}
VMBranchBudgetScope::~VMBranchBudgetScope() { s_branchBlocksLeft = m_saved; }

uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  Branch(word, f);
  return sp;
}

uint8_t* VM_DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  if (!VM_CheckPop(sp, 4, f)) return sp;
  const int32_t b = VM_Load<int32_t>(sp);
  if (b) Branch(word, f);
  else if (((++g_BranchCounter) & 4095) == 0) BranchBlock(f);
  return sp + 4;
}

uint8_t* VM_DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  if (!VM_CheckPop(sp, 4, f)) return sp;
  const int32_t b = VM_Load<int32_t>(sp);
  if (!b) Branch(word, f);
  else if (((++g_BranchCounter) & 4095) == 0) BranchBlock(f);
  return sp + 4;
}

uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  return CallRow(VM_Load<int32_t>(operand), int32_t(word & 0xFFFF), sp, f);
}

uint8_t* VM_CallScript(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  return CallScriptId(VM_Load<int32_t>(operand), int32_t(word & 0xFFFF), sp, f);
}

uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
  const int t = (word >> 16) & 0xF;
  int32_t argc = int32_t(word & 0xFFFF);
  if (t == VT_I && (word & 0x40000000u)) {
    const int32_t id = VM_Load<int32_t>(operand);
    if (id >= 0 && id < FUNCTION_ID_SCRIPT) return CallRow(id, argc, sp, f);
    if (id >= FUNCTION_ID_SCRIPT && id < 499999) return CallScriptId(id, argc, sp, f);
    if (id == 499999) {
      if (argc < 1 || !VM_CheckPop(sp, 16 * argc, f)) {
        if (argc < 1) VM_Error(f, "call to non-existent script\n");
        return sp;
      }
      RValue top = VM_Load<RValue>(sp);
      int32_t script = RValue_ToInt32(&top);
      VM_Forget(sp);
      RValue_Free(&top);
      if (script < FUNCTION_ID_SCRIPT) script += FUNCTION_ID_SCRIPT;
      return CallScriptId(script, argc - 1, sp + 16, f);
    }
    return CallExtension(id, argc, sp, f);
  }
  if (t == VT_V) {
    // From the top: the function value, the self value, then the arguments.
    if (!VM_CheckPop(sp, 32 + 16 * argc, f)) return sp;
    RValue method = VM_Load<RValue>(sp), selfValue = VM_Load<RValue>(sp + 16);
    uint8_t* args = sp + 32;
    RValue* argv[64];
    if (argc > 64) {
      VM_Error(f, "DoCall :: too many arguments (%d)", argc);
      return sp;
    }
    VM_CheckArguments(args, argc);
    if (CCode* code = InFrameMethodCode(method, selfValue, f))
      return EnterMethodInFrame(code, method, selfValue, argc, sp, f);
    uint8_t* aligned = args;
    if (reinterpret_cast<uintptr_t>(aligned) & 7) {
      aligned -= 4;
      VM_Move(aligned, args, 16 * argc);
    }
    for (int32_t i = 0; i < argc; ++i) argv[i] = reinterpret_cast<RValue*>(aligned) + i;
    // A bound function value puts its bound arguments in front of the passed ones.
    BoundArguments bound(method, argc, argv);
    CInstance* self = f->self;
    if (QBObjectBase* const o = VM_TargetObject(&selfValue)) self = reinterpret_cast<CInstance*>(o);
    RValue result;
    RValue_SetUndefined(&result);
    try {
      if (bound.count != argc ||
          !CallMethodInPlace(self, f->other, &result, method, argc, reinterpret_cast<RValue*>(aligned)))
        VM_CallMethod(self, f->other, &result, bound.count, &method, bound.argv);
    } catch (...) {
      g_VMCurrentFrame = f;
      if (aligned != args) VM_Move(args, aligned, 16 * argc);
      throw;
    }
    g_VMCurrentFrame = f;
    if (aligned != args) VM_Move(args, aligned, 16 * argc);
    RValue_Free(&method);
    RValue_Free(&selfValue);
    RValue_SetUndefined(&method);
    VM_Store(sp, method);
    VM_Store(sp + 16, method);
    if (g_JSUnwinding) {
      RValue_Free(&result);
      return sp;
    }
    return ReplaceArgs(args, argc, &result);
  }
  VM_Error(f, "DoCall :: Execution Engine type error");
  return sp;
}

// The value of a returned entry of type t at sp (undefined for width 0).
static int32_t ReturnValue(uint8_t* sp, int t, RValue* out, VMFrame* f) {
  RValue_SetUndefined(out);
  const int32_t w = t == VT_E ? 0 : VM_OperandStackSize(t);
  if (w && !VM_CheckPop(sp, w, f)) return -1;
  switch (t) {
    case VT_D: RValue_SetReal(out, VM_Load<double>(sp)); break;
    case VT_F: RValue_SetReal(out, VM_Load<float>(sp)); break;
    case VT_I: RValue_SetReal(out, VM_Load<int32_t>(sp)); break;
    case VT_L: RValue_SetInt64(out, VM_Load<int64_t>(sp)); break;
    case VT_B: RValue_SetBool(out, VM_Load<int32_t>(sp) != 0); break;
    case VT_V: *out = VM_Load<RValue>(sp); break;
    case VT_S:
      if (RefString* s = VM_StringHandleTake(VM_Load<uint32_t>(sp))) RValue_SetRefString(out, s);
      break;
    default: break;
  }
  return w;
}

uint8_t* VM_DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
  const int t = (word >> 16) & 0xF;
  RValue value;
  const int32_t w = ReturnValue(sp, t, &value, f);
  if (w < 0) return sp;
  if (f->callDepth == 0) {
    f->pc = f->codeLength;
    if (f->result) {
      RValue_Free(f->result);
      *f->result = value;
    } else {
      RValue_Free(&value);
    }
    return sp + w;
  }
  VM_ReleaseCallStack(f, sp + w);
  uint8_t* top = VM_PopFrame(f) - 16;
  VM_Store(top, value);
  return top;
}

uint8_t* VM_DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMFrame* f) {
  if (f->callDepth == 0) {
    f->pc = f->codeLength;
    return sp;
  }
  VM_ReleaseCallStack(f, sp);
  uint8_t* top = VM_PopFrame(f) - 16;
  RValue u;
  RValue_SetUndefined(&u);
  VM_Store(top, u);
  return top;
}

namespace {

constexpr int32_t kMostTraceEntries = 100000;

// Appends text to out[*n] within size (keeping room for the NUL).
void AppendText(char* out, size_t size, size_t* n, const char* text) {
  while (*text && *n + 1 < size) out[(*n)++] = *text++;
}

// One stack entry as scripts see it: "name", or "name:line" with the line
// counted from 1. Formats by hand: the crash report calls it in a signal
// handler.
size_t TraceEntryText(const StackTraceRecord* r, char* out, size_t size) {
  size_t n = 0;
  AppendText(out, size, &n, r->name ? r->name : "");
  if (r->line >= 0) {
    char digits[12];
    int d = 0;
    for (uint32_t v = uint32_t(r->line) + 1; v || d == 0; v /= 10) digits[d++] = char('0' + v % 10);
    char text[14] = {':'};
    for (int i = 0; i < d; ++i) text[1 + i] = digits[d - 1 - i];
    text[1 + d] = '\0';
    AppendText(out, size, &n, text);
  }
  if (size) out[n] = '\0';
  return n;
}

}  // namespace

size_t VM_WriteCrashStack(char* out, size_t size) {
  if (!size) return 0;
  size_t n = 0;
  out[0] = '\0';
  int32_t count = 0;
  for (StackTraceRecord* r = *TraceHead(); r && count < kMostTraceEntries; r = r->previous, ++count) {
    n += TraceEntryText(r, out + n, size - n);
    AppendText(out, size, &n, "\n");
  }
  if (g_RunningBuiltin && g_RunningBuiltin->name[0]) {
    AppendText(out, size, &n, "Failing function is\n");
    AppendText(out, size, &n, g_RunningBuiltin->name);
    AppendText(out, size, &n, "\n");
  }
  out[n] = '\0';
  return n;
}

TESSARO_BUILTIN(F_debug_get_callstack) {
  StackTraceRecord* first = *TraceHead();
  int32_t count = 0;
  for (StackTraceRecord* r = first; r && count < kMostTraceEntries; r = r->previous) ++count;
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  Array_Resize(a, count + 1);
  int32_t i = 0;
  for (StackTraceRecord* r = first; r && i < count; r = r->previous, ++i) {
    char text[512];
    TraceEntryText(r, text, sizeof text);
    RValue_SetString(&a->m_items[i], text);
  }
  RValue_Free(&a->m_items[count]);
  a->m_items[count] = RValue_MakeReal(0);
}
