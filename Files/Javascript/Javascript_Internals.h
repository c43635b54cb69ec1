// The internal built-ins that compiled and bytecode code call: names framed
// by two at-signs for objects, arrays, accessors, `new`, `instanceof`,
// `typeof`, `delete`, for-in, try and throw, self, other and the global
// object; five test-harness entries; the handler of uncaught exceptions.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;
class QBObjectBase;

// Registers every internal built-in with Function_Add (each time the built-in
// families are registered, whether or not the library itself is built).
void JS_RegisterInternals();

// The first instance a target names: -1 self, -2 other, -3 all instances,
// -5 the global instance, an id of 100000 or more that instance, otherwise
// the instances of that object index; null when there is none.
QBObjectBase* VM_GetFirstInstance(CInstance* self, CInstance* other, int32_t target);

// The type name of a value as `typeof` gives it.
const char* JS_TypeName(const RValue* value);
