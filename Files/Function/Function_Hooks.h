// The frame timer as the game-speed built-ins reach it. Each hook is null
// until its layer sets it; the built-in then gives the stated fallback.
#pragma once

struct LanguageBuiltinHooks {
  // The frame timer's target rate in frames per second (0: none); fallback 0 and nothing.
  double (*frameTimerGetFPS)() = nullptr;
  void (*frameTimerSetFPS)(double fps) = nullptr;
};
extern LanguageBuiltinHooks g_LanguageBuiltinHooks;
