// Calls a built-in by name and releases the arguments also when the call
// reports an error (the report's exception passes on to the test).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

inline RValue CallBuiltinReleasing(const char* name, std::vector<RValue> args) {
  RValue result;
  RValue_Init(&result);
  result.kind = VALUE_UNDEFINED;
  int32_t id = -1;
  if (!Code_Function_Find(name, &id)) ADD_FAILURE() << name;
  std::vector<RValue*> ptrs;
  for (auto& a : args) ptrs.push_back(&a);
  try {
    if (id >= 0) Function_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(args.size()), id, ptrs.data());
  } catch (...) {
    for (auto& a : args) RValue_Free(&a);
    RValue_Free(&result);
    throw;
  }
  for (auto& a : args) RValue_Free(&a);
  return result;
}
