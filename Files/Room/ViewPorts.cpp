// Window-to-room coordinate mapping through the view-port slots.
#include "Files/Room/ViewPorts.h"

#include <cmath>

#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Room/Room.h"
#include "Files/IO/IO_Main.h"
#include "Platform/EngineSettings.h"

namespace {

// Converts points between window and room through a table of view slots. View_SetPort fills the
// slots; the mapping functions combine them with the window sizes in g_GR, the port scales in
// g_RoomDisplay and, in layer mode, a camera. A window point first goes through PortSpace, then
// loses the port's origin and is carried into the view. Search tries the slots for the functions
// that are given only a position. A slot that cannot map may leave the outputs unwritten, so
// callers set them beforehand.
ViewPortSlot s_slots[VIEW_PORT_SLOTS];

// Truncation towards zero, saturating; NaN gives 0.
int Trunc(float v) {
  // Only NaN differs from itself. This and the limits come before the cast because converting a
  // float outside the range of int is undefined.
  if (!(v == v)) return 0;
  // As a float this limit rounds up to 2147483648, the first value too large for int, so `>=`
  // catches exactly what does not fit.
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The nearest integer, halves to the even neighbour.
int Nearest(float v) { return Trunc(std::nearbyint(v)); }

bool Usable(int slot) {
  if (slot < 0 || slot >= VIEW_PORT_SLOTS) return false;
  const ViewPortSlot& s = s_slots[slot];
  // The port sizes are divisors in View_WindowToRoom, so an empty port must be refused.
  return s.active && s.portW != 0 && s.portH != 0;
}

// The application surface's size; the window's while there is none.
void AppSurfaceSize(float* w, float* h) {
  const bool exists = g_ApplicationSurface != SURFACE_NONE;
  const int sw = exists ? Surface_GetWidth(g_ApplicationSurface) : 0;
  const int sh = exists ? Surface_GetHeight(g_ApplicationSurface) : 0;
  // A surface that reports no size counts as absent, so the window's size is used.
  if (sw > 0 && sh > 0) {
    *w = static_cast<float>(sw);
    *h = static_cast<float>(sh);
  } else {
    *w = static_cast<float>(g_GR.currentWidth);
    *h = static_cast<float>(g_GR.currentHeight);
  }
}

// A window point in port space: through the letterbox and the port scale.
void PortSpace(int wx, int wy, int* px, int* py) {
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  float sw = 0, sh = 0;
  AppSurfaceSize(&sw, &sh);
  // The bars are equal on both sides, hence twice the left one. With a back buffer 1000 wide, left
  // 100, a surface 400 wide and port scale 1, window x 500 gives 400 / 800 * 400 = 200.
  const float shownW = static_cast<float>(g_GR.backBufferWidth - 2 * left);
  const float shownH = static_cast<float>(g_GR.backBufferHeight - 2 * top);
  *px = Trunc(sw / shownW / g_RoomDisplay.portScaleX * static_cast<float>(wx - left));
  *py = Trunc(sh / shownH / g_RoomDisplay.portScaleY * static_cast<float>(wy - top));
}

const RoomView* RoomViewAt(int slot) {
  // Checked against the room's own view count, which is a separate constant from the number of
  // slots.
  if (!g_RunRoom || slot < 0 || slot >= ROOM_VIEW_COUNT) return nullptr;
  return g_RunRoom->m_views[slot];
}

bool Qualifies(int slot) {
  if (slot < 0 || slot > 7 || !s_slots[slot].active) return false;
  const RoomView* v = RoomViewAt(slot);
  // The view must be shown and draw to the screen; one that draws to a surface has no place in the
  // window.
  return v && v->visible && v->surfaceId == -1;
}

// The search of View_WindowToRoomPos: the slot that passed, or -1; the
// outputs hold the mapping of the last slot tried.
int Search(int wx, int wy, int* roomX, int* roomY) {
  // Runs from the highest slot down, so where views overlap the higher one wins.
  for (int slot = VIEW_PORT_SLOTS - 1; slot >= 0; --slot) {
    if (!Qualifies(slot)) continue;
    // Must come before the hit test: outside layer mode the test reads the mapped room point, and
    // after a miss the caller keeps this mapping.
    View_WindowToRoom(slot, wx, wy, roomX, roomY);
    const ViewPortSlot& s = s_slots[slot];
    // Layer mode tests the point against the port, the other mode tests the mapped point against
    // the view's unrotated rectangle. Far edges are excluded, so of two ports at 0 to 320 and 320
    // to 640 only the second holds x 320.
    if (g_LayerMode) {
      int px = 0, py = 0;
      PortSpace(wx, wy, &px, &py);
      const float fx = static_cast<float>(px), fy = static_cast<float>(py);
      if (s.portX <= fx && fx < s.portX + s.portW && s.portY <= fy && fy < s.portY + s.portH) return slot;
    } else {
      const float rx = static_cast<float>(*roomX), ry = static_cast<float>(*roomY);
      if (s.viewX <= rx && rx < s.viewX + s.viewW && s.viewY <= ry && ry < s.viewY + s.viewH) return slot;
    }
  }
  return -1;
}

// Without views: the window point scaled by the room size over the size the
// room is shown at.
void Unviewed(int wx, int wy, int* roomX, int* roomY) {
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  float sx = 1.0f, sy = 1.0f;
  // Without a room the scale stays 1 and only the bar offset is removed. A room 640 wide shown
  // over 1280 halves the distance from the left bar.
  if (g_RunRoom) {
    sx = static_cast<float>(g_RunRoom->m_width) / static_cast<float>(g_GR.backBufferWidth - 2 * left);
    sy = static_cast<float>(g_RunRoom->m_height) / static_cast<float>(g_GR.backBufferHeight - 2 * top);
  }
  *roomX = Trunc(static_cast<float>(wx - left) * sx);
  *roomY = Trunc(static_cast<float>(wy - top) * sy);
}

}  // namespace

void View_InitPorts() {
  for (ViewPortSlot& s : s_slots) s = ViewPortSlot{};
  g_ApplicationSurfaceEnabled = true;
  g_ApplicationSurfaceDrawEnabled = true;
}

void View_SetPort(int slot, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                  float viewH, float angle, int32_t surfaceId, int32_t cameraId) {
  if (slot < 0 || slot >= VIEW_PORT_SLOTS) return;
  // The values follow the field order of ViewPortSlot, with the view before the port, although the
  // parameters have the port first.
  s_slots[slot] = ViewPortSlot{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surfaceId, cameraId};
}

void View_Deactivate(int slot) {
  // Only the flag changes; the old rectangles remain readable through View_GetPort.
  if (slot >= 0 && slot < VIEW_PORT_SLOTS) s_slots[slot].active = false;
}

const ViewPortSlot* View_GetPort(int slot) {
  return slot >= 0 && slot < VIEW_PORT_SLOTS ? &s_slots[slot] : nullptr;
}

void GR_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom) {
  const int ww = g_GR.currentWidth, wh = g_GR.currentHeight;
  *left = *top = 0;
  if (!g_GR.keepAspectRatio) {
    *right = ww;
    *bottom = wh;
    return;
  }
  float sw = 0, sh = 0;
  AppSurfaceSize(&sw, &sh);
  const float aspect = sw / sh;
  const float fw = static_cast<float>(ww), fh = static_cast<float>(wh);
  // The window is taller than the surface's shape. With aspect 2, a 1000 by 1000 window gets a
  // picture 500 high from 250 to 750; a 1000 by 400 window takes the other branch, 800 wide from
  // 100 to 900.
  if (fh > fw / aspect) {
    // Bars above and below.
    const float lh = fw * sh / sw;
    *top = Trunc((fh - lh) / 2.0f);
    *right = ww;
    *bottom = Trunc(static_cast<float>(*top) + lh);
  } else {
    // Bars left and right.
    const float lw = fh * aspect;
    *left = Trunc((fw - lw) / 2.0f);
    *right = Trunc(static_cast<float>(*left) + lw);
    *bottom = wh;
  }
}

void View_WindowToRoom(int slot, int windowX, int windowY, int* roomX, int* roomY) {
  if (!Usable(slot)) return;
  const ViewPortSlot& s = s_slots[slot];
  int px = 0, py = 0;
  PortSpace(windowX, windowY, &px, &py);
  px -= Trunc(s.portX);
  py -= Trunc(s.portY);
  *roomX = px;
  *roomY = py;
  if (g_LayerMode) {
    // If the camera is missing, the position relative to the port, stored just above, remains as
    // the answer.
    CCamera* camera = g_CameraManager.GetCamera(s.cameraId);
    if (!camera) return;
    // The inverse matrix has to match the camera's current settings, so pending changes are
    // applied first.
    if (camera->IsDirty()) camera->Rebuild();
    Matrix m;
    camera->GetInvViewProjMatrix(&m);
    // Maps the port to -1..1, the range the inverse matrix expects: with a port 320 wide, 0 gives
    // -1 and 160 gives 0. The 0.5 added below rounds to the nearest integer for results that are
    // not negative.
    const float nx = static_cast<float>(px) / s.portW * 2.0f - 1.0f;
    const float ny = static_cast<float>(py) / s.portH * 2.0f - 1.0f;
    *roomX = Trunc(nx * m(0, 0) + ny * m(1, 0) + m(3, 0) + 0.5f);
    *roomY = Trunc(nx * m(0, 1) + ny * m(1, 1) + m(3, 1) + 0.5f);
    return;
  }
  const float rx = static_cast<float>(px) * s.viewW / s.portW;
  const float ry = static_cast<float>(py) * s.viewH / s.portH;
  // An unrotated view needs only scale and offset.
  if (std::fabs(s.angle) < 0.0001f) {
    *roomX = Nearest(s.viewX + rx);
    *roomY = Nearest(s.viewY + ry);
    return;
  }
  // Turns the point about the view's centre. For a view at 0,0 of 200 by 100 with an equal port
  // and angle 90, port point 200,50 has dx 100 and dy 0, and lands on room point 100,150.
  const float a = s.angle * static_cast<float>(-M_PI / 180.0);
  const float hw = s.viewW / 2.0f, hh = s.viewH / 2.0f;
  const float dx = rx - hw, dy = ry - hh;
  const float c = std::cos(a), sn = std::sin(a);
  *roomX = Nearest(s.viewX + hw + dx * c + dy * sn);
  *roomY = Nearest(s.viewY + hh - dx * sn + dy * c);
}

void View_RoomToWindow(int slot, float roomX, float roomY, int* x, int* y) {
  *x = Nearest(roomX);
  *y = Nearest(roomY);
  if (slot < 0 || slot >= VIEW_PORT_SLOTS) return;
  const ViewPortSlot& s = s_slots[slot];
  if (!s.active || s.viewW == 0 || s.viewH == 0) return;
  if (g_LayerMode) {
    CCamera* camera = g_CameraManager.GetCamera(s.cameraId);
    if (!camera) return;
    Matrix m;
    camera->GetViewProjMat(&m);
    const float px = roomX * m(0, 0) + roomY * m(1, 0) + m(3, 0);
    const float py = roomX * m(0, 1) + roomY * m(1, 1) + m(3, 1);
    // The divisor for perspective. After the division, -1..1 is spread over the port, so 0 falls
    // on its middle. The room point is taken at z 0, so the matrix's third row is left out.
    const float pw = roomX * m(0, 3) + roomY * m(1, 3) + m(3, 3);
    *x = Trunc((px / pw / 2.0f + 0.5f) * s.portW + s.portX);
    *y = Trunc((py / pw / 2.0f + 0.5f) * s.portH + s.portY);
    return;
  }
  const float dx = (roomX - s.viewX) * s.portW / s.viewW;
  const float dy = (roomY - s.viewY) * s.portH / s.viewH;
  if (std::fabs(s.angle) < 0.01f) {
    *x = Nearest(s.portX + dx);
    *y = Nearest(s.portY + dy);
    return;
  }
  // The opposite sign to View_WindowToRoom undoes its turn: with the same 200 by 100 view and port
  // at angle 90, room point 100,150 returns to 200,50.
  const float a = s.angle * static_cast<float>(M_PI / 180.0);
  const float hw = s.portW / 2.0f, hh = s.portH / 2.0f;
  const float c = std::cos(a), sn = std::sin(a);
  *x = Nearest(s.portX + hw + (dx - hw) * c + (dy - hh) * sn);
  *y = Nearest(s.portY + hh - (dx - hw) * sn + (dy - hh) * c);
}

void View_WindowToRoomPos(int windowX, int windowY, int* roomX, int* roomY) {
  // The unviewed mapping first: also what a view with an empty port leaves.
  Unviewed(windowX, windowY, roomX, roomY);
  // The returned slot is not needed. If no slot qualifies, Search writes nothing and the unviewed
  // mapping stands.
  if (g_RunRoom) Search(windowX, windowY, roomX, roomY);
}

int View_FindAtWindowPos(int windowX, int windowY) {
  int x = 0, y = 0;
  // Search needs somewhere to write its mapping; only the slot is wanted here.
  return g_RunRoom ? Search(windowX, windowY, &x, &y) : -1;
}

int View_WindowMouseX(int slot) {
  const int wx = IO_GetWindowMouseX(0), wy = IO_GetWindowMouseY(0);
  // Preset so that a slot that cannot map leaves the mouse's window position.
  int x = wx, y = wy;
  View_WindowToRoom(slot, wx, wy, &x, &y);
  return x;
}

int View_WindowMouseY(int slot) {
  // Both window coordinates are needed, because in a rotated view the room y also depends on the
  // window x.
  const int wx = IO_GetWindowMouseX(0), wy = IO_GetWindowMouseY(0);
  int x = wx, y = wy;
  View_WindowToRoom(slot, wx, wy, &x, &y);
  return y;
}
