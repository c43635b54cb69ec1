// What the value code needs from the script object library and the engine
// property objects. The library's own definitions are in Files/Javascript/;
// ScriptServices.cpp keeps the stand-ins of what is not built yet.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// The bits of the NaN that the number conversion gives for a text it cannot convert.
constexpr uint64_t JS_TONUMBER_FAIL_BITS = 0x7FFFFFFFFFFFFFFFull;
bool JS_IsToNumberFailure(double d);

// Converts a value to a number with the script library's rules: reals and bools
// as they are, texts by their whole content (white space, "0x" forms,
// "Infinity"), integers widened, objects through their primitive value.
// With keepInt64 set, hexadecimal texts give a VALUE_INT64. Returns 0, or 1
// when the value is not convertible (out then holds the failure NaN).
int F_JS_ToNumber(RValue* out, const RValue* in, bool keepInt64);

// True when the object is a function object (object kind 3).
bool JS_IsFunctionObject(const QBObjectBase* object);
// True when the value is a function object.
bool JS_IsCallable(const RValue* value);
// Calls a callable value with this = other = self: 0 done, 1 not a function
// object (result untouched), 2 a script exception is on its way to a handler.
int JS_Call(QBObjectBase* self, RValue* result, const RValue* function, int argc, RValue* args);
// Reads a named property (getters called); the result stays unset when absent.
// The result is the caller's own value: release it.
int JS_GetPropertyValue(QBObjectBase* object, RValue* result, const char* name);

// The accessor rules of engine property objects (object kind 4): an indexed
// or plain read and write through a value that may hold such an object.
void Property_Get(RValue* result, const RValue* source, int32_t index);
void Property_Set(RValue* target, const RValue* source, int32_t index);
// True when the value's kind word is exactly VALUE_OBJECT holding an engine property object.
bool Property_IsPropertyValue(const RValue* value);

// The script-visible global object (null until the instance layer exists).
QBObjectBase* Script_GlobalObject();
