// The GUI layer's size and placement, the application surface switches,
// device positions in GUI coordinates, the absent tilt sensor and keypad, and
// the clickable regions of other platforms.
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Gui.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"

namespace {

constexpr float kNoOffset = 2147483648.0f;

// The application surface's size when it was last switched off while on (0: none).
int32_t s_restoreW = 0, s_restoreH = 0;

void Real(RValue* result, double value) { RValue_SetReal(result, value); }

// Inside the GUI pass the new settings apply to the rest of that pass.
void UpdateIfDrawingGui() {
  if (g_RoomDisplay.guiFlag) Draw_SetGUITransform();
}

bool SurfaceInUse() { return g_ApplicationSurfaceEnabled && Surface_Exists(g_ApplicationSurface); }

bool ValidDevice(int32_t device) { return device >= 0 && device < 10; }

}  // namespace

TESSARO_BUILTIN(F_display_set_gui_size) {
  RoomDisplayDefaults& d = g_RoomDisplay;
  d.guiWidth = Arg_GetInt32(args, 0);
  d.guiHeight = Arg_GetInt32(args, 1);
  d.guiMaximised = false;
  d.guiMaximiseOffsetX = d.guiMaximiseOffsetY = kNoOffset;
  d.guiMaximiseScaleX = d.guiMaximiseScaleY = 1.0f;
  UpdateIfDrawingGui();
  Real(result, 0);
}

TESSARO_BUILTIN(F_display_set_gui_maximise) {
  RoomDisplayDefaults& d = g_RoomDisplay;
  d.guiMaximised = true;
  d.guiMaximiseScaleX = d.guiMaximiseScaleY = 1.0f;
  d.guiMaximiseOffsetX = d.guiMaximiseOffsetY = kNoOffset;
  d.guiWidth = d.guiHeight = -1;
  if (argc > 0) d.guiMaximiseScaleX = Arg_GetFloat(args, 0);
  if (argc > 1) d.guiMaximiseScaleY = Arg_GetFloat(args, 1);
  if (argc > 2) d.guiMaximiseOffsetX = Arg_GetFloat(args, 2);
  if (argc > 3) d.guiMaximiseOffsetY = Arg_GetFloat(args, 3);
  UpdateIfDrawingGui();
}

TESSARO_BUILTIN(F_display_get_gui_width) {
  if (g_RoomDisplay.guiWidth >= 0) return Real(result, g_RoomDisplay.guiWidth);
  Real(result, SurfaceInUse() ? Surface_GetWidth(g_ApplicationSurface) : GR_GetBackBufferWidth());
}

TESSARO_BUILTIN(F_display_get_gui_height) {
  if (g_RoomDisplay.guiHeight >= 0) return Real(result, g_RoomDisplay.guiHeight);
  Real(result, SurfaceInUse() ? Surface_GetHeight(g_ApplicationSurface) : GR_GetBackBufferHeight());
}

TESSARO_BUILTIN(F_device_mouse_x_to_gui) {
  const int32_t device = Arg_GetInt32(args, 0);
  if (!ValidDevice(device)) return;
  float gx = 0, gy = 0;
  IO_TransformToGUI(float(IO_GetDeviceRawX(device)), float(IO_GetDeviceRawY(device)), &gx, &gy);
  Real(result, std::floor(gx));
}

TESSARO_BUILTIN(F_device_mouse_y_to_gui) {
  const int32_t device = Arg_GetInt32(args, 0);
  if (!ValidDevice(device)) return;
  float gx = 0, gy = 0;
  IO_TransformToGUI(float(IO_GetDeviceRawX(device)), float(IO_GetDeviceRawY(device)), &gx, &gy);
  Real(result, std::floor(gy));
}

// No tilt sensor and no on-screen keypad here.
TESSARO_BUILTIN(F_device_get_tilt_x) { Real(result, 0); }
TESSARO_BUILTIN(F_device_get_tilt_y) { Real(result, 0); }
TESSARO_BUILTIN(F_device_get_tilt_z) { Real(result, 0); }
TESSARO_BUILTIN(F_device_is_keypad_open) { Real(result, 0); }

TESSARO_BUILTIN(F_application_surface_enable) {
  const bool on = Arg_GetReal(args, 0) > 0.5;
  if (SurfaceInUse()) {
    s_restoreW = Surface_GetWidth(g_ApplicationSurface);
    s_restoreH = Surface_GetHeight(g_ApplicationSurface);
  }
  // Switched back on: the room drawing makes the surface at the remembered size.
  if (on && !g_ApplicationSurfaceEnabled && s_restoreW > 0 && s_restoreH > 0)
    Surface_RequestApplicationSize(s_restoreW, s_restoreH);
  g_ApplicationSurfaceEnabled = on;
}

TESSARO_BUILTIN(F_application_surface_is_enabled) { Real(result, g_ApplicationSurfaceEnabled ? 1 : 0); }

TESSARO_BUILTIN(F_application_surface_draw_enable) { g_ApplicationSurfaceDrawEnabled = Arg_GetReal(args, 0) > 0.5; }

TESSARO_BUILTIN(F_application_get_position) {
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const float values[4] = {float(left), float(top), float(right), float(bottom)};
  Graphics_ReturnRealArray(result, values, 4);
}

// Clickable regions belong to other platforms: nothing happens here.
TESSARO_BUILTIN(F_clickable_add) {}
TESSARO_BUILTIN(F_clickable_add_ext) {}
TESSARO_BUILTIN(F_clickable_change) {}
TESSARO_BUILTIN(F_clickable_change_ext) {}
TESSARO_BUILTIN(F_clickable_delete) {}
TESSARO_BUILTIN(F_clickable_exists) {}
TESSARO_BUILTIN(F_clickable_set_style) {}
