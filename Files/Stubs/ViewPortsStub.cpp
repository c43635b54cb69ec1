// Stand-in for the view-port slots until the window-to-room mapping is built.
#include "Files/Graphics_API/ViewPorts.h"
#include "Platform/Console.h"

void View_InitPorts() {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("view ports are not available in this build\n");
  noted = true;
}
