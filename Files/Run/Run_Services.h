// What the run loop asks of the built-in function area, which sits above it:
// the function area fills these in when it registers its families, before a
// game's first frame. An entry left null is skipped.
#pragma once

struct RunServices {
  // The per-frame platform step, right after the input update.
  void (*platformTick)() = nullptr;
  // The asynchronous phase's platform part: pushed notifications and the
  // platform calls that scripts queued, before the async events are delivered.
  void (*asyncPlatformStep)() = nullptr;
  // Another application took the activation: the platform services' pause event.
  void (*pauseEvent)() = nullptr;
  // True when another game asked to be run next: the main loop then ends this one.
  bool (*gameLaunchRequested)() = nullptr;
  // Engine shutdown: the platform services' own (first), the open GIFs, the
  // file handles (binary ones written and closed, text ones dropped) and the
  // vertex formats (the table and the one under construction).
  void (*platformShutdown)() = nullptr;
  void (*freeGifs)() = nullptr;
  void (*closeFiles)() = nullptr;
  void (*freeVertexFormats)() = nullptr;
};
extern RunServices g_RunServices;
