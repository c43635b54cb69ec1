// Consoles: the printf-style log outputs of the engine.
#pragma once

#include <cstdarg>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Hook(int, int) { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The three engine-wide consoles (never null once static set-up has run).
extern tagIConsole* g_LoaderConsole;   // loader progress; silent unless "-debugoutput"
extern tagIConsole* g_ReleaseConsole;  // main console: messages every build shows
extern tagIConsole* g_DebugConsole;    // script debug messages and engine diagnostics
