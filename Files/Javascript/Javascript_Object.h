// The object layer of the script object library: every library object is a
// QBObjectBase used as a prototype-based object with a prototype, a class
// name, an extensible flag, three property hooks and named properties whose
// attributes (enumerable, configurable, writable) travel in the flag word of
// the stored value. Finding, defining, writing and deleting properties, the
// accessor and function objects, and the library's prototype globals.
#pragma once

#include <cstdint>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"

class CInstance;
class CScriptRef;

// Property attributes in the flag word of a stored value.
constexpr uint32_t PROPERTY_ENUMERABLE = 1;
constexpr uint32_t PROPERTY_CONFIGURABLE = 2;
constexpr uint32_t PROPERTY_WRITABLE = 4;
// Built-in methods, "constructor" links and most internal values.
constexpr uint32_t PROPERTY_HIDDEN = PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;
// Properties made by assignment.
constexpr uint32_t PROPERTY_ASSIGNED = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

// Object flag bit 2: a function object that the language's own `new` may construct with.
constexpr uint32_t JS_FLAG_CONSTRUCTIBLE = QBOBJECT_FLAG_SCRIPT_METHOD;

// Result codes of the library's fallible operations.
constexpr int JS_RESULT_DONE = 0;
constexpr int JS_RESULT_FAILED = 1;     // the caller raises the error
constexpr int JS_RESULT_UNWINDING = 2;  // a script exception is on its way to a handler: stop, pass 2 on

// Results of a define hook.
constexpr int JS_DEFINE_REFUSED = 0;
constexpr int JS_DEFINE_DONE = 1;
constexpr int JS_DEFINE_REFUSED_THROW = 2;  // refused; the caller raises TypeError "NoMessage"

// The property hooks, kept in QBObjectBase::m_getOwnProperty, m_defineOwnProperty
// and m_deleteProperty. The get-own hook stores a borrowed copy (no reference
// added; never released by the caller), or leaves the result VALUE_UNSET.
using JS_GetOwnPropertyHook = void (*)(QBObjectBase* object, RValue* result, const char* name);
using JS_DefineOwnPropertyHook = int (*)(QBObjectBase* object, const char* name, RValue* value, bool throwFlag);
using JS_DeletePropertyHook = void (*)(QBObjectBase* object, RValue* result, const char* name, bool strict);
// The hooks of function objects, kept in CScriptRef::m_hasInstance and m_construct.
using JS_HasInstanceHook = int (*)(QBObjectBase* function, RValue* value);  // 0 no, 1 yes, 2 error
using JS_ConstructHook = void (*)(RValue* result, QBObjectBase* function, CInstance* other, int argc, RValue* args);

// The library's prototypes: null until the library is built (the game header's switch).
extern QBObjectBase* g_JSObjectPrototype;
extern QBObjectBase* g_JSFunctionPrototype;
extern QBObjectBase* g_JSArrayPrototype;

// ---------------------------------------------------------------------------
// Property access

// The first property found on the object or along its prototype chain (a
// borrowed copy), else VALUE_UNSET; returns the result's kind.
int JS_GetProperty(QBObjectBase* object, RValue* result, const char* name);
// As JS_GetProperty, but an accessor property yields its getter's result.
// The result is owned by the caller (references added): release it.
int JS_GetPropertyValue(QBObjectBase* object, RValue* result, const char* name);
// The own property through the get-own hook chain (borrowed), else VALUE_UNSET.
int JS_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name);
// Defines through the first define hook of the chain (the default one when none).
int JS_DefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwFlag);
int JS_DefineOwnPropertyByValue(QBObjectBase* object, const RValue* name, RValue* value, bool throwFlag);
// Assignment of a named property: non-zero when written (or handed to a
// setter), 0 when refused; with the throw flag a refusal raises TypeError "NoMessage".
int JS_PutProperty(QBObjectBase* object, const RValue* value, const char* name, bool throwFlag);

// The hooks of ordinary objects.
void JS_DefaultGetOwnProperty(QBObjectBase* object, RValue* result, const char* name);
int JS_DefaultDefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwFlag);
void JS_DefaultDeleteProperty(QBObjectBase* object, RValue* result, const char* name, bool strict);

// Delete through the first delete hook of the chain; false when refused.
bool JS_DeleteProperty(QBObjectBase* object, const char* name, bool strict);

// The hooks an object uses: the first non-null one on it or along its chain.
JS_GetOwnPropertyHook JS_FindGetOwnHook(const QBObjectBase* object);
JS_DefineOwnPropertyHook JS_FindDefineHook(const QBObjectBase* object);
JS_DeletePropertyHook JS_FindDeleteHook(const QBObjectBase* object);

// ---------------------------------------------------------------------------
// Making objects

// The value becomes a new ordinary object (prototype the Object prototype,
// class "Object", extensible, the default hooks); its old content is released.
void JS_NewPlainObject(RValue* result);
// The same as a new object of the default slot count, for engine code.
QBObjectBase* JS_NewPlainObjectRaw();
// A new function object around a native routine, "length" := count; with the
// constructible flag its construct hook makes a plain object.
CScriptRef* JS_NewCFunction(BuiltinRoutine routine, int32_t count, bool constructible);
// A new function object around a built-in variable getter or setter.
CScriptRef* JS_NewCppBuiltinFunction(void* accessorRoutine, int32_t count);
// A new accessor object over a built-in variable's getter and setter (either may be null).
QBObjectBase* JS_NewAccessorProperty(BuiltinVarGetter getter, BuiltinVarSetter setter);
// A new accessor object over two native routines.
QBObjectBase* JS_NewNativeAccessorProperty(BuiltinRoutine getter, BuiltinRoutine setter);

// The construct hook of native constructors: a fresh plain object.
void JS_ConstructPlainObject(RValue* result, QBObjectBase* function, CInstance* other, int argc, RValue* args);

// ---------------------------------------------------------------------------
// Tests of values

bool JS_IsCallable(const RValue* value);
bool JS_IsFunctionObject(const QBObjectBase* object);
bool JS_IsPrimitive(const RValue* value);
bool JS_SameValue(const RValue* a, const RValue* b);
bool JS_IsDataDescriptor(const RValue* value);
bool JS_IsGenericDescriptor(const RValue* value);
// True when the value holds an accessor object (object kind 2).
bool JS_IsAccessorValue(const RValue* value);
// True when the object's class name is exactly the text.
bool JS_ClassIs(const QBObjectBase* object, const char* className);

// ---------------------------------------------------------------------------
// Small helpers shared by the library's files

// An object value holding the object (no reference rules: objects are collected).
inline void JS_SetObject(RValue* v, QBObjectBase* object) {
  v->v64 = 0;
  v->pObj = object;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}
// Releases the slot's old value and stores a counted copy of the value with
// the given flags, applying the write barrier with the container.
void JS_StoreSlot(QBObjectBase* container, RValue* slot, const RValue* value, uint32_t flags);
// An internal slot (0 or 1) of an object: the fixed slot array when it has
// one, else the slot map; made when missing.
RValue* JS_InternalSlot(QBObjectBase* object, int slot);
// The same, but null when the slot does not exist.
RValue* JS_FindInternalSlot(QBObjectBase* object, int slot);
// The object held in an internal slot, or null.
QBObjectBase* JS_InternalObject(QBObjectBase* object, int slot);
// A name made only of decimal digits (at least one); its value, saturated at
// INT64_MAX, in *index.
bool JS_NameIsIndex(const char* name, int64_t* index);
