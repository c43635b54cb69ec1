// The ordered static set-up registry and the engine's own steps.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Console.h"
#include "Platform/Random.h"
#include "Platform/StaticSetup.h"

namespace {

std::vector<std::string> s_log;

template <int N>
void StepUp() {
  s_log.push_back("setup " + std::to_string(N));
}
template <int N>
void StepDown() {
  s_log.push_back("teardown " + std::to_string(N));
}

TEST(StaticSetupRegistry, RunsInStepOrderAndTearsDownInReverse) {
  s_log.clear();
  StaticSetupRegistry registry;
  registry.Register(3, "three", &StepUp<3>, &StepDown<3>);
  registry.Register(1, "one", &StepUp<1>, &StepDown<1>);
  registry.Register(2, "two", &StepUp<2>, nullptr);  // a pure value: nothing at exit
  registry.Register(2, "two too", &StepUp<22>, &StepDown<22>);  // same number: registration order
  registry.Register(4, "owner missing", nullptr, nullptr);
  registry.Register(5, "tear-down only", nullptr, &StepDown<5>);

  registry.Run();
  registry.Run();  // once per process
  EXPECT_EQ(s_log, (std::vector<std::string>{"setup 1", "setup 2", "setup 22", "setup 3"}));

  s_log.clear();
  registry.TearDown();
  registry.TearDown();  // each tear-down runs once
  EXPECT_EQ(s_log, (std::vector<std::string>{"teardown 5", "teardown 3", "teardown 22",
                                             "teardown 1"}));
}

TEST(StaticSetupRegistry, LateRegistrationIsIgnored) {
  s_log.clear();
  StaticSetupRegistry registry;
  registry.Register(1, "one", &StepUp<1>, &StepDown<1>);
  registry.Run();
  testing::internal::CaptureStderr();
  registry.Register(0, "late", &StepUp<0>, &StepDown<0>);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("late"), std::string::npos);
  registry.TearDown();
  EXPECT_EQ(s_log, (std::vector<std::string>{"setup 1", "teardown 1"}));
}

void ThrowingTeardown() { throw std::runtime_error("broken"); }

TEST(StaticSetupRegistryDeathTest, FailingTearDownEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StaticSetupRegistry registry;
        registry.Register(1, "fragile table", nullptr, &ThrowingTeardown);
        registry.Run();
        registry.TearDown();
      },
      ::testing::ExitedWithCode(1), "Static tear-down step 1 \\(fragile table\\) failed");
}

TEST(StaticSetup, EngineStepsSetConsolesAndSeedTheGenerator) {
  static bool ranBefore = false;  // the engine's set-up runs once per process
  if (ranBefore) GTEST_SKIP() << "static set-up already ran in this process";
  ranBefore = true;
  Random_SetSeed(12345);
  Random_Next();
  Console_TearDownMainAndDebug();
  Console_RouteLoaderToMain();

  StaticSetup_Run();

  // A run that never seeds gets the sequence of seed 0.
  EXPECT_EQ(Random_GetSeed(), 0);
  EXPECT_EQ(Random_Next(), 0xCDC05DCFu);
  // Main and debug consoles print, the loader console is silent.
  testing::internal::CaptureStdout();
  g_ReleaseConsole->Output("main\n");
  g_DebugConsole->Output("debug\n");
  g_LoaderConsole->Output("loader\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "main\ndebug\n");

  StaticSetup_TearDown();
  testing::internal::CaptureStdout();
  g_ReleaseConsole->Output("after exit\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Put the consoles back for any test that runs after this one in the process.
  Console_SetupLoader();
  Console_SetupMainAndDebug();
}

}  // namespace
