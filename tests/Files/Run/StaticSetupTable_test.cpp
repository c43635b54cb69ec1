// The engine's table of static set-up steps, registered and run from the run
// loop's start-up.
#include <gtest/gtest.h>

#include "Files/Run/Run_StaticSetup.h"
#include "Platform/Console.h"
#include "Platform/Random.h"
#include "Platform/StaticSetup.h"

namespace {

TEST(StaticSetup, EngineStepsSetConsolesAndSeedTheGenerator) {
  static bool ranBefore = false;  // the engine's set-up runs once per process
  if (ranBefore) GTEST_SKIP() << "static set-up already ran in this process";
  ranBefore = true;
  Random_SetSeed(12345);
  Random_Next();
  Console_TearDownMainAndDebug();
  Console_RouteLoaderToMain();

  Run_StaticSetup();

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
