// Movement commands against solid and non-solid instances in a running room.
#include <gtest/gtest.h>

#include <vector>

#include "../Collision/CollisionFixture.h"
#include "Files/Code/Function.h"
#include "Files/Collision/CollisionBuiltins.h"
#include "Files/Collision/CollisionQueries.h"
#include "Files/Motion/Motion_Move.h"
#include "Platform/Random.h"
#include "support/AssetFixture.h"
#include "support/BuiltinCall.h"

namespace {

// Object 0 moves (32x32 box, origin in the middle: x-16 .. x+15), object 1
// is a solid wall, object 2 a non-solid obstacle.
class MotionMovementTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    Obj(0, "mover");
    Obj(1, "wall", OBJECT_FLAG_SOLID);
    Obj(2, "prop");
    Link();
    m_room->m_width = 640;
    m_room->m_height = 480;
    Function_Free();
    Motion_RegisterFunctions();
  }
  void TearDown() override {
    Function_Free();
    CollisionFixture::TearDown();
  }
  // A wall ten times as tall as the mover, centred on (x, y).
  CInstance* TallWall(float x, float y) {
    CInstance* w = Make(1, x, y);
    w->SetImageYScale(10);
    return w;
  }
};

TEST_F(MotionMovementTest, BounceAgainstAWallFlipsOnlyHSpeed) {
  CInstance* me = Make(0, 100, 100);
  TallWall(135, 100);  // left edge 119: one step right touches it
  me->SetHSpeed(4);
  me->SetVSpeed(2);
  CallBuiltinReal("move_bounce_solid", {0}, me, me);
  EXPECT_EQ(me->m_hspeed, -4.0f);
  EXPECT_EQ(me->m_vspeed, 2.0f);
  // A non-solid instance is no obstacle for the solid form, but is for the all form.
  CInstance* other = Make(0, 300, 100);
  Make(2, 335, 100);
  other->SetHSpeed(4);
  Command_MoveBounce(other, false, false);
  EXPECT_EQ(other->m_hspeed, 4.0f);
  Command_MoveBounce(other, false, true);
  EXPECT_EQ(other->m_hspeed, -4.0f);
}

TEST_F(MotionMovementTest, BounceIntoACornerFlipsBoth) {
  CInstance* me = Make(0, 100, 100);
  Make(1, 135, 135);  // only the diagonal step touches it
  me->SetHSpeed(4);
  me->SetVSpeed(4);
  Command_MoveBounce(me, false, false);
  EXPECT_EQ(me->m_hspeed, -4.0f);
  EXPECT_EQ(me->m_vspeed, -4.0f);
}

TEST_F(MotionMovementTest, BounceFromInsideAWallGoesBackFirst) {
  CInstance* me = Make(0, 100, 100);
  TallWall(130, 100);
  me->m_xprevious = 60;
  me->m_yprevious = 100;
  me->SetHSpeed(4);
  Command_MoveBounce(me, false, false);
  EXPECT_EQ(me->m_x, 60.0f);
  EXPECT_EQ(me->m_hspeed, 4.0f);  // free from where it went back to
}

TEST_F(MotionMovementTest, AdvancedBounce) {
  CInstance* me = Make(0, 100, 100);
  me->SetDirection(30);
  me->SetSpeed(4);
  Command_MoveBounce(me, true, false);
  EXPECT_EQ(me->m_direction, 30.0f);  // open space: unchanged

  CInstance* facing = Make(0, 300, 100);
  TallWall(332, 100);  // touching on the right
  facing->SetDirection(0);
  facing->SetSpeed(4);
  Command_MoveBounce(facing, true, false);
  EXPECT_EQ(facing->m_direction, 180.0f);
  EXPECT_EQ(facing->m_speed, 4.0f);
}

TEST_F(MotionMovementTest, MoveContact) {
  CInstance* me = Make(0, 100, 100);
  TallWall(200, 100);  // left edge 184
  CallBuiltinReal("move_contact_solid", {0, 0}, me, me);
  EXPECT_LT(me->m_x, 200.0f);
  EXPECT_TRUE(Command_PlaceFree(me, me->m_x, me->m_y));
  EXPECT_FALSE(Command_PlaceFree(me, me->m_x + 1, me->m_y));
  // maxdist limits the steps; maxdist 0 allows at most 1000.
  CInstance* open = Make(0, 100, 300);
  Command_MoveContact(open, 180, 25, false);
  EXPECT_EQ(open->m_x, 75.0f);
  Command_MoveContact(open, 270, 0, false);
  EXPECT_EQ(open->m_y, 1300.0f);
  // Starting inside a solid instance nothing moves.
  CInstance* stuck = Make(0, 200, 100);
  Command_MoveContact(stuck, 0, 0, false);
  EXPECT_EQ(stuck->m_x, 200.0f);
}

TEST_F(MotionMovementTest, MoveOutsideStopsAtTheFirstFreePlace) {
  CInstance* me = Make(0, 100, 100);
  Make(2, 110, 100);  // non-solid: only the all form sees it (right edge 125)
  Command_MoveOutside(me, 0, 100, false);
  EXPECT_EQ(me->m_x, 100.0f);
  CallBuiltinReal("move_outside_all", {0, 100}, me, me);
  EXPECT_TRUE(Command_PlaceEmpty(me, me->m_x, me->m_y, -3));
  EXPECT_FALSE(Command_PlaceEmpty(me, me->m_x - 1, me->m_y, -3));
  EXPECT_LT(me->m_x, 200.0f);
  // maxdist caps the moves even when still not free.
  CInstance* deep = Make(0, 400, 100);
  TallWall(400, 100);
  Command_MoveOutside(deep, 90, 5, true);
  EXPECT_EQ(deep->m_y, 95.0f);
}

TEST_F(MotionMovementTest, MoveSnapAndTowardsPoint) {
  CInstance* me = Make(0, 13, 24);
  CallBuiltinReal("move_snap", {0, 16}, me, me);
  EXPECT_EQ(me->m_x, 13.0f);
  EXPECT_EQ(me->m_y, 32.0f);  // 1.5 rounds to 2
  me->SetPosition(13, 40);
  Command_MoveSnap(me, 0, 16);
  EXPECT_EQ(me->m_y, 32.0f);  // 2.5 rounds to even

  me->SetPosition(0, 0);
  CallBuiltinReal("move_towards_point", {30, 40, 5}, me, me);
  EXPECT_FLOAT_EQ(me->m_hspeed, 3.0f);
  EXPECT_FLOAT_EQ(me->m_vspeed, 4.0f);
  EXPECT_EQ(me->m_speed, 5.0f);
}

TEST_F(MotionMovementTest, MoveWrap) {
  struct Case {
    float x, y, margin, wantX, wantY;
  } cases[] = {
      {640.5f, 10, 0, 0.5f, 10},  {640, 480, 0, 640, 480}, {-1, -1, 0, 639, 479},
      {-11, 10, 10, 649, 10},     {-10, 10, 10, -10, 10},  {100, 491, 10, 100, -9},
  };
  CInstance* me = Make(0, 0, 0);
  for (const Case& c : cases) {
    me->SetPosition(c.x, c.y);
    CallBuiltinReal("move_wrap", {1, 1, c.margin}, me, me);
    EXPECT_EQ(me->m_x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(me->m_y, c.wantY) << c.x << "," << c.y;
  }
  me->SetPosition(-5, -5);
  Command_MoveWrap(me, false, true, 0);
  EXPECT_EQ(me->m_x, -5.0f);
  EXPECT_EQ(me->m_y, 475.0f);
}

TEST_F(MotionMovementTest, WrapBySpriteGoesByTheScaledSprite) {
  SpriteFixture_SetSize(kSquare, 32, 32);
  CInstance* me = Make(0, -1, 10);
  me->SetHSpeed(-2);
  me->SetImageXScale(2);
  Command_WrapBySprite(me, true, true);
  EXPECT_EQ(me->m_x, 640.0f - 1.0f + 64.0f);
  me->SetPosition(650, 10);
  me->SetHSpeed(2);
  Command_WrapBySprite(me, true, false);
  EXPECT_EQ(me->m_x, 650.0f - 640.0f - 64.0f);
  // Moving away from the edge it crossed: nothing happens.
  me->SetPosition(700, 10);
  me->SetHSpeed(-2);
  Command_WrapBySprite(me, true, false);
  EXPECT_EQ(me->m_x, 700.0f);
}

TEST_F(MotionMovementTest, MoveRandomFindsFreeSnappedPlaces) {
  Random_SetSeed(1234);
  CInstance* me = Make(0, 100, 100);
  for (int i = 0; i < 20; ++i) {
    CallBuiltinReal("move_random", {8, 8}, me, me);
    EXPECT_GE(me->m_x, 16.0f);
    EXPECT_LT(me->m_x, 640.0f - 15.0f);
    EXPECT_GE(me->m_y, 16.0f);
    EXPECT_EQ(static_cast<int>(me->m_x) % 8, 0);
    EXPECT_EQ(static_cast<int>(me->m_y) % 8, 0);
  }
}

TEST_F(MotionMovementTest, MoveRandomInAFullRoomStays) {
  CInstance* cover = Make(1, 320, 240);
  cover->SetImageXScale(30);
  cover->SetImageYScale(30);
  CInstance* me = Make(0, 100, 100);
  Command_MoveRandom(me, 0, 0);
  EXPECT_EQ(me->m_x, 100.0f);
  EXPECT_EQ(me->m_y, 100.0f);
}

TEST_F(MotionMovementTest, MoveRandomWithABoxAsWideAsTheRoom) {
  // A 32-pixel box in a room 31 wide: the horizontal span is 0.
  m_room->m_width = 31;
  Random_SetSeed(5);
  CInstance* me = Make(0, 100, 100);
  Command_MoveRandom(me, 0, 0);
  EXPECT_EQ(me->m_x, 16.0f);
  EXPECT_GE(me->m_y, 16.0f);
}

}  // namespace

namespace {

// instance_position_list registers four arguments and reads the fifth
// (ordered) only when it is given.
TEST_F(MotionMovementTest, InstancePositionListWithItsRegisteredArguments) {
  Collision_RegisterFunctions();
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("instance_position_list", &id));
  const char* name;
  BuiltinRoutine routine;
  int32_t argc;
  Function_GetInfo(id, &name, &routine, &argc);
  EXPECT_EQ(argc, 4);
  CInstance* far = Make(2, 140, 100);
  CInstance* near = Make(2, 110, 100);
  const int32_t list = DsList_Create();
  CallBuiltinReal("instance_position_list", {125, 100, 2, static_cast<double>(list)}, nullptr, nullptr);
  ASSERT_NE(DS_List(list)->GetItem(1), nullptr);
  EXPECT_EQ(DS_List(list)->GetItem(2), nullptr);
  EXPECT_EQ(DS_List(list)->GetItem(0)->val, static_cast<double>(far->m_id));  // in the order found
  const int32_t ordered = DsList_Create();
  // Nearest to (124, 100) first: the one made second.
  CallBuiltinReal("instance_position_list", {124, 100, 2, static_cast<double>(ordered), 1}, nullptr, nullptr);
  ASSERT_NE(DS_List(ordered)->GetItem(1), nullptr);
  EXPECT_EQ(DS_List(ordered)->GetItem(0)->val, static_cast<double>(near->m_id));
  EXPECT_EQ(DS_List(ordered)->GetItem(1)->val, static_cast<double>(far->m_id));
}

}  // namespace
