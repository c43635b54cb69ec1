// The engine's window: creation options, and SDL events decoded by the window
// layer and pumped through the window's handler to input and display.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Platform/EngineOptions.h"
#include "Files/Runner/Entry.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/IO/IO_Main.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Linux/Window/WindowHandle.h"
#include "support/CaptureConsole.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entry_RecordMainThread();
    ASSERT_TRUE(MainWindow_Create(320, 240, GAME_OPTION_SHOW_CURSOR | GAME_OPTION_RESIZABLE, "Window Test"));
    PlatformWindow_DiscardEvents();
    PlatformWindow_ClearKeyState();
    IO_Clear();
    IO_InitKeyMap();
    IO_Update();  // past the first update, which seeds the pending copy from the frame
    g_Running = 1;
    g_WindowClosed = 0;
    g_LaunchedGame = 0;
  }
  void TearDown() override {
    MainWindow_Destroy();
    PlatformWindow_DiscardEvents();
    PlatformWindow_ClearKeyState();
    g_GR = GR_DeviceState{};
    g_Running = 0;
    g_WindowClosed = 0;
    g_LaunchedGame = 0;
  }

  static void Key(bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Button(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void WindowEvent(uint8_t kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // The waiting events are handled, and the next frame sees them.
  static void Pump() {
    Win32_ProcessMessages();
    IO_Update();
  }
  static std::vector<int> HeldKeys() {
    std::vector<int> held;
    for (int k = 0; k < 256; k++)
      if (IO_KeyHeld(k)) held.push_back(k);
    return held;
  }
};

TEST_F(MainWindowTest, CreatedWithSizeCaptionAndOptions) {
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_STREQ(SDL_GetWindowTitle(PlatformWindow_Handle()->sdl), "Window Test");
  EXPECT_TRUE(SDL_GetWindowFlags(PlatformWindow_Handle()->sdl) & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(MainWindow_CursorKind(), 0);

  MainWindow_Destroy();
  ASSERT_TRUE(MainWindow_Create(200, 100, GAME_OPTION_BORDERLESS, "B"));
  Uint32 flags = SDL_GetWindowFlags(PlatformWindow_Handle()->sdl);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
  // Without the cursor option there is no cursor.
  EXPECT_EQ(MainWindow_CursorKind(), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // The window shows the display's current cursor: none while the game hides it.
  Window_SetCursor(-3);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(MainWindowTest, LargeWindowShrinksToTheScreen) {
  int sw = 0, sh = 0;
  PlatformWindow_GetScreenSize(&sw, &sh);
  MainWindow_Destroy();
  // Twice the screen width and as high: keeping the aspect ratio halves the height first.
  ASSERT_TRUE(MainWindow_Create(sw * 2, sh, GAME_OPTION_KEEP_ASPECT, ""));
  int w = 0, h = 0;
  MainWindow_GetCreatedSize(&w, &h);
  EXPECT_EQ(w, sw);
  EXPECT_EQ(h, sh / 2);
  MainWindow_Destroy();
  // Without the option only the overflowing side is cut.
  ASSERT_TRUE(MainWindow_Create(sw * 2, sh * 2, 0, ""));
  MainWindow_GetCreatedSize(&w, &h);
  EXPECT_EQ(w, sw);
  EXPECT_EQ(h, sh - WINDOW_CAPTION_HEIGHT - 2 * WINDOW_SIZE_FRAME);
  MainWindow_Destroy();
  ASSERT_TRUE(MainWindow_Create(100, sh * 2, GAME_OPTION_BORDERLESS, ""));
  MainWindow_GetCreatedSize(&w, &h);
  EXPECT_EQ(h, sh);
}

TEST_F(MainWindowTest, KeysReachInputAsVirtualKeys) {
  Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT);
  Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  Key(true, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LCTRL);
  Key(false, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LCTRL);
  Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LCTRL);
  Key(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT);
  Pump();
  // Ctrl splits into the generic and the left or right key (the right one's
  // release lets the generic key go too); the left shift key is polled in the
  // same frame as Shift's event.
  EXPECT_EQ(HeldKeys(), (std::vector<int>{16, 37, 'C', 160, 162}));
  EXPECT_TRUE(IO_KeyPressed(163));
  EXPECT_TRUE(IO_KeyReleased(163));
  EXPECT_TRUE(IO_KeyPressed(16));
  EXPECT_TRUE(IO_KeyPressed(160));
  EXPECT_EQ(IO_GetCurrentKey(), 'C');
  EXPECT_EQ(IO_GetLastChar(), 3);  // Ctrl+C types 3, which is not text
  EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(MainWindowTest, TextAndControlCharactersReachKeyboardString) {
  Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  Pump();
  EXPECT_EQ(IO_GetLastChar(), 8);  // backspace on the empty text
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  SDL_strlcpy(t.text.text, "h\xC3\xA9", sizeof t.text.text);
  ASSERT_EQ(SDL_PushEvent(&t), 1);
  Pump();
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9");
  EXPECT_EQ(IO_GetLastChar(), 0xE9);
}

TEST_F(MainWindowTest, MouseButtonsCaptureAndReportUpOutside) {
  Button(true, SDL_BUTTON_LEFT, 10, 20);
  Button(true, SDL_BUTTON_RIGHT, 11, 21);
  Button(true, SDL_BUTTON_MIDDLE, 12, 22);
  Win32_ProcessMessages();
  // The left button puts pointer record 0 down where it was pressed.
  EXPECT_NE(g_PointerRecords[0][0] & int32_t(0x80000000u), 0);
  EXPECT_EQ(g_PointerRecords[0][1], 10);
  EXPECT_EQ(g_PointerRecords[0][2], 20);
  IO_Update();
  for (int b = 1; b <= 3; b++) {
    EXPECT_TRUE(IO_MouseCheckButton(b, 0)) << b;
    EXPECT_TRUE(IO_MouseCheckButtonPressed(b, 0)) << b;
  }
  EXPECT_EQ(IO_GetMouseButton(0), 3);
  EXPECT_EQ(IO_GetLastButton(0), 3);
  EXPECT_EQ(MainWindow_CaptureCount(), 3);

  Button(false, SDL_BUTTON_LEFT, -40, 900);  // released outside the window
  Button(false, SDL_BUTTON_RIGHT, 0, 0);
  Button(false, SDL_BUTTON_MIDDLE, 0, 0);
  Button(false, SDL_BUTTON_MIDDLE, 0, 0);    // an extra release keeps the count at 0
  Win32_ProcessMessages();
  EXPECT_EQ(g_PointerRecords[0][0], 0);
  EXPECT_EQ(g_PointerRecords[0][1], -40);  // signed coordinates
  EXPECT_EQ(g_PointerRecords[0][2], 900);
  IO_Update();
  for (int b = 1; b <= 3; b++) {
    EXPECT_FALSE(IO_MouseCheckButton(b, 0)) << b;
    EXPECT_TRUE(IO_MouseCheckButtonReleased(b, 0)) << b;
  }
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(MainWindow_CaptureCount(), 0);
}

TEST_F(MainWindowTest, WheelTurnsReachTheFrameBothWays) {
  Wheel(2);
  Wheel(0);  // no event
  Pump();
  EXPECT_TRUE(IO_MouseWheelUp(0));
  EXPECT_FALSE(IO_MouseWheelDown(0));
  Wheel(-1);
  Pump();
  EXPECT_FALSE(IO_MouseWheelUp(0));
  EXPECT_TRUE(IO_MouseWheelDown(0));
  Pump();
  EXPECT_FALSE(IO_MouseWheelDown(0));
}

TEST_F(MainWindowTest, FocusAndSize) {
  Key(true, SDLK_a, SDL_SCANCODE_A);
  Button(true, SDL_BUTTON_LEFT, 1, 1);
  Pump();
  ASSERT_TRUE(IO_KeyHeld('A'));
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  EXPECT_TRUE(g_WindowHasFocus);
  // Gaining the application clears the keyboard and mouse device 0: the key
  // is no longer held, and no release is made up for it.
  EXPECT_FALSE(IO_KeyHeld('A'));
  EXPECT_FALSE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_MouseCheckButton(1, 0));
  EXPECT_EQ(IO_GetLastButton(0), 0);
  EXPECT_TRUE(g_GR.windowActive);
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  EXPECT_FALSE(g_WindowHasFocus);
  EXPECT_FALSE(g_GR.windowActive);  // the display moves no mouse meanwhile

  // The first size event after creation does not reset the display; a
  // later one becomes the device's pending size, applied ten frames on where
  // the user put the window.
  g_GR = GR_DeviceState{};
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
  Pump();
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  EXPECT_EQ(g_GR.pendingWidth, -1);
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 350);
  Pump();
  EXPECT_TRUE(g_GR.windowRectSet);
  EXPECT_EQ(g_GR.pendingWidth, 500);
  EXPECT_EQ(g_GR.pendingHeight, 350);
  EXPECT_EQ(g_GR.windowChangeCountdown, 10);
  // Not while the swap chain is being resized.
  g_GR = GR_DeviceState{};
  g_GR.resizingSwapChain = true;
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 600, 400);
  Pump();
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  g_GR.resizingSwapChain = false;
  // In full screen a size is never the windowed size wanted: the picture's
  // own size changes nothing, another size is the display's mode changing
  // under the window, and the picture is fitted to it over the next frames.
  g_GR.fullscreen = g_GR.fullscreenActive = true;
  g_GR.currentWidth = 600;
  g_GR.currentHeight = 400;
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 600, 400);
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  Pump();
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 400);
  Pump();
  EXPECT_EQ(g_GR.pendingWidth, -1);
  EXPECT_EQ(g_GR.windowChangeCountdown, 10);
  // A full-screen change waiting for the next frame is not put off.
  g_GR.windowChangeCountdown = 1;
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
  Pump();
  EXPECT_EQ(g_GR.windowChangeCountdown, 1);
  g_GR = GR_DeviceState{};
}

// A display added, removed or turned reaches the window's handler as a
// display change: the desktop size is read again, and in full screen the
// picture is fitted to the display.
TEST_F(MainWindowTest, DisplayEventsRefitTheFullScreenPicture) {
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(PlatformWindow_GetDisplayBounds(0, &x, &y, &w, &h));
  SDL_Event e{};
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_CONNECTED;
  for (bool fullscreen : {false, true}) {
    g_GR = GR_DeviceState{};
    g_GR.fullscreen = g_GR.fullscreenActive = fullscreen;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Pump();
    EXPECT_EQ(Display_GetWidth(), x + w) << fullscreen;
    EXPECT_EQ(Display_GetHeight(), y + h) << fullscreen;
    EXPECT_EQ(g_GR.windowChangeCountdown, fullscreen ? 10 : 0);
    EXPECT_EQ(g_GR.pendingWidth, -1);
  }
  g_GR = GR_DeviceState{};
}

// A new window reports its size as it is made, and that report is the one
// the window's handler passes over: the user's first resize, even in the same
// pump, becomes the display's pending size.
TEST_F(MainWindowTest, TheFirstResizeByTheUserIsNotLost) {
  MainWindow_Destroy();
  PlatformWindow_DiscardEvents();
  g_GR = GR_DeviceState{};
  ASSERT_TRUE(MainWindow_Create(320, 240, GAME_OPTION_SHOW_CURSOR | GAME_OPTION_RESIZABLE, "Window Test"));
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 350);
  Pump();
  EXPECT_EQ(g_GR.pendingWidth, 500);
  EXPECT_EQ(g_GR.pendingHeight, 350);
  EXPECT_EQ(g_GR.windowChangeCountdown, 10);
}

TEST_F(MainWindowTest, CloseEndsTheRunningFlagThroughTheQuitEvent) {
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  Key(true, SDLK_a, SDL_SCANCODE_A);  // sent before the quit: still handled
  Pump();
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_WindowClosed, 1);
  EXPECT_EQ(HeldKeys(), (std::vector<int>{'A'}));
}

TEST_F(MainWindowTest, AltF4ClosesOutsideALaunchedGame) {
  Key(true, SDLK_LALT, SDL_SCANCODE_LALT);
  Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT);
  Pump();
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_WindowClosed, 1);
  // Alt is reported (generic and left); F4 is not.
  EXPECT_EQ(HeldKeys(), (std::vector<int>{18, 164}));
}

TEST_F(MainWindowTest, AltF4InALaunchedGameEndsTheGameAndIsReported) {
  g_LaunchedGame = 1;
  Key(true, SDLK_RALT, SDL_SCANCODE_RALT);
  Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_RALT);
  Pump();
  // The game was ended (back to the launcher), the window was not closed.
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_WindowClosed, 0);
  EXPECT_EQ(HeldKeys(), (std::vector<int>{18, 115, 165}));
}

TEST_F(MainWindowTest, AltEnterTogglesFullScreen) {
  ASSERT_FALSE(Window_GetFullscreen());
  Key(true, SDLK_LALT, SDL_SCANCODE_LALT);
  Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  Pump();
  EXPECT_TRUE(Window_GetFullscreen());
  Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  Pump();
  EXPECT_FALSE(Window_GetFullscreen());
}

TEST_F(MainWindowTest, PumpDoesNothingOffTheMainThread) {
  Key(true, SDLK_a, SDL_SCANCODE_A);
  g_MainThreadId = 1;  // some other thread
  Pump();
  EXPECT_FALSE(IO_KeyHeld('A'));
  Entry_RecordMainThread();
  Pump();
  EXPECT_TRUE(IO_KeyHeld('A'));
}

// Activation in full screen: losing it puts the window on the task bar,
// gaining it brings the window back. While full screen is wanted but not in
// force, activation either way makes the display try again.
TEST(MainWindowEvents, ActivationInFullScreen) {
  NullWindowScope scope;
  Entry_RecordMainThread();
  ASSERT_TRUE(MainWindow_Create(64, 48, 0, "Game"));
  CaptureConsole release(&g_ReleaseConsole);
  g_GR.fullscreen = g_GR.fullscreenActive = true;
  MainWindow_HandleEvent(WindowEvent::Of(WindowEventKind::FocusLost));
  EXPECT_TRUE(scope.backend.minimised);
  EXPECT_FALSE(g_GR.windowActive);
  EXPECT_FALSE(g_WindowHasFocus);
  MainWindow_HandleEvent(WindowEvent::Of(WindowEventKind::FocusGained));
  EXPECT_FALSE(scope.backend.minimised);
  EXPECT_TRUE(g_GR.windowActive);
  EXPECT_TRUE(g_WindowHasFocus);
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  EXPECT_EQ(release.text, "");

  g_GR.fullscreenActive = false;
  for (WindowEventKind kind : {WindowEventKind::FocusLost, WindowEventKind::FocusGained}) {
    g_GR.windowChangeCountdown = 0;
    MainWindow_HandleEvent(WindowEvent::Of(kind));
    EXPECT_EQ(g_GR.windowChangeCountdown, 10);
    EXPECT_FALSE(scope.backend.minimised);
  }
  EXPECT_EQ(release.text,
            "Trying to reset display as we're not in fullscreen\n"
            "Trying to reset display as we're not in fullscreen\n");
  g_GR = GR_DeviceState{};
  MainWindow_Destroy();
}

// Without a display only a headless run goes on, on the null window and so on
// the null graphics device, each change said in the log.
TEST(MainWindowFallback, HeadlessRunWithoutADisplayGoesOnWithTheNullWindow) {
  PlatformWindow_ShutdownVideo();
  const char* saved = getenv("SDL_VIDEODRIVER");
  const std::string driver = saved ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  const bool savedHeadless = g_EngineOptions.NoMainLoop;
  CaptureConsole log(&g_ReleaseConsole);

  g_EngineOptions.NoMainLoop = false;
  EXPECT_FALSE(MainWindow_Create(64, 48, 0, "Game"));
  EXPECT_NE(PlatformWindow_Backend(), NullWindow_Backend());

  g_EngineOptions.NoMainLoop = true;
  ASSERT_TRUE(MainWindow_Create(64, 48, 0, "Game"));
  EXPECT_EQ(PlatformWindow_Backend(), NullWindow_Backend());
  EXPECT_EQ(NullWindow_Backend()->caption, "Game");
  EXPECT_NE(log.text.find("No display: the headless run goes on with the null window\n"), std::string::npos);
  ASSERT_TRUE(GR_D3D_Init(PlatformWindow_Handle(), 64, 48, 0));
  EXPECT_TRUE(g_GR.device->IsNull());
  EXPECT_NE(log.text.find("running with the null graphics device"), std::string::npos) << log.text;

  GR_Shutdown();
  g_GR = GR_DeviceState{};
  MainWindow_Destroy();
  PlatformWindow_SetBackend(nullptr);
  g_EngineOptions.NoMainLoop = savedHeadless;
  if (saved) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
