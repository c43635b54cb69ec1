// The tests' one way to call a built-in by name: the row's routine in place, as
// the interpreter calls a row (CallBuiltinNamed, CallBuiltinRow), or through
// compiled code's entry with argument pointers (CallBuiltinByPointers and the
// helpers over it). A missing name is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

// The built-in row named `name` (the first such row, as the interpreter finds
// it; scripts and extension functions are not looked at), or null.
inline BuiltinFunction* FindBuiltinRow(const char* name) {
  for (int32_t i = 0; i < Function_GetCount(); ++i)
    if (std::strcmp(Function_GetRow(i)->name, name) == 0) return Function_GetRow(i);
  return nullptr;
}

// The built-in row named `name`; a missing name is a test failure (null).
inline BuiltinFunction* BuiltinRow(const char* name) {
  BuiltinFunction* row = FindBuiltinRow(name);
  if (!row) ADD_FAILURE() << "no built-in " << name;
  return row;
}

// Calls the row's routine as the interpreter does, the running row set, with
// the argument values in place (they stay the caller's). The result starts
// undefined and stays so when there is no row.
inline RValue CallBuiltinRow(BuiltinFunction* row, RValue* args, size_t argc, CInstance* self = nullptr,
                             CInstance* other = nullptr) {
  RValue result;
  RValue_SetUndefined(&result);
  if (!row) return result;
  RunningBuiltinScope running(row);
  row->routine(&result, self, other, static_cast<int32_t>(argc), args);
  return result;
}

// The same by name (a missing name is a test failure).
inline RValue CallBuiltinNamed(const char* name, std::vector<RValue>& args, CInstance* self = nullptr,
                               CInstance* other = nullptr) {
  return CallBuiltinRow(BuiltinRow(name), args.data(), args.size(), self, other);
}
inline RValue CallBuiltinNamed(const char* name, std::vector<RValue>&& args = {}, CInstance* self = nullptr,
                               CInstance* other = nullptr) {
  return CallBuiltinNamed(name, args, self, other);
}

// Calls the built-in named `name` as compiled code does (Function_CallBuiltin,
// argument pointers; the arguments stay the caller's). A missing name is a test
// failure and leaves the result as the caller prepared it.
inline void CallBuiltinByPointers(const char* name, CInstance* self, CInstance* other, RValue* result,
                                  std::vector<RValue*> args) {
  int32_t id = -1;
  if (!Code_Function_Find(name, &id)) {
    ADD_FAILURE() << name;
    return;
  }
  Function_CallBuiltin(self, other, result, static_cast<int32_t>(args.size()), id, args.data());
}

// The same with real arguments made from `args`; the result is the caller's.
inline RValue CallBuiltinWithReals(const char* name, CInstance* self, CInstance* other,
                                   const std::vector<double>& args) {
  RValue result;
  RValue_Init(&result);
  std::vector<RValue> values;
  for (double d : args) values.push_back(RValue_MakeReal(d));
  std::vector<RValue*> ptrs;
  for (auto& v : values) ptrs.push_back(&v);
  CallBuiltinByPointers(name, self, other, &result, ptrs);
  return result;
}

// The number a call with real arguments gives (a real's or a bool's value, an
// integer's as a double; NaN for any other result, which is released).
inline double CallBuiltinReal(const char* name, const std::vector<double>& args = {}, CInstance* self = nullptr,
                              CInstance* other = nullptr) {
  RValue r = CallBuiltinWithReals(name, self, other, args);
  switch (r.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return r.val;
    case VALUE_INT32: return r.v32;
    case VALUE_INT64: return static_cast<double>(r.v64);
    default: RValue_Free(&r); return __builtin_nan("");
  }
}

// Calls the built-in named `name` as compiled code does, with the argument
// values handed over: they are released after the call, also when the
// built-in reports an error (then the result is released too and the report's
// exception passes on to the test). The result starts undefined.
inline RValue CallBuiltinReleasing(const char* name, std::vector<RValue> args = {}, CInstance* self = nullptr,
                                   CInstance* other = nullptr) {
  RValue result;
  RValue_Init(&result);
  result.kind = VALUE_UNDEFINED;
  std::vector<RValue*> ptrs;
  for (auto& a : args) ptrs.push_back(&a);
  try {
    CallBuiltinByPointers(name, self, other, &result, ptrs);
  } catch (...) {
    for (auto& a : args) RValue_Free(&a);
    RValue_Free(&result);
    throw;
  }
  for (auto& a : args) RValue_Free(&a);
  return result;
}
