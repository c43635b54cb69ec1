// Values and a fixture for the ds container tests: every pool is emptied and
// the precision restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/MemoryManager.h"

// A value that releases itself.
struct Value {
  RValue v;
  Value() { RValue_SetUndefined(&v); }
  explicit Value(double d) { RValue_SetReal(&v, d); }
  explicit Value(const char* text) {
    RValue_SetUndefined(&v);
    RValue_SetString(&v, text);
  }
  Value(const Value& other) { RValue_Copy(&v, &other.v); }
  Value& operator=(const Value&) = delete;
  ~Value() { RValue_Free(&v); }
  static Value Int32(int32_t i) {
    Value r;
    RValue_SetInt32(&r.v, i);
    return r;
  }
  static Value Int64(int64_t i) {
    Value r;
    RValue_SetInt64(&r.v, i);
    return r;
  }
  static Value Bool(bool b) {
    Value r;
    RValue_SetBool(&r.v, b);
    return r;
  }
};

// The value of a temporary, for the length of the call it is passed to.
inline const RValue* P(const Value& x) { return &x.v; }

inline std::string TextOf(const RValue* v) {
  const char* s = v ? RValue_GetString(v) : nullptr;
  return s ? s : "";
}

// Takes a memory-manager text and gives it back as a string.
inline std::string TakeText(char* text) {
  std::string s = text ? text : "";
  MemoryManager_Free(text);
  return s;
}

// The text an Error_Report raised while running f ("" when none).
template <typename F>
std::string ReportOf(F f) {
  try {
    f();
  } catch (const QBTSLException&) {
    return Error_LastReportText();
  }
  return "";
}

class DsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DS_FreeAll();
    DS_SetPrecision(1e-08);
  }
};
