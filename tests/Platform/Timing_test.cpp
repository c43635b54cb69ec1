// The precise sleep, driven by a scripted clock (no timed assertions).
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Timing.h"

namespace {

// The scripted clock: every reading advances it by a fixed step; a coarse
// sleep advances it by the milliseconds asked.
struct ScriptedClock {
  static inline int64_t now = 0;
  static inline int64_t step = 0;
  static inline int64_t backwardsAfter = -1;  // readings left before the clock jumps back
  static inline std::vector<int64_t> sleeps;
  static inline int pumps = 0;

  static int64_t Read() {
    if (backwardsAfter == 0) {
      backwardsAfter = -1;
      now -= 1'000'000;
      return now;
    }
    if (backwardsAfter > 0) --backwardsAfter;
    now += step;
    return now;
  }
  static void Sleep(int64_t milliseconds) {
    sleeps.push_back(milliseconds);
    now += milliseconds * 1000;
  }
  static void Pump() { ++pumps; }
};

class TimingSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedClock::now = 5'000'000;
    ScriptedClock::step = 100;
    ScriptedClock::backwardsAfter = -1;
    ScriptedClock::sleeps.clear();
    ScriptedClock::pumps = 0;
    savedMargin_ = g_SleepMargin.load();
    g_SleepMargin = 10;
    Timing_SetBackend(&ScriptedClock::Read, &ScriptedClock::Sleep);
    Timing_Init();
  }
  void TearDown() override {
    g_TimingMessagePump = nullptr;
    g_SleepMargin = savedMargin_;
    Timing_SetBackend(nullptr, nullptr);
    Timing_Init();
  }
  int savedMargin_ = 10;
};

TEST_F(TimingSleep, SleepsUpToTheMarginThenSpins) {
  struct Case {
    int margin;
    int64_t request;
    std::vector<int64_t> sleeps;  // coarse sleeps in milliseconds
    int64_t slept;                // microseconds the call covers
  };
  const Case cases[] = {
      {10, 5'000, {}, 5'000},               // 5 - 10 ms is negative: all spin
      {10, 25'000, {15}, 25'000},           // 15 ms asleep, the rest spun
      {10, 10'000'000, {2'990}, 3'000'000},  // capped at three seconds
      {0, 2'500, {2}, 2'500},               // whole milliseconds, toward zero
      {-5, 2'500, {2}, 2'500},              // a negative margin counts as none
      {10, 10'999, {}, 10'999},
  };
  for (const Case& c : cases) {
    ScriptedClock::sleeps.clear();
    g_SleepMargin = c.margin;
    const int64_t start = Timing_Now();
    const int64_t end = Timing_Sleep(c.request);
    EXPECT_EQ(ScriptedClock::sleeps, c.sleeps) << c.request;
    // The spin ends on the first reading at or past the target.
    EXPECT_GE(end, start + c.slept) << c.request;
    EXPECT_LT(end, start + c.slept + 2 * ScriptedClock::step) << c.request;
  }
}

TEST_F(TimingSleep, NothingToWaitReturnsZeroAtOnce) {
  for (int64_t n : {int64_t(0), int64_t(-1), int64_t(-5'000'000)}) {
    const int64_t before = ScriptedClock::now;
    EXPECT_EQ(Timing_Sleep(n), 0);
    EXPECT_EQ(Timing_Wait(n), 0);
    EXPECT_EQ(ScriptedClock::now, before);  // the clock was not even read
  }
  EXPECT_TRUE(ScriptedClock::sleeps.empty());
}

TEST_F(TimingSleep, SpinPumpsMessagesWhenAPumpIsSet) {
  Timing_Wait(1'000);  // no pump set: nothing to call
  EXPECT_EQ(ScriptedClock::pumps, 0);
  g_TimingMessagePump = &ScriptedClock::Pump;
  Timing_Wait(1'000);
  EXPECT_EQ(ScriptedClock::pumps, 10);  // one per clock reading of the spin
}

TEST_F(TimingSleep, ClockGoingBackwardsEndsTheSpin) {
  const int64_t start = Timing_Now();
  ScriptedClock::backwardsAfter = 3;
  const int64_t end = Timing_Sleep(1'000'000 - 1);  // would spin for a long while
  EXPECT_LT(end, start);
}

TEST(Timing, RealClockIsMonotonicFromItsOrigin) {
  Timing_Init();
  int64_t previous = Timing_Now();
  EXPECT_GE(previous, 0);
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = Timing_Now();
    ASSERT_GE(now, previous);
    previous = now;
  }
  EXPECT_GE(Timing_Sleep(200), previous + 200);
}

}  // namespace
