// The frame timer: the game speed that paces the main loop in layer mode, the
// measured frame time for everything that animates by time, and the pacing
// arithmetic of the main loop.
#pragma once

#include <cstdint>

// Frame timer: the game speed of layer mode and the measured frame time.
struct FrameTimer {
  int64_t accumulated = 0;  // sum of the frame deltas while not paused
  int64_t lastTime = 0;
  uint8_t paused = 0;
  double targetFps = 0;     // <= 0: the timer measures the real frame time
  int64_t lastDelta = 0;
};
extern FrameTimer g_FrameTimer;

void FrameTimer_SetFPS(double fps);
void FrameTimer_Reset();
void FrameTimer_Update();
double FrameTimer_GetFPS();
// The header's game speed (the loader's setter) and the target as set.
void FrameTimer_SetGameSpeed(double fps);
double FrameTimer_GetGameSpeed();
void Run_ResetFrameCounter();

// The number of vertical syncs that presents a frame every 1/R seconds on a
// display of `refresh` Hz without sleeping: n when refresh / R lies within 0.1
// of a whole n below 5 (half-way rounds down), else 0 (sleep as usual).
int32_t Run_SyncsForRate(int32_t refresh, int32_t rate);
// The wait of an iteration in microseconds: 1,000,000 / rate less the time
// already spent, clamped to 0..1,000,000.
int64_t Run_FrameWait(int32_t rate, int64_t elapsed);
