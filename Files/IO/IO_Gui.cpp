#include "Files/IO/IO_Gui.h"

#include "Files/Graphics_API/ViewPorts.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Linux/Window/PlatformWindow.h"

namespace {
// The resolution assumed when the screen does not report one.
constexpr float kDefaultDpi = 96.0f;
}  // namespace

void IO_TransformToGUI(float x, float y, float* guiX, float* guiY) {
  int ww = 0, wh = 0;
  PlatformWindow_GetClientSize(&ww, &wh);
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const int shownW = right - left, shownH = bottom - top;
  const GUITransform t = GUI_ComputeTransform(ww, wh, shownW, shownH, g_RoomDisplay.guiWidth,
                                              g_RoomDisplay.guiHeight, shownW, shownH);
  // The GUI pass draws at window = gui * scale + offset + window / 2.
  const float hw = float(ww) / 2, hh = float(wh) / 2;
  *guiX = t.scaleX != 0 ? (x - hw - t.offsetX) / t.scaleX : x;
  *guiY = t.scaleY != 0 ? (y - hh - t.offsetY) / t.scaleY : y;
}

float Display_GetDpiX() { return kDefaultDpi; }
float Display_GetDpiY() { return kDefaultDpi; }

int IO_GetDeviceRawX(int device) { return IO_GetWindowMouseX(device); }
int IO_GetDeviceRawY(int device) { return IO_GetWindowMouseY(device); }
