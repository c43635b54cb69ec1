// Built-in argument readers: each reads element i of a built-in's argument
// array as a native type, or reports a type error naming the running built-in.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Name of the running built-in for the readers' error texts. The built-in call
// machinery sets it together with its table row around every call.
extern const char* g_RunningBuiltinName;

double Arg_GetRealSlow(const RValue* args, int i);
inline double Arg_GetReal(const RValue* args, int i) {
  if (args[i].Kind() == VALUE_REAL) return args[i].val;
  return Arg_GetRealSlow(args, i);
}
float Arg_GetFloat(const RValue* args, int i);
int32_t Arg_GetInt32Slow(const RValue* args, int i);
inline int32_t Arg_GetInt32(const RValue* args, int i) {
  if (args[i].Kind() == VALUE_REAL) {
    const double d = args[i].val;
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  }
  return Arg_GetInt32Slow(args, i);
}
int64_t Arg_GetInt64(const RValue* args, int i);
uint32_t Arg_GetUint32(const RValue* args, int i);
bool Arg_GetBool(const RValue* args, int i);
// The string's own text, or the text form of another kind from the temporary
// string arena (valid until the arena is next emptied). "" on a type error.
const char* Arg_GetString(const RValue* args, int i);
intptr_t Arg_GetPtrOrInt(const RValue* args, int i);
