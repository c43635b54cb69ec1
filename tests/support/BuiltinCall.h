// Calls a built-in row by name with real arguments, as the interpreter does for
// an instance: a missing name is a test failure and gives an unset result.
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
