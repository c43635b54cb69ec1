// Calls a built-in row by name, as the interpreter does: a missing name is a
// test failure and leaves the result as the caller prepared it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

inline RValue CallBuiltinWithReals(const char* name, CInstance* self, CInstance* other,
                                   const std::vector<double>& args) {
  RValue result;
  RValue_Init(&result);
  int32_t id = -1;
  if (!Code_Function_Find(name, &id)) {
    ADD_FAILURE() << name;
    return result;
  }
  std::vector<RValue> values;
  for (double d : args) values.push_back(RValue_MakeReal(d));
  std::vector<RValue*> ptrs;
  for (auto& v : values) ptrs.push_back(&v);
  Function_CallBuiltin(self, other, &result, static_cast<int32_t>(ptrs.size()), id, ptrs.data());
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
  int32_t id = -1;
  if (!Code_Function_Find(name, &id)) {
    ADD_FAILURE() << name;
    return result;
  }
  std::vector<RValue*> ptrs;
  for (auto& a : args) ptrs.push_back(&a);
  Function_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(args.size()), id, ptrs.data());
  return result;
}
