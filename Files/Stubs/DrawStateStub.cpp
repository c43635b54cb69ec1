// Stand-in for the draw state until the drawing of shapes is built.
#include "Files/Graphics/DrawState.h"
#include "Platform/Console.h"

void Draw_InitCirclePrecision() {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("drawing is not available in this build\n");
  noted = true;
}
