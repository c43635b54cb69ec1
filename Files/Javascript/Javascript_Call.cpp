// The one call path of function objects, accessor calls, "Arguments"
// objects, script function objects and the three kinds of construction.
#include "Files/Javascript/Javascript_Call.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Method.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Script/Script.h"
#include "Linux/StackRoom.h"
#include "Platform/MemoryManager.h"

thread_local constinit int32_t g_JSCallNesting = 0;

namespace {

// The code flags byte: bit 0 the code uses its arguments object, bit 1 its
// locals object must outlive the call.
constexpr uint32_t kCodeUsesArguments = 1;
constexpr uint32_t kCodeKeepsLocals = 2;
// Declared argument counts are a 16-bit field of the code entry.
constexpr double kMaxDeclaredCount = 65535.0;
// The script name prefix that global constructor names leave out.
constexpr size_t kScriptPrefixLength = 11;  // "tsl_Script_"

CInstance* AsInstance(QBObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// Calls made by the library's own routines (conversions, comparisons,
// accessors, joins, callbacks) nest on the machine stack, as deep as the
// script's values lead them (an array nested 10,000 deep converts through
// 20,000 calls). Past this many nested calls, or with less stack left than the
// reserve, a call raises a RangeError instead.
constexpr int32_t kMaxCallNesting = kJSMaxCallNesting;
constexpr size_t kStackReserve = 256 * 1024;

// Whether the machine stack has the reserve left below this helper's frame.
// The lowest of its frames found with room is kept: a frame at or above it
// has room too (the stack's low end stays where it is), and only a deeper
// one asks again.
__attribute__((noinline)) bool StackHasRoom() {
  thread_local uintptr_t roomFrom = UINTPTR_MAX;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here >= roomFrom) return true;
  if (Stack_BytesLeft() < kStackReserve) return false;
  roomFrom = here;
  return true;
}

class CallNesting {
 public:
  // False (after raising the RangeError) when the call must not be made.
  bool Enter() {
    if (g_JSCallNesting >= kMaxCallNesting || !StackHasRoom()) {
      JS_ThrowRangeError("Function calls nested too deeply");
      return false;
    }
    ++g_JSCallNesting;
    m_entered = true;
    return true;
  }
  ~CallNesting() {
    if (m_entered) --g_JSCallNesting;
  }

 private:
  bool m_entered = false;
};

}  // namespace

bool JS_CallNestingHasRoom() { return g_JSCallNesting < kMaxCallNesting && StackHasRoom(); }
void JS_CallNestingAdd(int32_t n) { g_JSCallNesting += n; }
bool JS_CallNestingEnter() {
  if (!JS_CallNestingHasRoom()) return false;
  ++g_JSCallNesting;
  return true;
}

namespace {

// A "length" value as a declared argument count (0 when it is no positive number).
int32_t CountOfLength(const RValue& length) {
  double d = 0.0;
  switch (length.Kind()) {
    case VALUE_REAL: d = length.val; break;
    case VALUE_INT32: d = length.v32; break;
    case VALUE_INT64: d = static_cast<double>(length.v64); break;
    default: return 0;
  }
  if (!(d > 0.0)) return 0;
  return d > kMaxDeclaredCount ? static_cast<int32_t>(kMaxDeclaredCount) : static_cast<int32_t>(d);
}

// The id of "length" in the name map, found again after the map changed.
int32_t LengthId() {
  thread_local int32_t id = -1;
  thread_local uint32_t generation = 0;
  thread_local bool found = false;
  if (!found || generation != Code_Variable_MapGeneration()) {
    id = Code_Variable_FindAlloc("length");
    generation = Code_Variable_MapGeneration();  // (finding the name may have set it)
    found = true;
  }
  return id;
}

}  // namespace

// The function's "length" as a declared argument count (0 when there is none).
int32_t JS_DeclaredCount(QBObjectBase* function) {
  // What reading "length" finds, the commonest ways first: with no lookup of
  // own properties along the chain, nothing; with the default one on the
  // function itself, its own value when it has one.
  const QBObjectBase* o = function;
  while (o && !o->m_getOwnProperty) o = o->m_prototype;
  if (!o) return 0;
  if (o == function && o->m_getOwnProperty == reinterpret_cast<void*>(&JS_DefaultGetOwnProperty) &&
      function->m_yyvarsMap) {
    const int32_t id = LengthId();
    if (id >= 0)
      if (RValue** cell = function->m_yyvarsMap->Find(id))
        if ((*cell)->Kind() != VALUE_UNSET) return CountOfLength(**cell);
  }
  RValue length;
  JS_GetProperty(function, &length, "length");
  return CountOfLength(length);
}

namespace {

// "this" for a call of the function: its bound "this" when that is an object.
QBObjectBase* ThisFor(CScriptRef* ref, QBObjectBase* given) {
  if (ref->m_boundSelf.Kind() == VALUE_OBJECT && ref->m_boundSelf.pObj) return ref->m_boundSelf.pObj;
  return given;
}


// Pointers to the arguments, as compiled routines take them.
struct ArgPointers {
  ArgPointers(int argc, RValue* args) : list(static_cast<size_t>(argc > 0 ? argc : 0)) {
    for (int i = 0; i < argc; ++i) list[size_t(i)] = &args[i];
  }
  RValue** data() { return list.empty() ? nullptr : list.data(); }
  std::vector<RValue*> list;
};

// Runs a script function: its compiled function when it has one, else its
// bytecode in a new interpreter frame with a Locals object. The arguments
// are padded with undefined up to the declared count.
void RunScript(CScriptRef* ref, CScript* script, QBObjectBase* self, QBObjectBase* other, RValue* result, int argc,
               RValue* args) {
  int count = argc;
  RValue* used = args;
  RValue* padded = nullptr;
  const int32_t declared = JS_DeclaredCount(ref);
  if (declared > argc) {
    padded = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(declared)));
    for (int i = 0; i < argc; ++i) padded[i] = args[i];  // bitwise: the caller keeps its references
    for (int i = argc; i < declared; ++i) RValue_SetUndefined(&padded[i]);
    count = declared;
    used = padded;
  }
  struct PaddedBlock {
    RValue* block;
    ~PaddedBlock() { MEM_FREE(block); }
  } freeOnExit{padded};

  if (script->m_compiled && script->m_compiled->function) {
    ArgPointers pointers(count, used);
    script->m_compiled->function(AsInstance(self), AsInstance(other), result, count, pointers.data());
    return;
  }
  CCode* code = script->m_code;
  if (!code) return;
  QBObjectBase* locals = VM_NewLocals(code->m_locals, code->m_pVM && code->m_pVM->m_localIds);
  GCRootScope rootLocals(locals);
  if (ref->m_functionValue.Kind() == VALUE_OBJECT) locals->m_pEnclosingScope = ref->m_functionValue.pObj;
  // The arguments object counts the arguments passed; its elements reach the declared count.
  RValue arguments;
  RValue_Init(&arguments);
  if (code->m_argFlags & kCodeUsesArguments)
    JS_NewArgumentsObject(&arguments, ref, argc, args, false);
  QBObjectBase* argumentsObject = arguments.Kind() == VALUE_OBJECT ? arguments.pObj : nullptr;
  VM_ExecCode(code, AsInstance(self), AsInstance(other), result, locals, count, used, nullptr, argumentsObject);
  if (!(code->m_argFlags & (kCodeUsesArguments | kCodeKeepsLocals))) {
    GC_RemoveFromRememberedSets(locals);
    GC_FreeObject(locals, true);
  }
}

// The built-in variable accessor a function object wraps, or null.
void* CppBuiltinOf(CScriptRef* ref) {
  const int id = Code_Variable_Find("[[Call_Cpp_Builtin]]");
  if (id < 0) return nullptr;
  const RValue* v = ref->FindSlotInMap(id);
  return (v && v->Kind() == VALUE_PTR) ? v->ptr : nullptr;
}

// The function object of an accessor's getter (slot 0) or setter (slot 1), or null.
CScriptRef* AccessorFunction(const RValue* accessor, int slot) {
  if (!JS_IsAccessorValue(accessor)) return nullptr;
  const RValue* v = JS_FindInternalSlot(accessor->pObj, slot);
  if (!v || v->Kind() == VALUE_UNSET) return nullptr;
  const uint32_t k = v->Kind();
  if ((k != VALUE_ACCESSOR && k != VALUE_OBJECT) || !JS_IsFunctionObject(v->pObj)) return nullptr;
  return static_cast<CScriptRef*>(v->pObj);
}

// Runs an accessor's getter or setter with 0 or 1 argument.
void RunAccessor(CScriptRef* ref, QBObjectBase* self, RValue* result, int argc, RValue* args, bool getter) {
  CallNesting nesting;
  if (!nesting.Enter()) return;
  QBObjectBase* self2 = ThisFor(ref, self);
  if (auto* script = static_cast<CScript*>(ref->m_callScript)) {
    RunScript(ref, script, self2, self2, result, argc, args);
  } else if (ref->m_callBuiltin) {
    GCRootScope root(self2);
    ref->m_callBuiltin(result, AsInstance(self2), AsInstance(self2), argc, args);
  } else if (ref->m_callNative) {
    GCRootScope root(self2);
    ArgPointers pointers(argc, args);
    ref->m_callNative(AsInstance(self2), AsInstance(self2), *result, argc, pointers.data());
  } else if (void* routine = CppBuiltinOf(ref)) {
    if (getter)
      reinterpret_cast<BuiltinVarGetter>(routine)(AsInstance(self2), 0, result);
    else
      reinterpret_cast<BuiltinVarSetter>(routine)(AsInstance(self2), 0, &args[0]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Calls

int JS_Call(QBObjectBase* self, RValue* result, const RValue* function, int argc, RValue* args) {
  if (function->Kind() != VALUE_OBJECT || !JS_IsFunctionObject(function->pObj)) return JS_RESULT_FAILED;
  return JS_CallFunction(self, self, result, function->pObj, argc, args);
}

int JS_CallFunction(QBObjectBase* self, QBObjectBase* other, RValue* result, QBObjectBase* function, int argc,
                    RValue* args) {
  if (!JS_IsFunctionObject(function)) return JS_RESULT_DONE;
  auto* ref = static_cast<CScriptRef*>(function);
  GCRootScope rootFunction(ref);
  QBObjectBase* self2 = ThisFor(ref, self);
  RValue_Clear(result);
  CallNesting nesting;
  if (!nesting.Enter()) return JS_RESULT_UNWINDING;
  if (auto* script = static_cast<CScript*>(ref->m_callScript)) {
    RunScript(ref, script, self2, other, result, argc, args);
  } else if (ref->m_callBuiltin) {
    GCRootScope root(self2);
    ref->m_callBuiltin(result, AsInstance(self2), AsInstance(other), argc, args);
  } else if (ref->m_callNative) {
    GCRootScope root(self2);
    ArgPointers pointers(argc, args);
    ref->m_callNative(AsInstance(self2), AsInstance(other), *result, argc, pointers.data());
  }
  return g_JSUnwinding ? JS_RESULT_UNWINDING : JS_RESULT_DONE;
}

void JS_Accessor_CallGetter(QBObjectBase* self, RValue* result, const RValue* accessor) {
  if (!JS_IsAccessorValue(accessor)) return;
  CScriptRef* ref = AccessorFunction(accessor, 0);
  RValue_SetUndefined(result);
  if (!ref) return;
  GCRootScope root(ref);
  RunAccessor(ref, self, result, 0, nullptr, true);
}

void JS_Accessor_CallSetter(QBObjectBase* self, const RValue* value, const RValue* accessor) {
  CScriptRef* ref = AccessorFunction(accessor, 1);
  if (!ref) return;
  GCRootScope root(ref);
  RValue argument = *value;  // bitwise: the caller keeps its references
  RValue discarded;
  RValue_SetUndefined(&discarded);
  RunAccessor(ref, self, &discarded, 1, &argument, false);
  RValue_Free(&discarded);
}

// ---------------------------------------------------------------------------
// Arguments objects

void JS_NewArgumentsObject(RValue* result, QBObjectBase* function, int argc, RValue* args, bool leaveOutCallee) {
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  o->m_class = "Arguments";
  o->m_getOwnProperty = reinterpret_cast<void*>(&JS_Arguments_GetOwnProperty);
  o->AddReal("length", argc, PROPERTY_HIDDEN);

  const int32_t declared = function ? JS_DeclaredCount(function) : 0;
  const int32_t count = declared > argc ? declared : argc;
  QBObjectBase* store = JS_NewElementStore(count);
  JS_SetObject(JS_InternalSlot(o, 1), store);
  GC_WriteBarrier(o, store);
  store->m_numVars = count;
  for (int32_t i = 0; i < count; ++i) RValue_SetUndefined(&store->m_yyvars[i]);
  for (int i = argc - 1; i >= 0; --i) JS_StoreSlot(store, &store->m_yyvars[i], &args[i], PROPERTY_ASSIGNED);

  if (!leaveOutCallee && function) {
    RValue callee;
    JS_SetObject(&callee, function);
    callee.flags = PROPERTY_HIDDEN;
    JS_DefineOwnProperty(o, "callee", &callee, false);
  }
}

namespace {
// The element of an "Arguments" object a digit name names, or null.
RValue* ArgumentsElement(QBObjectBase* object, const char* name) {
  int64_t index;
  if (!JS_NameIsIndex(name, &index)) return nullptr;
  QBObjectBase* store = JS_InternalObject(object, 1);
  if (!store || index >= store->m_numVars) return nullptr;
  return &store->m_yyvars[index];
}
}  // namespace

void JS_Arguments_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name) {
  if (RValue* element = ArgumentsElement(object, name)) {
    *result = *element;  // a borrowed copy, as every get-own hook gives
    return;
  }
  JS_DefaultGetOwnProperty(object, result, name);
}

int JS_Arguments_Put(QBObjectBase* object, const RValue* value, const char* name) {
  if (RValue* element = ArgumentsElement(object, name)) {
    JS_StoreSlot(JS_InternalObject(object, 1), element, value, value->flags);
    return 1;
  }
  RValue copy = *value;
  return JS_DefineOwnProperty(object, name, &copy, false);
}

// ---------------------------------------------------------------------------
// Script function objects and construction

TESSARO_BUILTIN(JS_ScriptRef) {
  if (argc < 1) return;
  int32_t id = RValue_ToInt32(&args[0]);
  if (id >= FUNCTION_ID_SCRIPT) id -= FUNCTION_ID_SCRIPT;
  CScript* script = Script_Get(id);
  if (!script) return;

  CScriptRef* ref = JS_NewCFunction(nullptr, 0, false);
  GCRootScope root(ref);
  RValue_Free(result);
  JS_SetObject(result, ref);
  ref->m_construct = reinterpret_cast<void*>(&JS_ScriptFunction_Construct);
  if (VMFrame* frame = g_VMCurrentFrame) {
    if (VM_FrameLocals(frame)) {
      // The frame's locals now outlive it: the function keeps them as its scope.
      frame->localsBorrowed++;
      JS_SetObject(&ref->m_functionValue, frame->locals);
      GC_WriteBarrier(ref, frame->locals);
    }
  }
  ref->m_callScript = script;
  ref->AddReal("length", script->m_code ? script->m_code->m_argCount : 0, 0);

  QBObjectBase* companion = JS_NewPlainObjectRaw();
  companion->m_class = "FunctionPrototype";
  companion->AddObject("constructor", ref, PROPERTY_HIDDEN);
  RValue* slot = JS_InternalSlot(ref, 0);
  JS_SetObject(slot, companion);
  slot->flags = PROPERTY_HIDDEN;
  GC_WriteBarrier(ref, companion);
}

void JS_ScriptFunction_Construct(RValue* result, QBObjectBase* function, CInstance* other, int argc, RValue* args) {
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  if (!JS_IsFunctionObject(function)) return;
  QBObjectBase* prototype = JS_InternalObject(function, 0);
  o->m_prototype = prototype;
  if (prototype) GC_WriteBarrier(o, prototype);
  if (static_cast<CScriptRef*>(function)->m_callScript) {
    RValue discarded;
    RValue_SetUndefined(&discarded);
    JS_CallFunction(o, reinterpret_cast<QBObjectBase*>(other), &discarded, function, argc, args);
    RValue_Free(&discarded);
  }
}

int JS_Function_HasInstance(QBObjectBase* function, RValue* value) {
  if (value->Kind() != VALUE_OBJECT) return 0;
  QBObjectBase* prototype = JS_InternalObject(function, 0);
  if (!prototype) return 2;
  if (!value->pObj) return 0;
  for (QBObjectBase* p = value->pObj->m_prototype; p; p = p->m_prototype)
    if (p == prototype) return 1;
  return 0;
}

TESSARO_BUILTIN(JS_New) {
  if (argc >= 1 && args[0].Kind() == VALUE_OBJECT) {
    QBObjectBase* f = args[0].pObj;
    if (!JS_IsFunctionObject(f)) return JS_ThrowTypeError("Trying to construct something that isn't a function");
    auto* ref = static_cast<CScriptRef*>(f);
    if (!ref->m_construct) return JS_ThrowTypeError("Trying to construct something that does not have a constructor");
    GCRootScope root(ref);
    reinterpret_cast<JS_ConstructHook>(ref->m_construct)(result, ref, other, argc - 1, args + 1);
    return;
  }
  if (argc < 1 || args[0].Kind() == VALUE_UNSET)
    return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
  JS_ThrowTypeError("Trying to construct something which isn't an object");
}

TESSARO_BUILTIN(JS_NewTSLObject) {
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);

  RValue constructor;
  RValue_Init(&constructor);
  if (argc >= 1 && args[0].Kind() == VALUE_OBJECT) {
    constructor = args[0];
  } else {
    if (argc < 1 || args[0].Kind() == VALUE_UNSET)
      return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    const int32_t id = RValue_ToInt32(&args[0]);
    CScript* script = id >= FUNCTION_ID_SCRIPT ? Script_Get(id - FUNCTION_ID_SCRIPT) : nullptr;
    const char* name = script ? script->m_name : nullptr;
    if (name && std::strlen(name) > kScriptPrefixLength && g_GlobalObject) {
      // The constructor is the global named after the script; made on first use.
      const char* bare = name + kScriptPrefixLength;
      RValue* global = g_GlobalObject->FindOrAllocSlot(Code_Variable_FindAlloc(bare));
      if (global->Kind() == VALUE_UNSET || global->Kind() == VALUE_UNDEFINED) {
        RValue function;
        RValue_SetReal(&function, id);
        RValue made;
        RValue_SetUndefined(&made);
        JS_MakeMethod(&made, nullptr, &function);
        JS_StoreSlot(g_GlobalObject, global, &made, 0);
        RValue_Free(&made);
      }
      constructor = *global;
    } else {
      RValue_SetReal(&constructor, id);
    }
  }
  if (constructor.Kind() != VALUE_OBJECT || !JS_IsFunctionObject(constructor.pObj))
    return JS_ThrowTypeError("Trying to construct something that isn't a function");

  auto* ref = static_cast<CScriptRef*>(constructor.pObj);
  GCRootScope rootConstructor(ref);
  o->m_prototype = ref->m_staticObject;
  if (ref->m_staticObject) GC_WriteBarrier(o, ref->m_staticObject);
  // The constructor runs with the new object as its bound "this".
  ref->m_boundSelf.pObj = o;
  if (ref->m_boundSelf.Kind() == VALUE_OBJECT) GC_WriteBarrier(ref, o);
  if (auto* script = static_cast<CScript*>(ref->m_callScript)) o->m_class = script->m_name;
  if (!(ref->m_flags & JS_FLAG_CONSTRUCTIBLE)) return Error_Report("target function for 'new' must be a constructor");

  const int rest = argc > 1 ? argc - 1 : 0;
  ArgPointers pointers(rest, args + 1);
  RValue discarded;
  RValue_SetUndefined(&discarded);
  VM_CallMethod(AsInstance(o), self, &discarded, rest, &constructor, pointers.data());
  RValue_Free(&discarded);
}

TESSARO_BUILTIN(JS_InstanceOf) {
  if (argc < 2 || args[1].Kind() == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
  if (args[0].Kind() == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
  RValue_SetBool(result, false);
  if (args[0].Kind() != VALUE_OBJECT)
    return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
  QBObjectBase* f = args[0].pObj;
  if (!f) return;
  if (!JS_IsFunctionObject(f))
    return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
  auto* ref = static_cast<CScriptRef*>(f);
  if (!ref->m_hasInstance)
    return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
  const int r = reinterpret_cast<JS_HasInstanceHook>(ref->m_hasInstance)(ref, &args[1]);
  if (r == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
  RValue_SetBool(result, r == 1);
}

TESSARO_BUILTIN(JS_ThrowTypeErrorAccessor) { JS_ThrowTypeError("NoMessage"); }

TESSARO_BUILTIN(JS_EmptyFunction) {}
