// What the device runs around every frame for the overlay drawn over it, and
// the timing bars that drawing code opens within a frame. The overlay
// registers its routines at engine start-up; a routine left unset does
// nothing (no bars are timed and nothing is drawn over the frame). Main thread
// only.
#pragma once

#include <cstdint>

struct GR_FrameOverlay {
  void (*init)() = nullptr;        // the device was made
  void (*beginFrame)() = nullptr;  // the scene began: the frame's timing starts
  void (*endFrame)() = nullptr;    // the scene is finished and not yet shown
  // A bar of this frame's timing, opened with a colour and a label and
  // closed innermost first.
  void (*beginTiming)(uint32_t colour, const char* label) = nullptr;
  void (*endTiming)() = nullptr;
};
extern GR_FrameOverlay g_GRFrameOverlay;

inline void GR_BeginTiming(uint32_t colour, const char* label) {
  if (g_GRFrameOverlay.beginTiming) g_GRFrameOverlay.beginTiming(colour, label);
}
inline void GR_EndTiming() {
  if (g_GRFrameOverlay.endTiming) g_GRFrameOverlay.endTiming();
}
