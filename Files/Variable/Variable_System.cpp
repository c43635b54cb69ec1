// The operating-system facts behind os_version, browser_width and browser_height.
#include "Files/Variable/Variable_System.h"

#include "Files/Graphics_API/GR_D3D.h"
#include "Linux/SystemInfo.h"
#include "Linux/Window/PlatformWindow.h"

// Kernel 5.15 gives 5 * 65536 + 15 = 327695, so versions compare in order as plain integers while
// minor stays below 65536.
int32_t OS_GetVersion() {
  int major = 0, minor = 0;
  if (!SystemInfo_KernelVersion(&major, &minor)) return -1;
  return major * 65536 + minor;
}

int32_t OS_GetBrowserWidth() {
  // A swap chain whose width is still 0 falls through to the window's client size.
  if (g_GR.swapChain && g_GR.swapWidth > 0) return g_GR.swapWidth;
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  return w;
}

int32_t OS_GetBrowserHeight() {
  if (g_GR.swapChain && g_GR.swapHeight > 0) return g_GR.swapHeight;
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  return h;
}
