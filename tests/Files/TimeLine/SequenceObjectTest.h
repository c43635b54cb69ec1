// A built-in test over sequence objects: error texts of calls, script values
// of objects, and property reads and writes; the sequence tables and the
// collector's objects go at the end of each test.
#pragma once

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "tests/Files/Function/BuiltinTestUtil.h"

class SequenceObjectTest : public BuiltinTest {
 protected:
  void TearDown() override {
    BuiltinTest::TearDown();
    Sequence_Shutdown();
    GC_EndGamePass();
    GC_FreeAllObjects();
  }
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    ErrorSuppressScope quiet;
    RValue r = CallBuiltinNamed(name, std::move(args));
    RValue_Clear(&r);
    return g_ErrorRaised ? Error_LastReportText() : "(no error)";
  }
  static RValue Obj(QBObjectBase* o) {
    RValue v;
    RValue_Init(&v);
    Sequence_SetObject(&v, o);
    return v;
  }
  // Reads a property, with an index or without.
  static RValue Get(QBObjectBase* o, const char* name, int32_t index = ARRAY_NO_INDEX) {
    RValue r;
    RValue_SetUndefined(&r);
    RValue* p = o->FindValue(name);
    EXPECT_NE(p, nullptr) << name;
    if (p) Property_Get(&r, p, index);
    return r;
  }
  static void Set(QBObjectBase* o, const char* name, const RValue& v, int32_t index = ARRAY_NO_INDEX) {
    RValue* p = o->FindValue(name);
    ASSERT_NE(p, nullptr) << name;
    Property_Set(p, &v, index);
  }
};
