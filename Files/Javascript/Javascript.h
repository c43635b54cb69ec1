// The script object library as the rest of the engine sees it: number
// conversion with the library's rules, function objects and their calls,
// property reads, and the start-up steps that build the standard prototypes
// and the resource name object.
#pragma once

#include <bit>
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// The bits of the NaN that the number conversion gives for a text it cannot convert.
constexpr uint64_t JS_TONUMBER_FAIL_BITS = 0x7FFFFFFFFFFFFFFFull;
inline bool JS_IsToNumberFailure(double d) { return std::bit_cast<uint64_t>(d) == JS_TONUMBER_FAIL_BITS; }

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
// The nesting of calls that "Function calls nested too deeply" limits: true
// while one more call may be made. The interpreter's calls of method values
// inside its activation count as JS_Call's do.
bool JS_CallNestingHasRoom();
void JS_CallNestingAdd(int32_t n);
// JS_CallNestingHasRoom, and when true the call counted (JS_CallNestingAdd(1)).
bool JS_CallNestingEnter();
// The count of nested calls and its limit, for callers that know the machine
// stack has room where they are (JS_CallNestingHasRoom said so before at the
// same depth): while the count is below the limit one more call may be made.
extern thread_local constinit int32_t g_JSCallNesting;
inline constexpr int32_t kJSMaxCallNesting = 3000;
// The function's "length" as a declared argument count (0 when there is
// none, at most 65535).
int32_t JS_DeclaredCount(QBObjectBase* function);
// Reads a named property (getters called); the result stays unset when absent.
// Returns the kind of the result. The result is the caller's own value:
// release it.
int JS_GetPropertyValue(QBObjectBase* object, RValue* result, const char* name);

// The default "toString" method of structs (also the "toString" member of
// "[[Method]]" objects): "{ name : value, ... }".
TESSARO_BUILTIN(JS_StructToString);

// Builds the standard prototypes (the game header turns the library on).
void JS_InitPrototypes();
// One kind of asset for the resource object: how many indices it has,
// whether an index is in use, and its name (null: left out).
struct JSResourceKind {
  int32_t (*count)();
  bool (*exists)(int32_t index);
  const char* (*name)(int32_t index);
};
// After the chunks: the object that maps every resource name to its index,
// the kinds added in the order given (a later kind's name wins).
void JS_InitResourceObject(const JSResourceKind* kinds, int32_t kindCount);
