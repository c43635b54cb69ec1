// Stand-in for the legacy sound hardware until audio is built.
#include "Files/Sound/SoundSlot.h"
#include "Platform/Console.h"

void SoundSlot_Startup() {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("audio is not available in this build\n");
  noted = true;
}
