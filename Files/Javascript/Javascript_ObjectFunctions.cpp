// The functions of the Object constructor and the Object prototype's methods:
// property descriptors in both directions, defining, sealing and freezing,
// prototype access and the listing of own property names.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Code/RefString.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"

namespace {

// Implements the Object functions and prototype methods on top of the shared lookup and define
// operations. Definitions run in two steps: JS_ToPropertyDescriptor turns a script object into one
// value whose flags hold the attributes, or into an accessor object, and the define hook then
// applies it; JS_FromPropertyDescriptor goes the other way. Functions that visit every property
// first take a snapshot of the names through OwnNames, so they can change the object while they
// loop. Own properties are read as borrowed copies, whereas converted names and descriptors are
// owned and released. Prototype methods take their receiver from self, reinterpreted as an object.
QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

// The object argument i, or null after raising TypeError "NoMessage".
QBObjectBase* ObjectArgument(int argc, RValue* args, int i) {
  // Because the error is raised here, callers return at once on null and do not raise another.
  if (i < argc && args[i].Kind() == VALUE_OBJECT && args[i].pObj) return args[i].pObj;
  JS_ThrowTypeError("NoMessage");
  return nullptr;
}

// Overwrites without releasing, so it suits only slots that own nothing yet.
void SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// Only VALUE_UNSET counts, so a property that holds undefined is still present.
bool Absent(const RValue* v) { return v->Kind() == VALUE_UNSET; }

// The accessor object held by a descriptor, made on first use.
QBObjectBase* DescriptorAccessor(RValue* descriptor) {
  // The second of "get" and "set" finds the accessor made for the first, so both functions end up
  // in one object.
  if (JS_IsAccessorValue(descriptor)) return descriptor->pObj;
  QBObjectBase* accessor = QBObjectBase_Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, true);
  accessor->m_prototype = nullptr;
  accessor->m_class = nullptr;
  for (int i = 0; i < 2; ++i) SetUnset(&accessor->m_yyvars[i]);
  // Saved because JS_SetObject resets the flags to 0.
  const uint32_t flags = descriptor->flags;
  RValue_Free(descriptor);
  JS_SetObject(descriptor, accessor);
  descriptor->flags = flags;
  return accessor;
}

// Takes a counted copy of the function. An undefined one is stored as it is, and the readers of
// the slot treat that as no function.
void SetAccessorFunction(QBObjectBase* accessor, int slot, const RValue* function) {
  RValue* v = &accessor->m_yyvars[slot];
  RValue_Free(v);
  RValue_Copy(v, function);
  if (v->Kind() == VALUE_OBJECT) {
    // Functions in accessor slots carry this tag, as those from the built-in makers do;
    // JS_FromPropertyDescriptor changes it back before a script sees the value.
    v->kind = VALUE_ACCESSOR;
    if (v->pObj) GC_WriteBarrier(accessor, v->pObj);
  }
}

// The names an iterator over the object's own properties gives (every
// attribute when mask is 0).
std::vector<std::string> OwnNames(QBObjectBase* object, uint32_t mask) {
  // The names are copied into strings, so the list stays valid after the iterator is deleted and
  // while the object's properties are redefined.
  std::vector<std::string> names;
  JS_PropertyIterator* it = JS_PropertyIterator::InitForPrototype(object, mask);
  RValue name;
  RValue_Init(&name);
  while (it->Next(&name)) {
    const char* text = RValue_GetString(&name);
    names.emplace_back(text ? text : "");
    RValue_Free(&name);
  }
  delete it;
  return names;
}

void NamesArray(RValue* result, QBObjectBase* object, uint32_t mask) {
  GCRootScope root(object);
  // Collected before the result is released and reused for the array.
  const std::vector<std::string> names = OwnNames(object, mask);
  RValue_Free(result);
  JS_NewArrayObject(result, nullptr, nullptr, static_cast<int32_t>(names.size()), nullptr);
  QBObjectBase* array = result->pObj;
  GCRootScope rootArray(array);
  QBObjectBase* store = JS_ElementStore(array);
  for (size_t i = 0; i < names.size(); ++i) {
    RValue text;
    RValue_Init(&text);
    RValue_SetString(&text, names[i].c_str());
    JS_ArrayStore_SetAt(store, static_cast<int32_t>(i), &text);
    // Marks each element enumerable, configurable and writable, like a property made by
    // assignment.
    store->m_yyvars[i].flags = PROPERTY_ASSIGNED;
    RValue_Free(&text);
  }
}

// Redefines every own property with the attribute bits cleared, then makes
// the object non-extensible.
void Restrict(RValue* result, int argc, RValue* args, uint32_t clear) {
  QBObjectBase* object = ObjectArgument(argc, args, 0);
  if (!object) return;
  GCRootScope root(object);
  for (const std::string& name : OwnNames(object, 0)) {
    RValue own;
    JS_GetOwnProperty(object, &own, name.c_str());
    if (Absent(&own)) continue;
    RValue value = own;  // borrowed: the define takes its own copy
    // With flags 7, sealing clears bit 2 and leaves 5, while freezing clears bits 2 and 4 and
    // leaves 1, so the property stays enumerable.
    value.flags &= ~clear;
    // Calls the default rules directly, so a define hook on the object or its prototypes is not
    // used.
    if (JS_DefaultDefineOwnProperty(object, name.c_str(), &value, true) == JS_DEFINE_REFUSED_THROW) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  // Must come after the loop: the define rules treat a property holding undefined as a new one,
  // and would refuse it on an object that is no longer extensible.
  object->m_flags &= ~QBOBJECT_FLAG_EXTENSIBLE;
  JS_SetObject(result, object);
}

// Whether no enumerable own property breaks the test and the object is not extensible.
bool Locked(QBObjectBase* object, bool frozen) {
  for (const std::string& name : OwnNames(object, PROPERTY_ENUMERABLE)) {
    RValue own;
    JS_GetOwnProperty(object, &own, name.c_str());
    // One configurable property is enough to make the object neither sealed nor frozen.
    if (own.flags & PROPERTY_CONFIGURABLE) return false;
    // The writable bit says nothing about an accessor, whose writes go to its setter, so it is not
    // held against a frozen object.
    if (frozen && (own.flags & PROPERTY_WRITABLE) && !JS_IsAccessorValue(&own)) return false;
  }
  return !object->IsExtensible();
}

// A descriptor list entry of defineProperties.
struct JS_DescriptorList {
  // Each node owns its name and descriptor until Clear releases them.
  struct Node {
    RValue name;
    RValue descriptor;
  };
  std::vector<Node> nodes;
  ~JS_DescriptorList() { Clear(); }
  // Empties the vector as well, so the destructor finds nothing left to release after an explicit
  // call.
  void Clear() {
    for (Node& n : nodes) {
      RValue_Free(&n.name);
      RValue_Free(&n.descriptor);
    }
    nodes.clear();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Call and construct

int JS_Object_ToObject(RValue* result, const RValue* value) {
  // A borrowed copy, needed because the constructors take a non-const argument array; it is not
  // released here.
  RValue argument = *value;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      JS_Number_Construct(result, nullptr, nullptr, 1, &argument);
      return 0;
    case VALUE_STRING:
      JS_String_Construct(result, nullptr, nullptr, 1, &argument);
      return 0;
    case VALUE_BOOL:
      JS_Boolean_Construct(result, nullptr, nullptr, 1, &argument);
      return 0;
    case VALUE_OBJECT:
      // An object converts to itself, with a reference added, so the result is the same object and
      // not a clone.
      RValue_Copy(result, value);
      return 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      // Undefined and null have no object form. The code 1 leaves raising the error to the caller.
      return 1;
    default:
      Error_Report("Calling ToObject on an unhandled type %d", static_cast<int>(value->Kind()));
      return 1;
  }
}

TESSARO_BUILTIN(JS_Object_Call) {
  // A missing, undefined or null argument is not an error here: it gives a new empty object.
  if (argc > 0 && args[0].Kind() != VALUE_UNDEFINED && args[0].Kind() != VALUE_NULL) {
    RValue converted;
    RValue_Init(&converted);
    if (JS_Object_ToObject(&converted, &args[0]) == 1) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    // The old result is released only once the conversion has succeeded; the converted value is
    // then moved in, so it is not released separately.
    RValue_Free(result);
    *result = converted;
    return;
  }
  JS_NewPlainObject(result);
}

// A primitive argument is wrapped, an object argument is returned itself, and a missing argument
// or another kind, such as undefined or null, gives a new plain object.
void JS_Object_Construct(RValue* result, QBObjectBase*, CInstance*, int argc, RValue* args) {
  if (argc > 0) {
    switch (args[0].Kind()) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: {
        RValue converted;
        RValue_Init(&converted);
        if (F_JS_ToObject(&converted, &args[0]) != 0) {
          JS_ThrowTypeError("Could not convert argument to new Object");
          return;
        }
        RValue_Free(result);
        *result = converted;
        return;
      }
      case VALUE_OBJECT:
        RValue_Free(result);
        RValue_Copy(result, &args[0]);
        return;
      default:
        break;
    }
  }
  JS_NewPlainObject(result);
}

// ---------------------------------------------------------------------------
// Descriptors

int JS_ToPropertyDescriptor(RValue* result, const RValue* value) {
  // Builds the internal form of a descriptor: the result holds the value or an accessor object,
  // and its flags hold the attributes. Returns 1 without raising when the input is unusable.
  if (value->Kind() != VALUE_OBJECT || !value->pObj) return 1;
  QBObjectBase* object = value->pObj;
  // A descriptor without a "value" field defines the property as undefined.
  RValue_SetUndefined(result);
  result->flags = 0;
  uint32_t flags = 0;
  bool dataSeen = false;
  RValue field;
  // The fields are looked up along the prototype chain, so an inherited "value" or "enumerable"
  // counts as well.
  if (JS_GetProperty(object, &field, "value") != VALUE_UNSET) {
    RValue_Copy(result, &field);
    dataSeen = true;
  }
  // Attributes start out cleared, so a field that is left out means false.
  if (JS_GetProperty(object, &field, "enumerable") != VALUE_UNSET && JS_ToBoolean(&field)) flags |= PROPERTY_ENUMERABLE;
  if (JS_GetProperty(object, &field, "configurable") != VALUE_UNSET && JS_ToBoolean(&field))
    flags |= PROPERTY_CONFIGURABLE;
  if (JS_GetProperty(object, &field, "writable") != VALUE_UNSET) {
    if (JS_ToBoolean(&field)) flags |= PROPERTY_WRITABLE;
    // Even "writable" set to false marks a data descriptor, and a "get" or "set" beside it is then
    // rejected.
    dataSeen = true;
  }
  static constexpr const char* kAccessorFields[2] = {"get", "set"};
  for (int slot = 0; slot < 2; ++slot) {
    if (JS_GetProperty(object, &field, kAccessorFields[slot]) == VALUE_UNSET) continue;
    // A field must be callable or undefined, and may not be mixed with data fields: an object with
    // both "value" and "get" fails here.
    if ((!JS_IsCallable(&field) && field.Kind() != VALUE_UNDEFINED) || dataSeen) {
      // Drops a copied value or half-built accessor, so on failure the result owns nothing.
      RValue_Free(result);
      RValue_SetUndefined(result);
      return 1;
    }
    QBObjectBase* accessor = DescriptorAccessor(result);
    SetAccessorFunction(accessor, slot, &field);
  }
  // Assigned last, replacing flags that came with the copied value or were carried over to the
  // accessor.
  result->flags = flags;
  return 0;
}

void JS_FromPropertyDescriptor(RValue* result, const RValue* descriptor) {
  const uint32_t kind = descriptor->Kind();
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
    RValue_Free(result);
    RValue_SetUndefined(result);
    return;
  }
  // Releases the old result before the descriptor's value is read, so that value must not be held
  // by the result alone.
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  // Takes its value by copy, so changing the flags leaves the descriptor alone. The value is only
  // borrowed; the define stores its own counted copy.
  auto define = [o](const char* name, RValue value) {
    value.flags = PROPERTY_ASSIGNED;
    JS_DefineOwnProperty(o, name, &value, false);
  };
  if (JS_IsAccessorValue(descriptor)) {
    for (int slot = 0; slot < 2; ++slot) {
      RValue f = descriptor->pObj->m_yyvars[slot];
      // Turns the slot's internal tag back into an ordinary object value, so the script gets a
      // function it can call.
      if (f.Kind() == VALUE_ACCESSOR) f.kind = VALUE_OBJECT;
      // A missing getter or setter is reported as a field holding undefined, not left out.
      if (f.Kind() == VALUE_UNSET) RValue_SetUndefined(&f);
      define(slot == 0 ? "get" : "set", f);
    }
  } else {
    define("value", *descriptor);
    RValue b;
    RValue_SetBool(&b, (descriptor->flags & PROPERTY_WRITABLE) != 0);
    define("writable", b);
  }
  RValue b;
  RValue_SetBool(&b, (descriptor->flags & PROPERTY_ENUMERABLE) != 0);
  define("enumerable", b);
  RValue_SetBool(&b, (descriptor->flags & PROPERTY_CONFIGURABLE) != 0);
  define("configurable", b);
}

// ---------------------------------------------------------------------------
// Object functions

TESSARO_BUILTIN(JS_Object_GetPrototypeOf) {
  QBObjectBase* object = ObjectArgument(argc, args, 0);
  if (!object) return;
  RValue_Free(result);
  JS_SetObject(result, object->m_prototype);
}

TESSARO_BUILTIN(JS_Object_GetOwnPropertyDescriptor) {
  QBObjectBase* object = ObjectArgument(argc, args, 0);
  if (!object) return;
  RValue undefinedName;
  RValue_SetUndefined(&undefinedName);
  RValue name;
  RValue_Init(&name);
  const int code = F_JS_ToString(&name, argc > 1 ? &args[1] : &undefinedName);
  // Code 2 means a script exception is already on its way, so nothing more is raised; code 1
  // leaves the error to this function.
  if (code == 2) return;
  if (code == 1) {
    JS_ThrowTypeError("Could not convert property name to a string");
    return;
  }
  const char* text = RValue_GetString(&name);
  RValue own;
  JS_GetOwnProperty(object, &own, text ? text : "");
  // The own value is borrowed and is not released here, unlike the name.
  JS_FromPropertyDescriptor(result, &own);
  RValue_Free(&name);
}

TESSARO_BUILTIN(JS_Object_GetOwnPropertyNames) {
  if (QBObjectBase* object = ObjectArgument(argc, args, 0)) NamesArray(result, object, 0);
}

TESSARO_BUILTIN(JS_Object_Keys) {
  if (QBObjectBase* object = ObjectArgument(argc, args, 0)) NamesArray(result, object, PROPERTY_ENUMERABLE);
}

TESSARO_BUILTIN(JS_Object_Create) {
  if (argc < 1 || (args[0].Kind() != VALUE_NULL && (args[0].Kind() != VALUE_OBJECT || !args[0].pObj))) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // Null is a valid argument and makes an object with no prototype at all.
  QBObjectBase* prototype = args[0].Kind() == VALUE_OBJECT ? args[0].pObj : nullptr;
  JS_NewPlainObject(result);
  QBObjectBase* o = result->pObj;
  GCRootScope root(o);
  // Replaces the Object prototype that JS_NewPlainObject set. The object keeps its own default
  // hooks, so property access works even with a null prototype.
  o->m_prototype = prototype;
  if (prototype) GC_WriteBarrier(o, prototype);
  if (argc > 1) {
    RValue defineArgs[2];
    JS_SetObject(&defineArgs[0], o);
    // Borrowed from the caller's arguments, so defineArgs is not released.
    defineArgs[1] = args[1];
    // JS_Object_DefineProperties writes its target object as its result. That goes to a scratch
    // value because result already holds the new object.
    RValue ignored;
    RValue_SetUndefined(&ignored);
    JS_Object_DefineProperties(&ignored, self, other, 2, defineArgs);
    RValue_Free(&ignored);
  }
}

TESSARO_BUILTIN(JS_Object_DefineProperty) {
  QBObjectBase* object = ObjectArgument(argc, args, 0);
  if (!object) return;
  GCRootScope root(object);
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  RValue name;
  RValue_Init(&name);
  RValue descriptor;
  RValue_Init(&descriptor);
  // The name is converted first, and the descriptor is not looked at when that fails.
  if (F_JS_ToString(&name, argc > 1 ? &args[1] : &undefinedValue) != 0 ||
      JS_ToPropertyDescriptor(&descriptor, argc > 2 ? &args[2] : &undefinedValue) != 0) {
    RValue_Free(&name);
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The throw flag is always on, so a refusal by the default rules comes back as
  // JS_DEFINE_REFUSED_THROW and is raised below, after the name and descriptor are released.
  const int r = JS_DefineOwnPropertyByValue(object, &name, &descriptor, true);
  RValue_Free(&name);
  RValue_Free(&descriptor);
  if (r == JS_DEFINE_REFUSED_THROW) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue_Free(result);
  JS_SetObject(result, object);
}

// Works in two passes: all descriptors are converted before the first is applied, so a malformed
// one raises TypeError while the target is still unchanged. A refusal in the second pass leaves
// the definitions before it in place.
TESSARO_BUILTIN(JS_Object_DefineProperties) {
  QBObjectBase* object = ObjectArgument(argc, args, 0);
  if (!object) return;
  GCRootScope root(object);
  RValue propertiesValue;
  RValue_Init(&propertiesValue);
  if (argc < 2 || F_JS_ToObjectIfObject(&propertiesValue, &args[1]) != 0 ||
      propertiesValue.Kind() != VALUE_OBJECT || !propertiesValue.pObj) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  QBObjectBase* properties = propertiesValue.pObj;
  GCRootScope rootProperties(properties);
  JS_DescriptorList list;
  // Only enumerable own properties of the second argument are taken as descriptors.
  for (const std::string& name : OwnNames(properties, PROPERTY_ENUMERABLE)) {
    RValue value;
    RValue_Init(&value);
    // Runs getters, unlike the borrowed lookups elsewhere, so the value is owned and is released
    // once it has been converted.
    JS_GetPropertyValue(properties, &value, name.c_str());
    if (value.Kind() == VALUE_UNSET) continue;
    JS_DescriptorList::Node node;
    RValue_Init(&node.descriptor);
    const int code = JS_ToPropertyDescriptor(&node.descriptor, &value);
    RValue_Free(&value);
    if (code != 0) {
      list.Clear();
      JS_ThrowTypeError("NoMessage");
      return;
    }
    RValue_Init(&node.name);
    RValue_SetString(&node.name, name.c_str());
    // Ownership passes to the list with this copy, so the local node is not released.
    list.nodes.push_back(node);
  }
  for (JS_DescriptorList::Node& node : list.nodes) {
    if (JS_DefineOwnPropertyByValue(object, &node.name, &node.descriptor, true) == JS_DEFINE_REFUSED_THROW) {
      list.Clear();
      JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  list.Clear();
  RValue_Free(result);
  JS_SetObject(result, object);
}

// Values stay writable: only the configurable bit is cleared, and no new properties can be added.
TESSARO_BUILTIN(JS_Object_Seal) {
  Restrict(result, argc, args, PROPERTY_CONFIGURABLE);
}

TESSARO_BUILTIN(JS_Object_Freeze) {
  Restrict(result, argc, args, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
}

// Existing properties keep their attributes and can still be changed or deleted; only adding is
// stopped.
TESSARO_BUILTIN(JS_Object_PreventExtensions) {
  QBObjectBase* object = ObjectArgument(argc, args, 0);
  if (!object) return;
  object->m_flags &= ~QBOBJECT_FLAG_EXTENSIBLE;
  RValue_Free(result);
  JS_SetObject(result, object);
}

TESSARO_BUILTIN(JS_Object_IsSealed) {
  if (QBObjectBase* object = ObjectArgument(argc, args, 0)) RValue_SetBool(result, Locked(object, false));
}

TESSARO_BUILTIN(JS_Object_IsFrozen) {
  if (QBObjectBase* object = ObjectArgument(argc, args, 0)) RValue_SetBool(result, Locked(object, true));
}

TESSARO_BUILTIN(JS_Object_IsExtensible) {
  if (QBObjectBase* object = ObjectArgument(argc, args, 0)) RValue_SetBool(result, object->IsExtensible());
}

// ---------------------------------------------------------------------------
// Object prototype

TESSARO_BUILTIN(JS_ObjectProto_ToString) {
  QBObjectBase* object = ThisObject(self);
  // A null receiver or one without a class name gives "[object ]"; class "Array" gives "[object
  // Array]".
  const char* className = (object && object->m_class) ? object->m_class : "";
  std::string text = std::string("[object ") + className + "]";
  RValue_SetString(result, text.c_str());
}

// Calls whatever "toString" the receiver finds on itself or its chain, so an object that overrides
// it changes this result too.
TESSARO_BUILTIN(JS_ObjectProto_ToLocaleString) {
  QBObjectBase* object = ThisObject(self);
  RValue function;
  RValue_Init(&function);
  if (object) JS_GetPropertyValue(object, &function, "toString");
  if (!JS_IsCallable(&function)) {
    RValue_Free(&function);
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // Keeps the function alive during the call, which may run script that removes it from the
  // object.
  GCRootScope root(function.pObj);
  JS_CallFunction(object, object, result, function.pObj, 0, nullptr);
  RValue_Free(&function);
}

TESSARO_BUILTIN(JS_ObjectProto_ValueOf) {
  RValue_Free(result);
  JS_SetObject(result, ThisObject(self));
}

// Does not search the prototypes, and a property that holds undefined still counts as owned.
TESSARO_BUILTIN(JS_ObjectProto_HasOwnProperty) {
  RValue undefinedName;
  RValue_SetUndefined(&undefinedName);
  RValue name;
  RValue_Init(&name);
  if (F_JS_ToString(&name, argc > 0 ? &args[0] : &undefinedName) != 0) return;
  const char* text = RValue_GetString(&name);
  RValue own;
  JS_GetOwnProperty(ThisObject(self), &own, text ? text : "");
  RValue_Free(&name);
  RValue_SetBool(result, own.Kind() != VALUE_UNSET);
}

TESSARO_BUILTIN(JS_ObjectProto_IsPrototypeOf) {
  if (argc < 1 || args[0].Kind() != VALUE_OBJECT || !args[0].pObj) {
    // A non-object argument has no chain to search, so the answer is no.
    RValue_SetReal(result, 0.0);
    return;
  }
  QBObjectBase* target = ThisObject(self);
  bool found = false;
  // Starts at the argument's prototype, not at the argument, so an object is not its own
  // prototype.
  for (QBObjectBase* p = args[0].pObj->m_prototype; p && !found; p = p->m_prototype) found = (p == target);
  RValue_SetBool(result, found);
}

TESSARO_BUILTIN(JS_ObjectProto_PropertyIsEnumerable) {
  RValue undefinedName;
  RValue_SetUndefined(&undefinedName);
  RValue name;
  RValue_Init(&name);
  if (F_JS_ToString(&name, argc > 0 ? &args[0] : &undefinedName) != 0) return;
  const char* text = RValue_GetString(&name);
  RValue own;
  JS_GetOwnProperty(ThisObject(self), &own, text ? text : "");
  RValue_Free(&name);
  // Stricter than the test in JS_ObjectProto_HasOwnProperty: a property holding undefined gives 0
  // even when its enumerable bit is set.
  const bool yes = own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED && (own.flags & PROPERTY_ENUMERABLE);
  RValue_SetReal(result, yes ? 1.0 : 0.0);
}
