// Particle types and systems without a device: the type table and what a
// particle draws from its type, emitters and their regions, and the update
// (life and spawning, motion with gravity, appearance, streams).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "Files/Code/Error.h"
#include "Files/Graphics_API/Colour.h"
#include "Files/Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Platform/Random.h"
#include "support/CaptureConsole.h"

namespace {

// Resets the particle tables before and after each test, so slot numbers start at 0 and nothing is
// left for the next fixture. The fixed seed makes the tests that draw random values repeat
// exactly.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_Init();
    Random_SetSeed(12345);
  }
  void TearDown() override { Particle_Init(); }

  // Looks the particle up afresh on each call, so no reference is held across an update that adds
  // or removes particles. The system must exist, because the pointer is dereferenced without a
  // check.
  static const Particle& At(int32_t ps, size_t i) { return ParticleSystem_Get(ps)->particles.at(i); }
  // A type that stays where it is born and lives `life` steps.
  static int32_t StillType(int32_t life) {
    const int32_t t = ParticleType_Create();
    // Equal bounds give exactly `life`, so a test can count the updates to a death.
    ParticleType_SetLife(t, life, life);
    return t;
  }
};

TEST_F(Particles, TypeSlotsAreReusedLowestFirstAndTheTableGrowsByOne) {
  EXPECT_EQ(ParticleType_Create(), 0);
  EXPECT_EQ(ParticleType_Create(), 1);
  EXPECT_EQ(ParticleType_Create(), 2);
  // A hole in the middle: the count drops to 2 while the table keeps its three slots, and the next
  // create fills slot 1 instead of growing the table. Index 3 below is therefore the first one
  // past the end.
  ParticleType_Destroy(1);
  EXPECT_FALSE(ParticleType_Exists(1));
  EXPECT_EQ(ParticleType_Count(), 2);
  EXPECT_EQ(ParticleType_Create(), 1);
  EXPECT_EQ(ParticleType_TableLength(), 3);
  EXPECT_EQ(ParticleType_Count(), 3);
  // Bad indices: setters do nothing, the test answers false.
  for (int32_t bad : {-1, 3, 1000}) {
    ParticleType_SetLife(bad, 1, 1);
    EXPECT_FALSE(ParticleType_Exists(bad));
  }
}

TEST_F(Particles, AlphaSettersAndColourWordsThatSurviveModeChangesAndClearing) {
  const int32_t t = ParticleType_Create();
  // The two-value setter fills the middle alpha with the mean of the ends: (1 + 0) / 2 = 0.5.
  ParticleType_SetAlpha2(t, 1, 0);
  const ParticleType* pt = ParticleType_Get(t);
  EXPECT_FLOAT_EQ(pt->alpha1, 1.0f);
  EXPECT_FLOAT_EQ(pt->alpha2, 0.5f);
  EXPECT_FLOAT_EQ(pt->alpha3, 0.0f);

  ParticleType_SetColourRGB(t, 10, 20, 30, 40, 50, 60);
  // Changes the mode and the first word only. The other five words keep what the RGB call stored,
  // so 20, 40 and 60 are still found at indices 1, 3 and 5.
  ParticleType_SetColour1(t, 0x123456);
  EXPECT_EQ(pt->colourMode, 0);
  EXPECT_EQ(pt->colour[0], 0x123456);
  EXPECT_EQ(pt->colour[1], 20);
  EXPECT_EQ(pt->colour[3], 40);
  EXPECT_EQ(pt->colour[5], 60);
  ParticleType_SetBlend(t, true);
  ParticleType_SetSpeed(t, 3, 4, 0, 0);
  // Clearing turns the first three colour words white and resets the motion, but the last three
  // words and the blend flag keep their old values. Code that reuses a cleared type has to set
  // those itself.
  ParticleType_Clear(t);
  EXPECT_EQ(pt->colour[0], 0xFFFFFF);
  EXPECT_EQ(pt->colour[2], 0xFFFFFF);
  EXPECT_EQ(pt->colour[3], 40);
  EXPECT_EQ(pt->colour[4], 50);
  EXPECT_EQ(pt->colour[5], 60);
  EXPECT_TRUE(pt->additive);
  EXPECT_FLOAT_EQ(pt->speedMax, 0.0f);
  EXPECT_FLOAT_EQ(pt->gravityDirection, 270.0f);

  // A new type's words 37-39 and its blend start at zero.
  const ParticleType* fresh = ParticleType_Get(ParticleType_Create());
  EXPECT_EQ(fresh->colour[3], 0);
  EXPECT_FALSE(fresh->additive);

  // Sprite and shape replace each other: setting a sprite puts the shape back to 0, and setting a
  // shape puts the sprite back to -1. `pt` was fetched before the second type was created, so
  // these reads also need a type to keep its address when the table grows.
  ParticleType_SetSprite(t, 7, false, true, true);
  EXPECT_EQ(pt->sprite, 7);
  EXPECT_EQ(pt->shape, 0);
  ParticleType_SetShape(t, PT_SHAPE_STAR);
  EXPECT_EQ(pt->sprite, -1);
  EXPECT_EQ(pt->shape, PT_SHAPE_STAR);
}

TEST_F(Particles, RangesOfLifeAndSize) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = ParticleType_Create();
  // The upper bound is excluded when the bounds differ: lives run from 10 to 19, ten values. With
  // 3000 draws the chance of missing one of them is negligible, so the exact set size can be
  // checked.
  ParticleType_SetLife(t, 10, 20);
  ParticleType_SetSize(t, 2, 1, 0, 0);  // max below min: always min
  ParticleSystem_CreateParticles(ps, 0, 0, t, 3000);
  std::set<int32_t> lives;
  for (const Particle& p : ParticleSystem_Get(ps)->particles) {
    lives.insert(p.life);
    EXPECT_FLOAT_EQ(p.size, 2.0f);
    EXPECT_EQ(p.age, 0);
  }
  EXPECT_EQ(*lives.begin(), 10);
  EXPECT_EQ(*lives.rbegin(), 19);
  EXPECT_EQ(lives.size(), 10u);

  ParticleSystem_ClearParticles(ps);
  // Equal bounds leave no range to draw from, and the result is the lower bound, 20, rather than
  // 19.
  ParticleType_SetLife(t, 20, 20);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 50);
  for (const Particle& p : ParticleSystem_Get(ps)->particles) EXPECT_EQ(p.life, 20);
}

TEST_F(Particles, ColourAndAlphaOverLife) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = StillType(4);
  ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
  ParticleType_SetAlpha3(t, 1, 0.5f, 0);
  ParticleSystem_CreateParticlesColour(ps, 0, 0, t, 0x777777, 1);
  EXPECT_EQ(At(ps, 0).colour, 0x777777);  // until the next update
  ParticleSystem_Update(ps);              // age 1 of 4: a quarter of the way from colour 1 to 2
  // The first half of a life of 4 spans two updates, so age 1 lies halfway between the first two
  // values: merge factor 0.5, and alpha 1 + (0.5 - 1) * 0.5 = 0.75.
  EXPECT_EQ(At(ps, 0).colour, Colour_Merge(0x0000FF, 0x00FF00, 0.5f));
  EXPECT_FLOAT_EQ(At(ps, 0).alpha, 0.75f);
  ParticleSystem_Update(ps);  // half life: colour 2, alpha 2
  EXPECT_EQ(At(ps, 0).colour, 0x00FF00);
  EXPECT_FLOAT_EQ(At(ps, 0).alpha, 0.5f);
  ParticleSystem_Update(ps);
  // Age 3 is halfway through the second half, between alpha 0.5 and 0. The particle is still alive
  // because its life is 4.
  EXPECT_FLOAT_EQ(At(ps, 0).alpha, 0.25f);
}

TEST_F(Particles, ADestroyedTypeFreezesItsParticlesUntilANewTypeTakesTheSlot) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = StillType(5);
  ParticleType_SetSpeed(t, 2, 2, 0, 0);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 2);
  ParticleType_Destroy(t);
  ParticleSystem_Update(ps);
  // Ageing needs no type, but motion does: the age goes up while x stays at 0 despite the speed of
  // 2 drawn at birth.
  EXPECT_EQ(At(ps, 0).age, 1);
  EXPECT_FLOAT_EQ(At(ps, 0).x, 0.0f);
  const int32_t again = ParticleType_Create();
  // The particles find their type by slot index, so the rest of the test only makes sense if the
  // new type gets the same slot.
  ASSERT_EQ(again, t);
  ParticleType_SetSpeed(again, 0, 0, 1, 0);  // the speed drawn at birth (2) grows by 1
  ParticleSystem_Update(ps);
  // The increment is applied before the move: 2 + 1 = 3, so x goes from 0 to 3 and not to 2.
  EXPECT_FLOAT_EQ(At(ps, 0).x, 3.0f);
  // Ages go on, and the particles die on their old time.
  ParticleType_Destroy(again);
  // Two updates have passed, so three more bring the age to 5, the life drawn at birth. Neither
  // the new type nor its removal changes that life.
  for (int i = 0; i < 3; ++i) ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 0);
}

TEST_F(Particles, MotionSpeedIncrementAndGravity) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t slowing = StillType(100);
  ParticleType_SetSpeed(slowing, 2, 2, -1, 0);
  ParticleSystem_CreateParticles(ps, 0, 0, slowing, 1);
  // The increment of -1 takes the speed from 2 to 1 to 0, where it is held instead of going
  // negative. Only the first update moves the particle, hence x = 1 at the end.
  const float speeds[] = {1, 0, 0};
  for (float s : speeds) {
    ParticleSystem_Update(ps);
    EXPECT_FLOAT_EQ(At(ps, 0).speed, s);
  }
  EXPECT_FLOAT_EQ(At(ps, 0).x, 1.0f);

  ParticleSystem_ClearParticles(ps);
  const int32_t falling = StillType(100);
  ParticleType_SetGravity(falling, 0.5f, 270);
  ParticleSystem_CreateParticles(ps, 0, 0, falling, 1);
  float y = 0;
  // Gravity is added before each move, so the speeds 0.5, 1.0 and 1.5 bring y to 0.5, 1.5 and 3.0.
  for (float s : {0.5f, 1.0f, 1.5f}) {
    ParticleSystem_Update(ps);
    y += s;
    EXPECT_NEAR(At(ps, 0).speed, s, 1e-5);
    EXPECT_NEAR(At(ps, 0).direction, 270.0f, 1e-3);
    EXPECT_NEAR(At(ps, 0).y, y, 1e-4);  // y grows downward
    EXPECT_NEAR(At(ps, 0).x, 0.0f, 1e-4);
  }
}

TEST_F(Particles, DeathParticlesAppearWhereTheParticleWasBornWhenItDiesAtItsFirstUpdate) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t spark = StillType(100);
  const int32_t shell = StillType(1);
  // With a life of 1 the shell dies before the motion of its first update. The speed of 5 makes
  // that visible: a shell that moved first would leave its sparks at x = 15 instead of 10.
  ParticleType_SetSpeed(shell, 5, 5, 0, 0);
  ParticleType_SetDeath(shell, 3, spark);
  ParticleSystem_CreateParticles(ps, 10, 20, shell, 1);
  ParticleSystem_Update(ps);
  ASSERT_EQ(ParticleSystem_CountParticles(ps), 3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(At(ps, i).type, spark);
    EXPECT_FLOAT_EQ(At(ps, i).x, 10.0f);
    EXPECT_FLOAT_EQ(At(ps, i).y, 20.0f);
    EXPECT_EQ(At(ps, i).age, 0);  // not visited by the pass that made it
  }
}

TEST_F(Particles, StepSpawningIsNotVisitedInTheSamePassSoACycleEnds) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t a = StillType(1000), b = StillType(1000);
  ParticleType_SetStep(a, 1, b);
  ParticleType_SetStep(b, 1, a);
  // Only the spawned type moves, so its position shows whether the motion pass reached it.
  ParticleType_SetSpeed(b, 1, 1, 0, 0);
  ParticleSystem_CreateParticles(ps, 0, 0, a, 1);
  ParticleSystem_Update(ps);
  ASSERT_EQ(ParticleSystem_CountParticles(ps), 2);
  // The spawned particle has moved once, at age 0.
  EXPECT_EQ(At(ps, 1).age, 0);
  // Ageing skips particles made in the same update, but the motion that follows covers the whole
  // list, new ones included.
  EXPECT_FLOAT_EQ(At(ps, 1).x, 1.0f);
  ParticleSystem_Update(ps);
  // Each particle spawns one of the other type per update, so the count doubles: 1, 2, 4, 8. If
  // new particles were visited in the same pass, the two types would keep feeding each other
  // without end.
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 4);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 8);
}

TEST_F(Particles, ATypeThatStepsItselfIsAnErrorAndSpawnsNothing) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = StillType(10);
  ParticleType_SetSpeed(t, 1, 1, 0, 0);
  ParticleType_SetStep(t, 2, t);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  // The error may arrive as an exception or, with suppression on, only as a report. Both are
  // accepted, and the report text is checked either way.
  bool thrown = false;
  try {
    ParticleSystem_Update(ps);
  } catch (const QBTSLException&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown || g_ErrorSuppress);
  EXPECT_NE(std::string(Error_LastReportText()).find("Error: a particle cannot spawn another of the same type"),
            std::string::npos);
  // The system is whole: one particle, aged and moved.
  ASSERT_EQ(ParticleSystem_CountParticles(ps), 1);
  // Holds even when the update throws, so the error must not cut short the ageing and motion of
  // the system.
  EXPECT_EQ(At(ps, 0).age, 1);
  EXPECT_FLOAT_EQ(At(ps, 0).x, 1.0f);
}

TEST_F(Particles, BadSystemsTypesAndEmittersPrintTheirMessages) {
  CaptureConsole console(&g_ReleaseConsole);
  const int32_t ps = ParticleSystem_Create(-1, true);
  // Type 0 does not exist here either, yet only the system message appears: the system is checked
  // first and the call ends there. The same order holds for the stream call on system 7.
  ParticleSystem_CreateParticles(ps + 1, 0, 0, 0, 1);
  ParticleSystem_CreateParticlesColour(-1, 0, 0, 0, 0, 1);
  ParticleSystem_CreateParticles(ps, 0, 0, 5, 1);
  ParticleEmitter_Stream(7, 0, 0, 1);
  ParticleEmitter_Stream(ps, 0, 0, 1);
  EXPECT_EQ(console.text,
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle type does not exist!\n"
            "part_emitter_stream :: particle system does not exist!\n"
            "part_emitter_stream :: specified emitter does not exist\n");
  // A death type that does not exist prints the creation message at each death.
  console.text.clear();
  const int32_t t = StillType(1);
  ParticleType_SetDeath(t, 2, 99);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 2);
  ParticleSystem_Update(ps);
  // Two particles die and each asks for two new ones, but the message comes once per creation
  // call, not once per requested particle: two lines, not four.
  EXPECT_EQ(std::count(console.text.begin(), console.text.end(), '\n'), 2);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 0);
  EXPECT_EQ(ParticleSystem_CountParticles(ps + 5), 0);
}

TEST_F(Particles, EmitterSlotsAreReusedAndCounted) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  EXPECT_EQ(ParticleEmitter_Create(ps + 1), -1);
  EXPECT_EQ(ParticleEmitter_Create(ps), 0);
  EXPECT_EQ(ParticleEmitter_Create(ps), 1);
  EXPECT_EQ(ParticleEmitter_Create(ps), 2);
  ParticleEmitter_Destroy(ps, 1);
  EXPECT_FALSE(ParticleEmitter_Exists(ps, 1));
  // The count takes no system argument, and it falls with a single destroy, with destroying them
  // all, and with destroying the system that owns them.
  EXPECT_EQ(ParticleEmitter_Count(), 2);
  EXPECT_EQ(ParticleEmitter_Create(ps), 1);
  EXPECT_EQ(ParticleEmitter_Count(), 3);
  ParticleEmitter_DestroyAll(ps);
  EXPECT_EQ(ParticleEmitter_Count(), 0);
  EXPECT_FALSE(ParticleEmitter_Exists(ps, 0));
  ParticleEmitter_Create(ps);
  ParticleSystem_Destroy(ps);
  EXPECT_EQ(ParticleEmitter_Count(), 0);
  EXPECT_EQ(ParticleSystem_Count(), 0);
}

TEST_F(Particles, ANegativeBurstEmitsAtMostOneAboutOnceInThatManyCalls) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = StillType(100);
  const int32_t em = ParticleEmitter_Create(ps);
  // No update runs in this test, so nothing ages or dies and each change in the count is what one
  // burst emitted.
  ParticleEmitter_SetRegion(ps, em, 0, 10, 0, 10, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
  int32_t previous = 0, ones = 0;
  for (int i = 0; i < 4000; ++i) {
    ParticleEmitter_Burst(ps, em, t, -4);
    const int32_t now = ParticleSystem_CountParticles(ps);
    EXPECT_LE(now - previous, 1);
    ones += now - previous;
    previous = now;
  }
  // One chance in 4 over 4000 calls gives about 1000 particles with a standard deviation near 27,
  // so the limits lie more than five deviations away.
  EXPECT_GT(ones, 850);
  EXPECT_LT(ones, 1150);
}

TEST_F(Particles, RegionShapesKeepEveryParticleInside) {
  struct Case {
    int32_t shape, distribution;
  } cases[] = {{PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR},  {PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN},
               {PS_SHAPE_ELLIPSE, PS_DISTR_INVGAUSSIAN}, {PS_SHAPE_DIAMOND, PS_DISTR_LINEAR},
               {PS_SHAPE_LINE, PS_DISTR_LINEAR},     {PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN}};
  const int32_t t = StillType(100);
  for (const Case& c : cases) {
    // A new system for each case keeps the particles of one shape out of the checks for the next.
    const int32_t ps = ParticleSystem_Create(-1, true);
    const int32_t em = ParticleEmitter_Create(ps);
    ParticleEmitter_SetRegion(ps, em, 100, 200, 50, 100, c.shape, c.distribution);
    ParticleEmitter_Burst(ps, em, t, 2000);
    ASSERT_EQ(ParticleSystem_CountParticles(ps), 2000);
    for (const Particle& p : ParticleSystem_Get(ps)->particles) {
      // Scaling to the unit square makes the checks independent of the region's size. The point
      // (150, 75) becomes (0.5, 0.5), the ellipse a circle of radius 0.5 (squared, 0.25), and the
      // line the diagonal u = v. The small tolerances absorb rounding of the float positions.
      const double u = (p.x - 100.0) / 100.0, v = (p.y - 50.0) / 50.0;  // 0..1 in the region
      ASSERT_GE(u, 0.0);
      ASSERT_LE(u, 1.0);
      if (c.shape == PS_SHAPE_ELLIPSE) { ASSERT_LE((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5), 0.25 + 1e-5); }
      if (c.shape == PS_SHAPE_DIAMOND) { ASSERT_LE(std::fabs(u - 0.5) + std::fabs(v - 0.5), 0.5 + 1e-5); }
      if (c.shape == PS_SHAPE_LINE) { ASSERT_NEAR(u, v, 1e-5); }
    }
    ParticleSystem_Destroy(ps);
  }
}

TEST_F(Particles, StreamsEmitEveryUpdateUntilStoppedOrDestroyed) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = StillType(100);
  ParticleType_SetSpeed(t, 4, 4, 0, 0);
  const int32_t em = ParticleEmitter_Create(ps);
  // The region is the single point (5, 7), so every start position is known in spite of the random
  // placement.
  ParticleEmitter_SetRegion(ps, em, 5, 5, 7, 7, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
  // A stream of 0 emits nothing, which is also how a running stream is stopped. The later call
  // with 3 replaces this setting.
  ParticleEmitter_Stream(ps, em, t, 0);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 0);
  ParticleEmitter_Stream(ps, em, t, 3);
  ParticleSystem_Update(ps);
  ASSERT_EQ(ParticleSystem_CountParticles(ps), 3);
  // Emitted after the motion: age 0, not moved.
  EXPECT_EQ(At(ps, 0).age, 0);
  EXPECT_FLOAT_EQ(At(ps, 0).x, 5.0f);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 6);
  // The first three particles have now moved once, from 5 to 9, while this update's three are
  // appended behind them.
  EXPECT_FLOAT_EQ(At(ps, 0).x, 9.0f);
  ParticleEmitter_Destroy(ps, em);
  // Destroying the emitter ends its stream but leaves the particles it made: the count stays at 6.
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 6);
}

TEST_F(Particles, AutomaticUpdateAndLegacyDepths) {
  const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true);
  const int32_t c = ParticleSystem_Create(-1, true);
  const int32_t t = StillType(100);
  ParticleSystem_CreateParticles(a, 0, 0, t, 1);
  ParticleSystem_CreateParticles(b, 0, 0, t, 1);
  ParticleSystem_SetAutomaticUpdate(b, false);
  ParticleSystem_UpdateAll();
  EXPECT_EQ(At(a, 0).age, 1);
  EXPECT_EQ(At(b, 0).age, 0);

  EXPECT_FLOAT_EQ(ParticleSystem_MaxDepth(), 0.0f);
  // The maximum and the next-below query together walk the depths in descending order: 50, 10,
  // -20, then the no-depth value. The comparison is strict, so passing a depth never returns that
  // same depth.
  ParticleSystem_SetDepth(a, 50);
  ParticleSystem_SetDepth(b, -20);
  ParticleSystem_SetDepth(c, 10);
  ParticleSystem_ProcessDepthChanges();  // legacy: the depths hold at once
  EXPECT_FLOAT_EQ(ParticleSystem_MaxDepth(), 50.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_NextDepthBelow(50), 10.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_NextDepthBelow(10), -20.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_NextDepthBelow(-20), PARTICLE_NO_DEPTH);
  // A system that is not drawn automatically drops out of the depth queries, so the maximum falls
  // from 50 to 10.
  ParticleSystem_SetAutomaticDraw(a, false);
  EXPECT_FLOAT_EQ(ParticleSystem_MaxDepth(), 10.0f);
  Particle_Init();
  EXPECT_FLOAT_EQ(ParticleSystem_MaxDepth(), PARTICLE_NO_DEPTH);
}

TEST_F(Particles, ValuesAtTheEdgesOfTheirRangesStayDefined) {
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t t = ParticleType_Create();
  ParticleType_SetLife(t, INT32_MAX, INT32_MAX);
  // These values are close to the largest float, so adding the increment or gravity leaves the
  // finite range. Only counts, lives and ages are checked; positions have no expected value.
  ParticleType_SetSpeed(t, 3e38f, 3e38f, 3e38f, 3e38f);
  ParticleType_SetGravity(t, 3e38f, 45);
  ParticleType_SetColourRGB(t, -5, 1000, 0, -1, -1, -1);  // words 4-6 read as unsigned
  ParticleSystem_CreateParticles(ps, 3e38f, -3e38f, t, 2);
  EXPECT_EQ(At(ps, 0).life, INT32_MAX);
  ParticleType_SetColourHSV(t, -1, -1, -1, -1, -1, -1);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  for (int i = 0; i < 3; ++i) ParticleSystem_Update(ps);
  // Two particles from before the HSV change and one after it. A life of INT32_MAX keeps them all
  // alive, and ageing must not overflow when compared with it.
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 3);
  EXPECT_EQ(At(ps, 0).age, 3);
  // This depth is far outside the range of int32_t. Nothing is checked afterwards; the calls only
  // have to return.
  ParticleSystem_SetDepth(ps, 1e30f);
  ParticleSystem_ProcessDepthChanges();
}

TEST_F(Particles, WiggleIsATriangleWave) {
  // Seed 0, multiplier 1, period 16: v = age / 4.
  const float expect[] = {-1, -0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, -0.25f};
  // The wave rises as v - 1 until v = 2 at age 8, then falls as 3 - v. Age 10 gives v = 2.5 and so
  // 0.5.
  for (int age = 0; age < 14; ++age) EXPECT_FLOAT_EQ(Particle_Wave(age, 0, 1, 16), expect[age]) << age;
  EXPECT_FLOAT_EQ(Particle_Wave(16, 0, 1, 16), -1.0f);
  // The seed shifts the phase by seed times multiplier: 3 * 4 = 12, the same place in the period
  // as age 12 with seed 0.
  EXPECT_FLOAT_EQ(Particle_Wave(0, 3, 4, 20), Particle_Wave(12, 0, 4, 20));
}

}  // namespace
