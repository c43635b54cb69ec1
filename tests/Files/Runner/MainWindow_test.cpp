// The engine's window: creation options, and SDL events pumped through the
// window procedure to the input handlers.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/MainWindow.h"
#include "Files/Stubs/InputStub.h"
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
    PlatformWindow_DiscardMessages();
    PlatformWindow_ClearKeyState();
    InputStub_ClearCalls();
    g_Running = 1;
    g_WindowClosed = 0;
    g_LaunchedGame = 0;
  }
  void TearDown() override {
    MainWindow_Destroy();
    PlatformWindow_DiscardMessages();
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
  static std::vector<InputStubCall> Pump() {
    InputStub_ClearCalls();
    Win32_ProcessMessages();
    return InputStub_Calls();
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
  MainWindow_WndProc(WindowMessage{WM_SETCURSOR, 0, HTCLIENT});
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

TEST_F(MainWindowTest, KeysReachTheHandlersAsVirtualKeys) {
  Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT);
  Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  Key(true, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LCTRL);
  Key(false, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LCTRL);
  Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LCTRL);
  Key(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT);
  auto calls = Pump();
  struct Expect {
    InputStubKind kind;
    int a, b;
  };
  const Expect expected[] = {
      {INPUT_KEY_DOWN, 37, 0},   // Left
      {INPUT_KEY_DOWN, 17, 4},   // Ctrl, then the left Ctrl
      {INPUT_KEY_DOWN, 162, 4},
      {INPUT_KEY_DOWN, 17, 4},   // right Ctrl
      {INPUT_KEY_DOWN, 163, 4},
      {INPUT_KEY_UP, 17, 4},     // the left one is still held
      {INPUT_KEY_UP, 163, 4},
      {INPUT_KEY_DOWN, 16, 5},   // Shift with Ctrl held
      {INPUT_KEY_DOWN, 'C', 5},
      {INPUT_CHAR, 3, 0},        // Ctrl+C types 3
  };
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, expected[i].kind) << i;
    EXPECT_EQ(calls[i].a, expected[i].a) << i;
    EXPECT_EQ(calls[i].b, expected[i].b) << i;
  }
}

TEST_F(MainWindowTest, TextAndControlCharactersReachTheCharHandler) {
  Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  SDL_strlcpy(t.text.text, "h\xC3\xA9", sizeof t.text.text);
  ASSERT_EQ(SDL_PushEvent(&t), 1);
  std::vector<int> chars;
  for (const auto& c : Pump())
    if (c.kind == INPUT_CHAR) chars.push_back(c.a);
  EXPECT_EQ(chars, (std::vector<int>{8, 'h', 0xE9}));
}

TEST_F(MainWindowTest, MouseButtonsCaptureAndReportUpOutside) {
  Button(true, SDL_BUTTON_LEFT, 10, 20);
  Button(true, SDL_BUTTON_RIGHT, 11, 21);
  Button(true, SDL_BUTTON_MIDDLE, 12, 22);
  auto down = Pump();
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down[0].kind, INPUT_MOUSE_DOWN);
  EXPECT_EQ(down[0].a, 1);
  EXPECT_EQ(down[0].b, 10);
  EXPECT_EQ(down[0].c, 20);
  EXPECT_EQ(down[1].a, 2);
  EXPECT_EQ(down[2].a, 3);
  EXPECT_EQ(MainWindow_CaptureCount(), 3);

  Button(false, SDL_BUTTON_LEFT, -40, 900);  // released outside the window
  Button(false, SDL_BUTTON_RIGHT, 0, 0);
  Button(false, SDL_BUTTON_MIDDLE, 0, 0);
  Button(false, SDL_BUTTON_MIDDLE, 0, 0);    // an extra release keeps the count at 0
  auto up = Pump();
  ASSERT_EQ(up.size(), 4u);
  EXPECT_EQ(up[0].kind, INPUT_MOUSE_UP);
  EXPECT_EQ(up[0].a, 1);
  EXPECT_EQ(up[0].b, -40);
  EXPECT_EQ(up[0].c, 900);
  EXPECT_EQ(MainWindow_CaptureCount(), 0);
}

TEST_F(MainWindowTest, WheelReportsDirectionAndMask) {
  Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  Button(true, SDL_BUTTON_RIGHT, 5, 5);
  Wheel(2);
  Wheel(-1);
  Wheel(0);  // no message
  std::vector<InputStubCall> wheels;
  for (const auto& c : Pump())
    if (c.kind == INPUT_WHEEL_UP || c.kind == INPUT_WHEEL_DOWN) wheels.push_back(c);
  ASSERT_EQ(wheels.size(), 2u);
  EXPECT_EQ(wheels[0].kind, INPUT_WHEEL_UP);
  EXPECT_EQ(wheels[0].a, 1 | 16);  // Shift, right button
  EXPECT_EQ(wheels[1].kind, INPUT_WHEEL_DOWN);
}

TEST_F(MainWindowTest, FocusAndSize) {
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  auto calls = Pump();
  EXPECT_TRUE(g_WindowHasFocus);
  // Gaining the application clears the keyboard and mouse device 0.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, INPUT_CLEAR_KEYBOARD);
  EXPECT_EQ(calls[1].kind, INPUT_CLEAR_MOUSE);
  EXPECT_EQ(calls[1].a, 0);
  EXPECT_TRUE(g_GR.windowActive);
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  EXPECT_FALSE(g_WindowHasFocus);
  EXPECT_FALSE(g_GR.windowActive);  // the display moves no mouse meanwhile

  // The first size message after creation does not reset the display; a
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
  // Not while the swap chain is being resized, nor in full screen.
  g_GR = GR_DeviceState{};
  g_GR.resizingSwapChain = true;
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 600, 400);
  Pump();
  g_GR.resizingSwapChain = false;
  g_GR.fullscreenActive = true;
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 600, 400);
  Pump();
  EXPECT_EQ(g_GR.pendingWidth, -1);
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  g_GR = GR_DeviceState{};
}

TEST_F(MainWindowTest, CloseEndsTheRunningFlagThroughWmQuit) {
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  Key(true, SDLK_a, SDL_SCANCODE_A);  // sent before the quit: still handled
  auto calls = Pump();
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_WindowClosed, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, 'A');
}

TEST_F(MainWindowTest, AltF4ClosesOutsideALaunchedGame) {
  Key(true, SDLK_LALT, SDL_SCANCODE_LALT);
  Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT);
  auto calls = Pump();
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_WindowClosed, 1);
  // Alt is reported (generic then left); F4 is not.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].a, 18);
  EXPECT_EQ(calls[1].a, 164);
}

TEST_F(MainWindowTest, AltF4InALaunchedGameEndsTheGameAndIsReported) {
  g_LaunchedGame = 1;
  Key(true, SDLK_RALT, SDL_SCANCODE_RALT);
  Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_RALT);
  auto calls = Pump();
  // The game was ended (back to the launcher), the window was not closed.
  EXPECT_EQ(g_Running, 0);
  EXPECT_EQ(g_WindowClosed, 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].a, 18);
  EXPECT_EQ(calls[1].a, 165);
  EXPECT_EQ(calls[2].a, 115);
  EXPECT_EQ(calls[2].b, 2);  // Alt in the modifier mask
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
  Win32_ProcessMessages();
  Entry_RecordMainThread();
  auto calls = Pump();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, 'A');
}

// Without a display only a headless run goes on, on the null window and so on
// the null graphics device, each change said in the log.
TEST(MainWindowFallback, HeadlessRunWithoutADisplayGoesOnWithTheNullWindow) {
  PlatformWindow_ShutdownVideo();
  const char* saved = getenv("SDL_VIDEODRIVER");
  const std::string driver = saved ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  const bool savedHeadless = g_NoMainLoop;
  CaptureConsole log(&g_ReleaseConsole);

  g_NoMainLoop = false;
  EXPECT_FALSE(MainWindow_Create(64, 48, 0, "Game"));
  EXPECT_NE(PlatformWindow_Backend(), NullWindow_Backend());

  g_NoMainLoop = true;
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
  g_NoMainLoop = savedHeadless;
  if (saved) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
