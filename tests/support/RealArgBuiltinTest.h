// A test base that calls built-in rows by name with number arguments, as the
// interpreter does: the running row is set, the result starts undefined.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"

class RealArgBuiltinTest : public ::testing::Test {
 protected:
  // Calls the row by name with real arguments; the result starts undefined.
  RValue Call(const char* name, std::initializer_list<double> values) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    BuiltinFunction* row = Function_GetRow(id);
    std::vector<RValue> args;
    for (double v : values) args.push_back(RValue_MakeReal(v));
    RValue result;
    RValue_SetUndefined(&result);  // as the caller does before every call
    RunningBuiltinScope running(row);
    row->routine(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return result;
  }
  double Real(const char* name, std::initializer_list<double> values) {
    RValue r = Call(name, values);
    EXPECT_EQ(r.kind, VALUE_REAL) << name;
    return r.val;
  }
  std::string Text(const char* name, std::initializer_list<double> values) {
    RValue r = Call(name, values);
    EXPECT_EQ(r.kind, VALUE_STRING) << name;
    std::string text = r.kind == VALUE_STRING && r.pRefString->m_pString ? r.pRefString->m_pString : "";
    RValue_Free(&r);
    return text;
  }
};
