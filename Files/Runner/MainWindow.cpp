// The main window: creation, window procedure and message pump.
#include "Files/Runner/MainWindow.h"

#include "Files/Function/Qubo_Functions.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Platform/GameData.h"
#include "Linux/Dialog/Dialog.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"

bool g_WindowHasFocus = false;

namespace {

uint32_t s_headerOptions = 0;
// The size after fitting to the screen, which may be smaller than the one asked for.
int s_createdWidth = 0;
int s_createdHeight = 0;
// True from the first WM_SIZING until the drag ends. WM_SIZE is not acted on meanwhile, so a drag
// gives one resize at its end.
bool s_sizing = false;
// Makes the window procedure pass over the first shown WM_SIZE after creation, so that it is not
// taken for a resize by the user.
bool s_skipNextSize = true;
int s_captureCount = 0;

int64_t Default(const WindowMessage& m) { return PlatformWindow_DefaultProc(m); }

// The display applies the new client size over the next frames, keeping the
// window where the user put it.
void MarkResized(int w, int h) {
  g_GR.windowRectSet = true;
  g_GR.pendingWidth = w;
  g_GR.pendingHeight = h;
  // Each call restarts the countdown and replaces the pending size, so the last of several quick
  // changes is the one that stays.
  g_GR.windowChangeCountdown = 10;
}

void MouseDown(int button, int64_t lParam) {
  // Captures only for the first button held: left then right takes the count from 0 to 2 with one
  // capture, and the capture lasts until both are up.
  if (s_captureCount++ == 0) PlatformWindow_SetCapture(true);
  IO_OnMouseDown(button, LParamX(lParam), LParamY(lParam));
}

void MouseUp(int button, int64_t lParam) {
  // A release whose press never reached this window would take the count to -1, so it is set back
  // to 0; otherwise the next press would not capture.
  if (--s_captureCount < 1) {
    s_captureCount = 0;
    PlatformWindow_SetCapture(false);
  }
  IO_OnMouseUp(button, LParamX(lParam), LParamY(lParam));
}

// Key messages: Alt and Ctrl report the generic key, then the left or right one.
int64_t KeyMessage(const WindowMessage& m, bool down) {
  const int vk = int(m.wParam & 0xFF);
  const bool repeat = (m.lParam & KEY_PREVIOUS_DOWN) != 0;
  const bool extended = (m.lParam & KEY_EXTENDED) != 0;
  auto report = [&](int key) {
    if (down) IO_OnKeyDown(key, repeat);
    else IO_OnKeyUp(key);
  };
  // The right Alt key, for example, reports VK_MENU and then VK_RMENU, on press and release alike.
  // Returning here keeps these keys from the default procedure.
  if (vk == VK_MENU || vk == VK_CONTROL) {
    report(vk);
    if (vk == VK_MENU) report(extended ? VK_RMENU : VK_LMENU);
    else report(extended ? VK_RCONTROL : VK_LCONTROL);
    return 0;
  }
  const bool system = m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP;
  // In a game started by the launcher Alt+F4 ends the game instead of closing the window, and the
  // key is still reported below.
  if (system && vk == VK_F4) {
    if (!g_LaunchedGame) return Default(m);  // Alt+F4 closes the window
    if (down) Run_EndGame();                 // back to the launcher
  }
  report(vk);
  return 0;
}

int64_t MouseWheel(const WindowMessage& m) {
  // The wheel movement is the signed high word: 0xFF88 must become -120, not 65416, or scrolling
  // down would count as up.
  const int delta = int16_t(uint16_t((m.wParam >> 16) & 0xFFFF));
  // One message gives one wheel event however large the movement is, and zero gives none.
  if (delta > 0) IO_OnMouseWheelUp();
  else if (delta < 0) IO_OnMouseWheelDown();
  return 0;
}

}  // namespace

bool MainWindow_Create(int w, int h, uint32_t headerOptions, const char* displayName) {
  s_headerOptions = headerOptions;
  Gamepad_CreateDirectInputSlots();
  int screenW = 0, screenH = 0;
  PlatformWindow_GetScreenSize(&screenW, &screenH);
  const bool keepAspect = (headerOptions & GAME_OPTION_KEEP_ASPECT) != 0;
  const bool borderless = (headerOptions & GAME_OPTION_BORDERLESS) != 0;
  // Width is fitted before height. With the aspect kept, 3840 by 2160 on a 1920 by 1080 screen
  // first becomes 1920 by 1080; if 1040 rows are usable, the next step gives 1848 by 1040. That
  // step can only narrow the window, so the width limit still holds.
  if (w > screenW) {
    if (keepAspect) h = int(double(h) * double(screenW) / double(w));
    w = screenW;
  }
  // A window with borders loses the height of its caption and of the frame above and below.
  const int usable = screenH - (borderless ? 0 : WINDOW_CAPTION_HEIGHT + 2 * WINDOW_SIZE_FRAME);
  if (h > usable) {
    if (keepAspect) w = int(double(w) * double(usable) / double(h));
    h = usable;
  }
  s_createdWidth = w;
  s_createdHeight = h;

  uint32_t options = PLATFORM_WINDOW_OPENGL;
  // Borderless takes precedence: with both flags set, the window is not made resizable.
  if (borderless) options |= PLATFORM_WINDOW_BORDERLESS;
  else if (headerOptions & GAME_OPTION_RESIZABLE) options |= PLATFORM_WINDOW_RESIZABLE;
  const bool fullscreen = (headerOptions & GAME_OPTION_FULLSCREEN) != 0;
  if (fullscreen) options |= PLATFORM_WINDOW_FULLSCREEN;
  // Both the header and the game options must allow the cursor.
  const bool showCursor = (headerOptions & GAME_OPTION_SHOW_CURSOR) && g_GameOptions.ShowCursor;
  if (!showCursor) options |= PLATFORM_WINDOW_HIDE_CURSOR;

  g_LoaderConsole->Output("CreateWindowEx\n");
  if (!PlatformWindow_Create("", -1, -1, w, h, options)) {
    g_DebugConsole->Output("Failed to create mainwindow\n");
    // A headless run shows nothing anyway: without a display it goes on with
    // the null window (and so the null graphics device).
    if (!g_EngineOptions.NoMainLoop || PlatformWindow_Backend() == NullWindow_Backend()) return false;
    g_ReleaseConsole->Output("No display: the headless run goes on with the null window\n");
    // The backend has to be replaced before the second attempt. A run already on the null window
    // has returned above, since trying the same backend again would gain nothing.
    PlatformWindow_SetBackend(NullWindow_Backend());
    if (!PlatformWindow_Create("", -1, -1, w, h, options)) return false;
  }
  g_GR.fullscreen = g_GR.fullscreenActive = fullscreen;
  g_GR.windowActive = true;
  // Window state is set afresh on each successful creation, so nothing carries over from a window
  // destroyed earlier.
  s_skipNextSize = true;
  s_sizing = false;
  s_captureCount = 0;
  // Headers before version 10 have no display name, so null has to be accepted here.
  Window_SetCaption(displayName ? displayName : "");
  PlatformWindow_LoadCursors();
  Window_InitCursor(showCursor);
  Gamepad_InitDirectInput();
  return true;
}

void MainWindow_Destroy() {
  Gamepad_Shutdown();  // the devices made with the window go with it
  PlatformWindow_Destroy();
  g_WindowHasFocus = false;
  s_captureCount = 0;
}

bool MainWindow_Exists() { return PlatformWindow_Exists(); }

void MainWindow_BringToFront() {
  PlatformWindow_Show();
  PlatformWindow_Raise();
}

// Either pointer may be null when the caller wants only one side.
void MainWindow_GetCreatedSize(int* w, int* h) {
  if (w) *w = s_createdWidth;
  if (h) *h = s_createdHeight;
}

int MainWindow_CursorKind() { return Window_GetCursor(); }
int MainWindow_CaptureCount() { return s_captureCount; }

void MainWindow_GetMousePosition(int* x, int* y) {
  if (x) *x = IO_GetWindowMouseX(0);
  if (y) *y = IO_GetWindowMouseY(0);
}

int64_t MainWindow_WndProc(const WindowMessage& m) {
  switch (m.message) {
    case WM_DESTROY:
      Win32_PostQuit();
      return 0;
    case WM_SIZE: {
      // Sizes reported during a drag or while the swap chain is being resized are left to the
      // default procedure, so they do not start another resize.
      if (s_sizing || g_GR.resizingSwapChain) return Default(m);
      const bool shown = m.wParam == SIZE_RESTORED || m.wParam == SIZE_MAXIMIZED;
      // Width is the low word and height the high word: 0x02580320 is 800 by 600.
      int w = int(m.lParam & 0xFFFF), h = int((m.lParam >> 16) & 0xFFFF);
      if (g_GR.fullscreenActive) {
        // The window system fits a full-screen window to its display: another
        // size than the picture's is the display's mode changing under it.
        if (shown && w > 0 && h > 0 && (w != g_GR.currentWidth || h != g_GR.currentHeight)) Window_DisplayChanged();
        return Default(m);
      }
      if (shown) {
        if (s_skipNextSize) {
          s_skipNextSize = false;
        } else {
          // One zero side turns both into -1, so a half-empty size such as 0 by 600 is not passed
          // on.
          if (w == 0 || h == 0) w = h = -1;
          MarkResized(w, h);
        }
      }
      return Default(m);
    }
    case WM_ACTIVATE: {
      const bool active = (m.wParam & 0xFFFF) != WA_INACTIVE;
      g_GR.windowActive = active;
      // Pauses only when the window loses activation and the message names no other window in
      // lParam.
      if (!active && m.lParam == 0) Qubo_RegisterPauseEvent();
      // A full-screen window is minimised when it loses activation and restored when it regains
      // it.
      if (g_GR.fullscreenActive) {
        if (active) PlatformWindow_Restore();
        else PlatformWindow_Minimise();
      }
      return Default(m);
    }
    case WM_SETFOCUS:
      g_WindowHasFocus = true;
      return 0;
    case WM_KILLFOCUS:
      g_WindowHasFocus = false;
      return 0;
    case WM_CLOSE:
      // Closing only queues the quit message. The default procedure is not called, so the window
      // stays until the program destroys it.
      Win32_PostQuit();
      return 0;
    case WM_ACTIVATEAPP:
      // Clears input on both losing and gaining activation, because a key released while another
      // program is active sends no release here and would seem held.
      IO_ClearKeyboard();
      IO_ClearMouseDevice(0);
      g_WindowHasFocus = m.wParam != 0;
      return Default(m);
    case WM_SETCURSOR:
      // Only the client area gets the game's cursor; borders and caption keep the system's.
      // Returning 1 tells the system that the cursor is set.
      if (m.lParam == HTCLIENT) {
        PlatformWindow_SetCursor(Window_GetCurrentCursor());
        return 1;
      }
      return Default(m);
    case WM_NCACTIVATE:
      if (!g_WindowHasFocus && m.wParam == 1) {
        g_WindowHasFocus = true;
        PlatformWindow_Raise();
      }
      // Full screen is wanted but not active, so the countdown is started to apply the display
      // settings again.
      if (g_GR.fullscreen && !g_GR.fullscreenActive) {
        g_ReleaseConsole->Output("Trying to reset display as we're not in fullscreen\n");
        g_GR.windowChangeCountdown = 10;
      }
      return Default(m);
    case WM_LBUTTONDOWN: MouseDown(1, m.lParam); return Default(m);
    case WM_RBUTTONDOWN: MouseDown(2, m.lParam); return Default(m);
    case WM_MBUTTONDOWN: MouseDown(3, m.lParam); return Default(m);
    case WM_LBUTTONUP:
    // Releases over the frame count too, since a button pressed inside the client area may be let
    // go there and would otherwise leave the capture count too high.
    case WM_NCLBUTTONUP: MouseUp(1, m.lParam); return Default(m);
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: MouseUp(2, m.lParam); return Default(m);
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: MouseUp(3, m.lParam); return Default(m);
    case WM_MOUSEMOVE:
      IO_OnMouseMove(LParamX(m.lParam), LParamY(m.lParam));
      return Default(m);
    case WM_MOUSEWHEEL:
      return MouseWheel(m);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return KeyMessage(m, true);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return KeyMessage(m, false);
    case WM_CHAR:
      IO_OnChar(int(m.wParam));
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before the
      // comparison. An lParam of 13 is the Enter key.
      if ((m.wParam & 0xFFF0) == SC_KEYMENU && m.lParam == 13 && g_GameOptions.AltEnterTogglesFullScreen)
        Window_SetFullscreen(!Window_GetFullscreen());
      return Default(m);
    case WM_SIZING:
      s_sizing = true;
      return 0;
    case WM_EXITSIZEMOVE: {
      // This message also ends a plain move, which sent no WM_SIZING and needs no resize.
      if (!s_sizing) return 0;
      s_sizing = false;
      int w = 0, h = 0;
      PlatformWindow_GetClientSize(&w, &h);
      // Each side is raised to at least 1, so a window dragged to nothing never asks for an empty
      // picture.
      MarkResized(w < 1 ? 1 : w, h < 1 ? 1 : h);
      return 0;
    }
    case WM_DISPLAYCHANGE:
      Window_DisplayChanged();
      return Default(m);
    case WM_DEVICECHANGE:
      Gamepad_PollXInputConnections();
      if (!g_EngineOptions.NoDirectInput) Gamepad_EnumerateDevices();
      return Default(m);
    default:
      return Default(m);
  }
}

void Win32_ProcessMessages() {
  // Calls from other threads return without touching the queue.
  if (!Entry_IsMainThread()) return;
  WindowMessage m;
  while (PlatformWindow_PeekMessage(&m)) {
    // The quit message is not passed to the window procedure. It sets both flags and leaves at
    // once, so messages behind it stay in the queue.
    if (m.message == WM_QUIT) {
      g_Running = 0;
      g_WindowClosed = 1;
      return;
    }
    MainWindow_WndProc(m);
  }
}

// Nothing stops at this call; the running flag changes only when the pump takes the message out.
void Win32_PostQuit() { PlatformWindow_PostMessage(WM_QUIT, 0, 0); }

void ShowMessageUtf8(const char* text) {
  // A dialog would wait for someone to answer it, so headless runs and runs with dialogs off write
  // the text to the console. Null text gives an empty line there.
  if (g_HeadlessRun || !g_ErrorDialogsEnabled) {
    g_ReleaseConsole->Output("%s\n", text ? text : "");
    return;
  }
  Dialog_ShowMessage(g_GameDisplayName ? g_GameDisplayName : "", text);
}
