// The null window: a main window with no display behind it.
#include <gtest/gtest.h>

#include "Linux/Window/NullWindow.h"
#include "Linux/Window/WindowHandle.h"

namespace {

// Drives a window through the same PlatformWindow calls the engine uses, with a backend that keeps
// its state in plain fields. The scope installs that backend for the length of a test, so the
// tests can compare what a call answers with what the fields hold.
TEST(NullWindow, AnswersFromItsOwnState) {
  NullWindowScope scope;
  NullWindowBackend& w = scope.backend;
  EXPECT_EQ(PlatformWindow_Backend(), &w);
  EXPECT_FALSE(PlatformWindow_Exists());
  EXPECT_EQ(PlatformWindow_Handle(), nullptr);

  ASSERT_TRUE(PlatformWindow_Create("Caption", -1, -1, 320, 200, PLATFORM_WINDOW_RESIZABLE));
  ASSERT_NE(PlatformWindow_Handle(), nullptr);
  EXPECT_EQ(PlatformWindow_Handle()->sdl, nullptr);  // no SDL window for a device to draw into
  PlatformWindow_SetCaption("Other");
  EXPECT_EQ(w.caption, "Other");
  EXPECT_TRUE(w.resizable);
  int cw = 0, ch = 0;
  PlatformWindow_SetClientSize(400, 300);
  PlatformWindow_SetClientSize(0, 300);  // refused
  PlatformWindow_GetClientSize(&cw, &ch);
  // The refused call changed neither side, so 400 by 300 still stands.
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(ch, 300);
  PlatformWindow_SetFullscreen(true);
  PlatformWindow_GetClientSize(&cw, &ch);
  // In full screen the client size is that of the null display, 1024 by 768, not the size set
  // before.
  EXPECT_EQ(cw, 1024);
  EXPECT_EQ(ch, 768);
  EXPECT_TRUE(PlatformWindow_HasFocus());

  PlatformDisplayMode mode;
  ASSERT_TRUE(PlatformWindow_GetDisplayMode(PlatformWindow_DisplayIndex(), true, &mode));
  EXPECT_EQ(mode.width, 1024);
  EXPECT_EQ(mode.bitsPerPixel, 32);
  EXPECT_EQ(mode.refreshRate, 60);
  // Display 0 is the only one there is.
  EXPECT_FALSE(PlatformWindow_GetDisplayMode(1, true, &mode));
  int x = -1, y = -1, bw = 0, bh = 0;
  ASSERT_TRUE(PlatformWindow_GetDisplayBounds(0, &x, &y, &bw, &bh));
  // The origin is 0, 0, so the sum is 1024 + 768 = 1792.
  EXPECT_EQ(x + y + bw + bh, 1024 + 768);
  EXPECT_FALSE(PlatformWindow_ShowMessageBox("nobody reads this"));
  EXPECT_TRUE(PlatformWindow_SetCursor(3));
  EXPECT_FALSE(PlatformWindow_SetCursor(16));
  // Slot 16 was refused, and the cursor set before it stays.
  EXPECT_EQ(w.cursor, 3);

  PlatformWindow_Destroy();
  EXPECT_FALSE(PlatformWindow_Exists());
  PlatformWindow_GetClientSize(&cw, &ch);
  // cw held 1024 before this call, so the 0 was written by it.
  EXPECT_EQ(cw, 0);
}

TEST(NullWindow, EventsAndKeyStateStillWork) {
  NullWindowScope scope;
  ASSERT_TRUE(PlatformWindow_Create("", -1, -1, 10, 10, 0));
  PlatformWindow_ClearKeyState();
  PlatformWindow_PostEvent(WindowEvent::Key(true, 'A'));
  PlatformWindow_PostEvent(WindowEvent::Key(true, VK_SHIFT, false, /*right=*/true));
  PlatformWindow_PostEvent(WindowEvent::Of(WindowEventKind::Close));
  WindowEvent e;
  ASSERT_TRUE(PlatformWindow_NextEvent(&e));
  EXPECT_EQ(e.kind, WindowEventKind::KeyDown);
  EXPECT_EQ(e.key, 'A');
  EXPECT_TRUE(PlatformWindow_KeyDown('A'));
  // Posting does not touch the key state; it moves when NextEvent hands the event out. A is down
  // already, while Shift still waits in the queue.
  EXPECT_FALSE(PlatformWindow_KeyDown(VK_SHIFT));  // not taken yet
  ASSERT_TRUE(PlatformWindow_NextEvent(&e));
  EXPECT_TRUE(PlatformWindow_KeyDown(VK_RSHIFT));
  // The event names plain Shift with its right side set. That marks both the right key and the
  // sideless code as held, but not the left one.
  EXPECT_TRUE(PlatformWindow_KeyDown(VK_SHIFT));
  EXPECT_FALSE(PlatformWindow_KeyDown(VK_LSHIFT));
  EXPECT_EQ(PlatformWindow_ModifierMask(), 1);
  ASSERT_TRUE(PlatformWindow_NextEvent(&e));
  EXPECT_EQ(e.kind, WindowEventKind::Close);
  EXPECT_FALSE(PlatformWindow_NextEvent(&e));
  PlatformWindow_ClearKeyState();
  EXPECT_FALSE(PlatformWindow_KeyDown('A'));
  EXPECT_FALSE(PlatformWindow_KeyDown(VK_SHIFT));
}

TEST(NullWindow, LeavingItPutsTheSdlBackEndBackWithAnEmptyQueue) {
  WindowBackend* sdl = PlatformWindow_Backend();
  {
    NullWindowScope scope;
    // Left waiting on purpose when the scope ends.
    PlatformWindow_PostEvent(WindowEvent::Of(WindowEventKind::Close));
  }
  EXPECT_EQ(PlatformWindow_Backend(), sdl);
  WindowEvent e;
  PlatformWindow_DiscardEvents();
  EXPECT_FALSE(PlatformWindow_NextEvent(&e));
}

}  // namespace
