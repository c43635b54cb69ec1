// The game window and the display: caption, background colour, cursor, size,
// position, full-screen request and size limits of the window; the display's
// mode, refresh rate and colour depth, the monitors' visible areas and the
// mouse on the screen; and reading pixels of the drawn picture. Size and
// full-screen changes are only requested here: the device's frame start
// applies them (Window_Resize, Files/Graphics_API/GR_D3D.h), and the window
// procedure writes the device state's pending size and countdown itself.
// Full screen is the window layer's borderless desktop full screen, so the
// display's own mode is never switched. Main thread only.
#pragma once

#include <cstdint>

class TBitmap;

// ---------------------------------------------------------------------------
// Window.
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
// The window colour keeps alpha 255 whatever the argument's top byte;
// Window_GetColour gives the colour alone (0xBBGGRR).
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// A cr_* constant: stored; one of the table's constants selects its stock
// cursor, which is shown at once while the game shows the cursor; any other
// value is only stored.
void Window_SetCursor(int32_t cursor);
int32_t Window_GetCursor();
// The stock cursor (table slot, Linux/Window/PlatformWindow.h) the window shows.
int Window_GetCurrentCursor();
// Window creation: whether the game shows the cursor; the arrow or none.
void Window_InitCursor(bool shown);
// The stock cursor slot of a cr_* constant, -1 for a value outside the table.
int Window_CursorSlot(int32_t cursor);

// A request applied at the next frame start; windowed, the current size is
// remembered for leaving full screen again.
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
// The display under the window changed (its mode, or a display came or
// went): the desktop size is read again, and in full screen the picture is
// fitted to the display as it is now, over the next frames as a size change is.
void Window_DisplayChanged();
// A pending client size, applied over the next frames (ignored below 1 x 1).
void Window_SetSize(int width, int height);
// Moves the client area's top-left corner there (ignored in full screen).
void Window_SetPosition(int x, int y);
// Position and size; the coming resize keeps the position.
void Window_SetRectangle(int x, int y, int width, int height);
// Centres the window on the desktop of the first display (ignored in full screen).
void Window_KeepOnScreen();
// The client size from the system (0, logged, when there is no window).
int Window_GetWidth();
int Window_GetHeight();
int Window_GetX();
int Window_GetY();
// The last windowed client size of the device state.
int Window_GetCachedWidth();
int Window_GetCachedHeight();
// Moves the cursor to a point of the client area, only while the window is active.
void Window_SetMousePos(int x, int y);
// The window position of mouse device 0.
int Window_GetMouseX();
int Window_GetMouseY();
// Size limits of the client area; -1 is no limit.
void Window_SetMinWidth(int width);
void Window_SetMaxWidth(int width);
void Window_SetMinHeight(int height);
void Window_SetMaxHeight(int height);
// Each frame while a size change counts down: the pending size is set again
// (nothing in full screen or without one) and becomes the default view.
void Window_ApplyStoredSize();
// One record of 8 doubles per display: the part of the rectangle on it (all 0
// when the rectangle misses it), then its own rectangle (left, top, right,
// bottom). *records is a memory-manager block the caller frees (null for 0).
int Window_GetVisibleRects(double left, double top, double right, double bottom, double** records);

// ---------------------------------------------------------------------------
// Display (its size is Display_GetWidth / Display_GetHeight of GR_D3D.h).
// Bits per pixel and refresh rate of the current mode; -1 when unknown.
int Display_GetColourDepth();
int Display_GetFrequency();
int Display_GetMouseX();
int Display_GetMouseY();
// Moves the cursor on the screen, only while the window is active.
void Display_SetMousePos(int x, int y);
// The display's mode is the desktop's: a mode is accepted (true) when each
// value above 0 is the current one's, and nothing is switched.
bool Display_SetMode(int width, int height, int frequency, int depth);
bool Display_SetSize(int width, int height);
bool Display_SetFrequency(int frequency);
bool Display_SetColourDepth(int depth);
bool Display_TestMode(int width, int height, int frequency, int depth);

// ---------------------------------------------------------------------------
// Screen reads of the picture drawn so far (the frame render target).
// The 32-bit pixel at x, y (0 outside the default view or when it cannot be read).
uint32_t GR_GetPixel(int x, int y);
// A new 32-bit bitmap of the part of the area that lies on the picture (up to
// the view's size), or null when none does.
TBitmap* GR_GrabScreenToBitmap(int x, int y, int width, int height);
