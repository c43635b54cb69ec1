// The ordered static set-up registry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/StaticSetup.h"

namespace {

// The step functions are plain pointers without a context argument, so they report through this
// shared log. A test clears it before it registers anything.
std::vector<std::string> s_log;

// The template number gives each step a function address of its own; it is only the label in the
// log, not the step's place in the order.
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
  // Steps go in as 3, 1, 2, so the order expected below can only come from the registry's sorting.
  registry.Register(3, "three", &StepUp<3>, &StepDown<3>);
  registry.Register(1, "one", &StepUp<1>, &StepDown<1>);
  registry.Register(2, "two", &StepUp<2>, nullptr);  // a pure value: nothing at exit
  registry.Register(2, "two too", &StepUp<22>, &StepDown<22>);  // same number: registration order
  registry.Register(4, "owner missing", nullptr, nullptr);
  // Without a set-up the step logs nothing in Run, yet its tear-down still comes first, as 5 is
  // the highest number.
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
  // Capturing has to begin before Register, which writes the message naming the refused step.
  testing::internal::CaptureStderr();
  registry.Register(0, "late", &StepUp<0>, &StepDown<0>);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("late"), std::string::npos);
  registry.TearDown();
  EXPECT_EQ(s_log, (std::vector<std::string>{"setup 1", "teardown 1"}));
}

void ThrowingTeardown() { throw std::runtime_error("broken"); }

TEST(StaticSetupRegistryDeathTest, FailingTearDownEndsTheProcess) {
  // The threadsafe style runs the death test in a freshly started copy of the test program.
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

}  // namespace
