/*
 * Works out how long a frame waits and which sync interval the present gets.
 * GR_D3D_ChooseSyncInterval either returns the plain vsync setting or first runs
 * GR_D3D_WaitForVBlank, which sleeps, waits for the blank and keeps its timing in g_Pacing. That
 * wait is given up when the output cannot do it or it runs long too often, and
 * GR_UpdateRefreshRate allows it again once the window is on another display. Clock, sleep and
 * rates come through the replaceable GR_PacingPlatform, with times in microseconds.
 */
#include "Files/Graphics_API/GR_FramePacing.h"

#include "Files/Graphics_API/GR_D3D.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"

GR_PacingState g_Pacing;

int64_t GR_PacingPlatform::Now() { return Timing_Now(); }
void GR_PacingPlatform::Sleep(int64_t micros) { Timing_Wait(micros); }

// SDL offers no wait for the vertical blank apart from the swap itself, so the
// own wait is not available and pacing reverts to sleeping with the swap
// interval doing the vertical sync.
bool GR_PacingPlatform::WaitForVBlank() { return false; }

int GR_PacingPlatform::WindowMonitor() { return PlatformWindow_DisplayIndex(); }

float GR_PacingPlatform::CompositorRate() {
  PlatformDisplayMode mode;
  if (!PlatformWindow_GetDisplayMode(WindowMonitor(), false, &mode)) return 0.0f;
  return static_cast<float>(mode.refreshRate);
}

float GR_PacingPlatform::ModeRate(int monitor) {
  PlatformDisplayMode mode;
  if (!PlatformWindow_GetDisplayMode(monitor, true, &mode)) return 0.0f;
  return static_cast<float>(mode.refreshRate);
}

namespace {
GR_PacingPlatform s_systemPacing;
GR_PacingPlatform* s_pacing = &s_systemPacing;
}  // namespace

GR_PacingPlatform& GR_Pacing_Platform() { return *s_pacing; }
// The back end is kept by pointer and not freed here, so it must outlive its use.
void GR_Pacing_SetPlatform(GR_PacingPlatform* platform) { s_pacing = platform ? platform : &s_systemPacing; }

void GR_Pacing_Reset() { g_Pacing = GR_PacingState{}; }

// Equal indices mean an empty ring; the old samples stay in the array but no longer count.
void GR_Pacing_EmptyRing() {
  g_Pacing.writeIndex = 0;
  g_Pacing.oldestIndex = 0;
  g_Pacing.longWaitCount = 0;
}

bool GR_D3D_WaitForVBlank() {
  GR_PacingState& p = g_Pacing;
  GR_PacingPlatform& platform = GR_Pacing_Platform();
  p.previousWaitEnd = p.lastWaitEnd;
  const int64_t now = platform.Now();
  if (p.lastWaitEnd == -1) p.lastWaitEnd = now;
  const float refreshPeriod = 1000000.0f / p.refreshRate;
  const int64_t framePeriod =
      p.targetFrameRate > 0 ? static_cast<int64_t>(1000000.0 / p.targetFrameRate) : 0;
  bool result = false;
  if (g_GR.windowChangeCountdown == 1) {
    result = false;
  } else if (p.vsyncsPerFrame < 1) {
    result = true;
  } else {
    const int64_t elapsed = now - p.lastWaitEnd;
    // Drift is negative after slow frames, so this test then passes sooner and the sleep below
    // gets shorter.
    if (elapsed - p.driftAccumulator >= framePeriod) {
      result = true;  // the frame is late: no sleep, no wait
    } else {
      // The sleep ends 0.9 of a refresh before the frame is due and leaves the rest to the blank
      // wait. At 60 Hz and 60 frames a second, with 1000 elapsed and no drift, it is 16666 - 15000
      // - 1000, about 666 microseconds.
      double sleep = static_cast<double>(framePeriod) - 0.9 * refreshPeriod - static_cast<double>(elapsed) +
                     static_cast<double>(p.driftAccumulator);
      if (sleep < 0) sleep = 0;
      if (sleep > 1000000) sleep = 1000000;
      platform.Sleep(static_cast<int64_t>(sleep));

      const int64_t start = platform.Now();
      if (!platform.WaitForVBlank()) {
        g_ReleaseConsole->Output(
            "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        p.vblankReverted = true;
        GR_Pacing_EmptyRing();
      } else {
        const int64_t duration = platform.Now() - start;
        const double longWait = 1.1 * refreshPeriod;
        const int next = (p.writeIndex + 1) % 60;
        // One slot stays free to tell full from empty, so at most 59 samples are held. The oldest
        // must leave the long count before its slot is given up.
        if (next == p.oldestIndex) {
          if (static_cast<double>(p.waitSamples[p.oldestIndex]) > longWait) --p.longWaitCount;
          p.oldestIndex = (p.oldestIndex + 1) % 60;
        }
        p.waitSamples[p.writeIndex] = duration;
        if (static_cast<double>(duration) > longWait) ++p.longWaitCount;
        p.writeIndex = next;
        if (p.longWaitCount >= 10) {
          g_ReleaseConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
          p.vblankReverted = true;
          GR_Pacing_EmptyRing();
        }
      }
      result = false;
    }
  }
  p.lastWaitEnd = platform.Now();
  // The first call has no earlier end to measure from. A frame of 20000 against a period of 16666
  // moves the drift by -3334; the bound of one refresh limits how much a long stall can affect
  // later frames.
  if (p.previousWaitEnd != -1) {
    p.driftAccumulator += framePeriod - (p.lastWaitEnd - p.previousWaitEnd);
    const int64_t bound = static_cast<int64_t>(refreshPeriod);
    if (p.driftAccumulator > bound) p.driftAccumulator = bound;
    if (p.driftAccumulator < -bound) p.driftAccumulator = -bound;
  }
  return result;
}

int GR_D3D_ChooseSyncInterval() {
  GR_PacingState& p = g_Pacing;
  GR_PacingPlatform& platform = GR_Pacing_Platform();
  p.lastVBlankWaitTime = 0;
  // A revert outranks timing method 1 and lasts until the display changes or GR_Pacing_Reset runs.
  if (p.timingMethodSleep || p.vblankReverted) return g_GR.vsyncEnabled ? 1 : 0;
  const int64_t start = platform.Now();
  GR_D3D_WaitForVBlank();
  p.lastVBlankWaitTime = platform.Now() - start;
  return p.vsyncsPerFrame >= 1 ? 1 : 0;
}

void GR_UpdateRefreshRate() {
  GR_PacingState& p = g_Pacing;
  GR_PacingPlatform& platform = GR_Pacing_Platform();
  const float compositor = platform.CompositorRate();
  if (compositor > 0.0f) p.dwmRefreshRate = p.refreshRate = compositor;
  const int monitor = platform.WindowMonitor();
  if (monitor != p.currentMonitor) {
    p.currentMonitor = monitor;
    p.vblankReverted = false;
    GR_Pacing_EmptyRing();
  }
  const float mode = platform.ModeRate(monitor);
  if (mode > 0.0f) {
    const float hi = mode > p.refreshRate ? mode : p.refreshRate;
    const float lo = mode > p.refreshRate ? p.refreshRate : mode;
    // Rates within 1% count as equal: 59.94 leaves a compositor rate of 60 alone. A mode of 144 is
    // taken here but cut back to 60 by the line below.
    if (hi / lo > 1.01f) p.refreshRate = mode;
  }
  if (p.dwmRefreshRate < p.refreshRate) p.refreshRate = p.dwmRefreshRate;
}

void Display_SetTimingMethod(int method) {
  if (method == 0) g_Pacing.timingMethodSleep = true;
  else if (method == 1) g_Pacing.timingMethodSleep = false;
}

int Display_GetTimingMethod() { return g_Pacing.timingMethodSleep ? 0 : 1; }
