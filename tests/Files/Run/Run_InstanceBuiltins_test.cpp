#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_InstanceBuiltins.h"
#include "Platform/Console.h"
#include "support/InstanceFixture.h"

namespace {

struct CaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char buf[512];
    va_list a;
    va_start(a, format);
    std::vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    text += buf;
  }
};

class InstanceBuiltinsTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    On(0, EVENT_DESTROY, 0, "destroy");
    On(0, EVENT_CLEANUP, 0, "cleanup");
    Link();
  }
  RValue Call(void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*), CInstance* self,
              std::initializer_list<double> reals) {
    RValue args[8];
    int n = 0;
    for (double d : reals) RValue_SetReal(&args[n++], d);
    RValue result;
    RValue_SetUndefined(&result);
    f(&result, self, self, n, args);
    return result;
  }
};

TEST_F(InstanceBuiltinsTest, DestroyWithFalseRunsOnlyCleanUp) {
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  CInstance* b = Command_InstanceCreate(0, 0, 0);
  Call(F_InstanceDestroy, a, {static_cast<double>(b->m_id), 0.0});
  EXPECT_EQ(Log(), "cleanup");
  EXPECT_TRUE(b->m_instFlags & INSTANCE_FLAG_DELETED);
  ClearLog();
  Call(F_InstanceDestroy, a, {});  // default: self, with the destroy event
  EXPECT_EQ(Log(), "destroy cleanup");
  EXPECT_EQ(Call(F_InstanceExists, a, {0.0}).val, 0.0);
}

TEST_F(InstanceBuiltinsTest, CreateResultsWhenNothingIsMade) {
  CaptureConsole capture;
  tagIConsole* saved = g_ReleaseConsole;
  g_ReleaseConsole = &capture;
  RValue r = Call(F_InstanceCreateLayer, nullptr, {1, 2, 55, 0});
  g_ReleaseConsole = saved;
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.val, -4.0);
  EXPECT_EQ(capture.text, "Specified layer does not exist\n");

  g_ErrorSuppress = true;
  EXPECT_EQ(Call(F_InstanceCreateDepth, nullptr, {1, 2, 0, 9}).val, -1.0);
  g_ErrorSuppress = false;
  RValue made = Call(F_InstanceCreateDepth, nullptr, {1, 2, 0, 0});
  EXPECT_EQ(made.val, 100000.0);
}

TEST_F(InstanceBuiltinsTest, QueriesAnswerNumbers) {
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  Command_InstanceCreate(0, 30, 0);
  EXPECT_EQ(Call(F_InstanceNumber, a, {-1}).val, 1.0);
  EXPECT_EQ(Call(F_InstanceNumber, nullptr, {-1}).val, 0.0);
  EXPECT_EQ(Call(F_InstanceNumber, a, {0}).val, 2.0);
  EXPECT_EQ(Call(F_InstanceFind, a, {0, 1}).val, 100001.0);
  EXPECT_EQ(Call(F_InstanceFind, a, {0, 2}).val, -4.0);
  EXPECT_EQ(Call(F_InstanceNearest, a, {29, 0, 0}).val, 100001.0);
  EXPECT_EQ(Call(F_InstanceFurthest, a, {29, 0, 3}).val, -4.0);
}

}  // namespace
