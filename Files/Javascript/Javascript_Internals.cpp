// The internal built-ins and their registration.
#include "Files/Javascript/Javascript_Internals.h"

#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VMFrame.h"
#include "Files/Code/VM_Variables.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Script/Script.h"
#include "Platform/Console.h"

namespace {

// Implements small runtime operations behind script syntax, such as typeof, object and array
// literals, accessors and static inheritance, and registers them by name through one table. Many
// routines share a shape: clear the result, then place one value or object in it. Those that build
// an object hold it in a GCRootScope while they store its members. JS_GetInstance relies on
// VM_GetFirstInstance, which answers the global target itself and leaves the others to
// VM_FirstOfTarget. JS_CopyStatic also depends on the current VM frame, whose code supplies the
// static object to fill.
constexpr int32_t kTargetGlobal = -5;
// The slot id under which the static-initialisation instruction marks a static object as set up.
constexpr int32_t kStaticInitMarker = -1;


// The text is passed as an argument to "%s", so percent signs in it print as they are.
TESSARO_BUILTIN(JS_Print) {
  if (argc < 1) return;
  g_ReleaseConsole->Output("%s", Arg_GetString(args, 0));
}

// Registered under four names in the table below. Without an argument it still reports, with an
// empty text.
TESSARO_BUILTIN(JS_Fail) {
  const std::string text = argc >= 1 ? Arg_GetString(args, 0) : "";
  Error_Report("%s", text.c_str());
}

TESSARO_BUILTIN(JS_TypeOf) {
  RValue_Clear(result);
  RValue_SetString(result, argc >= 1 ? JS_TypeName(&args[0]) : "undefined");
}

// Works on the argument slot itself: the old value is released first, then the slot is set to
// undefined so that it does not keep a released reference.
TESSARO_BUILTIN(JS_Delete) {
  RValue_Clear(result);
  if (argc < 1) return;
  RValue_Free(&args[0]);
  RValue_SetUndefined(&args[0]);
}

// The cast relies on a CInstance being usable as a QBObjectBase at the same address; JS_Other does
// the same.
TESSARO_BUILTIN(JS_This) {
  RValue_Clear(result);
  JS_SetObject(result, reinterpret_cast<QBObjectBase*>(self));
}

// Sets the null kind directly, whereas JS_NullObject hands a null pointer to JS_SetObject.
// JS_TypeName calls the null kind "object".
TESSARO_BUILTIN(JS_Null) {
  RValue_Clear(result);
  result->kind = VALUE_NULL;
}

TESSARO_BUILTIN(JS_NullObject) {
  RValue_Clear(result);
  JS_SetObject(result, nullptr);
}

TESSARO_BUILTIN(JS_Other) {
  RValue_Clear(result);
  JS_SetObject(result, reinterpret_cast<QBObjectBase*>(other));
}

TESSARO_BUILTIN(JS_Global) {
  RValue_Clear(result);
  JS_SetObject(result, g_GlobalObject);
}

TESSARO_BUILTIN(JS_GetInstance) {
  RValue_Clear(result);
  JS_SetObject(result, argc >= 1 ? VM_GetFirstInstance(self, other, Arg_GetInt32(args, 0)) : nullptr);
}

TESSARO_BUILTIN(JS_GlobalScope) {
  RValue_Clear(result);
  JS_SetObject(result, g_GlobalObject);
}

// Argument i becomes element i, and a call without arguments gives an empty array.
TESSARO_BUILTIN(JS_NewTSLArray) {
  GCRootScope root(reinterpret_cast<QBObjectBase*>(self));
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, GC_PeekRoot());
  for (int i = 0; i < argc; ++i) Array_SetValue(result, &args[i], i);
  (void)a;
}

// Arguments alternate between names and values: ("x", 1, "y") gives x = 1 and y = undefined. A
// repeated name finds its existing slot again, so the last value wins.
TESSARO_BUILTIN(JS_NewObject) {
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  RValue undefined;
  RValue_SetUndefined(&undefined);
  for (int i = 0; i < argc; i += 2) {
    const int id = Code_Variable_FindAlloc(Arg_GetString(args, i));
    // A name that gets no variable id is dropped together with its value.
    if (id < 0) continue;
    // A name without a value (an odd count) gets undefined.
    JS_StoreSlot(o, o->FindOrAllocSlot(id), i + 1 < argc ? &args[i + 1] : &undefined, PROPERTY_ASSIGNED);
  }
}

TESSARO_BUILTIN(JS_NewProperty) {
  QBObjectBase* accessor = JS_NewAccessorProperty(nullptr, nullptr);
  GCRootScope root(accessor);
  // Slot 0 the getter (argument 1), slot 1 the setter (argument 0).
  for (int slot = 0; slot < 2; ++slot) {
    const int from = 1 - slot;
    // A missing or non-object argument leaves that half of the accessor as it was created, with no
    // function.
    if (from >= argc || args[from].Kind() != VALUE_OBJECT || !args[from].pObj) continue;
    RValue* v = JS_InternalSlot(accessor, slot);
    // Clears all 64 bits before the pointer goes in, so no old bits remain where pointers are
    // narrower.
    v->v64 = 0;
    v->pObj = args[from].pObj;
    v->flags = 0;
    v->kind = VALUE_ACCESSOR;
    // The slot is written by hand, so the collector has to be told about the new reference here.
    GC_WriteBarrier(accessor, args[from].pObj);
  }
  RValue_Clear(result);
  JS_SetObject(result, accessor);
}

// Copies the static members of the function named by argument 0 into the static object of the
// running function, then makes that object the prototype of self.
TESSARO_BUILTIN(JS_CopyStatic) {
  if (argc < 1) return;
  int32_t id = Arg_GetInt32(args, 0);
  // Accepts both a plain script index and a function id, which is the index plus
  // FUNCTION_ID_SCRIPT.
  if (id >= FUNCTION_ID_SCRIPT) id -= FUNCTION_ID_SCRIPT;
  CScript* script = Script_Get(id);
  VMFrame* frame = g_VMCurrentFrame;
  if (!script || !frame || !frame->code) return;
  QBObjectBase* parent = script->m_code ? script->m_code->m_static : script->m_static;
  QBObjectBase* running = frame->code->m_static;
  // Once the running static object carries the marker it is already set up, and copying again
  // would overwrite members changed since then.
  if (!parent || !running || running->FindSlotInMap(kStaticInitMarker)) return;
  GCRootScope root(running);
  if (parent->m_yyvarsMap) {
    int index = 0;
    int32_t key = 0;
    while (RValue** cell = parent->m_yyvarsMap->GetNext(index, &key)) {
      // Copying the parent's marker would make the running function's statics look initialised
      // before they are.
      if (key == kStaticInitMarker) continue;
      JS_StoreSlot(running, running->FindOrAllocSlot(key), *cell, (*cell)->flags);
    }
  }
  if (auto* target = reinterpret_cast<QBObjectBase*>(self)) {
    target->m_prototype = running;
    GC_WriteBarrier(target, running);
  }
}


struct InternalRow {
  const char* name;
  BuiltinRoutine routine;
  // Only handed to Function_Add. "@@NewObject@@" registers 0 yet reads as many arguments as it
  // gets, so routines have to go by argc.
  int32_t argCount;
};

// In registration order.
constexpr InternalRow kInternals[] = {
    {"$PRINT", JS_Print, 1},
    {"$FAIL", JS_Fail, 1},
    {"$ERROR", JS_Fail, 1},
    {"ERROR", JS_Fail, 1},
    {"testFailed", JS_Fail, 1},
    {"@@typeof@@", JS_TypeOf, 1},
    {"@@new@@", JS_New, 1},
    {"@@delete@@", JS_Delete, 1},
    {"@@try_hook@@", JS_TryHook, 2},
    {"@@try_unhook@@", JS_TryUnhook, 0},
    {"exception_unhandled_handler", JS_ExceptionUnhandledHandler, 1},
    {"@@throw@@", JS_Throw, 1},
    {"@@finish_catch@@", JS_FinishCatch, 0},
    {"@@finish_finally@@", JS_FinishFinally, 0},
    {"@@script_ref@@", JS_ScriptRef, 0},
    {"@@instanceof@@", JS_InstanceOf, 2},
    {"@@This@@", JS_This, 0},
    {"@@Null@@", JS_Null, 0},
    {"@@NullObject@@", JS_NullObject, 0},
    {"@@Other@@", JS_Other, 0},
    {"@@Global@@", JS_Global, 0},
    {"@@GetInstance@@", JS_GetInstance, 1},
    {"@@GlobalScope@@", JS_GlobalScope, 0},
    {"@@NewTSLArray@@", JS_NewTSLArray, 0},
    {"@@NewArray@@", JS_NewArray, 0},
    {"@@NewObject@@", JS_NewObject, 0},
    {"@@NewTSLObject@@", JS_NewTSLObject, 0},
    {"@@NewProperty@@", JS_NewProperty, 0},
    {"@@CopyStatic@@", JS_CopyStatic, 1},
    {"@@ForInIterator@@", JS_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", JS_ForInIteratorGetNext, 0},
    {"@@ForInIteratorDelete@@", JS_ForInIteratorDelete, 0},
};

}  // namespace

// BuildTq copies the function table as it stands, so these names appear in `tq` only if this runs
// before it.
void JS_RegisterInternals() {
  for (const InternalRow& row : kInternals) Function_Add(row.name, row.routine, row.argCount);
}

// Returns string literals, which the caller must not free. The three numeric kinds share one name,
// and unset counts as undefined.
const char* JS_TypeName(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: return "number";
    case VALUE_STRING: return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return "undefined";
    case VALUE_OBJECT: return JS_IsFunctionObject(value->pObj) ? "function" : "object";
    case VALUE_NULL: return "object";
    case VALUE_BOOL: return "boolean";
    default: return "[[unknown]]";
  }
}

QBObjectBase* VM_GetFirstInstance(CInstance* self, CInstance* other, int32_t target) {
  // Answered here without looking at self or other; the result is null while no global object
  // exists.
  if (target == kTargetGlobal) return g_GlobalObject;
  return VM_FirstOfTarget(self, other, target);
}
