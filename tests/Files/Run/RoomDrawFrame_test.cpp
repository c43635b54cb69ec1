// The room drawing frame run through the real run loop: the order of the
// draw passes, views that are not visible, and a golden picture of a legacy
// room seen through two views plus a GUI mark, compared pixel for pixel with
// the picture the test paints itself from the same squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Platform/MemoryManager.h"
#include "support/DeviceSkip.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr uint32_t kRoomColour = 0x402010;  // 0xBBGGRR
constexpr int kBox = 16;

uint32_t BoxColour(int32_t id) { return 0xFF000000u | ((static_cast<uint32_t>(id) * 0x9E3779B1u) & 0x00FFFFFFu); }

// A square of whole pixels in the current view.
void Square(float x, float y, int size, uint32_t colour) {
  const float x1 = x + static_cast<float>(size), y1 = y + static_cast<float>(size);
  auto* v = static_cast<GR_Vertex16*>(GR_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
  ASSERT_NE(v, nullptr);
  v[0] = {x, y, 0, colour};
  v[1] = {x1, y, 0, colour};
  v[2] = {x1, y1, 0, colour};
  v[3] = {x, y, 0, colour};
  v[4] = {x1, y1, 0, colour};
  v[5] = {x, y1, 0, colour};
}

void BoxDraw(CInstance* self, CInstance*) { Square(self->m_x, self->m_y, kBox, BoxColour(self->m_id)); }
// The GUI mark lies in window pixels (the GUI follows the 640 x 480 surface).
void MarkGUI(CInstance*, CInstance*) { Square(600, 440, 20, 0xFF00FFFFu); }

class RoomDrawFrame : public RunLoopGame {
 protected:
  void SetUp() override {
    RunLoopGame::SetUp();
    GR_Matrices_Init();
  }
  void TearDown() override {
    RunLoopGame::TearDown();
    GR_Matrices_Init();
  }

  // A legacy room with a controller (object 0) and boxes (object 1).
  static rungame::Game Game(bool viewsVisible) {
    rungame::Game game;
    game.objects.push_back(
        FixtureObject("controller", {"predraw", "drawbegin", "drawend", "postdraw", "drawgui"}));
    game.objects[0].events[4].codeId = rungame::Code("controller.drawgui", MarkGUI);
    game.objects.push_back(FixtureObject("box", {"draw"}));
    game.objects[1].events[0].codeId = rungame::Code("box.draw", BoxDraw);
    datafile::RoomDef room;
    room.name = "room0";
    room.width = kW;
    room.height = kH;
    room.speed = 1000;
    room.colour = static_cast<int32_t>(kRoomColour);
    room.viewsEnabled = true;
    // Both views show the room's left half: the right port repeats the left.
    for (int i = 0; i < 2; ++i) {
      datafile::RoomViewDef v;
      v.visible = viewsVisible;
      v.viewX = 0, v.viewY = 0, v.viewW = kW / 2, v.viewH = kH;
      v.portX = i * kW / 2, v.portY = 0, v.portW = kW / 2, v.portH = kH;
      room.views.push_back(v);
    }
    datafile::RoomInstanceDef controller;
    controller.objectIndex = 0;
    controller.id = 100001;
    room.instances.push_back(controller);
    const int spots[3][2] = {{10, 10}, {100, 200}, {300, 460}};
    for (int i = 0; i < 3; ++i) {
      datafile::RoomInstanceDef box;
      box.objectIndex = 1;
      box.id = 100002 + i;
      box.x = spots[i][0];
      box.y = spots[i][1];
      room.instances.push_back(box);
    }
    game.rooms.push_back(room);
    return game;
  }
};

TEST_F(RoomDrawFrame, PassesRunInOrderOncePerVisibleView) {
  Start(Game(true));
  ASSERT_EQ(g_Running, 1);
  rungame::g_Log.clear();
  ASSERT_EQ(Frames(1), 1);
  EXPECT_EQ(rungame::Joined(),
            "controller.predraw@100001 "
            "controller.drawbegin@100001 box.draw@100004 box.draw@100003 box.draw@100002 controller.drawend@100001 "
            "controller.drawbegin@100001 box.draw@100004 box.draw@100003 box.draw@100002 controller.drawend@100001 "
            "controller.postdraw@100001 controller.drawgui@100001");
}

TEST_F(RoomDrawFrame, WithNoVisibleViewNoViewIsDrawn) {
  Start(Game(false));
  ASSERT_EQ(g_Running, 1);
  rungame::g_Log.clear();
  ASSERT_EQ(Frames(1), 1);
  EXPECT_EQ(rungame::Joined(), "controller.predraw@100001 controller.postdraw@100001 controller.drawgui@100001");
}

TEST_F(RoomDrawFrame, TheLastFrameIsThePictureOfItsSquares) {
  Start(Game(true));
  ASSERT_EQ(g_Running, 1);
  ASSERT_EQ(Frames(3), 3);
  if (!g_GR.device || g_GR.device->IsNull()) SKIP_WITHOUT_DEVICE() << "no OpenGL device here: nothing is drawn";
  int w = 0, h = 0;
  uint8_t* pixels = GR_ReadPixels(kW, kH, 0, 0, &w, &h);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);

  // The expected picture: the room colour, each box in both halves, the GUI mark.
  std::vector<uint32_t> expected(static_cast<size_t>(kW) * kH, 0xFF000000u | kRoomColour);
  auto paint = [&](int x0, int y0, int size, uint32_t colour) {
    for (int y = y0; y < y0 + size && y < kH; ++y)
      for (int x = x0; x < x0 + size && x < kW; ++x) expected[static_cast<size_t>(y) * kW + x] = colour;
  };
  const int spots[3][2] = {{10, 10}, {100, 200}, {300, 460}};
  for (int i = 0; i < 3; ++i) {
    // A box that crosses the left view's right edge is cut there.
    const int x = spots[i][0], y = spots[i][1], cut = std::min(kBox, kW / 2 - x);
    for (int half = 0; half < 2; ++half)
      for (int dy = 0; dy < kBox; ++dy)
        for (int dx = 0; dx < cut; ++dx) paint(half * kW / 2 + x + dx, y + dy, 1, BoxColour(100002 + i));
  }
  paint(600, 440, 20, 0xFF00FFFFu);

  int wrong = 0, first = -1;
  for (int p = 0; p < kW * kH; ++p) {
    const uint32_t c = expected[static_cast<size_t>(p)];
    const uint8_t want[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                             static_cast<uint8_t>(c >> 24)};
    if (std::memcmp(pixels + 4 * p, want, 4) != 0) {
      if (first < 0) first = p;
      ++wrong;
    }
  }
  MEM_FREE(pixels);
  EXPECT_EQ(wrong, 0) << "first wrong pixel at " << (first % kW) << "," << (first / kW);
}

}  // namespace
