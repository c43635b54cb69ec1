// Stand-in for the window and display: the caption, the cursor, full screen
// and the client size go straight to the platform window; a stored size is
// never applied again (GR_RestoreWindowSize has nothing to apply it to).
#include <cstdio>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Stubs/DisplayStub.h"
#include "Files/Stubs/StandIn.h"
#include "Linux/Window/PlatformWindow.h"

bool g_WindowResized = false;
int g_WantedClientWidth = -1;
int g_WantedClientHeight = -1;
int g_DisplayResetCountdown = 0;
bool g_FullscreenWanted = false;
bool g_FullscreenInForce = false;
bool g_CreatingSwapChain = false;

namespace {
constinit StandIn s_standIn("The display");
char s_caption[1024];
int s_restores = 0;
}  // namespace

void Window_SetCaption(const char* text, bool) {
  std::snprintf(s_caption, sizeof s_caption, "%s", text ? text : "");
  PlatformWindow_SetCaption(s_caption);
}

const char* Window_GetCaption() { return s_caption; }

void Window_SetCursor(int cursor) {
  // The device layer maps every cursor constant; here only cr_none and the arrow.
  PlatformWindow_SetCursor(cursor == -1 ? 1 : 0);
}

// The next resize pass of the device layer applies the wish; without one, now.
void Window_SetFullscreen(bool on) {
  g_FullscreenWanted = on;
  PlatformWindow_SetFullscreen(on);
  g_FullscreenInForce = on;
}

bool Window_GetFullscreen() { return g_FullscreenInForce; }

int Window_GetWidth() {
  int w = 0;
  PlatformWindow_GetClientSize(&w, nullptr);
  return w;
}

int Window_GetHeight() {
  int h = 0;
  PlatformWindow_GetClientSize(nullptr, &h);
  return h;
}

void GR_RestoreWindowSize() {
  s_standIn.Missing();
  ++s_restores;
}

int DisplayStub_RestoreCount() { return s_restores; }
