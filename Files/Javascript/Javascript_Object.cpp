// The library's object model: hook resolution, property lookup along the
// prototype chain, the attribute rules of define, put and delete, and the
// makers of plain, function and accessor objects.
#include "Files/Javascript/Javascript_Object.h"

#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Exception.h"

// Implements property access for objects that find both their properties and their hooks along the
// m_prototype chain. A lookup hands back borrowed bitwise copies whose flag word carries the
// attributes, and JS_StoreSlot is the step that turns such a value into a counted copy inside an
// object. An assignment first asks CanPut, then ends in a setter, in the Array or Arguments
// writer, or in the define hook, which applies the attribute rules. Refusals travel as return
// codes, so most errors are raised by the caller. The makers read the prototype globals once, so
// an object made while they are null stays without a prototype until someone links it.
QBObjectBase* g_JSObjectPrototype = nullptr;
QBObjectBase* g_JSFunctionPrototype = nullptr;
QBObjectBase* g_JSArrayPrototype = nullptr;

namespace {

// The property name under which JS_NewCppBuiltinFunction keeps its native routine pointer; the
// brackets mean it cannot be written as an identifier after a dot in a script.
constexpr const char* kCallCppBuiltin = "[[Call_Cpp_Builtin]]";

// Overwrites without releasing, so a slot that owns a string or reference must go through
// RValue_Free first, as JS_DefaultDeleteProperty does.
void SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// Treats a stored undefined like a missing value. Lookup along the chain is stricter: there only
// VALUE_UNSET means missing, so the two tests are not interchangeable.
bool IsAbsent(const RValue* v) {
  const uint32_t k = v->Kind();
  return k == VALUE_UNSET || k == VALUE_UNDEFINED;
}

// Writes an object or array reference's barrier for a store into the container.
void Barrier(QBObjectBase* container, const RValue* v) {
  // Only kinds that point to an object or array take a barrier, and a null pointer has no target
  // to report.
  switch (v->Kind()) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      if (v->pObj) GC_WriteBarrier(container, v->pObj);
      break;
    case VALUE_ARRAY:
      if (v->pArray) GC_WriteBarrier(container, v->pArray);
      break;
    default:
      break;
  }
}

// The hooks are kept as void* and cast back by the JS_Find...Hook functions, so the compiler
// cannot check them: each signature must match its hook type exactly.
void InstallDefaultHooks(QBObjectBase* o) {
  o->m_getOwnProperty = reinterpret_cast<void*>(&JS_DefaultGetOwnProperty);
  o->m_deleteProperty = reinterpret_cast<void*>(&JS_DefaultDeleteProperty);
  o->m_defineOwnProperty = reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty);
}

// A function object with the shape every library function shares.
CScriptRef* NewFunctionObject() {
  auto* ref = new CScriptRef();
  // This root ends when the function returns, so callers root the object again before they add
  // properties to it.
  GCRootScope root(ref);
  ref->m_prototype = g_JSFunctionPrototype;
  if (g_JSFunctionPrototype) GC_WriteBarrier(ref, g_JSFunctionPrototype);
  ref->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  ref->m_class = "Function";
  InstallDefaultHooks(ref);
  ref->m_hasInstance = reinterpret_cast<void*>(&JS_Function_HasInstance);
  return ref;
}

// Flags 0 make "length" read-only, hidden from enumeration and fixed: CanPut refuses an assignment
// to it because the writable bit is clear.
void SetLength(QBObjectBase* function, int32_t count) { function->AddReal("length", double(count), 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void JS_StoreSlot(QBObjectBase* container, RValue* slot, const RValue* value, uint32_t flags) {
  // The copy is taken before the slot is released: the value may be the
  // slot itself, or held only by it.
  RValue copy;
  RValue_Copy(&copy, value);
  RValue_Free(slot);
  *slot = copy;
  // Set after the copy, so the caller's flags win over those that came with the value.
  slot->flags = flags;
  Barrier(container, slot);
}

RValue* JS_InternalSlot(QBObjectBase* object, int slot) { return object->GetSlot(slot); }

RValue* JS_FindInternalSlot(QBObjectBase* object, int slot) { return object->FindSlot(slot); }

// Accepts a null object. The kind must be exactly VALUE_OBJECT, so a slot tagged VALUE_ACCESSOR
// yields null even though it holds a pointer.
QBObjectBase* JS_InternalObject(QBObjectBase* object, int slot) {
  if (!object) return nullptr;
  const RValue* v = JS_FindInternalSlot(object, slot);
  return (v && v->Kind() == VALUE_OBJECT) ? v->pObj : nullptr;
}

// Leading zeros are accepted, so "007" gives 7. When the name is not an index, *index is left
// untouched.
bool JS_NameIsIndex(const char* name, int64_t* index) {
  if (!name || !*name) return false;
  int64_t n = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int d = *p - '0';
    // The test comes before the multiplication, so n never overflows. With n = 922337203685477580,
    // digit 7 still fits and gives INT64_MAX exactly, while digit 8 exceeds the limit and
    // saturates. Once saturated, further digits keep it there.
    n = (n > (INT64_MAX - d) / 10) ? INT64_MAX : n * 10 + d;
  }
  *index = n;
  return true;
}

bool JS_ClassIs(const QBObjectBase* object, const char* className) {
  return object && object->m_class && std::strcmp(object->m_class, className) == 0;
}

// The kind of the object pointed to decides, not the tag of the value: a getter function in an
// accessor's slot is tagged VALUE_ACCESSOR, yet it is a function object and gives false here.
bool JS_IsAccessorValue(const RValue* value) {
  const uint32_t k = value->Kind();
  return (k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->pObj && value->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// ---------------------------------------------------------------------------
// Hook resolution

JS_GetOwnPropertyHook JS_FindGetOwnHook(const QBObjectBase* object) {
  // An object without a hook of its own uses the nearest one up the chain, but callers still pass
  // the object they started from, so the hook works on that object's properties.
  for (const QBObjectBase* o = object; o; o = o->m_prototype)
    if (o->m_getOwnProperty) return reinterpret_cast<JS_GetOwnPropertyHook>(o->m_getOwnProperty);
  return nullptr;
}

// A null result is not a refusal: JS_DefineOwnProperty and JS_DeleteProperty then fall back to the
// default hooks.
JS_DefineOwnPropertyHook JS_FindDefineHook(const QBObjectBase* object) {
  for (const QBObjectBase* o = object; o; o = o->m_prototype)
    if (o->m_defineOwnProperty) return reinterpret_cast<JS_DefineOwnPropertyHook>(o->m_defineOwnProperty);
  return nullptr;
}

JS_DeletePropertyHook JS_FindDeleteHook(const QBObjectBase* object) {
  for (const QBObjectBase* o = object; o; o = o->m_prototype)
    if (o->m_deleteProperty) return reinterpret_cast<JS_DeletePropertyHook>(o->m_deleteProperty);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Lookup

void JS_DefaultGetOwnProperty(QBObjectBase* object, RValue* result, const char* name) {
  // The old content is not released, so the result must not own anything on entry.
  SetUnset(result);
  if (!object->m_yyvarsMap) return;
  const int id = Code_Variable_FindAlloc(name);
  if (id < 0) return;
  // The bitwise copy brings the flags along, which is how callers learn the attributes. A deleted
  // property keeps its cell in the map, marked VALUE_UNSET, and so reads as missing.
  if (RValue** cell = object->m_yyvarsMap->Find(id)) *result = **cell;
}

int JS_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name) {
  SetUnset(result);
  if (!object) return VALUE_UNSET;
  if (JS_GetOwnPropertyHook hook = JS_FindGetOwnHook(object)) hook(object, result, name);
  return result->Kind();
}

int JS_GetProperty(QBObjectBase* object, RValue* result, const char* name) {
  SetUnset(result);
  for (QBObjectBase* o = object; o; o = o->m_prototype) {
    // Looked up anew for each object on the chain, since objects such as arrays may bring
    // different hooks from those of their prototypes.
    JS_GetOwnPropertyHook hook = JS_FindGetOwnHook(o);
    if (!hook) break;  // no object further along the chain has one either
    hook(o, result, name);
    // A property holding undefined counts as found and hides one of the same name further up.
    if (result->Kind() != VALUE_UNSET) return result->Kind();
  }
  SetUnset(result);
  return VALUE_UNSET;
}

// Does not release what the result held before, so pass it a freshly initialised value.
int JS_GetPropertyValue(QBObjectBase* object, RValue* result, const char* name) {
  RValue found;
  JS_GetProperty(object, &found, name);
  if (!JS_IsAccessorValue(&found)) {
    // The borrowed copy becomes the caller's own.
    RValue_Copy(result, &found);
    return result->Kind();
  }
  // Slot 0 of an accessor object holds the getter and slot 1 the setter.
  const RValue* getter = JS_FindInternalSlot(found.pObj, 0);
  if (!getter || IsAbsent(getter)) {
    RValue_SetUndefined(result);
    return VALUE_UNDEFINED;
  }
  // Set beforehand, so a getter that writes no result yields undefined.
  RValue_SetUndefined(result);
  // The getter receives the object the lookup began on, not the prototype that holds the accessor.
  JS_Accessor_CallGetter(object, result, &found);
  return result->Kind();
}

// ---------------------------------------------------------------------------
// Define

int JS_DefaultDefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwFlag) {
  GCRootScope root(object);
  // The throw flag only picks the refusal code; nothing is raised here, and the caller turns
  // JS_DEFINE_REFUSED_THROW into a TypeError.
  const int refuse = throwFlag ? JS_DEFINE_REFUSED_THROW : JS_DEFINE_REFUSED;
  RValue current;
  JS_GetOwnProperty(object, &current, name);

  // 2. A property that is absent, or holds undefined, is added.
  if (IsAbsent(&current)) {
    if (!object->IsExtensible()) return refuse;
    const int id = Code_Variable_FindAlloc(name);
    if (id < 0) return JS_DEFINE_DONE;
    // A new property takes its attributes straight from the value's flags, so a value with flags 0
    // creates a read-only, fixed, hidden property.
    JS_StoreSlot(object, object->FindOrAllocSlot(id), value, value->flags);
    return JS_DEFINE_DONE;
  }
  // 3, 4. Nothing to change.
  if (value->Kind() == VALUE_UNSET) return JS_DEFINE_DONE;
  // Both the value and the attributes must match. The same value with other flags goes on through
  // the checks below, which is how Restrict in the Object functions clears attribute bits.
  if (JS_SameValue(&current, value) && current.flags == value->flags) return JS_DEFINE_DONE;

  const uint32_t cur = current.flags;
  uint32_t f = value->flags;
  const bool curConfigurable = (cur & PROPERTY_CONFIGURABLE) != 0;
  // 5. A fixed property can neither become configurable nor enumerable.
  if (!curConfigurable) {
    if (f & PROPERTY_CONFIGURABLE) return refuse;
    if ((f & PROPERTY_ENUMERABLE) && !(cur & PROPERTY_ENUMERABLE)) return refuse;
  }
  const bool curAccessor = JS_IsAccessorValue(&current);
  const bool newAccessor = JS_IsAccessorValue(value);
  if (curAccessor != newAccessor) {
    // 6. A change between data and accessor keeps at most the old enumerable and configurable bits.
    if (!curConfigurable) return refuse;
    // Removes those two bits from the new flags where the old property lacked them. With cur = 2
    // (configurable) and f = 7, the mask is 1 and f becomes 6; the writable bit is not touched.
    f &= ~(~cur & (PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE));
  } else if (!curAccessor) {
    // 7. A fixed, read-only value stays as it is.
    if (!curConfigurable && !(cur & PROPERTY_WRITABLE) && ((f & PROPERTY_WRITABLE) || !JS_SameValue(&current, value)))
      return refuse;
  } else {
    // 8.
    Error_Report("these are both accessors i guess??");
  }

  // 9. Store.
  const int id = Code_Variable_Find(name);
  if (id < 0) {
    object->AddRValue(name, value, f);
  } else {
    // Stores f rather than value->flags, because step 6 may have trimmed it.
    JS_StoreSlot(object, object->FindOrAllocSlot(id), value, f);
  }
  return JS_DEFINE_DONE;
}

int JS_DefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwFlag) {
  // A null object is refused by code, in the form the throw flag asks for.
  if (!object) return throwFlag ? JS_DEFINE_REFUSED_THROW : JS_DEFINE_REFUSED;
  JS_DefineOwnPropertyHook hook = JS_FindDefineHook(object);
  if (!hook) hook = &JS_DefaultDefineOwnProperty;
  return hook(object, name, value, throwFlag);
}

int JS_DefineOwnPropertyByValue(QBObjectBase* object, const RValue* name, RValue* value, bool throwFlag) {
  const char* text = RValue_GetString(name);
  return JS_DefineOwnProperty(object, text ? text : "", value, throwFlag);
}

// ---------------------------------------------------------------------------
// Delete

void JS_DefaultDeleteProperty(QBObjectBase* object, RValue* result, const char* name, bool strict) {
  // Starts as true, because deleting a property that does not exist counts as success; the exits
  // below that refuse set it to false.
  RValue_SetBool(result, true);
  int64_t index;
  // Elements of these two classes live in the store object held in internal slot 1, not in the
  // named map, so index names take a separate path.
  if (JS_NameIsIndex(name, &index) && (JS_ClassIs(object, "Array") || JS_ClassIs(object, "Arguments"))) {
    QBObjectBase* store = JS_InternalObject(object, 1);
    // Since JS_NameIsIndex saturates, a very long digit string also ends here as out of range
    // instead of wrapping to a valid index.
    if (!store || index >= store->m_numVars) {
      RValue_SetBool(result, false);
      return;
    }
    RValue* element = &store->m_yyvars[index];
    RValue_Free(element);
    // The element stays in place as undefined and m_numVars does not change, so later elements
    // keep their indexes.
    RValue_SetUndefined(element);
    return;
  }
  const int id = Code_Variable_Find(name);
  if (id < 0) return;
  RValue* slot = object->FindSlotInMap(id);
  if (!slot || slot->Kind() == VALUE_UNSET) return;
  if (!(slot->flags & PROPERTY_CONFIGURABLE)) {
    // After raising, control still sets the result to false, so both modes report the refusal.
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    RValue_SetBool(result, false);
    return;
  }
  RValue_Free(slot);
  // The cell stays in the map, marked unset. Lookup then skips it and a later define can fill it
  // again; clearing it also keeps the released value from being released twice.
  SetUnset(slot);
}

bool JS_DeleteProperty(QBObjectBase* object, const char* name, bool strict) {
  if (!object) return false;
  JS_DeletePropertyHook hook = JS_FindDeleteHook(object);
  if (!hook) hook = &JS_DefaultDeleteProperty;
  RValue result;
  // Starts as false, so a hook that writes no result counts as a refusal.
  RValue_SetBool(&result, false);
  hook(object, &result, name, strict);
  return result.Kind() == VALUE_BOOL && result.val != 0.0;
}

// ---------------------------------------------------------------------------
// Put

namespace {

// Whether an assignment may write the name on the object, given its own property.
bool CanPut(QBObjectBase* object, const char* name, const RValue& own) {
  if (JS_IsAccessorValue(&own)) {
    const RValue* setter = JS_FindInternalSlot(own.pObj, 1);
    // An accessor whose setter slot is unset or undefined cannot be assigned to.
    return setter && !IsAbsent(setter);
  }
  if (!IsAbsent(&own)) return (own.flags & PROPERTY_WRITABLE) != 0;
  if (object->m_prototype) {
    RValue inherited;
    JS_GetProperty(object->m_prototype, &inherited, name);
    // A read-only data property on a prototype blocks the assignment, even though it would create
    // a new own property. An inherited accessor passes on, so that JS_PutProperty can hand the
    // value to its setter.
    if (!IsAbsent(&inherited) && !JS_IsAccessorValue(&inherited)) return (inherited.flags & PROPERTY_WRITABLE) != 0;
  }
  return object->IsExtensible();
}

}  // namespace

int JS_PutProperty(QBObjectBase* object, const RValue* value, const char* name, bool throwFlag) {
  // Returns 0 without raising, even with the throw flag.
  if (!object) return 0;
  // The common case in one lookup: an ordinary object's own writable data
  // property takes a data value with its current flags, exactly as the
  // attribute rules below would store it.
  if (JS_FindGetOwnHook(object) == &JS_DefaultGetOwnProperty && object->m_yyvarsMap &&
      JS_FindDefineHook(object) == &JS_DefaultDefineOwnProperty && value->Kind() != VALUE_UNSET &&
      !JS_IsAccessorValue(value) && !JS_ClassIs(object, "Array") && !JS_ClassIs(object, "Arguments")) {
    const int id = Code_Variable_FindAlloc(name);
    RValue** cell = id >= 0 ? object->m_yyvarsMap->Find(id) : nullptr;
    // A missing, deleted, accessor or read-only property falls through to the full path, which
    // deals with setters, creation and refusals.
    if (cell && (*cell)->Kind() != VALUE_UNSET && !JS_IsAccessorValue(*cell) && ((*cell)->flags & PROPERTY_WRITABLE)) {
      JS_StoreSlot(object, *cell, value, (*cell)->flags);
      return 1;
    }
  }
  RValue own;
  JS_GetOwnProperty(object, &own, name);
  if (!CanPut(object, name, own)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return 0;
  }
  RValue stored = *value;  // the caller's value, with the flags this store gives it
  // An existing own data property skips the chain search, since it hides whatever the prototypes
  // hold.
  if (own.Kind() == VALUE_UNSET || JS_IsAccessorValue(&own)) {
    RValue found;
    JS_GetProperty(object, &found, name);
    if (JS_IsAccessorValue(&found)) {
      // The setter gets the caller's value and the object assigned to, even when the accessor sits
      // on a prototype.
      JS_Accessor_CallSetter(object, value, &found);
      return 1;
    }
    stored.flags = PROPERTY_ASSIGNED;
  } else {
    // Assignment changes the value but not the attributes: a hidden property with flags 6 keeps 6
    // and stays out of enumeration.
    stored.flags = own.flags;
    if (JS_ClassIs(object, "Array")) return JS_Array_PutByName(object, &stored, name);
    if (JS_ClassIs(object, "Arguments")) return JS_Arguments_Put(object, &stored, name);
  }
  const int r = JS_DefineOwnProperty(object, name, &stored, throwFlag);
  // This code is 2, which a caller would read as written because any non-zero result means
  // success, so it is turned into 0.
  if (r == JS_DEFINE_REFUSED_THROW) {
    JS_ThrowTypeError("NoMessage");
    return 0;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Making objects

QBObjectBase* JS_NewPlainObjectRaw() {
  // The new object is not rooted here; a caller that allocates again before storing it must root
  // it.
  QBObjectBase* o = QBObjectBase_Alloc(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  o->m_prototype = g_JSObjectPrototype;
  if (g_JSObjectPrototype) GC_WriteBarrier(o, g_JSObjectPrototype);
  o->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  o->m_class = "Object";
  InstallDefaultHooks(o);
  return o;
}

void JS_NewPlainObject(RValue* result) {
  QBObjectBase* o = JS_NewPlainObjectRaw();
  // JS_SetObject overwrites without releasing, so the old content goes first.
  RValue_Free(result);
  JS_SetObject(result, o);
  // The object that holds the result is not known here, so the current GC root serves as the
  // container.
  GC_WriteBarrier(GC_PeekRoot(), o);
}

void JS_ConstructPlainObject(RValue* result, QBObjectBase*, CInstance*, int, RValue*) { JS_NewPlainObject(result); }

CScriptRef* JS_NewCFunction(BuiltinRoutine routine, int32_t count, bool constructible) {
  CScriptRef* ref = NewFunctionObject();
  GCRootScope root(ref);
  ref->m_callBuiltin = routine;
  // Without the flag, m_construct is left as the new object has it.
  if (constructible) ref->m_construct = reinterpret_cast<void*>(&JS_ConstructPlainObject);
  SetLength(ref, count);
  return ref;
}

CScriptRef* JS_NewCppBuiltinFunction(void* accessorRoutine, int32_t count) {
  CScriptRef* ref = NewFunctionObject();
  GCRootScope root(ref);
  // The routine is kept as a property with flags 0 rather than in m_callBuiltin, which is what
  // sets these functions apart from those of JS_NewCFunction.
  ref->AddPointer(kCallCppBuiltin, accessorRoutine, 0);
  ref->m_construct = reinterpret_cast<void*>(&JS_ConstructPlainObject);
  SetLength(ref, count);
  return ref;
}

namespace {

// Has neither prototype, class nor hooks, as it is only a pair of slots. Both start unset, which
// readers take as no getter and no setter.
QBObjectBase* NewAccessorObject() {
  QBObjectBase* o = QBObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
  o->m_prototype = nullptr;
  o->m_class = nullptr;
  for (int i = 0; i < 2; ++i) SetUnset(&o->m_yyvars[i]);
  return o;
}

// Writes over the slot without releasing it, so it is meant for the fresh slots of
// NewAccessorObject.
void SetAccessorSlot(QBObjectBase* accessor, int slot, QBObjectBase* function) {
  RValue* v = &accessor->m_yyvars[slot];
  v->v64 = 0;
  v->pObj = function;
  v->flags = 0;
  v->kind = VALUE_ACCESSOR;
  GC_WriteBarrier(accessor, function);
}

}  // namespace

QBObjectBase* JS_NewAccessorProperty(BuiltinVarGetter getter, BuiltinVarSetter setter) {
  QBObjectBase* o = NewAccessorObject();
  // Making each function allocates, so the accessor must stay rooted until both slots are filled.
  GCRootScope root(o);
  if (getter) SetAccessorSlot(o, 0, JS_NewCppBuiltinFunction(reinterpret_cast<void*>(getter), 0));
  if (setter) SetAccessorSlot(o, 1, JS_NewCppBuiltinFunction(reinterpret_cast<void*>(setter), 1));
  return o;
}

QBObjectBase* JS_NewNativeAccessorProperty(BuiltinRoutine getter, BuiltinRoutine setter) {
  QBObjectBase* o = NewAccessorObject();
  GCRootScope root(o);
  BuiltinRoutine routines[2] = {getter, setter};
  // Unlike JS_NewAccessorProperty, this fills both slots without testing the routines for null.
  for (int i = 0; i < 2; ++i) {
    CScriptRef* ref = NewFunctionObject();
    ref->m_callBuiltin = routines[i];
    SetLength(ref, 0);
    SetAccessorSlot(o, i, ref);
  }
  return o;
}

// ---------------------------------------------------------------------------
// Tests of values

bool JS_IsFunctionObject(const QBObjectBase* object) {
  // Goes by the object kind, not by the class name "Function".
  return object != nullptr && object->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool JS_IsCallable(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return false;
    case VALUE_OBJECT:
      return JS_IsFunctionObject(value->pObj);
    default:
      Error_Report("unhandled type for JS_IsCallable %d", static_cast<int>(value->Kind()));
      return false;
  }
}

// VALUE_UNSET is not a primitive: it marks the lack of a value.
bool JS_IsPrimitive(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

namespace {
// Reads the member that the kind says is valid; the integer kinds do not use val.
double NumberOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->val;
  }
}
}  // namespace

bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t k = a->Kind();
  // Kinds must match before values are compared, so int32 1 and real 1.0 are not the same, and a
  // define that swaps one for the other goes on to the store.
  if (k != b->Kind() || k > VALUE_NULL) return false;
  switch (k) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      return NumberOf(a) == NumberOf(b);
    case VALUE_STRING: {
      const char* x = RValue_GetString(a);
      const char* y = RValue_GetString(b);
      return std::strcmp(x ? x : "", y ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      // Objects are compared by identity, not by content.
      return a->pObj == b->pObj;
    default:
      return false;
  }
}

bool JS_IsDataDescriptor(const RValue* value) {
  return value->Kind() != VALUE_UNSET && !JS_IsAccessorValue(value);
}

bool JS_IsGenericDescriptor(const RValue* value) { return value->Kind() == VALUE_UNSET; }
