// Stand-in for the room drawing's view set-up: no camera view is set up for a
// surface target and no GUI transform is put back after one.
#include "Files/Room/Room_Draw.h"
#include "Platform/Console.h"

namespace {
void NoteMissing() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  if (g_DebugConsole) g_DebugConsole->Output("Room drawing: not available in this build\n");
}
}  // namespace

void Room_SetupViewForCamera(float, float, float, float, float) { NoteMissing(); }
void Draw_SetGUITransform() { NoteMissing(); }
