// Straight-line and potential-field planning against solid walls.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "../Collision/CollisionFixture.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Motion/MotionPlan.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "support/BuiltinCall.h"

namespace {

// Object 0 plans (32x32 box, origin in the middle: x-16 .. x+15), object 1 is
// a solid wall, object 2 a non-solid prop.
class MotionPlanTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    Obj(0, "mover");
    Obj(1, "wall", OBJECT_FLAG_SOLID);
    Obj(2, "prop");
    Link();
    m_room->m_width = 640;
    m_room->m_height = 480;
    Path_Init();
    Function_Free();
    Function_Game_Register();
  }
  void TearDown() override {
    MotionPlan_SetPotentialSettings(30, 10, 3, true);
    Function_Free();
    Path_Free();
    CollisionFixture::TearDown();
  }
  // A wall ten times as tall as the mover, centred on (x, y).
  CInstance* TallWall(float x, float y) {
    CInstance* w = Make(1, x, y);
    w->SetImageYScale(10);
    return w;
  }
};

TEST_F(MotionPlanTest, LinearStepAnswersReachedEvenWhenBlocked) {
  CInstance* me = Make(0, 100, 100);
  TallWall(132, 100);  // left edge 116: one pixel right is blocked
  EXPECT_EQ(CallBuiltinReal("mp_linear_step", {101, 100, 4, 0}, me, me), 1.0);
  EXPECT_EQ(me->m_x, 100.0f);
  // A step that does not reach moves stepsize towards the goal and sets the direction.
  EXPECT_EQ(CallBuiltinReal("mp_linear_step", {100, 0, 4, 0}, me, me), 0.0);
  EXPECT_FLOAT_EQ(me->m_y, 96.0f);
  EXPECT_FLOAT_EQ(me->m_direction, 90.0f);
  // At the goal exactly: reached, nothing moves.
  EXPECT_EQ(CallBuiltinReal("mp_linear_step", {100, 96, 4, 0}, me, me), 1.0);
  // A non-solid prop blocks only with checkall, or as the named object.
  Make(2, 100, 61);  // box 45..76: a step from 96 to 92 touches it
  EXPECT_EQ(CallBuiltinReal("mp_linear_step", {100, 0, 4, 1}, me, me), 0.0);
  EXPECT_FLOAT_EQ(me->m_y, 96.0f);
  EXPECT_EQ(CallBuiltinReal("mp_linear_step_object", {100, 0, 4, 2}, me, me), 0.0);
  EXPECT_FLOAT_EQ(me->m_y, 96.0f);
  EXPECT_EQ(CallBuiltinReal("mp_linear_step_object", {100, 0, 4, 1}, me, me), 0.0);
  EXPECT_FLOAT_EQ(me->m_y, 92.0f);
}

TEST_F(MotionPlanTest, LinearPathStopsBeforeAWallAndRestoresTheInstance) {
  CInstance* me = Make(0, 100, 100);
  me->SetDirection(45);
  TallWall(200, 100);  // left edge 184: the mover's right edge may reach 183 (x 168)
  const int32_t path = Path_Add();
  EXPECT_EQ(CallBuiltinReal("mp_linear_path", {static_cast<double>(path), 300, 100, 10, 0}, me, me), 0.0);
  const CPath* p = Path_Data(path);
  ASSERT_EQ(p->GetNumber(), 7);  // 100, 110, ..., 160
  EXPECT_EQ(p->GetPoint(0)->x, 100.0f);
  EXPECT_EQ(p->GetPoint(6)->x, 160.0f);
  EXPECT_EQ(me->m_x, 100.0f);
  EXPECT_FLOAT_EQ(me->m_direction, 45.0f);
  // Open ground: the path ends at the goal.
  EXPECT_EQ(CallBuiltinReal("mp_linear_path", {static_cast<double>(path), 100, 75, 10, 0}, me, me), 1.0);
  ASSERT_EQ(p->GetNumber(), 4);
  EXPECT_EQ(p->GetPoint(3)->y, 75.0f);
  EXPECT_EQ(CallBuiltinReal("mp_linear_path", {static_cast<double>(path), 100, 75, 0, 0}, me, me), 0.0);
  EXPECT_EQ(p->GetNumber(), 4);
  EXPECT_THROW(CallBuiltinReal("mp_linear_path", {static_cast<double>(path + 3), 100, 75, 10, 0}, me, me), QBTSLException);
  EXPECT_EQ(Error_LastReport().message.find("Trying to assign to a non-existing path."), 0u);
}

TEST_F(MotionPlanTest, PotentialStepTurnsOnTheSpotUntilAWayOpens) {
  CInstance* me = Make(0, 100, 100);  // facing right (0)
  TallWall(132, 100);                 // left edge 116: every step with a rightward part is blocked
  EXPECT_EQ(CallBuiltinReal("mp_potential_step", {0, 100, 4, 0}, me, me), 0.0);  // goal straight behind
  EXPECT_FLOAT_EQ(me->m_direction, 30.0f);
  EXPECT_EQ(me->m_x, 100.0f);
  EXPECT_EQ(CallBuiltinReal("mp_potential_step", {0, 100, 4, 0}, me, me), 0.0);
  EXPECT_FLOAT_EQ(me->m_direction, 60.0f);
  EXPECT_EQ(me->m_y, 100.0f);
  // Straight up is within 30 degrees now and free: the first such try is taken.
  EXPECT_EQ(CallBuiltinReal("mp_potential_step", {0, 100, 4, 0}, me, me), 0.0);
  EXPECT_FLOAT_EQ(me->m_direction, 90.0f);
  EXPECT_FLOAT_EQ(me->m_x, 100.0f);
  EXPECT_FLOAT_EQ(me->m_y, 96.0f);

  // Without turning on the spot nothing changes when no direction works.
  CallBuiltinReal("mp_potential_settings", {30, 10, 3, 0}, nullptr, nullptr);
  CInstance* boxed = Make(0, 300, 300);
  boxed->SetDirection(180);
  TallWall(268, 300);
  EXPECT_EQ(CallBuiltinReal("mp_potential_step", {400, 300, 4, 0}, boxed, boxed), 0.0);
  EXPECT_FLOAT_EQ(boxed->m_direction, 180.0f);
  EXPECT_EQ(boxed->m_x, 300.0f);
}

TEST_F(MotionPlanTest, PotentialSettingsAreAtLeastOne) {
  CallBuiltinReal("mp_potential_settings", {0, 0, 0, 0}, nullptr, nullptr);
  EXPECT_EQ(g_PotentialSettings.maxrot, 1.0f);
  EXPECT_EQ(g_PotentialSettings.rotstep, 1.0f);
  EXPECT_EQ(g_PotentialSettings.ahead, 1.0f);
  EXPECT_FALSE(g_PotentialSettings.onspot);
  CallBuiltinReal("mp_potential_settings", {45, 5, 2, 1}, nullptr, nullptr);
  EXPECT_EQ(g_PotentialSettings.maxrot, 45.0f);
  EXPECT_TRUE(g_PotentialSettings.onspot);
}

TEST_F(MotionPlanTest, PotentialPaths) {
  CInstance* me = Make(0, 100, 100);
  const int32_t path = Path_Add();
  Path_Data(path)->AddPoint(1, 2, 3);
  const double p = path;
  // A factor below 1 leaves the path alone.
  EXPECT_EQ(CallBuiltinReal("mp_potential_path", {p, 200, 100, 4, 0.5, 0}, me, me), 0.0);
  ASSERT_EQ(Path_Data(path)->GetNumber(), 1);
  // Open ground straight ahead: 100, 104, ..., 196, then the goal.
  EXPECT_EQ(CallBuiltinReal("mp_potential_path", {p, 200, 100, 4, 2, 0}, me, me), 1.0);
  EXPECT_EQ(Path_Data(path)->GetNumber(), 26);
  EXPECT_EQ(Path_Data(path)->GetPoint(25)->x, 200.0f);
  EXPECT_EQ(me->m_x, 100.0f);
  EXPECT_EQ(me->m_direction, 0.0f);
  // Walled in on the right and the left: it turns on the spot, goes up and
  // down the corridor, and gives up once the path is too long or stalls.
  TallWall(132, 100);
  TallWall(68, 100);
  EXPECT_EQ(CallBuiltinReal("mp_potential_path", {p, 300, 100, 4, 3, 0}, me, me), 0.0);
  EXPECT_GT(Path_Data(path)->GetNumber(), 1);
  EXPECT_EQ(me->m_x, 100.0f);
  EXPECT_EQ(me->m_y, 100.0f);
}

// A NaN step is refused, and so is a step of 0 or less for the paths: the
// steps leave the instance where it is, the paths leave the path alone and
// return (a NaN step once simulated forever).
TEST_F(MotionPlanTest, NaNStepsAndPathStepsOfZeroOrLessAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  CInstance* me = Make(0, 100, 100);
  const int32_t path = Path_Add();
  Path_Data(path)->AddPoint(1, 2, 3);
  const double p = path;
  struct Case {
    const char* name;
    std::vector<double> args;
  };
  const Case cases[] = {
      {"mp_linear_step", {200, 100, nan, 0}},
      {"mp_potential_step", {200, 100, nan, 0}},
      {"mp_linear_path", {p, 200, 100, nan, 0}},
      {"mp_linear_path", {p, 200, 100, -inf, 0}},
      {"mp_linear_path", {p, 200, 100, 0, 0}},
      {"mp_potential_path", {p, 200, 100, nan, 2, 0}},
      {"mp_potential_path", {p, 200, 100, -1, 2, 0}},
      {"mp_potential_path", {p, 200, 100, 4, nan, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallBuiltinReal(c.name, c.args, me, me), 0.0);
    EXPECT_EQ(me->m_x, 100.0f);
    EXPECT_EQ(me->m_y, 100.0f);
    EXPECT_EQ(Path_Data(path)->GetNumber(), 1);
  }
}

// An infinite step reaches the goal in one step: the steps move there and
// answer 1; the paths hold the start and the goal and put the instance back.
TEST_F(MotionPlanTest, AnInfiniteStepReachesTheGoalInOneStep) {
  const double inf = std::numeric_limits<double>::infinity();
  const int32_t path = Path_Add();
  const double p = path;
  for (const char* step : {"mp_linear_step", "mp_potential_step"}) {
    SCOPED_TRACE(step);
    CInstance* me = Make(0, 100, 100);
    EXPECT_EQ(CallBuiltinReal(step, {200, 150, inf, 0}, me, me), 1.0);
    EXPECT_EQ(me->m_x, 200.0f);
    EXPECT_EQ(me->m_y, 150.0f);
  }
  struct Case {
    const char* name;
    std::vector<double> args;
  };
  const Case paths[] = {
      {"mp_linear_path", {p, 200, 150, inf, 0}},
      {"mp_potential_path", {p, 200, 150, inf, 2, 0}},
  };
  for (const Case& c : paths) {
    SCOPED_TRACE(c.name);
    CInstance* me = Make(0, 100, 100);
    EXPECT_EQ(CallBuiltinReal(c.name, c.args, me, me), 1.0);
    EXPECT_EQ(me->m_x, 100.0f);
    EXPECT_EQ(me->m_y, 100.0f);
    ASSERT_EQ(Path_Data(path)->GetNumber(), 2);
    EXPECT_EQ(Path_Data(path)->GetPoint(1)->x, 200.0f);
    EXPECT_EQ(Path_Data(path)->GetPoint(1)->y, 150.0f);
  }
}

}  // namespace
