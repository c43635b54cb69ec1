// Calls built-in rows by name, as the interpreter does: the running row is
// set, the arguments are the caller's values, the result starts undefined.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Code/Function_Rows.h"
#include "support/BuiltinCall.h"

// Registers the math and misc families into an empty table for each test.
class BuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    Function_Math_Register();
    Function_Misc_Register();
  }
  void TearDown() override {
    for (RValue& v : m_keep) RValue_Clear(&v);
    m_keep.clear();
    Function_Free();
  }

  static BuiltinFunction* Row(const char* name) { return FindBuiltinRow(name); }

  // Rows are called with CallBuiltinNamed (the argument values stay the
  // caller's). String arguments given here are kept until the end of the test.
  // A string argument released at the end of the test.
  RValue S(const char* text) {
    m_keep.push_back(Str(text));
    return m_keep.back();
  }
  RValue S(const std::string& text) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetStringN(&v, text.data(), static_cast<int32_t>(text.size()));
    m_keep.push_back(v);
    return v;
  }
  // The result's number (its text when it is a string is a test failure).
  static double Num(const RValue& v) {
    EXPECT_TRUE(v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL) << "kind " << v.Kind();
    return v.val;
  }
  static RValue R(double d) { return RValue_MakeReal(d); }
  // The reals of an array result (the result is released).
  static std::vector<double> Reals(RValue v) {
    std::vector<double> out;
    EXPECT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    if (v.Kind() == VALUE_ARRAY && v.pArray)
      for (int32_t i = 0; i < v.pArray->m_length; ++i) out.push_back(v.pArray->m_items[i].val);
    RValue_Clear(&v);
    return out;
  }
  // The result's text; the result is released.
  static std::string Text(RValue v) {
    EXPECT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_STRING));
    std::string s = RValue_GetString(&v) ? std::string(v.pRefString->m_pString, size_t(v.pRefString->m_size)) : "";
    RValue_Clear(&v);
    return s;
  }

  std::vector<RValue> m_keep;
};
