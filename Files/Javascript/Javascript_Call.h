// Calls of function objects (script, native and compiled routines), the
// getter and setter calls of accessor properties, "Arguments" objects, the
// function objects made for scripts, and construction: the library's `new`,
// the script language's own `new`, and `instanceof`.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// Calls the value with this = other = self: 0 done, 1 the value is not a
// function object (the result untouched), 2 an exception is being delivered
// past this call.
int JS_Call(QBObjectBase* self, RValue* result, const RValue* function, int argc, RValue* args);
// Calls a function object: 0 done, 2 an exception is being delivered past this call.
int JS_CallFunction(QBObjectBase* self, QBObjectBase* other, RValue* result, QBObjectBase* function, int argc,
                    RValue* args);

// Runs the getter (or setter) of an accessor value with the object as "this".
// The getter's value is written to the result (an owned value).
void JS_Accessor_CallGetter(QBObjectBase* self, RValue* result, const RValue* accessor);
void JS_Accessor_CallSetter(QBObjectBase* self, const RValue* value, const RValue* accessor);

// The "Arguments" object of a call.
void JS_NewArgumentsObject(RValue* result, QBObjectBase* function, int argc, RValue* args, bool leaveOutCallee);
void JS_Arguments_GetOwnProperty(QBObjectBase* object, RValue* result, const char* name);
int JS_Arguments_Put(QBObjectBase* object, const RValue* value, const char* name);

// Hooks of function objects.
void JS_ScriptFunction_Construct(RValue* result, QBObjectBase* function, CInstance* other, int argc, RValue* args);
int JS_Function_HasInstance(QBObjectBase* function, RValue* value);

// Built-in routines.
TESSARO_BUILTIN(JS_ThrowTypeErrorAccessor);
TESSARO_BUILTIN(JS_EmptyFunction);
// "@@script_ref@@": a function object for the script whose id is argument 0.
TESSARO_BUILTIN(JS_ScriptRef);
// "@@new@@": constructs through the construct hook of argument 0.
TESSARO_BUILTIN(JS_New);
// "@@NewTSLObject@@": the script language's `new` for its own constructors.
TESSARO_BUILTIN(JS_NewTSLObject);
// "@@instanceof@@": argument 1 instanceof argument 0.
TESSARO_BUILTIN(JS_InstanceOf);
