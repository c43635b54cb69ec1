// Placeholder consoles: everything to standard output until the routing lands.
#include "Platform/Console.h"

#include <cstdio>

namespace {
struct StdoutConsole final : tagIConsole {
  void Output(const char* format, ...) override {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
  }
};
StdoutConsole s_console;
}

tagIConsole* g_LoaderConsole = &s_console;
tagIConsole* g_ReleaseConsole = &s_console;
tagIConsole* g_DebugConsole = &s_console;
