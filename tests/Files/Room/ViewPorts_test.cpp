// Window-to-room mapping: the letterbox rectangle of the application surface,
// the view search (topmost port, surfaces left out, the lowest view outside
// every port), the port scale, turned views, the way back to port space and a
// layer-mode camera. No device: the window sizes are set in the device state.
#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_MainWindow.h"
#include "Platform/EngineSettings.h"

namespace {

class ViewPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLayerMode = g_LayerMode;
    g_LayerMode = false;
    View_InitPorts();
    g_RoomDisplay = RoomDisplayDefaults();
    Window(640, 480, false);
  }
  void TearDown() override {
    if (g_RunRoom) {
      CRoom* room = g_RunRoom;
      g_RunRoom = nullptr;
      delete room;
    }
    Surface_FreeAll();
    View_InitPorts();
    g_GR = GR_DeviceState{};
    g_RoomDisplay = RoomDisplayDefaults();
    g_LayerMode = savedLayerMode;
  }

  static void Window(int w, int h, bool keepAspect) {
    g_GR.currentWidth = g_GR.backBufferWidth = w;
    g_GR.currentHeight = g_GR.backBufferHeight = h;
    g_GR.keepAspectRatio = keepAspect;
  }
  static void AppSurface(int w, int h) { Surface_SetApplicationSurface(Surface_Create(w, h, -1)); }

  CRoom* Room(int w, int h) {
    g_RunRoom = new CRoom();
    g_RunRoom->m_width = w;
    g_RunRoom->m_height = h;
    return g_RunRoom;
  }
  // A visible view of the room registered in its slot as the room drawing does.
  void View(int slot, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh, float angle = 0,
            int32_t surface = -1, int32_t camera = -1) {
    RoomView* v = g_RunRoom->m_views[slot];
    v->visible = true;
    v->surfaceId = surface;
    View_SetPort(slot, px, py, pw, ph, vx, vy, vw, vh, angle, surface, camera);
  }

  static void Map(int wx, int wy, int* rx, int* ry) { View_WindowToRoomPos(wx, wy, rx, ry); }

  bool savedLayerMode = false;
};

}  // namespace

TEST_F(ViewPorts, TheApplicationSurfaceIsLetterboxedInTheWindow) {
  const struct {
    int ww, wh, sw, sh;
    bool keep;
    int left, top, right, bottom;
  } cases[] = {
      {640, 480, 640, 480, true, 0, 0, 640, 480},
      {1280, 720, 640, 480, true, 160, 0, 1120, 720},  // wider: bars left and right
      {800, 800, 640, 480, true, 0, 100, 800, 700},    // taller: bars above and below
      {1000, 600, 320, 200, true, 20, 0, 980, 600},
      {1280, 720, 640, 480, false, 0, 0, 1280, 720},   // without the option, the whole window
  };
  for (const auto& c : cases) {
    Surface_FreeAll();
    Window(c.ww, c.wh, c.keep);
    AppSurface(c.sw, c.sh);
    int l = -1, t = -1, r = -1, b = -1;
    GR_GetAppSurfaceRect(&l, &t, &r, &b);
    EXPECT_EQ(l, c.left) << c.ww << "x" << c.wh;
    EXPECT_EQ(t, c.top) << c.ww << "x" << c.wh;
    EXPECT_EQ(r, c.right) << c.ww << "x" << c.wh;
    EXPECT_EQ(b, c.bottom) << c.ww << "x" << c.wh;
  }
}

TEST_F(ViewPorts, MousePositionsMapThroughTheLetterboxMargins) {
  Window(1280, 720, true);
  AppSurface(640, 480);
  Room(640, 480);
  View(0, 0, 0, 640, 480, 0, 0, 640, 480);
  const struct {
    int wx, wy, rx, ry;
  } cases[] = {
      {160, 0, 0, 0},        // the surface's top-left corner
      {640, 360, 320, 240},  // the window's centre
      {1119, 719, 639, 479},
      {100, 360, -40, 240},  // in the left margin: before the view's left edge
      {0, 0, -106, 0},
      {1200, 10, 693, 6},    // in the right margin
  };
  for (const auto& c : cases) {
    int rx = 0, ry = 0;
    Map(c.wx, c.wy, &rx, &ry);
    EXPECT_EQ(rx, c.rx) << c.wx << "," << c.wy;
    EXPECT_EQ(ry, c.ry) << c.wx << "," << c.wy;
  }
}

TEST_F(ViewPorts, TheTopmostViewHoldingThePointMapsIt) {
  Room(2000, 2000);
  View(0, 0, 0, 640, 480, 0, 0, 640, 480);
  View(1, 100, 100, 200, 200, 1000, 1000, 200, 200);
  int rx = 0, ry = 0;
  Map(150, 150, &rx, &ry);  // in both ports: the higher index
  EXPECT_EQ(rx, 1050);
  EXPECT_EQ(ry, 1050);
  EXPECT_EQ(View_FindAtWindowPos(150, 150), 1);
  Map(50, 60, &rx, &ry);
  EXPECT_EQ(rx, 50);
  EXPECT_EQ(ry, 60);
  EXPECT_EQ(View_FindAtWindowPos(50, 60), 0);

  // A view that draws into a surface is not looked at.
  View(1, 100, 100, 200, 200, 1000, 1000, 200, 200, 0, 3);
  Map(150, 150, &rx, &ry);
  EXPECT_EQ(rx, 150);
  EXPECT_EQ(View_FindAtWindowPos(150, 150), 0);
  // Nor is a view the room does not show, or a slot above 7.
  g_RunRoom->m_views[0]->visible = false;
  View_SetPort(9, 0, 0, 640, 480, 7, 7, 640, 480, 0, -1, -1);
  EXPECT_EQ(View_FindAtWindowPos(150, 150), -1);
}

TEST_F(ViewPorts, OutsideEveryPortTheLowestViewMapsThePoint) {
  Room(1000, 1000);
  View(0, 0, 0, 100, 100, 0, 0, 100, 100);
  View(2, 200, 0, 100, 100, 500, 0, 100, 100);
  int rx = 0, ry = 0;
  Map(150, 50, &rx, &ry);
  EXPECT_EQ(rx, 150);
  EXPECT_EQ(ry, 50);
  EXPECT_EQ(View_FindAtWindowPos(150, 50), -1);
}

TEST_F(ViewPorts, WithoutViewsThePointIsScaledByTheRoomSize) {
  int rx = 0, ry = 0;
  Map(100, 50, &rx, &ry);  // no room: the window point itself
  EXPECT_EQ(rx, 100);
  EXPECT_EQ(ry, 50);
  Room(1280, 960);
  Map(100, 50, &rx, &ry);
  EXPECT_EQ(rx, 200);
  EXPECT_EQ(ry, 100);
  EXPECT_EQ(View_FindAtWindowPos(100, 50), -1);
}

TEST_F(ViewPorts, PortScaleTurnedViewsAndTheWayBack) {
  // Two ports side by side drawn onto a surface twice their size.
  Window(1280, 480, false);
  AppSurface(1280, 480);
  Room(2000, 2000);
  View(0, 0, 0, 320, 240, 0, 0, 320, 240);
  View(1, 320, 0, 320, 240, 1000, 0, 320, 240);
  g_RoomDisplay.portScaleX = g_RoomDisplay.portScaleY = 2.0f;
  int rx = 0, ry = 0;
  Map(700, 100, &rx, &ry);  // port space (350, 50): 30 into the second port
  EXPECT_EQ(rx, 1030);
  EXPECT_EQ(ry, 50);
  g_RoomDisplay.portScaleX = g_RoomDisplay.portScaleY = 1.0f;

  // A view turned half round: the port's top-left shows the view's bottom-right.
  Window(100, 100, false);
  Surface_FreeAll();
  View(0, 0, 0, 100, 100, 0, 0, 100, 100, 180);
  View_Deactivate(1);
  g_RunRoom->m_views[1]->visible = false;
  View_WindowToRoom(0, 10, 20, &rx, &ry);
  EXPECT_EQ(rx, 90);
  EXPECT_EQ(ry, 80);

  // Room to port space.
  View(0, 0, 0, 400, 400, 100, 100, 200, 200);
  View_RoomToWindow(0, 150, 150, &rx, &ry);
  EXPECT_EQ(rx, 100);
  EXPECT_EQ(ry, 100);
  View(0, 0, 0, 400, 400, 100, 100, 200, 200, 180);
  View_RoomToWindow(0, 150, 150, &rx, &ry);
  EXPECT_EQ(rx, 300);
  EXPECT_EQ(ry, 300);
  View_RoomToWindow(40, 150.5f, 2.5f, &rx, &ry);  // no such slot: the point rounded, halves to even
  EXPECT_EQ(rx, 150);
  EXPECT_EQ(ry, 2);
}

TEST_F(ViewPorts, SlotsThatCannotMapLeaveTheOutputs) {
  Room(640, 480);
  View(0, 0, 0, 0, 480, 0, 0, 640, 480);  // an empty port
  for (int slot : {0, 1, 32, -1}) {
    int rx = 7, ry = 8;
    View_WindowToRoom(slot, 10, 10, &rx, &ry);
    EXPECT_EQ(rx, 7) << slot;
    EXPECT_EQ(ry, 8) << slot;
  }
  View_SetPort(32, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, -1);  // ignored
  EXPECT_EQ(View_GetPort(32), nullptr);
  // The mouse through a slot that cannot map: its window position.
  MainWindow_HandleEvent(WindowEvent::Mouse(WindowEventKind::MouseMove, 30, 40));
  IO_Update();  // the frame takes the cursor
  EXPECT_EQ(View_WindowMouseX(5), 30);
  EXPECT_EQ(View_WindowMouseY(5), 40);
  View(1, 0, 0, 320, 240, 100, 200, 640, 480);
  EXPECT_EQ(View_WindowMouseX(1), 160);
  EXPECT_EQ(View_WindowMouseY(1), 280);
}

TEST_F(ViewPorts, InLayerModeTheViewsCameraMapsThePoint) {
  g_LayerMode = true;
  Window(320, 240, false);
  Room(1000, 1000);
  CCamera* camera = g_CameraManager.CreateCamera();
  ASSERT_NE(camera, nullptr);
  camera->SetViewX(100);
  camera->SetViewY(50);
  camera->SetViewWidth(320);
  camera->SetViewHeight(240);
  camera->BuildOrthoView(100 + 160, 50 + 120);
  View(0, 0, 0, 320, 240, 100, 50, 320, 240, 0, -1, camera->GetId());
  int rx = 0, ry = 0;
  Map(10, 20, &rx, &ry);
  EXPECT_EQ(rx, 110);
  EXPECT_EQ(ry, 70);
  EXPECT_EQ(View_FindAtWindowPos(10, 20), 0);
  View_RoomToWindow(0, 110.5f, 70.5f, &rx, &ry);  // truncated into port space
  EXPECT_EQ(rx, 10);
  EXPECT_EQ(ry, 20);
  // A slot whose camera is gone keeps the port-relative point.
  View_SetPort(0, 0, 0, 320, 240, 0, 0, 320, 240, 0, -1, camera->GetId() + 100);
  View_WindowToRoom(0, 10, 20, &rx, &ry);
  EXPECT_EQ(rx, 10);
  EXPECT_EQ(ry, 20);
  g_CameraManager.DestroyCamera(camera->GetId());
}
