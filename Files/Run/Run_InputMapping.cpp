// The view ports' and the GUI layer's mapping of window points for input.
#include "Files/Run/Run_InputMapping.h"

#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Linux/Window/PlatformWindow.h"

namespace {

class ViewPortMapping final : public InputScreenMapping {
 public:
  void WindowToRoom(int x, int y, int* roomX, int* roomY) const override { View_WindowToRoomPos(x, y, roomX, roomY); }

  // Runs the GUI pass's transform backwards, one axis at a time: half the window and the offset
  // come off before the division by the scale. In an 800-wide window with offsetX 0 and scaleX 2,
  // x = 600 gives (600 - 400) / 2 = 100. A scale of zero leaves that coordinate in window units
  // instead of dividing by zero.
  void WindowToGui(float x, float y, float* guiX, float* guiY) const override {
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
};

// Holds no state, so one constant object can serve every caller of Run_InputMapping.
const ViewPortMapping s_mapping;

}  // namespace

const InputScreenMapping& Run_InputMapping() { return s_mapping; }
