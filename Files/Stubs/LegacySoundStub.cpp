// STAND-IN for the legacy sound table (Files/Sound/Sound_Main.h): games of the
// legacy sound system cannot load their sounds yet, so the table is always
// empty: there is nothing to prepare or to free.
#include <atomic>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/Console.h"

namespace {
std::atomic<bool> s_noted{false};
}  // namespace

bool Sound_Prepare() {
  if (!Audio_NewSystemOn() && !Audio_Disabled() && !s_noted.exchange(true))
    g_DebugConsole->Output("The legacy sound system is not available in this build\n");
  return true;
}

void Sound_FreeAll() {}
