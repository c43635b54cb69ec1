// The window and the display on the null window and the null device: caption,
// colour and cursor; full-screen and size requests carried out by the frame
// start; a resize by the user keeping the application surface's aspect; the
// window's position, the monitors' visible areas, the display mode and the
// mouse.
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Room/ViewPorts.h"
#include "Files/Run/Run_MainWindow.h"
#include "Linux/Window/WindowHandle.h"
#include "Platform/MemoryManager.h"
#include "support/CaptureConsole.h"
#include "support/DeviceSkip.h"
#include "support/ScriptedDisplay.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

using batchtest::BatchDevice;

class Display : public BatchDevice {
 protected:
  bool UseNullDevice() const override { return true; }
  void SetUp() override {
    BatchDevice::SetUp();
    if (!started) return;
    null = &nullWindow->backend;
    g_GR.windowChangeCountdown = 0;
  }
  void TearDown() override {
    Window_InitCursor(true);
    Window_SetColour(0);
    BatchDevice::TearDown();
  }

  // Frame starts until the window change is carried out.
  static void RunCountdown() {
    for (int i = 0; i < 12 && g_GR.windowChangeCountdown > 0; ++i) GR_D3D_RunWindowCountdown();
  }

  NullWindowBackend* null = nullptr;
};

}  // namespace

TEST_F(Display, CaptionAndColour) {
  BATCH_DEVICE_OR_SKIP();
  Window_SetCaption("Stock Line");
  EXPECT_STREQ(Window_GetCaption(), "Stock Line");
  EXPECT_EQ(null->caption, "Stock Line");
  Window_SetCaption(nullptr);
  EXPECT_STREQ(Window_GetCaption(), "");
  Window_SetColour(0x7F123456u);  // the top byte never reaches the colour
  EXPECT_EQ(Window_GetColour(), 0x123456u);
}

TEST_F(Display, CursorConstantsSelectStockCursors) {
  BATCH_DEVICE_OR_SKIP();
  Window_InitCursor(true);
  EXPECT_EQ(null->cursor, 0);
  const struct {
    int32_t constant;
    int slot;
  } table[] = {{-1, 1}, {-2, 0}, {-3, 2}, {-4, 3}, {-5, 1}, {-6, 4}, {-9, 7}, {-10, 8}, {-11, 9}, {-12, 10},
               {-13, 11}, {-18, 11}, {-19, 12}, {-20, 13}, {-21, 10}, {-22, 14}, {0, 0}};
  for (const auto& c : table) {
    Window_SetCursor(c.constant);
    EXPECT_EQ(Window_GetCursor(), c.constant);
    EXPECT_EQ(Window_GetCurrentCursor(), c.slot) << c.constant;
    EXPECT_EQ(null->cursor, c.slot) << c.constant;
  }
  // A value outside the table is kept but shows nothing new.
  Window_SetCursor(-3);
  for (int32_t unknown : {1, -23, 1000}) {
    Window_SetCursor(unknown);
    EXPECT_EQ(Window_GetCursor(), unknown);
    EXPECT_EQ(null->cursor, 2);
    EXPECT_EQ(Window_GetCurrentCursor(), 2);
  }
  // While the game hides the cursor a constant is only stored.
  Window_InitCursor(false);
  EXPECT_EQ(null->cursor, 1);
  Window_SetCursor(-3);
  EXPECT_EQ(Window_GetCursor(), -3);
  EXPECT_EQ(null->cursor, 1);
}

TEST_F(Display, FullScreenOnAndOffKeepsTheGamesSize) {
  BATCH_DEVICE_OR_SKIP();
  Window_SetFullscreen(true);
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_EQ(g_GR.windowChangeCountdown, 1);
  EXPECT_EQ(g_GR.savedWindowedWidth, kSize);
  RunCountdown();
  EXPECT_TRUE(null->fullscreen);
  EXPECT_EQ(g_GR.currentWidth, 1024);
  EXPECT_EQ(g_GR.currentHeight, 768);
  EXPECT_EQ(Window_GetWidth(), 1024);
  EXPECT_EQ(g_GR.frameTarget->Desc().width, 1024u);
  // The same request again changes nothing.
  Window_SetFullscreen(true);
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);

  Window_SetFullscreen(false);
  RunCountdown();
  EXPECT_FALSE(null->fullscreen);
  EXPECT_EQ(g_GR.currentWidth, kSize);
  EXPECT_EQ(g_GR.currentHeight, kSize);
  EXPECT_EQ(GR_GetBackBufferWidth(), kSize);
  EXPECT_EQ(Window_GetWidth(), kSize);
  EXPECT_EQ(Window_GetHeight(), kSize);
  EXPECT_EQ(g_GR.frameTarget->Desc().height, static_cast<uint32_t>(kSize));
  EXPECT_EQ(g_GR.savedWindowedWidth, -1);
}

// The display's mode changes under the full-screen game: the window system
// gives the window the display's new size, and the picture follows it, kept
// in its aspect; out of full screen and back it has the display's size too.
TEST_F(Display, FullScreenFollowsTheDisplaysMode) {
  BATCH_DEVICE_OR_SKIP();
  g_GR.keepAspectRatio = true;
  Window_SetFullscreen(true);
  RunCountdown();
  ASSERT_EQ(g_GR.currentWidth, 1024);
  Surface_SetApplicationSurface(Surface_Create(64, 36, -1));  // 16:9
  auto picture = [] {
    int r[4] = {0, 0, 0, 0};
    GR_GetAppSurfaceRect(&r[0], &r[1], &r[2], &r[3]);
    return std::vector<int>(r, r + 4);
  };
  const struct {
    int width, height;
    WindowEventKind kind;  // what tells the window's handler
    std::vector<int> picture;
  } changes[] = {
      {800, 600, WindowEventKind::Resized, {0, 75, 800, 525}},
      {1280, 800, WindowEventKind::DisplayChanged, {0, 40, 1280, 760}},
      {720, 1280, WindowEventKind::Resized, {0, 437, 720, 842}},
  };
  for (const auto& c : changes) {
    null->screenWidth = c.width;
    null->screenHeight = c.height;
    WindowEvent e = WindowEvent::Resized(c.width, c.height);
    e.kind = c.kind;
    MainWindow_HandleEvent(e);
    EXPECT_EQ(g_GR.windowChangeCountdown, 10) << c.width;
    EXPECT_EQ(g_GR.pendingWidth, -1) << c.width;  // the windowed size stays
    RunCountdown();
    EXPECT_EQ(g_GR.currentWidth, c.width);
    EXPECT_EQ(g_GR.currentHeight, c.height);
    EXPECT_EQ(GR_GetBackBufferWidth(), c.width);
    EXPECT_EQ(g_GR.swapChain->Height(), static_cast<uint32_t>(c.height));
    EXPECT_EQ(g_GR.frameTarget->Desc().width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(Display_GetWidth(), c.width);
    EXPECT_EQ(Display_GetHeight(), c.height);
    Surface_SetApplicationSurface(Surface_Create(64, 36, -1));
    EXPECT_EQ(picture(), c.picture) << c.width << "x" << c.height;
    // The size it has now changes nothing more.
    MainWindow_HandleEvent(WindowEvent::Resized(c.width, c.height));
    EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  }

  // Windowed, a display change only reads the desktop size again.
  Window_SetFullscreen(false);
  RunCountdown();
  EXPECT_EQ(g_GR.currentWidth, kSize);
  null->screenWidth = 800;
  null->screenHeight = 600;
  MainWindow_HandleEvent(WindowEvent::Of(WindowEventKind::DisplayChanged));
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  EXPECT_EQ(Display_GetWidth(), 800);
  Window_SetFullscreen(true);
  RunCountdown();
  EXPECT_EQ(g_GR.currentWidth, 800);
  EXPECT_EQ(g_GR.currentHeight, 600);
  Surface_SetApplicationSurface(Surface_Create(64, 36, -1));
  EXPECT_EQ(picture(), (std::vector<int>{0, 75, 800, 525}));

  Window_SetFullscreen(false);
  RunCountdown();
  null->screenWidth = 1024;
  null->screenHeight = 768;
  g_GR.keepAspectRatio = false;
  g_ApplicationSurface = SURFACE_NONE;
}

TEST_F(Display, SizeRequestsCountDownToTheSwapChain) {
  BATCH_DEVICE_OR_SKIP();
  Window_SetSize(kSize, kSize);  // the size it has
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  Window_SetSize(0, 10);
  EXPECT_EQ(g_GR.pendingWidth, kSize);
  Window_SetSize(100, 80);
  EXPECT_EQ(g_GR.windowChangeCountdown, 10);
  for (int frame = 0; frame < 9; ++frame) GR_D3D_RunWindowCountdown();
  // The window has the size already; the swap chain follows at the last step.
  EXPECT_EQ(null->width, 100);
  EXPECT_EQ(null->height, 80);
  EXPECT_EQ(g_GR.swapChain->Width(), static_cast<uint32_t>(kSize));
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(g_GR.swapChain->Width(), 100u);
  EXPECT_EQ(g_GR.cachedHeight, 80);
  EXPECT_EQ(Window_GetCachedWidth(), 100);
  // A pending full-screen change is not put off by a size request.
  Window_SetFullscreen(true);
  Window_SetSize(50, 50);
  EXPECT_EQ(g_GR.windowChangeCountdown, 1);
  g_GR.fullscreen = g_GR.fullscreenActive = false;
  g_GR.windowChangeCountdown = 0;
}

TEST_F(Display, AResizedWindowLetterboxesTheApplicationSurface) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_TRUE(MainWindow_Create(kSize, kSize, GAME_OPTION_RESIZABLE | GAME_OPTION_KEEP_ASPECT, "Game"));
  g_GR.keepAspectRatio = true;
  Surface_SetApplicationSurface(Surface_Create(64, 48, -1));
  const WindowEvent size = WindowEvent::Resized(200, 100);
  MainWindow_HandleEvent(size);  // the one after creation is ignored
  EXPECT_EQ(g_GR.windowChangeCountdown, 0);
  MainWindow_HandleEvent(size);
  EXPECT_EQ(g_GR.windowChangeCountdown, 10);
  RunCountdown();
  EXPECT_EQ(g_GR.currentWidth, 200);
  EXPECT_EQ(GR_GetBackBufferHeight(), 100);
  // The display reset took the surfaces; the room's next frame makes the
  // application surface again.
  EXPECT_EQ(g_ApplicationSurface, SURFACE_NONE);
  Surface_SetApplicationSurface(Surface_Create(64, 48, -1));
  // 4:3 in 200 x 100: bars left and right, 133 wide.
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  EXPECT_EQ(left, 33);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(right, 166);
  EXPECT_EQ(bottom, 100);
  g_ApplicationSurface = SURFACE_NONE;
}

TEST_F(Display, PositionCentringAndVisibleAreas) {
  BATCH_DEVICE_OR_SKIP();
  Window_SetPosition(10, 20);
  EXPECT_EQ(Window_GetX(), 10);
  EXPECT_EQ(Window_GetY(), 20);
  Window_KeepOnScreen();
  EXPECT_EQ(Window_GetX(), (1024 - kSize) / 2);
  EXPECT_EQ(Window_GetY(), (768 - kSize) / 2);
  Window_SetRectangle(5, 6, 70, 60);
  EXPECT_EQ(Window_GetX(), 5);
  EXPECT_TRUE(g_GR.windowRectSet);
  g_GR.fullscreen = true;  // in full screen neither moves the window
  Window_SetPosition(1, 1);
  Window_KeepOnScreen();
  EXPECT_EQ(Window_GetX(), 5);
  g_GR.fullscreen = false;
  g_GR.windowChangeCountdown = 0;

  double* records = nullptr;
  ASSERT_EQ(Window_GetVisibleRects(-100, -50, 60, 40, &records), 1);
  const double partly[8] = {0, 0, 60, 40, 0, 0, 1024, 768};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(records[i], partly[i]) << i;
  MEM_FREE(records);
  ASSERT_EQ(Window_GetVisibleRects(2000, 0, 2100, 10, &records), 1);
  const double missed[8] = {0, 0, 0, 0, 0, 0, 1024, 768};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(records[i], missed[i]) << i;
  MEM_FREE(records);
  Window_SetMinWidth(100);
  Window_SetMaxHeight(300);
  EXPECT_EQ(null->minWidth, 100);
  EXPECT_EQ(null->maxHeight, 300);
  EXPECT_EQ(null->maxWidth, -1);
  Window_SetMinWidth(-1);
  Window_SetMaxHeight(-1);
}

TEST_F(Display, DisplayModeIsTheDesktops) {
  BATCH_DEVICE_OR_SKIP();
  EXPECT_EQ(Display_GetColourDepth(), 32);
  EXPECT_EQ(Display_GetFrequency(), 60);
  EXPECT_EQ(Display_GetWidth(), 1024);
  EXPECT_EQ(Display_GetHeight(), 768);
  EXPECT_TRUE(Display_TestMode(1024, 768, 60, 32));
  EXPECT_TRUE(Display_SetMode(0, 0, 0, 0));
  EXPECT_TRUE(Display_SetSize(1024, 768));
  EXPECT_FALSE(Display_SetSize(800, 600));
  EXPECT_FALSE(Display_SetFrequency(75));
  EXPECT_FALSE(Display_TestMode(0, 0, 0, 16));
  null->refreshRate = 0;  // unknown
  EXPECT_EQ(Display_GetFrequency(), -1);
  null->refreshRate = 60;
}

TEST_F(Display, TheMouseMovesOnlyWhileTheWindowIsActive) {
  BATCH_DEVICE_OR_SKIP();
  Window_SetPosition(100, 50);
  g_GR.windowActive = true;
  Window_SetMousePos(5, 6);
  EXPECT_EQ(Display_GetMouseX(), 105);
  EXPECT_EQ(Display_GetMouseY(), 56);
  Display_SetMousePos(300, 200);
  EXPECT_EQ(Display_GetMouseX(), 300);
  g_GR.windowActive = false;
  Window_SetMousePos(1, 1);
  Display_SetMousePos(1, 1);
  EXPECT_EQ(Display_GetMouseX(), 300);
  EXPECT_EQ(Display_GetMouseY(), 200);
  g_GR.windowActive = true;
}

TEST_F(Display, WindowSizeWithoutAWindowIsLogged) {
  BATCH_DEVICE_OR_SKIP();
  PlatformWindow_Destroy();
  EXPECT_EQ(Window_GetWidth(), 0);
  ASSERT_FALSE(console.lines.empty());
  EXPECT_EQ(console.lines.back(), "GetClientRect failed (0)\n");
}

// The SDL window with the OpenGL device: full screen is the desktop's
// borderless full screen, and the window comes back at the game's size.
TEST(DisplayOnSDL, FullScreenIsTheDesktopsAndComesBack) {
  CaptureConsole log(&g_ReleaseConsole);
  ScriptedDisplay display;  // keeps the message boxes
  if (!MainWindow_Create(160, 120, GAME_OPTION_RESIZABLE, "Game")) SKIP_WITHOUT_DEVICE() << "no SDL window here";
  SDL_Window* sdl = PlatformWindow_Handle()->sdl;
  ASSERT_TRUE(GR_D3D_Init(PlatformWindow_Handle(), 160, 120, 0));
  if (g_GR.device->IsNull()) {
    GR_Shutdown();
    g_GR = GR_DeviceState{};
    MainWindow_Destroy();
    SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 core context";
  }
  PlatformDisplayMode desktop;
  ASSERT_TRUE(PlatformWindow_GetDisplayMode(0, true, &desktop));

  Window_SetFullscreen(true);
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  EXPECT_EQ(g_GR.currentWidth, desktop.width);
  EXPECT_EQ(static_cast<int>(g_GR.swapChain->Width()), desktop.width);
  EXPECT_TRUE(g_GR.fullscreenActive);
  GR_BeginScene();
  EXPECT_TRUE(GR_EndFrame(true));

  Window_SetFullscreen(false);
  GR_D3D_RunWindowCountdown();
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(g_GR.swapChain->Width(), 160u);
  EXPECT_EQ(g_GR.frameTarget->Desc().height, 120u);
  GR_BeginScene();
  EXPECT_TRUE(GR_EndFrame(true));

  GR_VertexBatch_Shutdown();
  GR_Shutdown();
  g_GR = GR_DeviceState{};
  g_GRBatch = GR_BatchState{};
  MainWindow_Destroy();
}
