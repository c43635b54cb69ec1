// The game window and the display over the window layer.
#include "Files/Graphics_API/GR_Display.h"

#include <algorithm>
#include <string>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/IO/IO_Main.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Gives the game its window, cursor and display calls, mostly by passing them to the window layer.
// Size and fullscreen requests are not carried out at once: they are written into g_GR with a
// countdown, and GR_D3D_RunWindowCountdown later applies them through Window_Resize. The size
// functions therefore have to keep the pending size, the countdown and windowRectSet consistent
// with what that code expects. Caption, colour, cursor and size limits are held here, so they can
// be read back or sent again.
std::string s_caption;
uint32_t s_windowColour = 0xFF000000u;
int32_t s_cursorConstant = 0;
int s_currentCursor = 0;
bool s_gameShowsCursor = true;
int s_minWidth = -1, s_maxWidth = -1, s_minHeight = -1, s_maxHeight = -1;

// The window layer takes the four limits together, so changing one sends all of them; those never
// set go as -1.
void ApplyLimits() { PlatformWindow_SetMinMaxSize(s_minWidth, s_minHeight, s_maxWidth, s_maxHeight); }

bool CurrentMode(PlatformDisplayMode* mode) {
  return PlatformWindow_GetDisplayMode(PlatformWindow_DisplayIndex(), false, mode);
}

}  // namespace

// ---------------------------------------------------------------------------
void Window_SetCaption(const char* text) {
  // Null is stored as an empty caption. The pointer Window_GetCaption hands out is good only until
  // the next change.
  s_caption = text ? text : "";
  PlatformWindow_SetCaption(s_caption.c_str());
}

const char* Window_GetCaption() { return s_caption.c_str(); }

// The top byte is forced to FF here and removed again on reading: 0x12345678 is stored as
// 0xFF345678 and read back as 0x345678.
void Window_SetColour(uint32_t colour) { s_windowColour = 0xFF000000u | (colour & 0xFFFFFFu); }

uint32_t Window_GetColour() { return s_windowColour & 0xFFFFFFu; }

int Window_CursorSlot(int32_t cursor) {
  // cr_default 0, then cr_none -1 down to cr_size_all -22.
  static const int kSlots[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
  // Constants run from 0 down to -22, so the negated value is the index: -6 gives slot 4. Several
  // constants share a slot, so a slot can't be turned back into its constant.
  if (cursor > 0 || cursor < -22) return -1;
  return kSlots[-cursor];
}

void Window_SetCursor(int32_t cursor) {
  // Recorded before the checks, so Window_GetCursor returns the last request even if it has no
  // slot or the cursor is not shown.
  s_cursorConstant = cursor;
  const int slot = Window_CursorSlot(cursor);
  if (slot < 0 || !s_gameShowsCursor) return;
  s_currentCursor = slot;
  PlatformWindow_SetCursor(slot);
}

int32_t Window_GetCursor() { return s_cursorConstant; }

int Window_GetCurrentCursor() { return s_currentCursor; }

void Window_InitCursor(bool shown) {
  s_gameShowsCursor = shown;
  s_cursorConstant = shown ? 0 : -1;
  s_currentCursor = shown ? 0 : 1;
  PlatformWindow_SetCursor(s_currentCursor);
}

// ---------------------------------------------------------------------------
void Window_SetFullscreen(bool on) {
  GR_DeviceState& g = g_GR;
  if (on == g.fullscreen) return;
  if (!g.fullscreen) {
    // Saved now because Window_Resize replaces the current size with the display's.
    g.savedWindowedWidth = g.currentWidth;
    g.savedWindowedHeight = g.currentHeight;
  }
  g.fullscreen = g.fullscreenActive = on;
  // A count of 1 makes the switch happen on the next countdown step, without the wait a resize
  // gets.
  g.windowChangeCountdown = 1;
}

bool Window_GetFullscreen() { return g_GR.fullscreen; }

void Window_DisplayChanged() {
  GR_DeviceState& g = g_GR;
  GR_D3D_ReadDesktopSize();
  if (!g.fullscreenActive) return;
  // Keeps the window from being centred when the change is applied. The wait is set to 10 steps
  // unless a change is already due on the next one.
  g.windowRectSet = true;
  if (g.windowChangeCountdown != 1) g.windowChangeCountdown = 10;
}

void Window_SetSize(int width, int height) {
  if (width < 1 || height < 1) return;
  GR_DeviceState& g = g_GR;
  // Stored before the early return, so the request is kept even when the window already has this
  // size or is fullscreen.
  g.pendingWidth = width;
  g.pendingHeight = height;
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  if ((w == width && h == height) || g.fullscreen) return;
  // Each new size starts the wait over, so a run of changes rebuilds the buffers once: 0 or 3
  // becomes 10, while 1 is left to fire.
  if (g.windowChangeCountdown <= 10 && g.windowChangeCountdown != 1) g.windowChangeCountdown = 10;
}

void Window_SetPosition(int x, int y) {
  if (g_GR.fullscreen) return;
  PlatformWindow_SetPosition(x, y);
}

void Window_SetRectangle(int x, int y, int width, int height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  g_GR.windowRectSet = true;
}

void Window_KeepOnScreen() {
  if (g_GR.fullscreen || !PlatformWindow_Exists()) return;
  int w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  PlatformWindow_GetClientSize(&w, &h);
  PlatformWindow_GetBordersSize(&top, &left, &bottom, &right);
  // Centres the whole frame, then steps in by the border, since the position is that of the client
  // area. With a desktop of 1920, a client width of 800 and borders of 8, the frame starts at 552
  // and the client at 560.
  const int frameLeft = (g_GR.desktopWidth - (w + left + right)) / 2;
  const int frameTop = (g_GR.desktopHeight - (h + top + bottom)) / 2;
  PlatformWindow_SetPosition(frameLeft + left, frameTop + top);
}

int Window_GetWidth() {
  if (!PlatformWindow_Exists()) {
    g_ReleaseConsole->Output("GetClientRect failed (%d)\n", 0);
    return 0;
  }
  int w = 0;
  PlatformWindow_GetClientSize(&w, nullptr);
  return w;
}

int Window_GetHeight() {
  int h = 0;
  PlatformWindow_GetClientSize(nullptr, &h);
  return h;
}

int Window_GetX() {
  int x = 0;
  PlatformWindow_GetPosition(&x, nullptr);
  return x;
}

int Window_GetY() {
  int y = 0;
  PlatformWindow_GetPosition(nullptr, &y);
  return y;
}

int Window_GetCachedWidth() { return g_GR.cachedWidth; }
int Window_GetCachedHeight() { return g_GR.cachedHeight; }

void Window_SetMousePos(int x, int y) {
  if (g_GR.windowActive) PlatformWindow_WarpMouse(x, y);
}

int Window_GetMouseX() { return IO_GetWindowMouseX(0); }

int Window_GetMouseY() { return IO_GetWindowMouseY(0); }

void Window_SetMinWidth(int width) {
  s_minWidth = width;
  ApplyLimits();
}
void Window_SetMaxWidth(int width) {
  s_maxWidth = width;
  ApplyLimits();
}
void Window_SetMinHeight(int height) {
  s_minHeight = height;
  ApplyLimits();
}
void Window_SetMaxHeight(int height) {
  s_maxHeight = height;
  ApplyLimits();
}

void Window_ApplyStoredSize() {
  const GR_DeviceState& g = g_GR;
  if (g.fullscreen || g.pendingWidth == -1 || !PlatformWindow_Exists()) return;
  // Asked again only when the window is another size: a request repeated
  // while the user resizes the window comes back as a resize report of the
  // old size after the user's, and would undo it.
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  if (w != g.pendingWidth || h != g.pendingHeight) PlatformWindow_SetClientSize(g.pendingWidth, g.pendingHeight);
  // The view follows the pending size even if the window needed no request. The pending size
  // itself stays until the swap chain has taken it.
  GR_SetDefaultView(g.pendingWidth, g.pendingHeight);
}

void GR_RestoreWindowSize() { Window_ApplyStoredSize(); }

int Window_GetVisibleRects(double left, double top, double right, double bottom, double** records) {
  *records = nullptr;
  const int count = PlatformWindow_DisplayCount();
  if (count <= 0) return 0;
  // Eight doubles per display: 0 to 3 hold the part of the rectangle on it, 4 to 7 the display's
  // own edges. The block is cleared, so a display without overlap has zeros in the first four, and
  // one whose bounds can't be read is all zeros but still counted. The caller owns the block.
  auto* r = static_cast<double*>(MEM_ALLOC_CLEAR(sizeof(double) * 8 * static_cast<size_t>(count)));
  for (int i = 0; i < count; ++i) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!PlatformWindow_GetDisplayBounds(i, &x, &y, &w, &h)) continue;
    double* rec = r + 8 * i;
    const double ol = x, ot = y, orr = double(x) + w, ob = double(y) + h;
    rec[4] = ol, rec[5] = ot, rec[6] = orr, rec[7] = ob;
    // Touching edges do not count as overlap. A rectangle from 1800 to 2000 across displays 0 to
    // 1920 and 1920 to 3840 gives 1800 to 1920 and 1920 to 2000.
    if (right > ol && left < orr && bottom > ot && top < ob) {
      rec[0] = std::max(left, ol);
      rec[1] = std::max(top, ot);
      rec[2] = std::min(right, orr);
      rec[3] = std::min(bottom, ob);
    }
  }
  *records = r;
  return count;
}

// ---------------------------------------------------------------------------
int Display_GetColourDepth() {
  PlatformDisplayMode mode;
  return CurrentMode(&mode) && mode.bitsPerPixel > 0 ? mode.bitsPerPixel : -1;
}

int Display_GetFrequency() {
  PlatformDisplayMode mode;
  return CurrentMode(&mode) && mode.refreshRate > 0 ? mode.refreshRate : -1;
}

int Display_GetMouseX() {
  int x = 0;
  PlatformWindow_GetGlobalMouse(&x, nullptr);
  return x;
}

int Display_GetMouseY() {
  int y = 0;
  PlatformWindow_GetGlobalMouse(nullptr, &y);
  return y;
}

void Display_SetMousePos(int x, int y) {
  if (g_GR.windowActive) PlatformWindow_WarpMouseGlobal(x, y);
}

bool Display_TestMode(int width, int height, int frequency, int depth) {
  PlatformDisplayMode mode;
  if (!CurrentMode(&mode)) return false;
  // Zero or less means that value does not matter. The rest are compared with the mode the display
  // is in now, not with a list of possible modes.
  return (width <= 0 || width == mode.width) && (height <= 0 || height == mode.height) &&
         (frequency <= 0 || frequency == mode.refreshRate) && (depth <= 0 || depth == mode.bitsPerPixel);
}

bool Display_SetMode(int width, int height, int frequency, int depth) {
  // No mode is changed: the result tells whether the display already matches. At 1920x1080,
  // Display_SetSize returns true for 1920x1080 and false for 1280x720.
  return Display_TestMode(width, height, frequency, depth);
}

bool Display_SetSize(int width, int height) { return Display_SetMode(width, height, 0, 0); }
bool Display_SetFrequency(int frequency) { return Display_SetMode(0, 0, frequency, 0); }
bool Display_SetColourDepth(int depth) { return Display_SetMode(0, 0, 0, depth); }
