// Engine property objects (class "Property", object kind 4): struct members
// whose reads and writes run native code; and the per-function static
// object ("[[Method]]").
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript.h"

namespace {

// Wraps a context pointer and a getter and setter routine in a pooled object, then routes value
// reads and writes through it. Property_Create stores the three as raw pointers under the slot ids
// below. Property_Get and Property_Set read them back and call the routine when they are given
// such an object, and otherwise do a plain value copy. The method object built last is separate
// and shares none of this state.
constexpr int kContextSlot = 0;
constexpr int kGetterSlot = 1;
constexpr int kSetterSlot = 2;

// The collector follows only object and accessor values, so a context stored here as VALUE_PTR is
// not kept alive by the property.
void SetPointerSlot(QBObjectBase* o, int slot, void* p) {
  RValue* v = o->GetSlot(slot);
  v->v64 = 0;
  v->ptr = p;
  v->flags = 0;
  v->kind = VALUE_PTR;
}

// Looks the slot up without creating it, and gives null when it is missing or holds another kind.
void* PointerSlot(QBObjectBase* o, int slot) {
  RValue* v = o->FindSlot(slot);
  if (!v || v->Kind() != VALUE_PTR) return nullptr;
  return v->ptr;
}

}  // namespace

QBObjectBase* Property_Create(void* context, ScriptRoutine getter, ScriptRoutine setter) {
  if (!context) {
    Error_Report("Unable to create property with NULL context");
    return nullptr;
  }
  // No fixed slot array is requested, so ids 0 to 2 live in the slot map despite the count of 3. A
  // null getter or setter is accepted here and reported only on access.
  QBObjectBase* o = QBObjectBase_Alloc(3, VALUE_UNDEFINED, OBJECT_KIND_PROPERTY, false);
  o->m_class = "Property";
  o->m_prototype = nullptr;
  o->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  SetPointerSlot(o, kContextSlot, context);
  SetPointerSlot(o, kGetterSlot, reinterpret_cast<void*>(getter));
  SetPointerSlot(o, kSetterSlot, reinterpret_cast<void*>(setter));
  return o;
}

bool Property_IsPropertyValue(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->pObj && g_PropertyRecords > 0 &&
         value->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

void Property_Get(RValue* result, const RValue* source, int32_t index) {
  if (Property_IsPropertyValue(source)) {
    QBObjectBase* property = source->pObj;
    auto getter = reinterpret_cast<ScriptRoutine>(PointerSlot(property, kGetterSlot));
    if (!getter) {
      Error_Report("Unable to get property");
      return;
    }
    CInstance* context = static_cast<CInstance*>(PointerSlot(property, kContextSlot));
    RValue arg;
    RValue_SetInt64(&arg, static_cast<int64_t>(index));
    RValue* args[1] = {&arg};
    // The context serves as both self and other. The getter receives result with its old contents,
    // which are not released first.
    getter(context, context, *result, 1, args);
    uint32_t k = result->Kind();
    if (k == VALUE_ARRAY)
      GC_WriteBarrier(GC_PeekRoot(), reinterpret_cast<QBObjectBase*>(result->pArray));
    else if (k == VALUE_OBJECT || k == VALUE_ACCESSOR)
      GC_WriteBarrier(GC_PeekRoot(), result->pObj);
    return;
  }
  // Copying a value onto itself must stop here, since the release below would destroy the source.
  if (result == source) return;
  RValue_Free(result);
  RValue_Copy(result, source);
}

void Property_Set(RValue* target, const RValue* source, int32_t index) {
  if (Property_IsPropertyValue(target)) {
    QBObjectBase* property = target->pObj;
    auto setter = reinterpret_cast<ScriptRoutine>(PointerSlot(property, kSetterSlot));
    if (!setter) {
      Error_Report("Unable to set property");
      return;
    }
    CInstance* context = static_cast<CInstance*>(PointerSlot(property, kContextSlot));
    RValue indexValue;
    RValue_SetInt64(&indexValue, static_cast<int64_t>(index));
    RValue* args[2] = {const_cast<RValue*>(source), &indexValue};
    RValue scratch;
    // Set before the call so that the release afterwards is valid even if the setter writes
    // nothing.
    RValue_SetUndefined(&scratch);
    setter(context, context, scratch, 1, args);
    // Whatever a setter leaves in its scratch result is released here.
    RValue_Free(&scratch);
    return;
  }
  if (target == source) return;
  RValue_Free(target);
  RValue_SetUndefined(target);
  RValue_Copy(target, source);
}

QBObjectBase* QBObjectBase_CreateMethodObject() {
  QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  o->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  o->m_prototype = nullptr;
  o->m_class = "[[Method]]";
  // Nothing else refers to the new object until the container takes it, so this root covers the
  // allocations in between.
  GCRootScope root(o);
  CScriptRef* toString = new CScriptRef();
  toString->m_callBuiltin = JS_StructToString;
  toString->m_name = "toString";
  o->AddObject("toString", toString, 6);
  GCObjectContainer_Add(o);
  return o;
}
