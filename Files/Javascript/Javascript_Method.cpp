// Method values: a script or a built-in row made a function object, bound to
// a self or unbound, sharing one prototype.
#include "Files/Javascript/Javascript_Method.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Script/Script.h"

namespace {

constexpr int32_t kFunctionIndexBits = 0x00FFFFFF;
constexpr int32_t kNoFunctionBit = 0x01000000;
constexpr uint32_t kCodeRefTopBit = 0x80000000u;

// The prototype's class text: only the prototype carries this very pointer,
// which tells it apart from any object that later reuses its memory.
const char kMethodPrototypeClass[] = "[[Method]]";
QBObjectBase* s_methodPrototype = nullptr;
int32_t s_methodPrototypeSlot = -1;

// The method prototype, made on first use and again when a game pass has
// freed the one made before.
QBObjectBase* MethodPrototype() {
  QBObjectBase* p = s_methodPrototype;
  if (p && GC_TableEntry(s_methodPrototypeSlot) == p && p->m_class == kMethodPrototypeClass) return p;
  p = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  p->m_class = kMethodPrototypeClass;
  p->m_prototype = nullptr;
  GCRootScope root(p);
  CScriptRef* toString = new CScriptRef();
  toString->m_callBuiltin = CScriptRef_ToString;
  toString->m_name = "toString";
  p->AddObject("toString", toString, 6);
  GCObjectContainer_Add(p);
  s_methodPrototype = p;
  s_methodPrototypeSlot = p->m_slot;
  return p;
}

void SetObject(RValue* v, QBObjectBase* o) {
  v->v64 = 0;
  v->pObj = o;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}

// The script's static object: its own, else its code entry's, else a new
// one; kept in both.
QBObjectBase* StaticObjectOf(CScript* script) {
  QBObjectBase* stat = script->m_static;
  if (!stat && script->m_code) stat = script->m_code->m_static;
  if (!stat) stat = QBObjectBase_CreateMethodObject();
  script->m_static = stat;
  if (script->m_code) script->m_code->m_static = stat;
  return stat;
}

CScriptRef* NewMethod(const char* name, QBObjectBase* bound) {
  QBObjectBase* prototype = MethodPrototype();
  CScriptRef* ref = new CScriptRef();
  GCRootScope root(ref);
  ref->m_class = "method";
  ref->m_prototype = prototype;
  GC_WriteBarrier(ref, prototype);
  ref->m_name = name;
  if (bound) {
    SetObject(&ref->m_boundSelf, bound);
    GC_WriteBarrier(ref, bound);
  }
  return ref;
}

// The script a function argument names, or null.
CScript* ScriptOfFunction(const RValue& f, bool* done) {
  *done = false;
  if (f.Kind() == VALUE_OBJECT) {
    if (!f.pObj || f.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScript*>(static_cast<CScriptRef*>(f.pObj)->m_callScript);
  }
  const int32_t i = Arg_GetInt32(&f, 0);
  if (i == -1) return nullptr;
  const int32_t n = i & kFunctionIndexBits;
  if (n < Function_GetCount()) {
    *done = true;
    return nullptr;
  }
  if (i & kNoFunctionBit) return nullptr;
  return n < FUNCTION_ID_SCRIPT ? Script_FindByCode(n) : Script_Get(n - FUNCTION_ID_SCRIPT);
}

}  // namespace

void JS_MakeMethod(RValue* result, QBObjectBase* bound, const RValue* function) {
  bool builtinRow = false;
  CScript* script = ScriptOfFunction(*function, &builtinRow);
  if (builtinRow) {
    // A built-in row becomes a native function object.
    BuiltinFunction* row = Function_GetRow(Arg_GetInt32(function, 0) & kFunctionIndexBits);
    CScriptRef* ref = NewMethod(row->name, bound);
    ref->m_callBuiltin = row->routine;
    return SetObject(result, ref);
  }
  if (!script) return;
  QBObjectBase* stat = StaticObjectOf(script);
  CScriptRef* ref = NewMethod(script->m_name, bound);
  ref->m_staticObject = stat;
  GC_WriteBarrier(ref, stat);
  if (static_cast<uint32_t>(script->m_codeRef) & kCodeRefTopBit) ref->m_flags |= QBOBJECT_FLAG_SCRIPT_METHOD;
  // Compiled scripts run through their record, which holds the compiled function.
  ref->m_callScript = script;
  SetObject(result, ref);
}
