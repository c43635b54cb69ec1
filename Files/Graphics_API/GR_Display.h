// The window and display: the flags and sizes the window procedure writes for
// the display to apply, and the caption, cursor, full-screen and size calls.
#pragma once

extern bool g_WindowResized;        // the client size changed; the display re-applies it
extern int g_WantedClientWidth;     // -1 when unknown
extern int g_WantedClientHeight;
extern int g_DisplayResetCountdown; // frames until the display is reset (10 when asked)
extern bool g_FullscreenWanted;
extern bool g_FullscreenInForce;
extern bool g_CreatingSwapChain;    // WM_SIZE is ignored while set

void Window_SetCaption(const char* text, bool forced);
const char* Window_GetCaption();
// cr_default (0) the arrow, cr_none (-1) no cursor.
void Window_SetCursor(int cursor);
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
int Window_GetWidth();
int Window_GetHeight();
