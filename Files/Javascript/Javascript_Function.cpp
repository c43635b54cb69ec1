// Building the library: the order of the builders, the library method
// objects, the Function and Object prototypes and constructors, and the
// Function prototype's methods (toString, apply, call, bind).
#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Code/QBObject.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Javascript/Javascript_Array.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Convert.h"
#include "Files/Javascript/Javascript_Exception.h"
#include "Files/Javascript/Javascript_Library.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Script/Script.h"

// Builds the script library and gives function objects their own methods. JS_InitPrototypes clears
// the pointers of an earlier library and then runs the builders in an order that lets later ones
// use the objects of earlier ones. The Function and Object constructors are linked with their
// prototypes both ways, through internal slot 0 and the constructor property, and methods are
// attached with JS_AddMethod. Apply, call and bind share ThisFunction and ThisFromArgument to
// settle the function and its this object; the first two call at once, while bind stores what a
// later call needs.
RValue g_JSObjectConstructor = {};

namespace {

QBObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }

// The object a call runs with, from its thisArg.
QBObjectBase* ThisFromArgument(int argc, RValue* args) {
  // Without an argument, or with a value that is neither an object nor a primitive, the call runs
  // with the global object. A primitive is wrapped by F_JS_ToObject, and a failed conversion falls
  // back to the global object too. The wrapper is not rooted here, so JS_Function_Apply and
  // JS_Function_Call root it at once.
  if (argc < 1) return g_GlobalObject;
  const RValue* v = &args[0];
  if (v->Kind() == VALUE_OBJECT) return v->pObj;
  if (!JS_IsPrimitive(v)) return g_GlobalObject;
  RValue converted;
  RValue_Init(&converted);
  if (F_JS_ToObject(&converted, v) != 0 || converted.Kind() != VALUE_OBJECT || !converted.pObj) return g_GlobalObject;
  return converted.pObj;
}

// "this" as a function object, or null after raising the TypeError.
QBObjectBase* ThisFunction(CInstance* self, const char* message) {
  QBObjectBase* f = ThisObject(self);
  if (JS_IsFunctionObject(f)) return f;
  JS_ThrowTypeError(message);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

CScriptRef* JS_AddMethod(QBObjectBase* holder, const char* name, BuiltinRoutine routine, int32_t count,
                         uint32_t flags) {
  // Creating the method and adding the property can allocate, so the holder and the method are
  // rooted across these steps.
  GCRootScope rootHolder(holder);
  CScriptRef* method = JS_NewCFunction(routine, count, false);
  GCRootScope root(method);
  RValue v;
  JS_SetObject(&v, method);
  holder->AddRValue(name, &v, flags);
  return method;
}

void JS_InitPrototypes() {
  // The objects of a library built before belonged to an earlier global object.
  JS_ResetLibrary();
  // JS_InitObject hangs g_JSFunctionPrototype and the global object below the Object prototype, so
  // Function and Global come before it; JS_InitError takes g_JSObjectPrototype as a parent, so it
  // comes after.
  JS_InitFunction();
  JS_InitGlobal();
  JS_InitObject();
  JS_InitArray();
  JS_InitString();
  JS_InitMath();
  JS_InitBoolean();
  JS_InitError();
  JS_InitNumber();
  JS_InitDate();
  JS_InitRegExp();
  JS_InitJSON();
}

void JS_InitFunction() {
  // The Function prototype is itself callable. Its parent, the Object prototype, does not exist
  // yet; JS_InitObject adds that link.
  CScriptRef* prototype = JS_NewCFunction(&JS_FunctionPrototype_Body, 0, false);
  GCRootScope root(prototype);
  prototype->m_class = "[[Function]]";
  g_JSFunctionPrototype = prototype;
  GC_WriteBarrier(GC_PeekRoot(), prototype);
  JS_AddMethod(prototype, "toString", &JS_Function_ToString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "apply", &JS_Function_Apply, 1, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "call", &JS_Function_Call, 1, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "bind", &JS_Function_Bind, 1, PROPERTY_HIDDEN);

  CScriptRef* constructor = JS_NewCFunction(&JS_EmptyFunction, 0, false);
  GCRootScope rootConstructor(constructor);
  // Function(...) and new Function(...) run the same routine.
  constructor->m_construct = reinterpret_cast<void*>(&JS_EmptyFunction);
  prototype->AddObject("constructor", constructor, 0);
  RValue link;
  JS_SetObject(&link, prototype);
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, PROPERTY_HIDDEN);
  if (g_GlobalObject) g_GlobalObject->AddObject("Function", constructor, 0);
}

void JS_InitObject() {
  CScriptRef* constructor = JS_NewCFunction(&JS_Object_Call, 0, false);
  GCRootScope root(constructor);
  RValue_Free(&g_JSObjectConstructor);
  JS_SetObject(&g_JSObjectConstructor, constructor);

  // This object ends the prototype chain, so its m_prototype is null, and its extensible flag,
  // class and three property hooks are filled in by hand.
  QBObjectBase* prototype = QBObjectBase_Alloc(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  GCRootScope rootPrototype(prototype);
  prototype->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  prototype->m_prototype = nullptr;
  prototype->m_class = "[[Object]]";
  prototype->m_getOwnProperty = reinterpret_cast<void*>(&JS_DefaultGetOwnProperty);
  prototype->m_deleteProperty = reinterpret_cast<void*>(&JS_DefaultDeleteProperty);
  prototype->m_defineOwnProperty = reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty);
  g_JSObjectPrototype = prototype;
  GC_WriteBarrier(GC_PeekRoot(), prototype);
  prototype->AddObject("constructor", constructor, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toString", &JS_ObjectProto_ToString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "toLocaleString", &JS_ObjectProto_ToLocaleString, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "valueOf", &JS_ObjectProto_ValueOf, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "hasOwnProperty", &JS_ObjectProto_HasOwnProperty, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "isPrototypeOf", &JS_ObjectProto_IsPrototypeOf, 0, PROPERTY_HIDDEN);
  JS_AddMethod(prototype, "propertyIsEnumerable", &JS_ObjectProto_PropertyIsEnumerable, 0, PROPERTY_HIDDEN);

  if (g_JSFunctionPrototype) {
    g_JSFunctionPrototype->m_prototype = prototype;
    GC_WriteBarrier(g_JSFunctionPrototype, prototype);
  }
  // The global object became an ordinary object before this prototype existed.
  if (g_GlobalObject && !g_GlobalObject->m_prototype && g_GlobalObject != prototype) {
    // A prototype set earlier is kept, and the comparison with prototype prevents a chain that
    // loops back to itself.
    g_GlobalObject->m_prototype = prototype;
    GC_WriteBarrier(g_GlobalObject, prototype);
  }
  if (g_JSTqObject && !g_JSTqObject->m_prototype) {
    g_JSTqObject->m_prototype = prototype;
    GC_WriteBarrier(g_JSTqObject, prototype);
  }
  constructor->AddReal("length", 1.0, 0);
  // These belong to the constructor, as in Object.keys(x), while the methods added above are
  // inherited by objects, as in x.hasOwnProperty(n).
  static constexpr struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t count;
  } kFunctions[] = {
      {"getPrototypeOf", &JS_Object_GetPrototypeOf, 1},
      {"getOwnPropertyDescriptor", &JS_Object_GetOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", &JS_Object_GetOwnPropertyNames, 1},
      {"create", &JS_Object_Create, 2},
      {"defineProperty", &JS_Object_DefineProperty, 3},
      {"defineProperties", &JS_Object_DefineProperties, 2},
      {"seal", &JS_Object_Seal, 1},
      {"freeze", &JS_Object_Freeze, 1},
      {"preventExtensions", &JS_Object_PreventExtensions, 1},
      {"isSealed", &JS_Object_IsSealed, 1},
      {"isFrozen", &JS_Object_IsFrozen, 1},
      {"isExtensible", &JS_Object_IsExtensible, 1},
      {"keys", &JS_Object_Keys, 1},
  };
  for (const auto& f : kFunctions) JS_AddMethod(constructor, f.name, f.routine, f.count, PROPERTY_HIDDEN);
  constructor->m_construct = reinterpret_cast<void*>(&JS_Object_Construct);
  RValue link;
  JS_SetObject(&link, prototype);
  JS_StoreSlot(constructor, JS_InternalSlot(constructor, 0), &link, PROPERTY_HIDDEN);
  if (g_GlobalObject) g_GlobalObject->AddRValue("Object", &g_JSObjectConstructor, 0);
}

void JS_ResetLibrary() {
  // The plain pointers are cleared without freeing, as the collector owns the objects; code such
  // as NewDate tests its prototype for null. The RValue variables hold references and are released
  // before they are set again.
  g_JSObjectPrototype = g_JSFunctionPrototype = g_JSArrayPrototype = nullptr;
  g_JSStringPrototype = g_JSBooleanPrototype = g_JSTqObject = nullptr;
  g_JSNumberPrototype = g_JSDatePrototype = g_JSRegExpPrototype = g_JSResourceObject = nullptr;
  g_JSErrorPrototype = g_JSEvalErrorPrototype = g_JSRangeErrorPrototype = g_JSReferenceErrorPrototype = nullptr;
  g_JSSyntaxErrorPrototype = g_JSTypeErrorPrototype = g_JSURIErrorPrototype = nullptr;
  RValue_Free(&g_JSObjectConstructor);
  RValue_Init(&g_JSObjectConstructor);
  RValue_Free(&g_JSGlobalNaN);
  RValue_SetReal(&g_JSGlobalNaN, 0.0);
}

// ---------------------------------------------------------------------------
// Function prototype

TESSARO_BUILTIN(JS_FunctionPrototype_Body) {
  RValue_Free(result);
  RValue_SetUndefined(result);
}

TESSARO_BUILTIN(JS_Function_ToString) {
  QBObjectBase* f = ThisObject(self);
  if (!JS_ClassIs(f, "Function")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  char text[1024];
  auto* ref = static_cast<CScriptRef*>(f);
  // The cast above holds for function objects alone, so the call fields are read only behind
  // JS_IsFunctionObject.
  const CScript* script = JS_IsFunctionObject(f) ? static_cast<const CScript*>(ref->m_callScript) : nullptr;
  if (script && script->m_name) {
    std::snprintf(text, sizeof text, "function %s() {}", script->m_name);
  } else {
    void* routine = JS_IsFunctionObject(f) ? reinterpret_cast<void*>(ref->m_callBuiltin) : nullptr;
    // A function without a named script shows the address of its built-in routine, in the form
    // that the C library gives %p. Neither branch reproduces the source text, and a name too long
    // for the buffer is cut.
    std::snprintf(text, sizeof text, "function %p() {}", routine);
  }
  RValue_SetString(result, text);
}

TESSARO_BUILTIN(JS_Function_Apply) {
  QBObjectBase* f = ThisFunction(self, "Using Function.prototype.apply on a non-callable object");
  if (!f) return;
  GCRootScope rootFunction(f);
  QBObjectBase* thisObject = ThisFromArgument(argc, args);
  GCRootScope rootThis(thisObject);
  // A missing second argument counts as undefined and, like null, calls f with no arguments.
  const uint32_t kind = argc > 1 ? args[1].Kind() : uint32_t(VALUE_UNDEFINED);
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
    JS_CallFunction(thisObject, thisObject, result, f, 0, nullptr);
    return;
  }
  if (kind != VALUE_OBJECT || !args[1].pObj) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  QBObjectBase* list = args[1].pObj;
  RValue lengthValue;
  RValue_Init(&lengthValue);
  JS_GetPropertyValue(list, &lengthValue, "length");
  RValue number;
  RValue_Init(&number);
  F_JS_ToNumber(&number, &lengthValue, false);
  RValue_Free(&lengthValue);
  const double length = RValue_ToReal(&number);
  // A length that is no count, or one no list could hold, passes nothing.
  const int32_t n = (std::isfinite(length) && length > 0 && length < 1 << 20) ? static_cast<int32_t>(length) : 0;
  std::vector<RValue> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    char name[16];
    // Elements are read as properties by their decimal names, so an object such as {length: 2, 0:
    // "a"} works like an array; its absent element 1 is passed as undefined.
    std::snprintf(name, sizeof name, "%d", i);
    RValue_Init(&values[i]);
    JS_GetPropertyValue(list, &values[i], name);
    if (values[i].Kind() == VALUE_UNSET) RValue_SetUndefined(&values[i]);
  }
  JS_CallFunction(thisObject, thisObject, result, f, n, values.data());
  for (RValue& v : values) RValue_Free(&v);
}

TESSARO_BUILTIN(JS_Function_Call) {
  QBObjectBase* f = ThisFunction(self, "Using Function.prototype.call on a non-callable object");
  if (!f) return;
  GCRootScope rootFunction(f);
  QBObjectBase* thisObject = ThisFromArgument(argc, args);
  GCRootScope rootThis(thisObject);
  // args[0] is the this object, so f.call(o, 1, 2) arrives with argc 3 and passes 2 arguments
  // starting at args + 1.
  JS_CallFunction(thisObject, thisObject, result, f, argc > 0 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

// Makes a second function object from the target's slots, hooks and call fields, then gives it its
// own length, bound this object and [[BoundArgs]]. The target is not called here, and its own
// fields stay as they are.
TESSARO_BUILTIN(JS_Function_Bind) {
  QBObjectBase* f = ThisFunction(self, "Using Function.prototype.bind on a non-callable object");
  if (!f) return;
  auto* target = static_cast<CScriptRef*>(f);
  GCRootScope rootTarget(target);
  RValue boundValue;
  RValue_Init(&boundValue);
  RValue_NewScriptRef(&boundValue);
  auto* bound = static_cast<CScriptRef*>(boundValue.pObj);
  GCRootScope rootBound(bound);
  // The slots are cloned first, because the caller, arguments and length properties written later
  // must replace the copies taken from the target.
  bound->CloneSlots(target);
  bound->m_prototype = target->m_prototype;
  if (bound->m_prototype) GC_WriteBarrier(bound, bound->m_prototype);
  bound->m_class = target->m_class;
  bound->m_flags |= QBOBJECT_FLAG_EXTENSIBLE;
  bound->m_getOwnProperty = target->m_getOwnProperty;
  bound->m_deleteProperty = target->m_deleteProperty;
  bound->m_defineOwnProperty = target->m_defineOwnProperty;
  bound->m_hasInstance = target->m_hasInstance;
  // The bound function reaches the target's code through the same routine.
  bound->m_callScript = target->m_callScript;
  bound->m_callBuiltin = target->m_callBuiltin;
  bound->m_callNative = target->m_callNative;
  bound->m_name = target->m_name;
  RValue_Copy(&bound->m_functionValue, &target->m_functionValue);
  bound->m_staticObject = target->m_staticObject;
  if (bound->m_staticObject) GC_WriteBarrier(bound, bound->m_staticObject);

  bound->AddObject("caller", JS_NewNativeAccessorProperty(&JS_ThrowTypeErrorAccessor, &JS_ThrowTypeErrorAccessor), 0);
  bound->AddObject("arguments", JS_NewNativeAccessorProperty(&JS_ThrowTypeErrorAccessor, &JS_ThrowTypeErrorAccessor),
                   0);

  RValue targetLength;
  RValue_Init(&targetLength);
  JS_GetOwnProperty(target, &targetLength, "length");
  const int32_t l = targetLength.Kind() == VALUE_UNSET ? 0 : RValue_ToInt32(&targetLength);
  // A target of length 3 bound with f.bind(o, a, b) has argc 3, which leaves 3 + 1 - 3 = 1
  // argument open. The 64-bit type keeps l + 1 from overflowing at the largest int32_t, and a
  // negative result becomes 0.
  const int64_t length = static_cast<int64_t>(l) + 1 - argc;
  RValue* lengthSlot = bound->FindValue("length");
  // The new length keeps the flags of the cloned slot.
  const uint32_t lengthFlags = lengthSlot ? lengthSlot->flags : 0;
  bound->AddReal("length", static_cast<double>(length < 0 ? 0 : length), lengthFlags);

  QBObjectBase* thisObject = ThisFromArgument(argc, args);
  RValue_Free(&bound->m_boundSelf);
  JS_SetObject(&bound->m_boundSelf, thisObject);
  if (thisObject) GC_WriteBarrier(bound, thisObject);

  RValue boundArgs;
  RValue_Init(&boundArgs);
  const int32_t count = argc > 1 ? argc - 1 : 0;
  JS_NewArrayObject(&boundArgs, nullptr, nullptr, count, nullptr);
  QBObjectBase* store = JS_ElementStore(boundArgs.pObj);
  // args[0] is the bound this object, so element i comes from args[i + 1].
  for (int32_t i = 0; i < count; ++i) {
    JS_ArrayStore_SetAt(store, i, &args[i + 1]);
    store->m_yyvars[i].flags = 0;
  }
  bound->AddRValue("[[BoundArgs]]", &boundArgs, 0);
  // The property now holds the array, so the local reference is released; boundValue, by contrast,
  // is handed over to result and not freed.
  RValue_Free(&boundArgs);
  RValue_Free(result);
  *result = boundValue;
}
