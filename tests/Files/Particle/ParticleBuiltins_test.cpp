// The part_* and effect_* built-ins as scripts call them, and the legacy
// effects: their systems and types, the speed factor and what each makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/Random.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"

namespace {

RValue Num(double d) { return RValue_MakeReal(d); }
RValue Text(const char* s) {
  RValue v;
  RValue_Init(&v);
  RValue_SetString(&v, s);
  return v;
}

class ParticleBuiltins : public ::testing::Test {
 protected:
  // Function_Free comes first so that the function table holds nothing but the particle built-ins,
  // which the total of 64 further down relies on. Particle_Init restarts the numbering, so the
  // first type and the first system of a test are both 0. The fixed seed makes the random draws
  // repeatable.
  void SetUp() override {
    Function_Free();
    Particle_RegisterFunctions();
    Particle_Init();
    Random_SetSeed(3);
  }
  // Undoes the globals that single tests set. The rooms belong to the test bodies and are gone by
  // now, so g_RunRoom must not keep its value for the next test.
  void TearDown() override {
    Particle_Init();
    Function_Free();
    g_RunRoom = nullptr;
    g_LayerMode = false;
    g_Fps = 0;
  }
  // Reduces a built-in's answer to a number. An answer that is not a real becomes -1000, which no
  // test expects, so a wrong kind of result fails the comparison. The number is copied out before
  // RValue_Free.
  static double Call(const char* name, std::vector<RValue> args = {}) {
    RValue r = CallBuiltinReleasing(name, std::move(args));
    const double d = r.Kind() == VALUE_REAL ? r.val : -1000;
    RValue_Free(&r);
    return d;
  }
};

TEST_F(ParticleBuiltins, EveryNameIsRegisteredWithItsArgumentCount) {
  struct Row {
    const char* name;
    int32_t count;
  } rows[] = {{"part_type_color", 4},          {"part_type_colour3", 4},       {"part_type_alpha", 4},
              {"part_system_create_layer", 2}, {"part_emitter_region", 8},     {"part_type_color_hsv", 7},
              {"part_particles_create_color", 6}, {"effect_clear", 0},         {"part_type_orientation", 6}};
  for (const Row& r : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(r.name, &id)) << r.name;
    // Starts at -2, which no row expects, so a Function_GetInfo that wrote nothing would be
    // noticed.
    int32_t count = -2;
    Function_GetInfo(id, nullptr, nullptr, &count);
    EXPECT_EQ(count, r.count) << r.name;
  }
  // The total changes whenever a built-in is added to or removed from Particle_RegisterFunctions,
  // and must then be changed here too.
  EXPECT_EQ(Function_GetCount(), 64);
}

TEST_F(ParticleBuiltins, TypesSystemsAndParticlesThroughTheirBuiltins) {
  const double t = Call("part_type_create");
  EXPECT_EQ(t, 0);
  EXPECT_EQ(Call("part_type_exists", {Num(t)}), 1);
  EXPECT_EQ(Call("part_type_exists", {Num(5)}), 0);
  // part_type_color is part_type_colour3.
  Call("part_type_color", {Num(t), Num(1), Num(2), Num(3)});
  const ParticleType* pt = ParticleType_Get(0);
  EXPECT_EQ(pt->colourMode, 2);
  EXPECT_EQ(pt->colour[2], 3);
  Call("part_type_alpha2", {Num(t), Num(1), Num(0)});
  // Two alphas set three: the middle one is put halfway, (1 + 0) / 2 = 0.5.
  EXPECT_FLOAT_EQ(pt->alpha2, 0.5f);
  Call("part_type_destroy", {Num(t)});
  // The freed slot is used again, so the new type is 0 as well. The particle calls below pass that
  // 0 as their type.
  EXPECT_EQ(Call("part_type_create"), 0);

  const double ps = Call("part_system_create");
  Call("part_particles_create", {Num(ps), Num(1), Num(2), Num(0), Num(5)});
  EXPECT_EQ(Call("part_particles_count", {Num(ps)}), 5);
  Call("part_particles_create_color", {Num(ps), Num(1), Num(2), Num(0), Num(0xABCDEF), Num(1)});
  // New particles go to the end of the vector, so back() is the one just made. The colour is the
  // fifth argument and the number of particles the sixth.
  EXPECT_EQ(ParticleSystem_Get(0)->particles.back().colour, 0xABCDEF);
  const double em = Call("part_emitter_create", {Num(ps)});
  EXPECT_EQ(Call("part_emitter_exists", {Num(ps), Num(em)}), 1);
  Call("part_emitter_region", {Num(ps), Num(em), Num(0), Num(10), Num(0), Num(10), Num(0), Num(0)});
  Call("part_emitter_burst", {Num(ps), Num(em), Num(0), Num(4)});
  // 5 plain particles, 1 coloured one and 4 from the burst make 10.
  EXPECT_EQ(Call("part_particles_count", {Num(ps)}), 10);
  Call("part_system_destroy", {Num(ps)});
  // Once the system is destroyed its id still gives plain answers: no particles, does not exist,
  // and -1 for a new emitter.
  EXPECT_EQ(Call("part_particles_count", {Num(ps)}), 0);
  EXPECT_EQ(Call("part_system_exists", {Num(ps)}), 0);
  EXPECT_EQ(Call("part_emitter_create", {Num(ps)}), -1);

  // Capturing starts only here, so the text holds the message of the one call below and can be
  // compared whole.
  CaptureConsole console(&g_ReleaseConsole);
  Call("part_particles_create", {Num(ps), Num(0), Num(0), Num(0), Num(1)});
  EXPECT_EQ(console.text, "part_particles_create :: particle system does not exist!\n");
}

TEST_F(ParticleBuiltins, LayerBuiltinsFindTheLayerByNameOrId) {
  Layers_ResetIds();
  g_LayerMode = true;
  auto room = std::make_unique<CRoom>();
  room->AddLayer(3, 10, "Sparks");
  g_RunRoom = room.get();
  // An unknown layer name gives -1, and the count below shows that no system was left behind.
  EXPECT_EQ(Call("part_system_create_layer", {Text("nothing"), Num(1)}), -1);
  EXPECT_EQ(ParticleSystem_Count(), 0);
  // The layer is called "Sparks" and asked for as "sparks": names match whatever their case.
  const double ps = Call("part_system_create_layer", {Text("sparks")});
  ASSERT_EQ(ps, 0);
  EXPECT_TRUE(ParticleSystem_Get(0)->destroyAtRoomEnd);  // without the flag: not persistent
  EXPECT_EQ(Call("part_system_get_layer", {Num(ps)}), 3);
  EXPECT_FALSE(ParticleSystem_Get(Call("part_system_create_layer", {Num(3), Num(1)}))->destroyAtRoomEnd);
  // part_system_layer answers -1 whether or not the layer exists.
  const double other = Call("part_system_create");
  // As the answer is -1 either way, only part_system_get_layer can tell whether the system moved.
  // With the unknown layer 77 it stays on layer 3.
  EXPECT_EQ(Call("part_system_layer", {Num(other), Text("Sparks")}), -1);
  EXPECT_EQ(Call("part_system_get_layer", {Num(other)}), 3);
  EXPECT_EQ(Call("part_system_layer", {Num(other), Num(77)}), -1);
  EXPECT_EQ(Call("part_system_get_layer", {Num(other)}), 3);
  // The order matters: the systems on the layer go while the room still exists, and g_RunRoom is
  // cleared before the room it points to is freed.
  Particle_Init();
  g_RunRoom = nullptr;
  room.reset();
  Layers_ResetIds();
}

TEST_F(ParticleBuiltins, TheSpeedFactorOfEffects) {
  // At 60 and 60 the factor is 30 / 60 = 0.5. It is 1 as soon as either number is 30 or less. A
  // frame rate well below the speed is used in its place, 30 / 45, but 55 is near enough to 60 to
  // leave 30 / 60.
  struct Case {
    int32_t speed, fps;
    double e;
  } cases[] = {{60, 60, 0.5}, {30, 30, 1}, {20, 60, 1}, {60, 20, 1}, {60, 45, 30.0 / 45}, {60, 55, 0.5}, {31, 31, 30.0 / 31}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Effect_SpeedFactor(c.speed, c.fps), c.e) << c.speed << " " << c.fps;
}

TEST_F(ParticleBuiltins, EffectsMakeTheirSystemsAndTypesOnceAndScaleToTheGameSpeed) {
  auto room = std::make_unique<CRoom>();
  room->m_speed = 60;
  room->m_width = 640;
  room->m_height = 480;
  g_RunRoom = room.get();
  g_Fps = 60;
  Call("effect_create_above", {Num(EF_EXPLOSION), Num(100), Num(50), Num(0), Num(0x00FF00)});
  // The first effect makes the types of all kinds at once, so a script's own type, created next,
  // gets number 35.
  EXPECT_EQ(ParticleType_Count(), 35);
  EXPECT_EQ(Call("part_type_create"), 35);
  // Both systems exist after this one call, although only the upper one was asked for.
  const int32_t above = Effect_SystemIndex(false), below = Effect_SystemIndex(true);
  ASSERT_TRUE(ParticleSystem_Exists(above));
  ASSERT_TRUE(ParticleSystem_Exists(below));
  EXPECT_FLOAT_EQ(ParticleSystem_Get(above)->depth, -100000.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(below)->depth, 100000.0f);
  const ParticleSystem* s = ParticleSystem_Get(above);
  ASSERT_EQ(s->particles.size(), 21u);
  for (size_t i = 0; i < 20; ++i) {
    // Speed and room both run at 60, so the factor is 0.5 and these are the scaled values: speed 1
    // and a life of 20 to 29 steps.
    EXPECT_FLOAT_EQ(s->particles[i].speed, 1.0f);
    EXPECT_GE(s->particles[i].life, 20);
    EXPECT_LT(s->particles[i].life, 30);
    EXPECT_EQ(s->particles[i].colour, 0x00FF00);
  }
  // The puff is made last, at index 20, and ignores the colour passed to the call.
  EXPECT_EQ(s->particles[20].colour, 0);  // the dark puff
  EXPECT_EQ(s->particles[20].life, 30);

  // Every kind and size makes particles in the chosen system; 12 makes none.
  struct Kind {
    int32_t kind, size;
    size_t count;
  } kinds[] = {{EF_RING, 1, 1}, {EF_ELLIPSE, 2, 1}, {EF_FIREWORK, 0, 75}, {EF_FIREWORK, 2, 250}, {EF_SMOKE, 1, 11},
               {EF_SMOKEUP, 2, 16}, {EF_STAR, 0, 1}, {EF_SPARK, 5, 1}, {EF_FLARE, 2, 1}, {EF_CLOUD, 0, 1},
               {EF_RAIN, 2, 9}, {EF_SNOW, 0, 1}, {12, 1, 0}};
  for (const Kind& k : kinds) {
    // Emptying the system first makes each count below that of a single effect.
    Call("effect_clear");
    EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
    Call("effect_create_below", {Num(k.kind), Num(320), Num(240), Num(k.size), Num(0xFFFFFF)});
    EXPECT_EQ(static_cast<size_t>(ParticleSystem_CountParticles(below)), k.count) << k.kind;
  }
  // A star of size 0 never draws its maximum below its minimum.
  Call("effect_clear");
  Call("effect_create_below", {Num(EF_STAR), Num(0), Num(0), Num(0), Num(0xFFFFFF)});
  EXPECT_FLOAT_EQ(ParticleSystem_Get(below)->particles[0].size, 0.4f);

  // A destroyed effect system is made again; the types stay where they are.
  Call("part_system_destroy", {Num(above)});
  Call("effect_create_above", {Num(EF_RING), Num(0), Num(0), Num(1), Num(0)});
  // The index is asked for again because the new system need not have the old number.
  EXPECT_TRUE(ParticleSystem_Exists(Effect_SystemIndex(false)));
  // The 35 effect types plus the script's own one. A second set of effect types would have made it
  // 71.
  EXPECT_EQ(ParticleType_Count(), 36);

  // Without a room, rain and snow make nothing.
  g_RunRoom = nullptr;
  // The star from above is still in this system and would spoil the count of 0.
  Call("effect_clear");
  Call("effect_create_below", {Num(EF_RAIN), Num(0), Num(0), Num(1), Num(0)});
  EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
}

}  // namespace
