// Stand-in for the built-in images until they are built: there are none.
#include "Files/Graphics_API/BuiltinImages.h"
#include "Platform/Console.h"

void BuiltinImages_Init() {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("built-in images are not available in this build\n");
  noted = true;
}
