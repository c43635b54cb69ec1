// Particle systems in a running layer-mode game: one update per frame after
// the end step, depth changes applied by the deferred step, and what a room
// change does to systems and to the effects' particles.
#include <gtest/gtest.h>

#include "Files/Instance/Instance_Command.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

// Object A's event routines pass their handles and the sampled age to the test body through these;
// the create event fills the first three while Start runs.
int32_t s_kept = -1, s_temporary = -1, s_type = -1;
int32_t s_ageAtEndStep = -1;

datafile::RoomDef Room(const std::string& name, std::vector<datafile::RoomInstanceDef> instances) {
  datafile::RoomDef room;
  room.name = name;
  room.speed = 1000;
  room.instances = std::move(instances);
  return room;
}

using RunLoopParticles = RunLoopGame;

// The two systems differ in the second argument of ParticleSystem_Create: s_kept (true) must
// outlive the room change, s_temporary (false) must not. A life of 1000 keeps particles from
// expiring in the few frames run here.
TEST_F(RunLoopParticles, SystemsUpdateOncePerFrameAndLiveThroughRoomChangesAsAsked) {
  rungame::Game game;
  game.major = 2;
  game.objects.push_back(FixtureObject("A", {"create", "step", "endstep"}, [](CInstance*, CInstance*) {
    s_type = ParticleType_Create();
    ParticleType_SetLife(s_type, 1000, 1000);
    s_kept = ParticleSystem_Create(-1, true);
    s_temporary = ParticleSystem_Create(-1, false);
    ParticleSystem_CreateParticles(s_kept, 5, 5, s_type, 3);
    Effect_Create(false, EF_RING, 10, 10, 1, 0xFFFFFF);
  }));
  // Events are indexed in the order of the names given above, so 1 is the step and 2 the end step.
  game.objects[0].events[1].codeId =
      rungame::Code("A.step", [](CInstance*, CInstance*) { ParticleSystem_SetDepth(s_kept, 30); });
  game.objects[0].events[2].codeId = rungame::Code("A.endstep", [](CInstance*, CInstance*) {
    s_ageAtEndStep = ParticleSystem_Get(s_kept)->particles[0].age;
  });
  datafile::RoomInstanceDef a;
  a.objectIndex = 0;
  a.id = 100001;
  game.rooms.push_back(Room("room0", {a}));
  game.rooms.push_back(Room("room1", {}));
  Start(game);
  ASSERT_TRUE(ParticleSystem_Exists(s_kept));
  const int32_t effects = Effect_SystemIndex(false);
  EXPECT_EQ(ParticleSystem_CountParticles(effects), 1);

  ASSERT_EQ(Frames(2), 2);
  // The second frame's end step sees the age left by the first frame's update, 1; the second
  // update then makes it 2.
  EXPECT_EQ(s_ageAtEndStep, 1);  // the update comes after the end step
  EXPECT_EQ(ParticleSystem_Get(s_kept)->particles[0].age, 2);
  CLayer* layer = Layer_FindById(g_RunRoom, ParticleSystem_GetLayer(s_kept));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_depth, 30);

  // room1 has no instance of A, so the create event does not run again and s_kept still names the
  // first system.
  g_NewRoom = 1;
  Frames(1);
  ASSERT_EQ(g_RoomIndex, 1);
  EXPECT_FALSE(ParticleSystem_Exists(s_temporary));
  ASSERT_TRUE(ParticleSystem_Exists(s_kept));
  // The layer has to be looked up again in the new g_RunRoom, and the depth of 30 must have
  // carried over to it.
  layer = Layer_FindById(g_RunRoom, ParticleSystem_GetLayer(s_kept));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_depth, 30);
  EXPECT_EQ(ParticleSystem_CountParticles(s_kept), 3);
  EXPECT_TRUE(ParticleSystem_Exists(effects));
  EXPECT_EQ(ParticleSystem_CountParticles(effects), 0);  // effects never outlive their room
  Finish();
  EXPECT_EQ(ParticleSystem_Count(), 0);
  EXPECT_EQ(ParticleType_Count(), 0);
}

}  // namespace
