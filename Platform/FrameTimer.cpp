// The frame timer: the game speed that paces the main loop in layer mode, and
// the measured frame time for everything that animates by time.
#include "Platform/FrameTimer.h"

#include <cmath>

#include "Platform/RunState.h"
#include "Platform/Timing.h"

FrameTimer g_FrameTimer;

namespace {
double s_gameSpeed = 30.0;  // the header's game speed

// A target rate the timer can step by: one frame's time in whole microseconds
// must fit the clock, and the rate must fit the loop's integer rate. The game
// speed comes from the data file or a script, so it may be anything: not a
// number means no target (the frame time is measured), and a positive rate is
// kept between one frame per microsecond (the clock's step) and one frame in
// a million seconds.
constexpr double kHighestFps = 1000000.0;
constexpr double kLowestFps = 0.000001;
double Bounded(double fps) {
  if (std::isnan(fps)) return 0.0;
  if (fps > kHighestFps) return kHighestFps;
  if (fps > 0.0 && fps < kLowestFps) return kLowestFps;
  return fps;
}
}  // namespace

void FrameTimer_SetFPS(double fps) {
  g_FrameTimer.targetFps = Bounded(fps);
  FrameTimer_Reset();
}

void FrameTimer_Reset() {
  g_FrameTimer.accumulated = 0;
  g_FrameTimer.lastDelta = 0;
  g_FrameTimer.paused = 0;
  g_FrameTimer.lastTime = g_FrameTimer.targetFps > 0 ? Timing_Now() : 0;
}

void FrameTimer_Update() {
  const int64_t now = g_FrameTimer.targetFps > 0
                          ? g_FrameTimer.lastTime + static_cast<int64_t>(1000000.0 / g_FrameTimer.targetFps)
                          : Timing_Now();
  g_FrameTimer.lastDelta = now - g_FrameTimer.lastTime;
  if (!g_FrameTimer.paused) g_FrameTimer.accumulated += g_FrameTimer.lastDelta;
  g_FrameTimer.lastTime = now;
}

double FrameTimer_GetFPS() {
  if (g_FrameTimer.targetFps > 0) return g_FrameTimer.targetFps;
  if (g_FrameTimer.lastDelta > 0) return 1000000.0 / static_cast<double>(g_FrameTimer.lastDelta);
  return 30.0;
}

void FrameTimer_SetGameSpeed(double fps) {
  s_gameSpeed = Bounded(fps);
  FrameTimer_SetFPS(fps);
}

double FrameTimer_GetGameSpeed() { return s_gameSpeed; }

void Run_ResetFrameCounter() { g_FrameCounter = 0; }

int32_t Run_SyncsForRate(int32_t refresh, int32_t rate) {
  if (rate <= 0 || refresh <= 0) return 0;
  const double q = static_cast<double>(refresh) / static_cast<double>(rate);
  // Nearest whole number; exactly half-way takes the lower one.
  double n = std::floor(q);
  if (q - n > 0.5) n += 1.0;
  if (std::fabs(q - n) < 0.1 && n < 5.0) return static_cast<int32_t>(n);
  return 0;
}

int64_t Run_FrameWait(int32_t rate, int64_t elapsed) {
  if (rate < 1) rate = 1;
  int64_t wait = 1000000 / rate - elapsed;
  if (wait < 0) wait = 0;
  if (wait > 1000000) wait = 1000000;
  return wait;
}
