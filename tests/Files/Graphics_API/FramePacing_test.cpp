// Frame pacing with a scripted clock and output.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "support/CaptureConsole.h"

namespace {

// A scripted system: sleeps and vertical-blank waits move its clock.
struct FakeSystem : GR_PacingPlatform {
  int64_t clock = 1000000;
  std::vector<int64_t> sleeps;
  int waits = 0;
  bool canWait = true;
  int64_t waitDuration = 1000;  // how long each vertical-blank wait takes
  float compositor = 0.0f;
  int monitor = 0;
  float mode = 0.0f;

  int64_t Now() override { return clock; }
  void Sleep(int64_t us) override {
    sleeps.push_back(us);
    clock += us;
  }
  bool WaitForVBlank() override {
    if (!canWait) return false;
    ++waits;
    clock += waitDuration;
    return true;
  }
  float CompositorRate() override { return compositor; }
  int WindowMonitor() override { return monitor; }
  float ModeRate(int) override { return mode; }
};

class FramePacing : public ::testing::Test {
 protected:
  void SetUp() override {
    GR_Pacing_Reset();
    g_GR.windowChangeCountdown = 0;
    g_GR.vsyncEnabled = false;
    GR_Pacing_SetPlatform(&fake);
  }
  void TearDown() override {
    GR_Pacing_SetPlatform(nullptr);
    GR_Pacing_Reset();
  }
  FakeSystem fake;
};

TEST_F(FramePacing, RefreshRateIsTheSmallerOfCompositorAndDisplayMode) {
  struct Case {
    float mode, expected;
  };
  const Case cases[] = {{60.0f, 59.94f}, {50.0f, 50.0f}, {75.0f, 59.94f}, {0.0f, 59.94f}, {59.5f, 59.94f}};
  for (const Case& c : cases) {
    fake.compositor = 59.94f;
    fake.mode = c.mode;
    GR_UpdateRefreshRate();
    EXPECT_FLOAT_EQ(g_Pacing.refreshRate, c.expected) << c.mode;
    EXPECT_FLOAT_EQ(g_Pacing.dwmRefreshRate, 59.94f);
  }
}

TEST_F(FramePacing, SyncIntervalFollowsVsyncsPerFrameAndTheTimingMethod) {
  // No vertical blanks per frame: interval 0 and never a wait or sleep.
  g_Pacing.vsyncsPerFrame = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 0);
    fake.clock += 16000;
  }
  EXPECT_EQ(fake.waits, 0);
  EXPECT_TRUE(fake.sleeps.empty());

  // A late frame: no sleep, no wait, and interval 1.
  g_Pacing.vsyncsPerFrame = 1;
  fake.clock += 100000;
  EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 1);
  EXPECT_EQ(fake.waits, 0);
  EXPECT_TRUE(fake.sleeps.empty());

  // An early frame sleeps until 0.9 refresh periods before it is due, then
  // waits: 16666 - 0.9 * 16666.67 - 0 elapsed.
  GR_Pacing_Reset();
  g_Pacing.vsyncsPerFrame = 1;
  EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 1);
  EXPECT_EQ(fake.waits, 1);
  ASSERT_EQ(fake.sleeps.size(), 1u);
  EXPECT_EQ(fake.sleeps[0], 1666);
  EXPECT_EQ(g_Pacing.lastVBlankWaitTime, 1666 + fake.waitDuration);

  // Sleep-based timing: the vsync setting decides and nothing is waited for.
  Display_SetTimingMethod(0);
  EXPECT_EQ(Display_GetTimingMethod(), 0);
  g_GR.vsyncEnabled = true;
  EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 1);
  g_GR.vsyncEnabled = false;
  EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 0);
  EXPECT_EQ(fake.waits, 1);
  Display_SetTimingMethod(5);  // other values change nothing
  EXPECT_EQ(Display_GetTimingMethod(), 0);
  Display_SetTimingMethod(1);
  EXPECT_EQ(Display_GetTimingMethod(), 1);
}

TEST_F(FramePacing, WindowChangeCountdownOneSkipsTheWait) {
  g_GR.windowChangeCountdown = 1;
  fake.clock += 1000;
  EXPECT_FALSE(GR_D3D_WaitForVBlank());
  EXPECT_EQ(fake.waits, 0);
  EXPECT_TRUE(fake.sleeps.empty());
  g_GR.windowChangeCountdown = 0;
}

TEST_F(FramePacing, TenLongWaitsAmongSixtyRevertToSleepTiming) {
  CaptureConsole log(&g_ReleaseConsole);
  g_Pacing.vsyncsPerFrame = 1;
  // Short waits for 55 frames, then long ones (over 1.1 refresh periods).
  int frame = 0;
  for (; frame < 55; ++frame) {
    GR_D3D_WaitForVBlank();
    fake.clock += 1000;
  }
  EXPECT_FALSE(g_Pacing.vblankReverted);
  // Long waits (over 1.1 refresh periods); frames they make late take no
  // sample. The tenth long sample reverts.
  fake.waitDuration = 20000;
  const int before = fake.waits;
  for (int i = 0; i < 60 && !g_Pacing.vblankReverted; ++i) {
    EXPECT_EQ(log.text, "");
    GR_D3D_WaitForVBlank();
    fake.clock += 1000;
  }
  EXPECT_EQ(fake.waits - before, 10);
  EXPECT_TRUE(g_Pacing.vblankReverted);
  EXPECT_EQ(g_Pacing.longWaitCount, 0);
  EXPECT_EQ(log.text, "Vsync wait times out of bounds - reverting to sleep based timing\n");

  // Reverted: the present's interval follows the vsync setting; a move to
  // another monitor allows the wait again.
  const int waits = fake.waits;
  EXPECT_EQ(GR_D3D_ChooseSyncInterval(), 0);
  EXPECT_EQ(fake.waits, waits);
  fake.monitor = 1;
  GR_UpdateRefreshRate();
  EXPECT_FALSE(g_Pacing.vblankReverted);
}

TEST_F(FramePacing, OldLongWaitsLeaveTheRing) {
  g_Pacing.vsyncsPerFrame = 1;
  fake.waitDuration = 20000;
  for (int i = 0; i < 9; ++i) {
    GR_D3D_WaitForVBlank();
    fake.clock += 1000;
  }
  fake.waitDuration = 1000;
  for (int i = 0; i < 60; ++i) {
    GR_D3D_WaitForVBlank();
    fake.clock += 1000;
  }
  EXPECT_EQ(g_Pacing.longWaitCount, 0);
  fake.waitDuration = 20000;
  GR_D3D_WaitForVBlank();
  EXPECT_EQ(g_Pacing.longWaitCount, 1);
  EXPECT_FALSE(g_Pacing.vblankReverted);
}

TEST_F(FramePacing, AnOutputThatCannotWaitRevertsAtOnce) {
  CaptureConsole log(&g_ReleaseConsole);
  g_Pacing.vsyncsPerFrame = 1;
  fake.canWait = false;
  fake.clock += 1000;
  EXPECT_FALSE(GR_D3D_WaitForVBlank());
  EXPECT_TRUE(g_Pacing.vblankReverted);
  EXPECT_EQ(log.text,
            "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
}

TEST_F(FramePacing, DriftStaysWithinOneRefreshPeriod) {
  g_Pacing.vsyncsPerFrame = 1;
  for (int i = 0; i < 20; ++i) {
    GR_D3D_WaitForVBlank();
    fake.clock += (i % 2) ? 50000 : 100;  // alternately very late and very early
    EXPECT_LE(g_Pacing.driftAccumulator, 16666);
    EXPECT_GE(g_Pacing.driftAccumulator, -16666);
  }
}

}  // namespace
