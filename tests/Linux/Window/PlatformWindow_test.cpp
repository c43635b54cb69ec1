// The SDL window layer: creation, and SDL events decoded into typed window events.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Linux/Window/PlatformWindow.h"
#include "Linux/Window/WindowHandle.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"

namespace {

// Pushes hand-made SDL events into SDL's own queue and checks the typed events that
// PlatformWindow_NextEvent makes of them, then checks the window, cursor, display and clipboard
// calls against SDL itself. Each fixture test starts with a 320 by 240 window, an empty queue and
// no key held. The helpers push events in the order they are called, and Drain takes out
// everything that results. Key state is read after draining, since it follows the events as they
// are taken.
class PlatformWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlatformWindow_InitVideo());
    ASSERT_TRUE(PlatformWindow_Create("test", -1, -1, 320, 240, PLATFORM_WINDOW_RESIZABLE));
    // Opening a window makes SDL queue events of its own, which would otherwise come out ahead of
    // the ones a test pushes.
    PlatformWindow_DiscardEvents();
    // Several tests end with keys still down, so the held keys are cleared on both sides of each
    // test.
    PlatformWindow_ClearKeyState();
  }
  void TearDown() override {
    PlatformWindow_DiscardEvents();
    PlatformWindow_ClearKeyState();
    PlatformWindow_Destroy();
  }

  // `mod` is the modifier state SDL would report with the key. It is not worked out from earlier
  // calls, so a test that holds Alt pushes the Alt key and also passes KMOD_LALT with the keys
  // after it.
  static void Key(bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.windowID = SDL_GetWindowID(PlatformWindow_Handle()->sdl);
    // SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on an error. A failed assertion here leaves only this helper; the test goes on.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Button(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.windowID = SDL_GetWindowID(PlatformWindow_Handle()->sdl);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // This name hides the type of the same name inside the fixture and its tests, which is why they
  // write ::WindowEvent for the type.
  static void WindowEvent(uint8_t kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    e.window.windowID = SDL_GetWindowID(PlatformWindow_Handle()->sdl);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // The result can be longer or shorter than what was pushed: Ctrl+A gives a key event and a
  // character, and a minimized window gives nothing.
  static std::vector<::WindowEvent> Drain() {
    std::vector<::WindowEvent> out;
    ::WindowEvent e;
    while (PlatformWindow_NextEvent(&e)) out.push_back(e);
    return out;
  }
  // Comparing the kinds first, with an ASSERT, checks the count as well, so the tests can then
  // index the events.
  static std::vector<WindowEventKind> Kinds(const std::vector<::WindowEvent>& events) {
    std::vector<WindowEventKind> kinds;
    for (const auto& e : events) kinds.push_back(e.kind);
    return kinds;
  }
};

// A video driver that is no display is named when video starts, so that a
// game running invisibly says why; the driver named is the one SDL runs.
TEST(PlatformWindowVideo, ADriverWithoutADisplayIsNamedOnTheConsole) {
  const char* saved = std::getenv("SDL_VIDEODRIVER");
  // Copied because setenv may invalidate the string getenv returned. After this, `saved` is only
  // tested for null.
  const std::string restore = saved ? saved : "";
  for (const char* driver : {"offscreen", "dummy"}) {
    // SDL picks its driver when video starts, so video has to be down before the variable is
    // changed.
    PlatformWindow_ShutdownVideo();
    setenv("SDL_VIDEODRIVER", driver, 1);
    CaptureConsole release(&g_ReleaseConsole);
    if (!PlatformWindow_InitVideo()) {
      ADD_FAILURE() << "SDL has no " << driver << " driver";
      // The other driver is still tried, and the code after the loop still puts the environment
      // back.
      continue;
    }
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), driver);
    EXPECT_NE(release.text.find(std::string("Video driver \"") + driver + "\" has no display"), std::string::npos)
        << release.text;
    // Starting video again while it runs says nothing more.
    release.text.clear();
    EXPECT_TRUE(PlatformWindow_InitVideo());
    EXPECT_EQ(release.text, "");
  }
  // Shut down under the last test driver, so that the next InitVideo starts with the restored
  // variable.
  PlatformWindow_ShutdownVideo();
  if (saved) setenv("SDL_VIDEODRIVER", restore.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
}

TEST_F(PlatformWindowTest, WindowOpensWithItsSizeAndCloses) {
  EXPECT_TRUE(PlatformWindow_Exists());
  int w = 0, h = 0;
  PlatformWindow_GetClientSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_TRUE(SDL_GetWindowFlags(PlatformWindow_Handle()->sdl) & SDL_WINDOW_RESIZABLE);
  PlatformWindow_SetCaption("Caption");
  EXPECT_STREQ(SDL_GetWindowTitle(PlatformWindow_Handle()->sdl), "Caption");
  PlatformWindow_Destroy();
  EXPECT_FALSE(PlatformWindow_Exists());

  ASSERT_TRUE(PlatformWindow_Create("b", 0, 0, 200, 100, PLATFORM_WINDOW_BORDERLESS | PLATFORM_WINDOW_HIDE_CURSOR));
  Uint32 flags = SDL_GetWindowFlags(PlatformWindow_Handle()->sdl);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  // The flags belong to one creation: the window before was resizable, this one did not ask for
  // it.
  EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
  // SDL_QUERY only asks for the cursor's state and does not change it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(PlatformWindowTest, KeysBecomeVirtualKeyEvents) {
  Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT);
  Key(false, SDLK_LEFT, SDL_SCANCODE_LEFT);
  Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  Key(true, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_LCTRL);
  Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_CTRL, /*repeat=*/true);
  Key(true, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_CTRL);
  auto e = Drain();
  using K = WindowEventKind;
  // Six pushed events give seven, because A with Ctrl held gives a character right after its key.
  ASSERT_EQ(Kinds(e), (std::vector<K>{K::KeyDown, K::KeyUp, K::KeyDown, K::KeyDown, K::KeyDown, K::Character,
                                      K::KeyDown}));
  EXPECT_EQ(e[0].key, 37);
  EXPECT_FALSE(e[0].repeat);
  EXPECT_EQ(e[1].key, 37);
  // Both Ctrl keys carry the common code 17; only `right` tells them apart.
  EXPECT_EQ(e[2].key, 17);
  EXPECT_FALSE(e[2].right);
  EXPECT_EQ(e[3].key, 17);
  EXPECT_TRUE(e[3].right);
  EXPECT_EQ(e[4].key, 'A');
  EXPECT_TRUE(e[4].repeat);
  EXPECT_FALSE(e[4].system);
  // Ctrl+A types the control character 1.
  EXPECT_EQ(e[5].character, 1);
  EXPECT_EQ(e[6].key, VK_SHIFT);
  EXPECT_TRUE(e[6].right);
  // Neither Ctrl key was released, so both sides are still held.
  EXPECT_TRUE(PlatformWindow_KeyDown(VK_LCONTROL));
  EXPECT_TRUE(PlatformWindow_KeyDown(VK_RCONTROL));
  EXPECT_TRUE(PlatformWindow_KeyDown(VK_RSHIFT));
  EXPECT_FALSE(PlatformWindow_KeyDown(VK_LSHIFT));
  // Shift counts 1 and Ctrl 4, so the mask is 5. Holding both Ctrl keys does not add 4 twice.
  EXPECT_EQ(PlatformWindow_ModifierMask(), 5);
}

TEST_F(PlatformWindowTest, ControlCharactersAndTextBecomeCharacters) {
  // These four keys give their characters from the key press itself, with no text event pushed for
  // them.
  Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  Key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  Key(true, SDLK_TAB, SDL_SCANCODE_TAB);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // UTF-8 of one, two and three bytes: "a", C3 A9 for E9, and E2 82 AC for 20AC. One text event
  // has to give three characters.
  SDL_strlcpy(t.text.text, "a\xC3\xA9\xE2\x82\xAC", sizeof t.text.text);
  ASSERT_EQ(SDL_PushEvent(&t), 1);
  std::vector<int> chars;
  for (const auto& e : Drain())
    if (e.kind == WindowEventKind::Character) chars.push_back(e.character);
  EXPECT_EQ(chars, (std::vector<int>{8, 13, 27, 9, 'a', 0xE9, 0x20AC}));
}

// Keys pressed while Alt is held, and Alt itself, are system keys (they type
// no characters); with Ctrl held as well they are not.
TEST_F(PlatformWindowTest, AltKeysAreSystemKeys) {
  Key(true, SDLK_LALT, SDL_SCANCODE_LALT);
  Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT);
  Key(false, SDLK_LALT, SDL_SCANCODE_LALT);
  Key(true, SDLK_RCTRL, SDL_SCANCODE_RCTRL);
  // Ctrl went down just before and is reported in the modifiers, so this Alt is no system key,
  // unlike the first one.
  Key(true, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RCTRL);
  Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_RCTRL | KMOD_RALT);
  auto e = Drain();
  using K = WindowEventKind;
  // Return gives character 13 when pressed alone, but none here with Alt. The only character comes
  // from the last A.
  ASSERT_EQ(Kinds(e), (std::vector<K>{K::KeyDown, K::KeyDown, K::KeyDown, K::KeyUp, K::KeyDown, K::KeyDown,
                                      K::KeyDown, K::Character}));
  // These cover the first seven events; the eighth is the character, checked apart below. 18 is
  // Alt, 13 Return and 17 Ctrl.
  const std::vector<int> keys{18, 13, VK_F4, 18, 17, 18, 'A'};
  const std::vector<bool> system{true, true, true, true, false, false, false};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(e[i].key, keys[i]) << i;
    EXPECT_EQ(e[i].system, system[i]) << i;
  }
  EXPECT_FALSE(e[0].right);
  EXPECT_TRUE(e[5].right);
  EXPECT_EQ(e[7].character, 1);  // Ctrl+Alt+A is still Ctrl+A
  // Only the left Alt was released, so the right one is still held.
  EXPECT_TRUE(PlatformWindow_KeyDown(VK_RMENU));
  EXPECT_FALSE(PlatformWindow_KeyDown(VK_LMENU));
}

TEST_F(PlatformWindowTest, MouseButtonsWheelAndMoves) {
  Button(true, SDL_BUTTON_LEFT, 10, 20);
  Button(true, SDL_BUTTON_RIGHT, 11, 21);
  Button(false, SDL_BUTTON_LEFT, -5, 400);  // released outside the window
  Button(true, SDL_BUTTON_MIDDLE, 1, 2);
  Button(true, SDL_BUTTON_X1, 1, 2);        // no event
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -1;
  w.wheel.windowID = SDL_GetWindowID(PlatformWindow_Handle()->sdl);
  ASSERT_EQ(SDL_PushEvent(&w), 1);
  // The same event is pushed again with two fields changed; SDL copies an event into its queue, so
  // the first push is not affected.
  w.wheel.y = 2;
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  ASSERT_EQ(SDL_PushEvent(&w), 1);
  SDL_Event mv{};
  mv.type = SDL_MOUSEMOTION;
  mv.motion.x = 300;
  mv.motion.y = 7;
  ASSERT_EQ(SDL_PushEvent(&mv), 1);
  auto e = Drain();
  using K = WindowEventKind;
  // Five buttons were pushed and four come out: the X1 button has no place in the list.
  ASSERT_EQ(Kinds(e), (std::vector<K>{K::ButtonDown, K::ButtonDown, K::ButtonUp, K::ButtonDown, K::Wheel,
                                      K::Wheel, K::MouseMove}));
  // Buttons are renumbered on the way: SDL counts left 1, middle 2 and right 3, while the typed
  // events have right as 2 and middle as 3.
  const struct {
    int button, x, y;
  } buttons[] = {{1, 10, 20}, {2, 11, 21}, {1, -5, 400}, {3, 1, 2}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].button, buttons[i].button) << i;
    EXPECT_EQ(e[i].x, buttons[i].x) << i;
    // The point outside the window comes through as it is, with its negative x, and is not clamped
    // to the client area.
    EXPECT_EQ(e[i].y, buttons[i].y) << i;
  }
  EXPECT_EQ(e[4].steps, -1);
  EXPECT_EQ(e[5].steps, -2);  // a flipped wheel turns the other way
  EXPECT_EQ(e[6].x, 300);
  EXPECT_EQ(e[6].y, 7);
}

TEST_F(PlatformWindowTest, FocusSizeAndCloseEvents) {
  // Never released in this test, so only the loss of focus can clear it.
  Key(true, SDLK_LALT, SDL_SCANCODE_LALT);
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
  WindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // nothing the engine reads
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Key(true, SDLK_a, SDL_SCANCODE_A);
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  auto e = Drain();
  using K = WindowEventKind;
  // A has no character beside it: without Ctrl, letters are typed by text events, and none was
  // pushed. Closing the window and SDL_QUIT both arrive as Close.
  ASSERT_EQ(Kinds(e), (std::vector<K>{K::KeyDown, K::FocusGained, K::Resized, K::FocusLost, K::KeyDown, K::Close,
                                      K::Close}));
  EXPECT_EQ(e[2].width, 640);
  EXPECT_EQ(e[2].height, 480);
  // Alt went with the focus: the key after it is no system key.
  EXPECT_FALSE(e[4].system);
}

// SDL reads a display's size once; a full-screen window is fitted to the
// display as it is now, so the sizes it is given are the display's size from
// then on: its bounds, its modes and the screen size. A windowed size says
// nothing of the display. A display event becomes a display change.
TEST_F(PlatformWindowTest, AFullScreenWindowsSizeIsTheDisplaysSize) {
  SDL_Rect sdl;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &sdl), 0);
  // Smaller by different amounts in each direction, so neither the old size nor a mixed-up width
  // and height could pass.
  const int w = sdl.w - 100, h = sdl.h - 50;
  auto bounds = [] {
    int x = 0, y = 0, bw = 0, bh = 0;
    EXPECT_TRUE(PlatformWindow_GetDisplayBounds(0, &x, &y, &bw, &bh));
    return std::vector<int>{x, y, bw, bh};
  };
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, w, h);  // windowed
  Drain();
  EXPECT_EQ(bounds(), (std::vector<int>{sdl.x, sdl.y, sdl.w, sdl.h}));

  PlatformWindow_SetFullscreen(true);
  // Going full screen can make SDL queue size events of its own. They are taken out first, so that
  // the size pushed next is the last one seen and the only event counted.
  Drain();
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, w, h);
  ASSERT_EQ(Drain().size(), 1u);
  EXPECT_EQ(bounds(), (std::vector<int>{sdl.x, sdl.y, w, h}));
  PlatformDisplayMode mode;
  // The desktop mode and the other one both have to follow the new size.
  for (bool desktop : {true, false}) {
    ASSERT_TRUE(PlatformWindow_GetDisplayMode(0, desktop, &mode));
    EXPECT_EQ(mode.width, w);
    EXPECT_EQ(mode.height, h);
  }
  int sw = 0, sh = 0;
  PlatformWindow_GetScreenSize(&sw, &sh);
  EXPECT_EQ(sw, w);
  EXPECT_EQ(sh, h);

  SDL_Event e{};
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_CONNECTED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_EQ(Kinds(Drain()), std::vector<WindowEventKind>{WindowEventKind::DisplayChanged});

  // Out of full screen the size stays the display's, and the window is
  // centred on it.
  PlatformWindow_SetFullscreen(false);
  Drain();
  // A windowed size again, to show that it does not replace the size learned in full screen.
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200);
  Drain();
  EXPECT_EQ(bounds(), (std::vector<int>{sdl.x, sdl.y, w, h}));
  PlatformWindow_Centre();
  int x = 0, y = 0;
  PlatformWindow_GetPosition(&x, &y);
  // Centred on the learned size, not the one SDL holds. With a display 1024 wide at 0, w is 924
  // and x is (924 - 320) / 2 = 302.
  EXPECT_EQ(x, sdl.x + (w - 320) / 2);
  EXPECT_EQ(y, sdl.y + (h - 240) / 2);
  // The display as SDL has it, for the tests after this one.
  PlatformWindow_SetFullscreen(true);
  // The layer takes a display size only from a full-screen window, so the true size has to be
  // given back in full screen; otherwise later tests would see the smaller display.
  WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, sdl.w, sdl.h);
  Drain();
  PlatformWindow_SetFullscreen(false);
  EXPECT_EQ(bounds(), (std::vector<int>{sdl.x, sdl.y, sdl.w, sdl.h}));
}

TEST_F(PlatformWindowTest, PostedEventsComeAfterWaitingEvents) {
  Key(true, SDLK_SPACE, SDL_SCANCODE_SPACE);
  // Quit is a kind of its own and is posted straight to the layer; SDL_QUIT from SDL's queue
  // becomes Close instead.
  PlatformWindow_PostEvent(::WindowEvent::Of(WindowEventKind::Quit));
  auto e = Drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].key, VK_SPACE);
  EXPECT_EQ(e[1].kind, WindowEventKind::Quit);
}

TEST_F(PlatformWindowTest, StockCursorsFallBackToTheArrow) {
  PlatformWindow_LoadCursors();
  // Each slot can be chosen, even one without a native SDL cursor.
  for (int slot = 0; slot < PLATFORM_CURSOR_COUNT; ++slot) EXPECT_TRUE(PlatformWindow_SetCursor(slot)) << slot;
  EXPECT_FALSE(PlatformWindow_SetCursor(PLATFORM_CURSOR_COUNT));
  EXPECT_FALSE(PlatformWindow_SetCursor(-1));
  // Up arrow and help have no SDL cursor; the "none" slots have none at all.
  for (int slot : {1, 8, 13, 15}) EXPECT_FALSE(PlatformWindow_CursorIsNative(slot)) << slot;
  // Slot 1 is accepted but has no native cursor, so SDL's pointer is hidden while it is chosen.
  PlatformWindow_SetCursor(1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // Choosing a slot with a native cursor has to show the pointer again.
  PlatformWindow_SetCursor(0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(PlatformWindowTest, PositionLimitsFullScreenAndDisplays) {
  PlatformWindow_SetPosition(40, 30);
  int x = 0, y = 0;
  PlatformWindow_GetPosition(&x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  // Start at -1, so that a call that wrote nothing would fail the checks below.
  int top = -1, left = -1, bottom = -1, right = -1;
  PlatformWindow_GetBordersSize(&top, &left, &bottom, &right);
  EXPECT_GE(top, 0);
  EXPECT_GE(left, 0);

  // Full screen is the desktop's own mode, borderless; leaving it gives the
  // window its size back.
  SDL_Window* sdl = PlatformWindow_Handle()->sdl;
  int w = 0, h = 0;
  PlatformWindow_SetFullscreen(true);
  // SDL's desktop full-screen flag contains the plain full-screen bit and one more. Comparing the
  // whole masked value tells it from a real mode change.
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  PlatformWindow_SetFullscreen(false);
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  PlatformWindow_GetClientSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);

  // Limits: a maximum below the minimum is raised to it; 0 is no limit.
  PlatformWindow_SetMinMaxSize(200, 100, 150, 0);
  SDL_GetWindowMinimumSize(sdl, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  SDL_GetWindowMaximumSize(sdl, &w, &h);
  // The maximum width of 150 was below the minimum of 200 and was raised to it. The height's 0
  // means no limit, which reaches SDL as a large number.
  EXPECT_EQ(w, 200);
  EXPECT_GE(h, 8192);
  PlatformWindow_SetMinMaxSize(0, 0, 0, 0);
  SDL_GetWindowMinimumSize(sdl, &w, &h);
  // A minimum of 0 lifts the limit, and SDL then reports its smallest size, 1.
  EXPECT_EQ(w, 1);

  ASSERT_GE(PlatformWindow_DisplayCount(), 1);
  int bx = 0, by = 0, bw = 0, bh = 0;
  EXPECT_TRUE(PlatformWindow_GetDisplayBounds(0, &bx, &by, &bw, &bh));
  EXPECT_GT(bw, 0);
  // Valid indexes end one before the count, so the count itself is refused.
  EXPECT_FALSE(PlatformWindow_GetDisplayBounds(PlatformWindow_DisplayCount(), &bx, &by, &bw, &bh));
  EXPECT_TRUE(PlatformWindow_GetGlobalMouse(&x, &y));
  // Nobody to show a box to here: the caller logs the text.
  EXPECT_FALSE(PlatformWindow_ShowMessageBox("text", "title"));
}

// Checks the key translation alone, as a plain function of key, position and modifiers, so it
// needs no window. Num Lock decides the keypad: its 7 is 103 with KMOD_NUM and 36, the code of
// Home, without. `extended` then tells that 36 from the real Home key, just as it tells the
// keypad's Enter from Return.
TEST(VirtualKeys, SdlKeysMapToWindowsCodes) {
  const struct {
    SDL_Keycode sym;
    SDL_Scancode sc;
    uint16_t mod;
    int vk;
    bool extended;
  } cases[] = {
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 37, true},
      {SDLK_UP, SDL_SCANCODE_UP, 0, 38, true},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, 39, true},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, 40, true},
      {SDLK_a, SDL_SCANCODE_A, 0, 'A', false},
      {SDLK_z, SDL_SCANCODE_Z, 0, 'Z', false},
      {SDLK_0, SDL_SCANCODE_0, 0, '0', false},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, 32, false},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 13, false},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, 13, true},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 27, false},
      {SDLK_F1, SDL_SCANCODE_F1, 0, 112, false},
      {SDLK_F12, SDL_SCANCODE_F12, 0, 123, false},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, 16, false},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, 16, false},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0, 18, false},
      {SDLK_RALT, SDL_SCANCODE_RALT, 0, 18, true},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 46, true},
      {SDLK_HOME, SDL_SCANCODE_HOME, 0, 36, true},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, 34, true},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, 103, false},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, 36, false},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, 96, false},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, 107, false},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0, 111, true},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, 186, false},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, 189, false},
      {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0, 219, false},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0, 222, false},
      // A layout whose key gives a character with no code: its US position.
      {0xE9, SDL_SCANCODE_2, 0, '2', false},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, 0, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so a call that leaves it alone fails.
    bool ext = !c.extended;
    EXPECT_EQ(PlatformWindow_VirtualKey(c.sym, c.sc, c.mod, &ext), c.vk) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(ext, c.extended) << SDL_GetKeyName(c.sym);
  }
}

}  // namespace

TEST_F(PlatformWindowTest, TheClipboardKeepsTextAndAnEmptyTextEmptiesIt) {
  // Letters beyond ASCII, quotes and a line break all have to come back unchanged.
  PlatformWindow_SetClipboardText("zwölf \"quoted\"\nline");
  EXPECT_TRUE(PlatformWindow_HasClipboardText());
  EXPECT_EQ(PlatformWindow_GetClipboardText(), "zwölf \"quoted\"\nline");
  PlatformWindow_SetClipboardText("");
  // An empty text counts as no text at all, so asking whether there is any answers false.
  EXPECT_FALSE(PlatformWindow_HasClipboardText());
  EXPECT_EQ(PlatformWindow_GetClipboardText(), "");
}
