// The world's step: sub-steps, pause, path followers, placement of bodies
// and the copy-back to instances, gravity.
#include "Files/Object/Event.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Main.h"
#include "Platform/EngineSettings.h"
#include "PhysicsTestFixture.h"

namespace {

using PhysicsWorldStep = PhysicsTest;

// Where a body falling from rest under gravity g ends after the given steps
// (the library's semi-implicit integration).
void Fall(std::initializer_list<float> steps, float g, float* v, float* p) {
  *v = *p = 0;
  // The speed is updated before the position, so the position already uses the new speed. Two
  // steps of 1/60 at g = 10 give v = 0.3333 and p = 0.00278 + 0.00556 = 0.00833; swapping the two
  // lines would give 0.00278.
  for (float h : steps) {
    *v += h * g;
    *p += h * *v;
  }
}

TEST_F(PhysicsWorldStep, SubStepsCutTheFrameIntoStepsOfTheUpdateSpeed) {
  // A frame lasts updateSpeed / stepsPerSecond update steps. 60 / 45 = 1.333 gives one whole step
  // and a third of one, while 30 / 60 = 0.5 gives a single half step.
  struct Case {
    int32_t updateSpeed, stepsPerSecond;
    std::initializer_list<float> steps;
  } cases[] = {
      {60, 60, {1.0f / 60}},
      {60, 30, {1.0f / 60, 1.0f / 60}},
      {60, 45, {1.0f / 60, (60.0f / 45.0f - 1.0f) * (1.0f / 60)}},
      {30, 60, {0.5f * (1.0f / 30)}},
  };
  AddObject(0, "crate");
  Pairs();
  for (const Case& c : cases) {
    // A new world for each case, so each body starts at rest and the sums from Fall apply.
    MakeWorld(0.1f, c.updateSpeed);
    CInstance* a = m_room->CreateInstance(0, 0, 0);
    BindBox(a, 5, 5, 1);
    World()->Update(c.stepsPerSecond, false);
    float v, p;
    Fall(c.steps, 10.0f, &v, &p);
    EXPECT_NEAR(BodyOf(a)->GetLinearVelocity().y, v, 1e-5f) << c.updateSpeed << "/" << c.stepsPerSecond;
    EXPECT_NEAR(BodyOf(a)->GetPosition().y, p, 1e-6f) << c.updateSpeed << "/" << c.stepsPerSecond;
    EXPECT_NEAR(a->m_y, p / 0.1f, 1e-4f);
    // The previous position is the one before the step.
    EXPECT_EQ(a->m_physicsBody->m_prevY, 0.0f);
  }
  // An update speed of 0 takes no step, yet copies back.
  MakeWorld(0.1f, 0);
  CInstance* b = m_room->CreateInstance(3, 4, 0);
  BindBox(b, 5, 5, 1);
  // Moves the instance but not its body. The copy-back then returns it to x = 3, showing that the
  // body's position wins over one written to the instance.
  b->m_x = 50;
  World()->Update(60, false);
  EXPECT_EQ(BodyOf(b)->GetLinearVelocity().y, 0.0f);
  EXPECT_FLOAT_EQ(b->m_x, 3.0f);
}

class PathFollowers : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Path_Init();
  }
  // The path data stays in place until the base class has finished tearing down, and is freed
  // last.
  void TearDown() override {
    PhysicsTest::TearDown();
    Path_Free();
  }
};

TEST_F(PathFollowers, PausedWorldStillMovesThemAndZeroStepsMovesNothing) {
  AddObject(0, "lift");
  On(0, EVENT_OTHER, 8, "end");
  // A collision event between the type and itself would add "hit" to the log, so the final check
  // on the log also shows that no contact was reported.
  On(0, EVENT_COLLISION, 0, "hit");
  Pairs();
  MakeWorld(0.5f, 30);
  const int32_t path = Path_Add();
  CPath* p = Path_Data(path);
  p->SetKind(0);
  p->SetClosed(false);
  p->AddPoint(0, 0, 100);
  p->AddPoint(100, 0, 100);
  CInstance* lift = m_room->CreateInstance(0, 0, 0);
  BindBox(lift, 4, 4, 0);  // static: follows the path
  CInstance* crate = m_room->CreateInstance(0, 200, 0);
  BindBox(crate, 4, 4, 1);
  // At 10 pixels a step, the path of 100 pixels takes ten updates.
  lift->StartPath(path, 10, 1, 0, false, 0);

  World()->Update(0, true);  // nothing at all
  EXPECT_EQ(lift->m_x, 0.0f);

  World()->m_paused = true;
  World()->Update(30, true);
  EXPECT_FLOAT_EQ(lift->m_x, 10.0f);
  // The body is moved along with its instance: 10 pixels at a scale of 0.5 are 5 metres.
  EXPECT_FLOAT_EQ(BodyOf(lift)->GetPosition().x, 5.0f);
  EXPECT_EQ(BodyOf(crate)->GetPosition().y, 100.0f);  // not stepped
  // With the first update this makes ten, 100 pixels in all, so the end of the path is reached and
  // its event runs once.
  for (int i = 0; i < 9; i++) World()->Update(30, true);
  EXPECT_EQ(Log(), "end");
}

TEST_F(PhysicsWorldStep, OffsetTurnsWithTheInstanceAndComesBack) {
  AddObject(0, "arm");
  Pairs();
  MakeWorld(0.1f, 30);
  CInstance* a = m_room->CreateInstance(100, 100, 0);
  a->m_imageAngle = 90;
  // At 90 degrees the offset (10, 0) points up the screen as (0, -10). It is subtracted from the
  // instance's position, which puts the body at (100, 100 + 10).
  Bind(a, [](CPhysicsFixture* f, float s) { f->SetCircleShape(2 * s); }, 10, 0);
  const b2Vec2 pos = BodyOf(a)->GetPosition();
  EXPECT_NEAR(pos.x / 0.1f, 100.0f, 1e-3f);
  EXPECT_NEAR(pos.y / 0.1f, 110.0f, 1e-3f);
  // Instance angles are in degrees and run counter to the body's radians, so 90 becomes minus half
  // pi.
  EXPECT_NEAR(BodyOf(a)->GetAngle(), -3.1415927f / 2, 1e-6f);
  // Wiping the position means the update has to rebuild it from the body, adding the turned offset
  // back: 110 - 10 = 100.
  a->m_x = a->m_y = 0;
  World()->Update(30, false);
  EXPECT_NEAR(a->m_x, 100.0f, 1e-3f);
  EXPECT_NEAR(a->m_y, 100.0f, 1e-3f);
  EXPECT_NEAR(a->m_imageAngle, 90.0f, 1e-4f);
  EXPECT_TRUE(a->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
}

TEST_F(PhysicsWorldStep, OnlyANonZeroGravityWakesSleepers) {
  AddObject(0, "crate");
  Pairs();
  MakeWorld();
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  BindBox(a, 5, 5, 1);
  BodyOf(a)->SetAwake(false);
  // Zero gravity gives a sleeping body no reason to move, so it is left asleep. A sleeping body is
  // not integrated, so without the wake-up the new gravity below would have no effect on it.
  World()->SetGravity(0, 0);
  EXPECT_FALSE(BodyOf(a)->IsAwake());
  World()->SetGravity(0, 5);
  EXPECT_TRUE(BodyOf(a)->IsAwake());
  EXPECT_EQ(World()->m_world->GetGravity().y, 5.0f);
  // A copy keeps speed, iterations, scale and gravity, and nothing else.
  World()->m_iterations = 4;
  CPhysicsWorld* copy = CPhysicsWorld::CopyConstruct(*World());
  EXPECT_EQ(copy->m_world->GetBodyCount(), 0);
  EXPECT_EQ(copy->m_iterations, 4);
  EXPECT_EQ(copy->m_updateSpeed, 60);
  EXPECT_EQ(copy->m_world->GetGravity().y, 5.0f);
  // The room does not own the copy, so the test deletes it.
  delete copy;
}

TEST_F(PhysicsWorldStep, InstancesMarkedForDeletionLoseTheirBodyBeforeTheStep) {
  AddObject(0, "crate");
  Pairs();
  MakeWorld();
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  BindBox(a, 5, 5, 1);
  a->m_instFlags |= INSTANCE_FLAG_DELETED;
  World()->Update(60, false);
  // The pointer is cleared as well as the body destroyed, so nothing can follow it into freed
  // memory.
  EXPECT_EQ(a->m_physicsBody, nullptr);
  EXPECT_EQ(World()->m_world->GetBodyCount(), 0);
  a->m_instFlags &= ~INSTANCE_FLAG_DELETED;
}

// The motion phase of a room with a world steps the world at the room's
// speed in place of instance motion.
TEST_F(PhysicsWorldStep, TheMotionPhaseStepsTheWorldInsteadOfMoving) {
  AddObject(0, "crate");
  Pairs();
  MakeWorld(0.1f, 60);
  const bool layerMode = g_LayerMode;
  g_LayerMode = false;
  // The room runs at 30 and the world at 60, so one motion phase makes two sub-steps, the same two
  // passed to Fall below.
  m_room->m_speed = 30;
  CInstance* a = m_room->CreateInstance(0, 0, 0);
  BindBox(a, 5, 5, 1);
  CInstance* plain = m_room->CreateInstance(0, 0, 0);
  // Ordinary motion would carry this instance to x = 5. It has no body, and it stays at 0 because
  // the world's step replaces that motion for the whole room.
  plain->m_hspeed = 5;
  EXPECT_TRUE(Run_UpdateMotion(false));
  EXPECT_EQ(plain->m_x, 0.0f);
  float v, p;
  Fall({1.0f / 60, 1.0f / 60}, 10.0f, &v, &p);
  EXPECT_NEAR(BodyOf(a)->GetLinearVelocity().y, v, 1e-5f);
  // The mode is a global shared with other tests, so its old value is put back.
  g_LayerMode = layerMode;
}

}  // namespace
