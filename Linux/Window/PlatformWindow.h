// The main window over SDL2. SDL events become the typed window events the
// engine reads (Linux/Window/WindowMessages.h), decoded here once: keys as
// virtual-key codes (Shift, Ctrl and Alt as the generic code with the
// right-hand key marked), keys pressed while Alt is held without Ctrl marked
// as system keys, characters for typed text and for the control characters
// (Backspace 8, Tab 9, Enter 13, Escape 27, Ctrl+letter 1-26), mouse buttons,
// moves and the wheel, focus, size, displays, devices and close.
//
// The window is drawn by one back end (Linux/Window/WindowBackend.h): the SDL
// one, or the null window that shows nothing and answers from its own state
// (tests, and runs that have no display).
#pragma once

#include <cstdint>
#include <string>

#include "Linux/Window/WindowMessages.h"

// The window a graphics device draws into: opaque outside the window and GPU
// layers.
struct PlatformWindowHandle;

// Option bits of PlatformWindow_Create.
constexpr uint32_t PLATFORM_WINDOW_RESIZABLE = 1u << 0;
constexpr uint32_t PLATFORM_WINDOW_BORDERLESS = 1u << 1;
constexpr uint32_t PLATFORM_WINDOW_FULLSCREEN = 1u << 2;
constexpr uint32_t PLATFORM_WINDOW_HIDE_CURSOR = 1u << 3;
constexpr uint32_t PLATFORM_WINDOW_OPENGL = 1u << 4;

// Starts SDL's video and event parts (once); false when no video driver works.
bool PlatformWindow_InitVideo();
// Destroys the window and stops SDL's video part (process end).
void PlatformWindow_ShutdownVideo();
// The desktop size of the first display (the screen size the window fits in).
void PlatformWindow_GetScreenSize(int* width, int* height);

// Creates the window with its client size, position (-1 centres), caption and
// options. False (with the reason logged) when it cannot be made.
bool PlatformWindow_Create(const char* caption, int x, int y, int width, int height, uint32_t options);
void PlatformWindow_Destroy();
bool PlatformWindow_Exists();
// The main window's handle; null while there is no window.
PlatformWindowHandle* PlatformWindow_Handle();

void PlatformWindow_SetCaption(const char* caption);
void PlatformWindow_GetClientSize(int* width, int* height);
void PlatformWindow_SetClientSize(int width, int height);
// False when the window system refused the change.
bool PlatformWindow_SetFullscreen(bool on);
void PlatformWindow_SetResizable(bool on);
// Limits of the client size; a limit of 0 or below is no limit.
void PlatformWindow_SetMinMaxSize(int minWidth, int minHeight, int maxWidth, int maxHeight);
// The screen position of the client area's top-left corner; moving the window
// places its client area there (the frame goes around it).
void PlatformWindow_GetPosition(int* x, int* y);
void PlatformWindow_SetPosition(int x, int y);
// The frame's thickness around the client area (all 0 when there is no frame
// or it is unknown).
void PlatformWindow_GetBordersSize(int* top, int* left, int* bottom, int* right);
void PlatformWindow_Show();
// A frame is about to be shown: a window that waits for its first frame to
// appear (where no window manager runs) is shown now.
void PlatformWindow_FrameReady();
void PlatformWindow_Raise();
void PlatformWindow_Minimise();
void PlatformWindow_Restore();
bool PlatformWindow_HasFocus();
// Centres the window on its display.
void PlatformWindow_Centre();

// Displays: the one showing the main window (0 without a window), a display's
// desktop mode (desktop) or current mode, and its bounds on the virtual
// screen. False when the display or its mode is unknown.
struct PlatformDisplayMode {
  int width = 0, height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;  // Hz; 0 when unknown
};
int PlatformWindow_DisplayIndex();
// The number of displays (at least 1 while video runs; 0 when unknown).
int PlatformWindow_DisplayCount();
bool PlatformWindow_GetDisplayMode(int display, bool desktop, PlatformDisplayMode* out);
bool PlatformWindow_GetDisplayBounds(int display, int* x, int* y, int* width, int* height);

// Shows a text in a modal box with an OK button, titled with the title (none
// for null), owned by no window; false when no box can be shown (no real
// display, or the null window): the caller logs the text instead.
bool PlatformWindow_ShowMessageBox(const char* text, const char* title = nullptr);

// The clipboard's plain text (UTF-8): whether it holds any, the text ("" when
// none), and replacing it (an empty text leaves it empty).
bool PlatformWindow_HasClipboardText();
std::string PlatformWindow_GetClipboardText();
void PlatformWindow_SetClipboardText(const char* text);

// The mouse: moves the cursor to a point of the client area, or of the whole
// screen; reads the cursor's screen position (false when it is unknown).
void PlatformWindow_WarpMouse(int x, int y);
void PlatformWindow_WarpMouseGlobal(int x, int y);
bool PlatformWindow_GetGlobalMouse(int* x, int* y);

// Stock cursors in the window procedure's table order: 0 arrow, 1 none,
// 2 cross, 3 I-beam, 4 size NE-SW, 5 size N-S, 6 size NW-SE, 7 size W-E,
// 8 up arrow, 9 wait, 10 hand, 11 no, 12 busy arrow, 13 help, 14 size all,
// 15 none. Kinds SDL has no cursor for fall back to the arrow.
constexpr int PLATFORM_CURSOR_COUNT = 16;
void PlatformWindow_LoadCursors();
// Shows the stock cursor of that table slot (a slot holding none hides the
// cursor); false for a slot outside the table.
bool PlatformWindow_SetCursor(int slot);
// Whether the slot has a cursor of its own (false: none, or the arrow fallback).
bool PlatformWindow_CursorIsNative(int slot);
void PlatformWindow_FreeCursors();

// Mouse capture: while captured, button releases outside the window still arrive.
void PlatformWindow_SetCapture(bool on);

// Takes the next window event, turning waiting SDL events into events; false
// when there is none.
bool PlatformWindow_NextEvent(WindowEvent* out);
// Queues an event of the engine's own (Quit, Close) behind the waiting ones.
void PlatformWindow_PostEvent(const WindowEvent& event);
// Empties the event queue.
void PlatformWindow_DiscardEvents();

// Whether the key (virtual-key code) is held, from the key events taken so far;
// the left and right Shift, Ctrl and Alt keys have their own codes.
bool PlatformWindow_KeyDown(int vk);
// The modifier mask of the keys held: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
int PlatformWindow_ModifierMask();
void PlatformWindow_ClearKeyState();

// The virtual-key code of an SDL key (keycode first, scancode for keys whose
// keycode has no code of its own); 0 when there is none. extended is set for
// the keys Windows marks as extended (right Ctrl/Alt, keypad Enter, the
// navigation block, arrows).
int PlatformWindow_VirtualKey(int sdlKeycode, int sdlScancode, uint16_t sdlMod, bool* extended);
