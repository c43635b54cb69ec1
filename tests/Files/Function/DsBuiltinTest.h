// A fixture for the ds and JSON built-ins: the ds family and the JSON rows in
// an empty table, called by name as compiled code calls them (missing
// arguments read as undefined). Pools, precision, release mode and arrays are
// put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Function/Function_DsRoutines.h"
#include "Files/Support/DsTestUtil.h"
#include "Files/Support/Support_DsPools.h"
#include "support/BuiltinCall.h"

class DsBuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    DS_RegisterFunctions();
    Json_RegisterFunctions();
  }
  void TearDown() override {
    g_ErrorSuppress = false;
    SetReleaseMode(true);
    DS_FreeAll();
    DS_SetPrecision(1e-08);
    Function_Free();
    GC_FreeAllObjects();
  }

  // Calls the row by name with the values (which stay the caller's).
  static Value Call(const char* name, const std::vector<Value>& args = {}) {
    Value result;
    std::vector<RValue*> pointers;
    for (const Value& a : args) pointers.push_back(const_cast<RValue*>(&a.v));
    CallBuiltinByPointers(name, nullptr, nullptr, &result.v, pointers);
    return result;
  }
  static double Num(const Value& v) {
    EXPECT_TRUE(v.v.Kind() == VALUE_REAL || v.v.Kind() == VALUE_BOOL) << "kind " << v.v.Kind();
    return v.v.val;
  }
  static double CallNum(const char* name, const std::vector<Value>& args = {}) { return Num(Call(name, args)); }
  static std::string Text(const Value& v) { return TextOf(&v.v); }
  static bool IsUndefined(const Value& v) { return v.v.Kind() == VALUE_UNDEFINED; }
  // The text the call reports ("" when none).
  static std::string Report(const char* name, const std::vector<Value>& args) {
    return ReportOf([&] { Call(name, args); });
  }
};

inline Value N(double d) { return Value(d); }
inline Value S(const char* text) { return Value(text); }
