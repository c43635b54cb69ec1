// A running room with the built-in variable table filled, and helpers that
// read and write variables by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Files/Variable/Variable.h"
#include "support/InstanceFixture.h"

class VariableFixture : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Variable_BuiltIn_Init();
  }
  void TearDown() override {
    Variable_BuiltIn_Clear();
    InstanceFixture::TearDown();
  }

  static int32_t Id(const char* name) {
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Reads a built-in variable on an object; the value is released by the caller.
  static RValue Get(QBObjectBase* on, const char* name, int32_t index = VARIABLE_NO_INDEX) {
    RValue r;
    RValue_Init(&r);
    Variable_GetValueOfObject(on, Id(name), index, &r, false, false);
    return r;
  }
  static double GetReal(QBObjectBase* on, const char* name, int32_t index = VARIABLE_NO_INDEX) {
    RValue r = Get(on, name, index);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
    const double d = r.val;
    RValue_Free(&r);
    return d;
  }
  static std::string GetText(QBObjectBase* on, const char* name) {
    RValue r = Get(on, name);
    std::string s = RValue_GetString(&r) ? RValue_GetString(&r) : "<not a string>";
    RValue_Free(&r);
    return s;
  }
  static bool Set(QBObjectBase* on, const char* name, RValue v, int32_t index = VARIABLE_NO_INDEX) {
    const bool ok = Variable_SetValueOfObject(on, Id(name), index, &v);
    RValue_Free(&v);
    return ok;
  }
  static bool SetReal(QBObjectBase* on, const char* name, double d, int32_t index = VARIABLE_NO_INDEX) {
    return Set(on, name, RValue_MakeReal(d), index);
  }
  static RValue Text(const char* text) {
    RValue v;
    RValue_Init(&v);
    RValue_SetString(&v, text);
    return v;
  }
  // The text of the report a call raised with errors suppressed ("" when none).
  template <typename F>
  static std::string ReportOf(F&& call) {
    ErrorSuppressScope scope;
    call();
    return scope.Raised() ? Error_LastReportText() : "";
  }
};
