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

// Calls the built-in named `name` with no instance; `result` is the result slot
// as the caller prepares it, and the arguments are released after the call,
// also when the built-in throws.
inline RValue CallBuiltinWithValues(const char* name, std::vector<RValue> args, RValue result) {
  struct Release {
    std::vector<RValue>& args;
    ~Release() {
      for (auto& a : args) RValue_Free(&a);
    }
  } release{args};
  std::vector<RValue*> ptrs;
  for (auto& a : args) ptrs.push_back(&a);
  CallBuiltinByPointers(name, nullptr, nullptr, &result, ptrs);
  return result;
}
