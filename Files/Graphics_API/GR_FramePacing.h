// Frame pacing: the own vertical-blank wait with its sleep before it, the
// sync interval of the present, the refresh-rate bookkeeping and the revert to
// sleep-based timing.
#pragma once

#include <cstdint>

struct GR_PacingState {
  float refreshRate = 60.0f;
  float dwmRefreshRate = 60.0f;  // the compositor's rate
  int currentMonitor = -1;
  int targetFrameRate = 60;
  int vsyncsPerFrame = 1;
  bool timingMethodSleep = false;
  bool vblankReverted = false;
  int64_t lastWaitEnd = -1, previousWaitEnd = -1;
  int64_t driftAccumulator = 0;
  int64_t waitSamples[60] = {};
  int writeIndex = 0, oldestIndex = 0;
  int longWaitCount = 0;
  int64_t lastVBlankWaitTime = 0;
};
extern GR_PacingState g_Pacing;

// What pacing needs of the system: a clock, a sleep, the vertical-blank wait
// and the display rates. The system's back end uses Timing_Now, Timing_Wait
// and the window layer's display modes; another platform derives from it and
// is chosen with GR_Pacing_SetPlatform.
class GR_PacingPlatform {
 public:
  virtual ~GR_PacingPlatform() = default;
  virtual int64_t Now();                 // microseconds
  virtual void Sleep(int64_t micros);
  // Waits for the vertical blank of the output showing the window; false when
  // that output cannot wait.
  virtual bool WaitForVBlank();
  virtual float CompositorRate();        // Hz; 0 when unknown
  virtual int WindowMonitor();           // display of the window
  virtual float ModeRate(int monitor);   // the display mode's frequency; 0 when unknown
};
// The back end in use; GR_Pacing_SetPlatform(nullptr) goes back to the system's.
GR_PacingPlatform& GR_Pacing_Platform();
void GR_Pacing_SetPlatform(GR_PacingPlatform* platform);
void GR_Pacing_Reset();  // initial pacing values

bool GR_D3D_WaitForVBlank();
int GR_D3D_ChooseSyncInterval();
void GR_UpdateRefreshRate();
void GR_Pacing_EmptyRing();
// display_set_timing_method back end: 0 sleep, 1 vertical-blank wait.
void Display_SetTimingMethod(int method);
int Display_GetTimingMethod();
