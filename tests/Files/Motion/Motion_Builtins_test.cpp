// The geometry tests of the game family, and the game family's built-ins
// reached through the built-in table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_GameGeometry.h"
#include "Files/Path/Path_Main.h"
#include "Platform/EngineSettings.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

TEST(MotionGeometry, PointInRectangle) {
  struct Case {
    float px, py, x1, y1, x2, y2;
    int want;
  } cases[] = {
      {5, 5, 0, 0, 10, 10, 1},     {0, 0, 0, 0, 10, 10, 1},     {10, 10, 0, 0, 10, 10, 1},
      {10.001f, 5, 0, 0, 10, 10, 0}, {5, -0.5f, 0, 0, 10, 10, 0},
      // Not reordered: with x1 > x2 nothing is inside.
      {5, 5, 10, 0, 0, 10, 0},     {10, 5, 10, 0, 0, 10, 0},    {0, 5, 10, 0, 0, 10, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInRectangle(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.want) << c.px << "," << c.py;
}

TEST(MotionGeometry, PointInCircleAndTriangle) {
  EXPECT_EQ(PointInCircle(3, 4, 0, 0, 5), 1);  // on the circle
  EXPECT_EQ(PointInCircle(3, 4.01f, 0, 0, 5), 0);
  EXPECT_EQ(PointInCircle(0, 0, 0, 0, 0), 1);

  struct Case {
    float px, py;
    int want;
  } cases[] = {
      {0, 0, 1},    // vertex P1
      {2, 2, 1},    // inside
      {5, 0, 1},    // on the edge P1-P2
      {0, 5, 1},    // on the edge P1-P3
      {5, 5, 0},    // midpoint of the edge P2-P3 counts as outside
      {10, 0, 0},   // vertex P2 lies on that edge
      {-1, 0, 0},   // outside
      {6, 6, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PointInTriangle(c.px, c.py, 0, 0, 10, 0, 0, 10), c.want) << c.px << "," << c.py;
  // A degenerate triangle holds nothing.
  EXPECT_EQ(PointInTriangle(1, 1, 0, 0, 2, 2, 4, 4), 0);
}

TEST(MotionGeometry, RectangleInRectangle) {
  struct Case {
    float s[4], d[4];
    int want;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1},    // itself
      {{10, 10, 0, 0}, {0, 0, 10, 10}, 1},    // reordered first
      {{2, 2, 8, 8}, {0, 0, 10, 10}, 1},      // inside
      {{0, 0, 10, 10}, {2, 2, 8, 8}, 2},      // holds the destination
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 2},   // shares only an edge
      {{0, 0, 10, 10}, {10, 10, 20, 20}, 2},  // shares only a corner
      {{0, 4, 20, 6}, {8, 0, 12, 10}, 2},     // plus-shaped crossing
      {{8, 0, 12, 10}, {0, 4, 20, 6}, 2},
      {{5, 5, 15, 15}, {0, 0, 10, 10}, 2},    // overlap
      {{0, 0, 10, 10}, {11, 0, 20, 10}, 0},   // apart
      {{0, 0, 10, 10}, {0, 10.5f, 10, 20}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectangleInRectangle(c.s[0], c.s[1], c.s[2], c.s[3], c.d[0], c.d[1], c.d[2], c.d[3]), c.want)
        << c.s[0] << "," << c.s[1] << "," << c.s[2] << "," << c.s[3] << " in " << c.d[0] << "," << c.d[1] << ","
        << c.d[2] << "," << c.d[3];
}

TEST(MotionGeometry, RectangleInCircle) {
  EXPECT_EQ(RectangleInCircle(-1, -1, 1, 1, 0, 0, 5), 1);
  EXPECT_EQ(RectangleInCircle(-3, -4, 3, 4, 0, 0, 5), 1);  // corners on the circle
  EXPECT_EQ(RectangleInCircle(0, 0, 10, 10, 0, 0, 5), 2);
  EXPECT_EQ(RectangleInCircle(-10, -10, 10, 10, 0, 0, 1), 2);  // circle inside the rectangle
  EXPECT_EQ(RectangleInCircle(5, -1, 9, 1, 0, 0, 5), 2);       // touches at one point
  EXPECT_EQ(RectangleInCircle(10, 10, 20, 20, 0, 0, 5), 0);
  EXPECT_EQ(RectangleInCircle(4, 4, 20, 20, 0, 0, 5), 0);  // nearest corner just outside
}

TEST(MotionGeometry, RectangleInTriangle) {
  struct Case {
    float r[4];
    int want;
  } cases[] = {
      {{1, 1, 10, 10}, 1},        // inside
      {{40, 40, 60, 60}, 2},      // some corners inside
      {{-10, 10, 200, 20}, 2},    // a band through it, no corner inside
      {{-10, -10, 200, 200}, 2},  // holds the triangle
      {{50, 50, 60, 60}, 0},      // touches the long edge from outside
      {{-10, -10, 0, 110}, 0},    // touches the left edge from outside
      {{-10, 0, 0, 50}, 2},       // corners on the left edge count as inside
      {{200, 200, 210, 210}, 0},  // far away
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectangleInTriangle(c.r[0], c.r[1], c.r[2], c.r[3], 0, 0, 100, 0, 0, 100), c.want)
        << c.r[0] << "," << c.r[1] << "," << c.r[2] << "," << c.r[3];
}

class MotionBuiltinsTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    Link();
    Path_Init();
    Function_Free();
    Function_Game_Register();
  }
  void TearDown() override {
    Function_Free();
    Path_Free();
    InstanceFixture::TearDown();
  }
};

TEST_F(MotionBuiltinsTest, GameFamilyRegistersEachNameOnce) {
  std::set<std::string> names;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    const char* name;
    BuiltinRoutine routine;
    int32_t argc;
    Function_GetInfo(i, &name, &routine, &argc);
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  struct Row {
    const char* name;
    int32_t argc;
  } rows[] = {
      {"move_random", 2},         {"place_snapped", 2},       {"move_bounce", 1},      {"move_wrap", 3},
      {"motion_set", 2},          {"motion_add", 2},          {"path_start", 4},       {"path_end", 0},
      {"transition_define", 2},   {"transition_exists", 1},   {"sleep", 1},            {"point_in_rectangle", 6},
      {"point_in_triangle", 8},   {"point_in_circle", 5},     {"rectangle_in_rectangle", 8},
      {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7}, {"instance_exists", 1},
      {"instance_create_layer", 4}, {"instance_destroy", -1}, {"place_meeting", 3},
  };
  for (const Row& r : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(r.name, &id)) << r.name;
    const char* name;
    BuiltinRoutine routine;
    int32_t argc;
    Function_GetInfo(id, &name, &routine, &argc);
    EXPECT_EQ(argc, r.argc) << r.name;
  }
}

TEST_F(MotionBuiltinsTest, InstanceCreateIsUnknownInLayerMode) {
  const bool saved = g_LayerMode;
  g_LayerMode = true;
  Function_Free();
  Function_Game_Register();
  int32_t id = -1;
  EXPECT_FALSE(Code_Function_Find("instance_create", &id));
  EXPECT_TRUE(Code_Function_Find("instance_create_layer", &id));
  g_LayerMode = saved;
}

TEST_F(MotionBuiltinsTest, GeometryResultsAreReals) {
  RValue r = CallBuiltinWithReals("point_in_rectangle", nullptr, nullptr, {5, 5, 0, 0, 10, 10});
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(CallBuiltinWithReals("point_in_rectangle", nullptr, nullptr, {5, 5, 10, 0, 0, 10}).val, 0.0);
  EXPECT_EQ(CallBuiltinWithReals("rectangle_in_rectangle", nullptr, nullptr, {0, 0, 10, 10, 10, 0, 20, 10}).val, 2.0);
  EXPECT_EQ(CallBuiltinWithReals("rectangle_in_triangle", nullptr, nullptr, {1, 1, 10, 10, 0, 0, 100, 0, 0, 100}).val, 1.0);
  EXPECT_EQ(CallBuiltinWithReals("point_in_circle", nullptr, nullptr, {3, 4, 0, 0, 5}).val, 1.0);
  // Arguments are read in single precision: both edges round to the same float.
  EXPECT_EQ(CallBuiltinWithReals("point_in_rectangle", nullptr, nullptr, {0.1, 0, 0.1000000001, 0, 1, 1}).val, 1.0);
  EXPECT_EQ(CallBuiltinWithReals("transition_define", nullptr, nullptr, {1, 2}).val, -1.0);
  EXPECT_EQ(CallBuiltinWithReals("transition_exists", nullptr, nullptr, {1}).val, -1.0);
  CallBuiltinWithReals("sleep", nullptr, nullptr, {0});
}

TEST_F(MotionBuiltinsTest, PlaceSnappedMotionAndPaths) {
  CInstance* me = m_room->CreateInstance(32, 17, 0);
  EXPECT_EQ(CallBuiltinWithReals("place_snapped", me, me, {16, 0}).val, 1.0);
  EXPECT_EQ(CallBuiltinWithReals("place_snapped", me, me, {16, 16}).val, 0.0);
  EXPECT_EQ(CallBuiltinWithReals("place_snapped", me, me, {0, 17.0005}).val, 1.0);  // within 0.001

  CallBuiltinWithReals("motion_set", me, me, {90, 5});
  EXPECT_EQ(me->m_hspeed, 0.0f);
  EXPECT_EQ(me->m_vspeed, -5.0f);
  CallBuiltinWithReals("motion_add", me, me, {270, 5});
  EXPECT_EQ(me->m_speed, 0.0f);

  const int32_t path = Path_Add();
  Path_Data(path)->AddPoint(10, 20, 100);
  Path_Data(path)->AddPoint(110, 20, 100);
  CallBuiltinWithReals("path_start", me, me, {static_cast<double>(path), 25, 0, 1});  // absolute
  EXPECT_EQ(me->m_x, 10.0f);
  EXPECT_EQ(me->m_y, 20.0f);
  EXPECT_EQ(me->m_pathState->pathScale, 1.0f);
  EXPECT_TRUE(me->AdvancePath() == false);
  EXPECT_EQ(me->m_x, 35.0f);
  CallBuiltinWithReals("path_end", me, me, {});
  EXPECT_EQ(me->m_pathState->pathIndex, -1);
  // Without a self instance the motion built-ins do nothing.
  CallBuiltinWithReals("motion_set", nullptr, nullptr, {0, 1});
  CallBuiltinWithReals("move_random", nullptr, nullptr, {0, 0});
}

}  // namespace
