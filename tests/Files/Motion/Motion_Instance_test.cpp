// Instance motion: speed and direction coupling, friction and gravity,
// motion_add, and following a path with each end action.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Path/Path_Main.h"
#include "support/InstanceFixture.h"

namespace {

class MotionInstanceTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "mover");
    Link();
    Path_Init();
    inst = m_room->CreateInstance(0, 0, 0);
  }
  void TearDown() override {
    Path_Free();
    InstanceFixture::TearDown();
  }
  // A straight open path through the points, speed factor 100 at each.
  static int32_t StraightPath(std::initializer_list<std::pair<float, float>> points) {
    const int32_t index = Path_Add();
    CPath* p = Path_Data(index);
    p->SetKind(0);
    p->SetClosed(false);
    for (auto [x, y] : points) p->AddPoint(x, y, 100.0f);
    return index;
  }
  CInstance* inst = nullptr;
};

TEST_F(MotionInstanceTest, DirectionAndSpeedFollowHAndVSpeed) {
  struct Case {
    float h, v, direction, speed;
  } cases[] = {
      {0, 3, 270, 3}, {-2, 0, 180, 2}, {0, -1.5f, 90, 1.5f}, {0, 0, 0, 0}, {3, -4, 53.130100f, 5}, {1, 1, 315, 1.4142135f},
  };
  for (const Case& c : cases) {
    inst->m_hspeed = c.h;
    inst->m_vspeed = c.v;
    inst->UpdateDirection();
    EXPECT_NEAR(inst->m_direction, c.direction, 1e-4) << c.h << "," << c.v;
    EXPECT_FLOAT_EQ(inst->m_speed, c.speed) << c.h << "," << c.v;
  }
  // The setters keep the pair consistent.
  inst->SetHSpeed(0);
  inst->SetVSpeed(3);
  EXPECT_EQ(inst->m_direction, 270.0f);
  EXPECT_EQ(inst->m_speed, 3.0f);
}

TEST_F(MotionInstanceTest, HAndVSpeedFollowDirectionAndSnapToIntegers) {
  struct Case {
    float direction, speed, h, v;
  } cases[] = {{90, 5, 0, -5}, {180, 2, -2, 0}, {270, 4, 0, 4}, {0, 7, 7, 0}, {45, 2, 1.4142135f, -1.4142135f}};
  for (const Case& c : cases) {
    inst->m_direction = c.direction;
    inst->m_speed = c.speed;
    inst->UpdateSpeeds();
    EXPECT_FLOAT_EQ(inst->m_hspeed, c.h) << c.direction;
    EXPECT_FLOAT_EQ(inst->m_vspeed, c.v) << c.direction;
    // Snapped values are exact, never a negative zero.
    if (c.h == 0) {
      EXPECT_FALSE(std::signbit(inst->m_hspeed)) << c.direction;
    }
    if (c.v == 0) {
      EXPECT_FALSE(std::signbit(inst->m_vspeed)) << c.direction;
    }
  }
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
}

TEST_F(MotionInstanceTest, FrictionSlowsAndStopsWithoutReversing) {
  inst->SetDirection(0);
  inst->SetSpeed(0.3f);
  inst->m_friction = 0.5f;
  inst->ApplyFrictionGravity();
  EXPECT_EQ(inst->m_speed, 0.0f);
  EXPECT_EQ(inst->m_hspeed, 0.0f);
  EXPECT_EQ(inst->m_vspeed, 0.0f);

  inst->SetSpeed(2);
  inst->ApplyFrictionGravity();
  EXPECT_EQ(inst->m_speed, 1.5f);
  EXPECT_EQ(inst->m_hspeed, 1.5f);

  // A negative speed is slowed towards 0 as well.
  inst->SetSpeed(-2);
  inst->ApplyFrictionGravity();
  EXPECT_EQ(inst->m_speed, -1.5f);
  EXPECT_EQ(inst->m_hspeed, -1.5f);
}

TEST_F(MotionInstanceTest, GravityAccumulatesAndTurnsTheDirection) {
  inst->m_gravity = 1;
  inst->m_gravityDirection = 270;
  inst->ApplyFrictionGravity();
  inst->ApplyFrictionGravity();
  EXPECT_EQ(inst->m_vspeed, 2.0f);
  EXPECT_NEAR(inst->m_hspeed, 0.0f, 1e-6);  // cos 270 in float radians is not exactly 0
  EXPECT_EQ(inst->m_direction, 270.0f);
  EXPECT_EQ(inst->m_speed, 2.0f);
  // A sideways start bends downwards.
  inst->m_vspeed = 0;
  inst->m_hspeed = 1;
  inst->ApplyFrictionGravity();
  EXPECT_EQ(inst->m_direction, 315.0f);
}

TEST_F(MotionInstanceTest, AddMotionAddsVectors) {
  inst->AddMotion(0, 3);
  inst->AddMotion(90, 4);
  EXPECT_FLOAT_EQ(inst->m_hspeed, 3.0f);
  EXPECT_FLOAT_EQ(inst->m_vspeed, -4.0f);
  EXPECT_EQ(inst->m_speed, 5.0f);  // snapped
  inst->AddMotion(180, 3);
  EXPECT_EQ(inst->m_direction, 90.0f);
}

TEST_F(MotionInstanceTest, StartPathRelativeAbsoluteAndRefused) {
  const int32_t path = StraightPath({{10, 20}, {110, 20}});
  inst->SetPosition(50, 60);
  inst->StartPath(path, 4, 1, 0, true, 0);
  EXPECT_EQ(inst->m_pathState->pathIndex, path);
  EXPECT_EQ(inst->m_pathState->pathPosition, 0.0f);
  EXPECT_EQ(inst->m_pathState->pathStartX, 50.0f);
  EXPECT_EQ(inst->m_x, 50.0f);

  // Absolute: the instance goes to the path's start, or its end for a negative speed.
  inst->StartPath(path, 4, 1, 0, false, 0);
  EXPECT_EQ(inst->m_x, 10.0f);
  EXPECT_EQ(inst->m_y, 20.0f);
  inst->StartPath(path, -4, 1, 0, false, 0);
  EXPECT_EQ(inst->m_x, 110.0f);
  EXPECT_EQ(inst->m_pathState->pathPosition, 1.0f);
  EXPECT_EQ(inst->m_pathState->pathStartX, 10.0f);

  // A missing path, an empty path or a negative scale ends path following.
  const int32_t empty = Path_Add();
  for (auto [index, scale] : {std::pair{99, 1.0f}, std::pair{empty, 1.0f}, std::pair{path, -1.0f}}) {
    inst->StartPath(path, 4, 1, 0, true, 0);
    inst->StartPath(index, 4, scale, 0, true, 0);
    EXPECT_EQ(inst->m_pathState->pathIndex, -1) << index << " " << scale;
    EXPECT_FALSE(inst->AdvancePath());
  }
  inst->StartPath(path, 4, 1, 0, true, 0);
  inst->StartPath(-1, 0, 1, 0, false, 0);
  EXPECT_EQ(inst->m_pathState->pathIndex, -1);
}

TEST_F(MotionInstanceTest, PathStepMovesAndLeavesNoSpeed) {
  const int32_t path = StraightPath({{0, 0}, {0, 100}});
  inst->SetPosition(5, 5);
  inst->SetDirection(0);
  inst->SetSpeed(3);
  inst->StartPath(path, 25, 1, 0, true, 0);
  EXPECT_FALSE(inst->AdvancePath());
  EXPECT_EQ(inst->m_x, 5.0f);
  EXPECT_EQ(inst->m_y, 30.0f);
  EXPECT_EQ(inst->m_speed, 0.0f);
  EXPECT_EQ(inst->m_hspeed, 0.0f);
  EXPECT_EQ(inst->m_vspeed, 0.0f);
  EXPECT_EQ(inst->m_direction, 270.0f);  // points along the movement (down)
  // Scale 2 and orientation 90 turn the step: down the path becomes right on screen.
  inst->StartPath(path, 25, 2, 90, true, 0);
  inst->AdvancePath();
  EXPECT_NEAR(inst->m_x, 5.0f + 25.0f, 1e-4);  // an eighth of 100, scaled by 2
  EXPECT_NEAR(inst->m_y, 30.0f, 1e-4);
}

TEST_F(MotionInstanceTest, PathEndActions) {
  const int32_t path = StraightPath({{0, 0}, {100, 0}});
  struct Case {
    int32_t action;
    float xs[6];  // x after each of six steps of speed 25
    int ends;     // steps that reported an end
    int32_t indexAfter;
  } cases[] = {
      {0, {25, 50, 75, 100, 100, 100}, 1, -1},     // stop at the end
      {1, {25, 50, 75, 0, 25, 50}, 1, 0},         // restart from the other end
      {2, {25, 50, 75, 100, 125, 150}, 1, 0},     // continue, shifted
      {3, {25, 50, 75, 100, 75, 50}, 1, 0},       // reverse
      {7, {25, 50, 75, 100, 100, 100}, 1, -1},    // unknown actions stop at 1
  };
  for (const Case& c : cases) {
    inst->SetPosition(0, 0);
    inst->StartPath(path, 25, 1, 0, true, c.action);
    int ends = 0;
    for (int i = 0; i < 6; ++i) {
      ends += inst->AdvancePath() ? 1 : 0;
      EXPECT_NEAR(inst->m_x, c.xs[i], 1e-3) << "action " << c.action << " step " << i;
    }
    EXPECT_EQ(ends, c.ends) << "action " << c.action;
    EXPECT_EQ(inst->m_pathState->pathIndex, c.indexAfter == 0 ? path : -1) << "action " << c.action;
  }
}

TEST_F(MotionInstanceTest, RestartReportsOncePerLapAndSpeedZeroNever) {
  const int32_t path = StraightPath({{0, 0}, {100, 0}});
  inst->StartPath(path, 25, 1, 0, true, 1);
  int ends = 0;
  for (int i = 0; i < 12; ++i) ends += inst->AdvancePath() ? 1 : 0;
  EXPECT_EQ(ends, 3);

  inst->StartPath(path, 0, 1, 0, true, 1);
  ends = 0;
  for (int i = 0; i < 12; ++i) ends += inst->AdvancePath() ? 1 : 0;
  EXPECT_EQ(ends, 0);

  // Backwards with restart: from 1 down to 0 then back to 1.
  inst->SetPosition(0, 0);
  inst->StartPath(path, -50, 1, 0, true, 1);
  ends = 0;
  for (int i = 0; i < 4; ++i) ends += inst->AdvancePath() ? 1 : 0;
  EXPECT_EQ(ends, 2);
}

}  // namespace
