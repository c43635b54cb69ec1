// The arithmetic of the room drawing: port scales, the GUI transform, the
// cells of a tilemap a view can show and the tile a tile set shows, a cell's
// texture corners, the legacy depth order, the camera cache, the default view
// from the ports, and animated tilemaps that must not advance.
#include <gtest/gtest.h>

#include <string>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"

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

TEST(RoomDrawTilemap, MirrorFlipAndTurnMoveTheTextureCorners) {
  // A grid from (0.5, 0.25) with tiles 0.1 x 0.2 one step of 0.125 x 0.25
  // apart; tile 5 of 4 columns is column 1, row 1.
  TilesetTexCoords tc;
  tc.u0 = 0.5f, tc.v0 = 0.25f, tc.tileU = 0.1f, tc.tileV = 0.2f, tc.stepU = 0.125f, tc.stepV = 0.25f;
  const float L = 0.625f, R = 0.725f, T = 0.5f, B = 0.7f;
  struct Case {
    uint32_t bits;
    float u[4], v[4];  // top-left, top-right, bottom-right, bottom-left
  } cases[] = {
      {0, {L, R, R, L}, {T, T, B, B}},
      {1u << 28, {R, L, L, R}, {T, T, B, B}},               // mirrored
      {1u << 29, {L, R, R, L}, {B, B, T, T}},               // flipped
      {1u << 30, {L, L, R, R}, {B, T, T, B}},               // a quarter turn clockwise
      {(1u << 28) | (1u << 30), {R, R, L, L}, {B, T, T, B}},  // mirrored, then turned
      {(1u << 28) | (1u << 29) | (1u << 30), {R, R, L, L}, {T, B, B, T}},
  };
  for (const Case& c : cases) {
    TileCornerUV uv;
    Tilemap_CellTexCoords(tc, 4, 5, c.bits | 5u, &uv);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(uv.u[k], c.u[k]) << std::hex << c.bits << " corner " << k;
      EXPECT_FLOAT_EQ(uv.v[k], c.v[k]) << std::hex << c.bits << " corner " << k;
    }
  }
}

TEST(RoomDrawLegacy, InstancesThenParticlesThenTilesAtOneDepthAndDepthsCapped) {
  auto order = [](const std::vector<LegacyDrawn>& drawn) {
    std::string s;
    for (const LegacyDrawn& d : drawn) s += d.kind + std::to_string(static_cast<int>(d.depth)) + " ";
    return s;
  };
  struct Case {
    std::vector<float> instances, particles, tiles;
    const char* expect;
  } cases[] = {
      {{100}, {100}, {100}, "i100 p100 t100 "},
      {{}, {}, {20000}, "t11000 "},
      {{30000, 50}, {40000, 10}, {}, "p11000 i11000 i50 p10 "},
      {{200, 100, 100}, {150}, {300, 100, -5}, "t300 i200 p150 i100 i100 t100 t-5 "},
      {{}, {}, {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(order(Room_LegacyMergeOrder(c.instances, c.particles, c.tiles)), c.expect);
}

TEST(RoomDrawCameras, TheCacheKeepsSixteenViewsAndReplacesTheLeastRecentlyUsed) {
  Camera_CacheClear();
  const uint64_t keptFrame = g_FrameCounter;
  CCamera camera;
  for (int i = 0; i < CAMERA_CACHE_SIZE; ++i) {
    g_FrameCounter = 10 + static_cast<uint64_t>(i);
    camera.m_viewX = static_cast<float>(i);
    camera.m_viewWidth = 320, camera.m_viewHeight = 240;
    camera.m_view.m[12] = static_cast<float>(100 + i);
    Camera_CacheStore(&camera);
  }
  // A hit within the epsilon copies the view and stamps the entry anew.
  g_FrameCounter = 100;
  CCamera into;
  EXPECT_TRUE(Camera_CacheFind(0.000001f, 0, 320, 240, 0, &into));
  EXPECT_EQ(into.m_view.m[12], 100.0f);
  EXPECT_EQ(Camera_CacheStamp(0), 100);
  EXPECT_FALSE(Camera_CacheFind(0.5f, 0, 320, 240, 0, &into));
  EXPECT_FALSE(Camera_CacheFind(0, 0, 320, 240, 90, &into));
  // Full: the entry used least recently (view 1, stamp 11) goes.
  camera.m_viewX = 77;
  Camera_CacheStore(&camera);
  EXPECT_EQ(Camera_CacheStamp(1), 100);
  EXPECT_FALSE(Camera_CacheFind(1, 0, 320, 240, 0, &into));
  EXPECT_TRUE(Camera_CacheFind(77, 0, 320, 240, 0, &into));
  EXPECT_TRUE(Camera_CacheFind(2, 0, 320, 240, 0, &into));
  Camera_CacheClear();
  g_FrameCounter = keptFrame;
}

TEST(RoomDrawViews, TheDefaultViewCoversTheVisiblePorts) {
  CRoom room;
  room.m_width = 1000, room.m_height = 700;
  int w = 0, h = 0;
  Room_WindowSizeFromViews(&room, &w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 700);
  room.m_viewsEnabled = true;
  Room_WindowSizeFromViews(&room, &w, &h);  // no visible view: the smallest size
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  room.m_views[0]->visible = true;
  room.m_views[0]->portX = 10, room.m_views[0]->portY = 0, room.m_views[0]->portW = 300, room.m_views[0]->portH = 200;
  room.m_views[3]->visible = true;
  room.m_views[3]->portX = 0, room.m_views[3]->portY = 200, room.m_views[3]->portW = 100, room.m_views[3]->portH = 280;
  room.m_views[5]->portX = 5000, room.m_views[5]->portW = 5000;  // not visible
  Room_WindowSizeFromViews(&room, &w, &h);
  EXPECT_EQ(w, 310);
  EXPECT_EQ(h, 480);
}

TEST(RoomAnimation, TilemapsOfATileSetWithoutFrameTimeOrWithoutFrameRateStayPut) {
  Background_Clear();
  const int32_t index = Background_AddEmpty();
  CBackground* ts = Background_Data(index);
  ASSERT_NE(ts, nullptr);
  ts->m_framesPerTile = 4;
  CRoom room;
  CLayer* layer = room.AddLayer(1, 0, "tiles");
  ASSERT_NE(layer, nullptr);
  auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
  map->m_tileSet = index;
  map->m_frame = 1.5f;
  Layer_AddElement(&room, layer, map, false);
  ts->m_frameTime = 0;
  Layers_UpdateAnimatedElements(&room, 60);
  EXPECT_EQ(map->m_frame, 1.5f);
  ts->m_frameTime = 100000;  // ten frames a second
  Layers_UpdateAnimatedElements(&room, 0);
  EXPECT_EQ(map->m_frame, 1.5f);
  Layers_UpdateAnimatedElements(&room, 20);
  EXPECT_FLOAT_EQ(map->m_frame, 2.0f);
  Background_Clear();
}

}  // namespace
