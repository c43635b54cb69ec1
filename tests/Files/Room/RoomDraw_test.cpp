// The arithmetic of the room drawing: port scales, the GUI transform, the
// cells of a tilemap a view can show and the tile a tile set shows.
#include <gtest/gtest.h>

#include "Files/Background/Background_Class.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"

namespace {

TEST(RoomDrawPorts, TwoPortsSideBySideScaleOntoTheSurface) {
  CRoom room;
  *room.m_views[0] = RoomView();
  room.m_views[0]->visible = true;
  room.m_views[0]->portX = 0, room.m_views[0]->portY = 0, room.m_views[0]->portW = 320, room.m_views[0]->portH = 240;
  room.m_views[1]->visible = true;
  room.m_views[1]->portX = 320, room.m_views[1]->portY = 0, room.m_views[1]->portW = 320, room.m_views[1]->portH = 240;
  float sx = 0, sy = 0;
  Room_ComputePortScale(&room, 1280, 480, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, 2.0f);
  EXPECT_FLOAT_EQ(sy, 2.0f);
  // The first view's viewport on the surface.
  EXPECT_EQ(static_cast<int>(static_cast<float>(room.m_views[0]->portW) * sx), 640);
  EXPECT_EQ(static_cast<int>(static_cast<float>(room.m_views[0]->portH) * sy), 480);

  // No visible view: the scales stay 1 rather than dividing by an empty extent.
  room.m_views[0]->visible = room.m_views[1]->visible = false;
  Room_ComputePortScale(&room, 1280, 480, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, 1.0f);
  EXPECT_FLOAT_EQ(sy, 1.0f);
}

TEST(RoomDrawGUI, TheGUIFollowsTheSurfaceScaledIntoTheWindow) {
  g_RoomDisplay = RoomDisplayDefaults();
  GUITransform t = GUI_ComputeTransform(1280, 720, 1280, 720, -1, -1, 640, 360);
  EXPECT_FLOAT_EQ(t.scaleX, 2.0f);
  EXPECT_FLOAT_EQ(t.scaleY, 2.0f);
  EXPECT_FLOAT_EQ(t.offsetX, -640.0f);
  EXPECT_FLOAT_EQ(t.offsetY, -360.0f);
  // A set GUI size wins over the surface's.
  t = GUI_ComputeTransform(1280, 720, 1280, 720, 320, 180, 640, 360);
  EXPECT_FLOAT_EQ(t.scaleX, 4.0f);
  // Maximised: the given scales, the offsets from the window's centre.
  g_RoomDisplay.guiMaximised = true;
  g_RoomDisplay.guiMaximiseScaleX = 3.0f;
  g_RoomDisplay.guiMaximiseScaleY = 1.5f;
  g_RoomDisplay.guiMaximiseOffsetX = 10.0f;
  t = GUI_ComputeTransform(1281, 720, 1280, 720, -1, -1, 640, 360);
  EXPECT_FLOAT_EQ(t.scaleX, 3.0f);
  EXPECT_FLOAT_EQ(t.scaleY, 1.5f);
  EXPECT_FLOAT_EQ(t.offsetX, -640.0f + 10.0f);
  EXPECT_FLOAT_EQ(t.offsetY, -360.0f);
  g_RoomDisplay = RoomDisplayDefaults();
}

TEST(RoomDrawViews, ALegacyViewFollowsWithinItsBordersTheRoomAndItsSpeed) {
  struct Case {
    float viewX, viewW;
    int32_t border, speed;
    float px;
    float expectX;
  } cases[] = {
      {0, 640, 320, -1, 1000, 680},    // width at most twice the border: centred
      {0, 300, 32, -1, 400, 132},      // past the right border
      {500, 300, 32, -1, 510, 478},    // past the left border
      {100, 300, 32, -1, 200, 100},    // inside the borders: stays
      {0, 300, 32, -1, 1990, 1700},    // clamped to the room's right edge
      {500, 300, 32, -1, 5, 0},        // clamped to the left edge
      {0, 300, 32, 0, 1000, 0},        // speed 0: no horizontal move
      {0, 300, 32, 10, 1000, 10},      // at most the speed
  };
  for (const Case& c : cases) {
    RoomView v;
    v.viewX = c.viewX;
    v.viewW = c.viewW;
    v.hborder = c.border;
    v.hspeed = c.speed;
    v.viewY = 0;
    v.viewH = 100;
    Room_FollowView(&v, c.px, 50, 2000, 100);
    EXPECT_FLOAT_EQ(v.viewX, c.expectX) << c.viewX << " " << c.px;
    EXPECT_FLOAT_EQ(v.viewY, 0);
  }
}

TEST(RoomDrawTilemap, OnlyTheCellsTheViewCanShowAreVisited) {
  struct Case {
    VisibleArea area;
    float ox, oy;
    int32_t c0, c1, r0, r1;
  } cases[] = {
      {{0, 0, 320, 240}, 0, 0, 0, 21, 0, 16},
      {{-100, -50, 100, 100}, 0, 0, 0, 7, 0, 7},
      {{1500, 1500, 2000, 2000}, 0, 0, 93, 100, 93, 100},
      {{0, 0, 320, 240}, 32.5f, 16, 0, 19, 0, 15},
      {{0, 0, 320, 240}, 5000, 0, 0, 0, 0, 16},
  };
  for (const Case& c : cases) {
    int32_t c0, c1, r0, r1;
    Tilemap_VisibleCells(c.area, c.ox, c.oy, 16, 16, 100, 100, &c0, &c1, &r0, &r1);
    EXPECT_EQ(c0, c.c0) << c.area.left;
    EXPECT_EQ(c1 <= c0 ? c0 : c1, c.c1 <= c.c0 ? c0 : c.c1) << c.area.left;
    EXPECT_EQ(r0, c.r0) << c.area.top;
    EXPECT_EQ(r1, c.r1) << c.area.top;
  }
  // Cells of no size visit nothing.
  int32_t c0, c1, r0, r1;
  Tilemap_VisibleCells({0, 0, 320, 240}, 0, 0, 0, 16, 100, 100, &c0, &c1, &r0, &r1);
  EXPECT_EQ(c1 - c0, 0);
}

TEST(RoomDrawTilemap, IndicesAtOrBeyondTheTileCountShowNothing) {
  // Three tiles of two frames: tile t at frame f shows word f + 2 t.
  const uint32_t table[6] = {0, 0, 5, 6, 7, 0};
  CBackground ts;
  ts.m_tileCount = 3;
  ts.m_framesPerTile = 2;
  ts.m_tileTable = reinterpret_cast<const uint8_t*>(table);
  EXPECT_EQ(Tileset_ShownTile(&ts, 1, 0), 5);
  EXPECT_EQ(Tileset_ShownTile(&ts, 1, 1), 6);
  EXPECT_EQ(Tileset_ShownTile(&ts, 2, 0), 7);
  EXPECT_EQ(Tileset_ShownTile(&ts, 2, 1), 0);   // an entry of 0 is empty
  EXPECT_EQ(Tileset_ShownTile(&ts, 0, 0), 0);   // index 0 is empty
  EXPECT_EQ(Tileset_ShownTile(&ts, 3, 0), 0);   // at the tile count
  EXPECT_EQ(Tileset_ShownTile(&ts, 0x7FFFF, 0), 0);
  EXPECT_EQ(Tileset_ShownTile(&ts, 1, 2), 0);   // a frame past the table
  ts.m_framesPerTile = 0;
  EXPECT_EQ(Tileset_ShownTile(&ts, 1, 0), 0);
  ts.m_tileTable = nullptr;
}

}  // namespace
