// Frame timing: the frame timer, the wait of an iteration and the choice of
// presenting on vertical syncs instead of sleeping.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Run/Run_Main.h"
#include "Platform/Timing.h"

namespace {

int64_t s_clock = 0;
int64_t FakeClock() { return s_clock; }

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_clock = 5000000;
    Timing_SetBackend(&FakeClock, nullptr);
  }
  void TearDown() override {
    Timing_SetBackend(nullptr, nullptr);
    FrameTimer_SetFPS(0);
  }
};

TEST_F(FrameTimerTest, WithATargetTheTimerAdvancesByExactlyOneFrame) {
  const int64_t t0 = Timing_Now();
  FrameTimer_SetFPS(50);
  EXPECT_EQ(g_FrameTimer.lastTime, t0);
  s_clock += 123456;  // the real time does not matter
  FrameTimer_Update();
  EXPECT_EQ(g_FrameTimer.lastDelta, 20000);
  EXPECT_EQ(g_FrameTimer.lastTime, t0 + 20000);
  FrameTimer_Update();
  EXPECT_EQ(g_FrameTimer.accumulated, 40000);
  EXPECT_EQ(FrameTimer_GetFPS(), 50.0);
  g_FrameTimer.paused = 1;
  FrameTimer_Update();
  EXPECT_EQ(g_FrameTimer.accumulated, 40000);  // paused deltas are not summed
}

// The game speed comes from the data file's header or a script: a rate whose
// frame time does not fit the microsecond clock is bounded, and not a number
// means no target, so that stepping the timer and taking the loop's integer
// rate stay defined.
TEST_F(FrameTimerTest, TargetRatesAreBoundedToWhatTheClockCanStep) {
  const struct {
    double set, target;
  } cases[] = {
      {std::nan(""), 0.0}, {1e300, 1000000.0}, {HUGE_VAL, 1000000.0}, {1e-300, 0.000001},
      {0.5, 0.5},          {-4.0, -4.0},       {1000000.0, 1000000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    FrameTimer_SetFPS(c.set);
    EXPECT_EQ(g_FrameTimer.targetFps, c.target);
    FrameTimer_Update();
    FrameTimer_Update();
    EXPECT_GE(g_FrameTimer.lastDelta, 0);
    FrameTimer_SetGameSpeed(c.set);
    EXPECT_EQ(FrameTimer_GetGameSpeed(), c.target);
    EXPECT_EQ(g_FrameTimer.targetFps, c.target);
  }
}

TEST_F(FrameTimerTest, WithoutATargetTheTimerMeasuresTheRealFrameTime) {
  FrameTimer_SetFPS(0);
  EXPECT_EQ(g_FrameTimer.lastTime, 0);
  EXPECT_EQ(FrameTimer_GetFPS(), 30.0);  // nothing measured yet
  FrameTimer_Update();
  s_clock += 25000;
  FrameTimer_Update();
  EXPECT_EQ(g_FrameTimer.lastDelta, 25000);
  EXPECT_EQ(FrameTimer_GetFPS(), 40.0);
}

TEST(RunLoopTiming, TheWaitFillsTheFrameBudgetAndNeverMoreThanASecond) {
  struct Case {
    int32_t rate;
    int64_t elapsed;
    int64_t wait;
  } cases[] = {
      {60, 0, 16666}, {60, 10000, 6666}, {60, 20000, 0},  // a long frame waits 0
      {30, -5000, 38333}, {1, -500000, 1000000},          // capped at one second
      {0, 0, 1000000},                                    // a speed below 1 counts as 1
  };
  for (const Case& c : cases) EXPECT_EQ(Run_FrameWait(c.rate, c.elapsed), c.wait) << c.rate << " " << c.elapsed;
}

TEST(RunLoopTiming, VerticalSyncsReplaceTheSleepNearAWholeMultiple) {
  struct Case {
    int32_t refresh, rate, syncs;
  } cases[] = {
      {60, 60, 1}, {60, 30, 2}, {144, 72, 2}, {144, 60, 0},  // q = 2.4 sleeps
      {60, 20, 3}, {60, 15, 4}, {60, 12, 0},                 // n = 5 is too many
      {59, 60, 1}, {100, 40, 0},                             // q = 2.5: the lower 2, 0.5 away
  };
  for (const Case& c : cases) EXPECT_EQ(Run_SyncsForRate(c.refresh, c.rate), c.syncs) << c.refresh << "/" << c.rate;
}

}  // namespace
