// The main window: creation, the handler of its events and the pump.
#include "Files/Run/Run_MainWindow.h"

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Platform/GameData.h"
#include "Platform/RunState.h"
#include "Platform/Timing.h"
#include "Linux/Dialog/Dialog.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"

namespace {

uint32_t s_headerOptions = 0;
int s_createdWidth = 0;
int s_createdHeight = 0;
bool s_skipNextSize = true;
int s_captureCount = 0;

// The display applies the new client size over the next frames, keeping the
// window where the user put it.
void MarkResized(int w, int h) {
  g_GR.windowRectSet = true;
  g_GR.pendingWidth = w;
  g_GR.pendingHeight = h;
  g_GR.windowChangeCountdown = 10;
}

void MouseDown(const WindowEvent& e) {
  if (s_captureCount++ == 0) PlatformWindow_SetCapture(true);
  IO_OnMouseDown(e.button, e.x, e.y);
}

void MouseUp(const WindowEvent& e) {
  if (--s_captureCount < 1) {
    s_captureCount = 0;
    PlatformWindow_SetCapture(false);
  }
  IO_OnMouseUp(e.button, e.x, e.y);
}

// Keys: Alt and Ctrl report the generic key, then the left or right one.
// Alt+F4 closes the window, except in a launched game, where it ends the game
// (back to the launcher) and is reported; Alt+Enter toggles full screen when
// the game allows it.
void Key(const WindowEvent& e) {
  const bool down = e.kind == WindowEventKind::KeyDown;
  auto report = [&](int key) {
    if (down) IO_OnKeyDown(key, e.repeat);
    else IO_OnKeyUp(key);
  };
  if (e.key == VK_MENU || e.key == VK_CONTROL) {
    report(e.key);
    if (e.key == VK_MENU) report(e.right ? VK_RMENU : VK_LMENU);
    else report(e.right ? VK_RCONTROL : VK_LCONTROL);
    return;
  }
  if (e.system && e.key == VK_F4) {
    if (!g_LaunchedGame) {
      if (down) PlatformWindow_PostEvent(WindowEvent::Of(WindowEventKind::Close));
      return;
    }
    if (down) Run_EndGame();
  }
  report(e.key);
  if (down && e.system && e.key == VK_RETURN && g_GameOptions.AltEnterTogglesFullScreen)
    Window_SetFullscreen(!Window_GetFullscreen());
}

void Resized(const WindowEvent& e) {
  if (g_GR.resizingSwapChain) return;
  int w = e.width, h = e.height;
  if (g_GR.fullscreenActive) {
    // The window system fits a full-screen window to its display: another
    // size than the picture's is the display's mode changing under it.
    if (w > 0 && h > 0 && (w != g_GR.currentWidth || h != g_GR.currentHeight)) Window_DisplayChanged();
    return;
  }
  if (s_skipNextSize) {
    s_skipNextSize = false;
    return;
  }
  if (w <= 0 || h <= 0) w = h = -1;
  MarkResized(w, h);
}

// Activation either way while full screen is wanted but not in force: the
// display tries again over the next frames.
void FullScreenCheck() {
  if (g_GR.fullscreen && !g_GR.fullscreenActive) {
    g_ReleaseConsole->Output("Trying to reset display as we're not in fullscreen\n");
    g_GR.windowChangeCountdown = 10;
  }
}

// The window becomes the active one: the keyboard and mouse device 0 start
// afresh, and a full-screen window comes back from the task bar.
void FocusGained() {
  IO_ClearKeyboard();
  IO_ClearMouseDevice(0);
  g_WindowHasFocus = true;
  FullScreenCheck();
  g_GR.windowActive = true;
  if (g_GR.fullscreenActive) PlatformWindow_Restore();
}

// Another application takes the activation: the game sees a pause, and a
// full-screen window goes to the task bar.
void FocusLost() {
  FullScreenCheck();
  g_GR.windowActive = false;
  if (g_RunServices.pauseEvent) g_RunServices.pauseEvent();
  if (g_GR.fullscreenActive) PlatformWindow_Minimise();
  IO_ClearKeyboard();
  IO_ClearMouseDevice(0);
  g_WindowHasFocus = false;
}

}  // namespace

bool MainWindow_Create(int w, int h, uint32_t headerOptions, const char* displayName) {
  s_headerOptions = headerOptions;
  // The waits below the window code pump through the timing layer (unless a
  // pump is installed already, as the entry does).
  TimingPumpHook none = nullptr;
  g_TimingMessagePump.compare_exchange_strong(none, &Win32_ProcessMessages);
  Gamepad_CreateDirectInputSlots();
  int screenW = 0, screenH = 0;
  PlatformWindow_GetScreenSize(&screenW, &screenH);
  const bool keepAspect = (headerOptions & GAME_OPTION_KEEP_ASPECT) != 0;
  const bool borderless = (headerOptions & GAME_OPTION_BORDERLESS) != 0;
  if (w > screenW) {
    if (keepAspect) h = int(double(h) * double(screenW) / double(w));
    w = screenW;
  }
  const int usable = screenH - (borderless ? 0 : WINDOW_CAPTION_HEIGHT + 2 * WINDOW_SIZE_FRAME);
  if (h > usable) {
    if (keepAspect) w = int(double(w) * double(usable) / double(h));
    h = usable;
  }
  s_createdWidth = w;
  s_createdHeight = h;

  uint32_t options = PLATFORM_WINDOW_OPENGL;
  if (borderless) options |= PLATFORM_WINDOW_BORDERLESS;
  else if (headerOptions & GAME_OPTION_RESIZABLE) options |= PLATFORM_WINDOW_RESIZABLE;
  const bool fullscreen = (headerOptions & GAME_OPTION_FULLSCREEN) != 0;
  if (fullscreen) options |= PLATFORM_WINDOW_FULLSCREEN;
  const bool showCursor = (headerOptions & GAME_OPTION_SHOW_CURSOR) && g_GameOptions.ShowCursor;
  if (!showCursor) options |= PLATFORM_WINDOW_HIDE_CURSOR;

  g_LoaderConsole->Output("CreateWindowEx\n");
  if (!PlatformWindow_Create("", -1, -1, w, h, options)) {
    g_DebugConsole->Output("Failed to create mainwindow\n");
    // A headless run shows nothing anyway: without a display it goes on with
    // the null window (and so the null graphics device).
    if (!g_EngineOptions.NoMainLoop || PlatformWindow_Backend() == NullWindow_Backend()) return false;
    g_ReleaseConsole->Output("No display: the headless run goes on with the null window\n");
    PlatformWindow_SetBackend(NullWindow_Backend());
    if (!PlatformWindow_Create("", -1, -1, w, h, options)) return false;
  }
  g_GR.fullscreen = g_GR.fullscreenActive = fullscreen;
  g_GR.windowActive = true;
  s_skipNextSize = true;
  s_captureCount = 0;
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

void MainWindow_GetCreatedSize(int* w, int* h) {
  if (w) *w = s_createdWidth;
  if (h) *h = s_createdHeight;
}

int MainWindow_CursorKind() { return Window_GetCursor(); }
int MainWindow_CaptureCount() { return s_captureCount; }

void MainWindow_HandleEvent(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::KeyDown:
    case WindowEventKind::KeyUp:
      Key(e);
      break;
    case WindowEventKind::Character:
      IO_OnChar(e.character);
      break;
    case WindowEventKind::MouseMove:
      IO_OnMouseMove(e.x, e.y);
      break;
    case WindowEventKind::ButtonDown:
      MouseDown(e);
      break;
    case WindowEventKind::ButtonUp:
      MouseUp(e);
      break;
    case WindowEventKind::Wheel:
      if (e.steps > 0) IO_OnMouseWheelUp();
      else if (e.steps < 0) IO_OnMouseWheelDown();
      break;
    case WindowEventKind::FocusGained:
      FocusGained();
      break;
    case WindowEventKind::FocusLost:
      FocusLost();
      break;
    case WindowEventKind::Resized:
      Resized(e);
      break;
    case WindowEventKind::DisplayChanged:
      Window_DisplayChanged();
      break;
    case WindowEventKind::DevicesChanged:
      Gamepad_PollXInputConnections();
      if (!g_EngineOptions.NoDirectInput) Gamepad_EnumerateDevices();
      break;
    case WindowEventKind::Close:
      Win32_PostQuit();
      break;
    case WindowEventKind::Quit:
    case WindowEventKind::None:
      break;
  }
}

void Win32_ProcessMessages() {
  if (!Entry_IsMainThread()) return;
  WindowEvent e;
  while (PlatformWindow_NextEvent(&e)) {
    if (e.kind == WindowEventKind::Quit) {
      g_Running = 0;
      g_WindowClosed = 1;
      return;
    }
    MainWindow_HandleEvent(e);
  }
}

void Win32_PostQuit() { PlatformWindow_PostEvent(WindowEvent::Of(WindowEventKind::Quit)); }

