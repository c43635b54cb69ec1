// The frame's engine sections as the profiler sees them when the main loop of
// a fixture game runs with profiling on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Files/Debug/Profiler.h"
#include "support/ProfilerSections.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

using RunLoopProfiler = RunLoopGame;

TEST_F(RunLoopProfiler, EveryPhaseOfTheFrameIsASection) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"create", "step", "draw"}));
  datafile::RoomDef room;
  room.name = "room0";
  room.speed = 1000;
  datafile::RoomInstanceDef at;
  at.objectIndex = 0;
  at.id = 100001;
  room.instances.push_back(at);
  game.rooms.push_back(room);
  Start(game);
  ASSERT_TRUE(CProfiler::Initialised());
  CProfiler::SetEnabled(true);
  Frames(2);
  const std::set<std::string> entered = ProfilerSectionsInTree();
  CProfiler::SetEnabled(false);
  // The sections of a frame of a room without sprites, physics or particles'
  // own systems: every phase the frame step runs, the drawing and the wait.
  for (const char* name : {"DoAStep", "HandleStep", "HandleAlarm", "HandleMouse", "HandleInstanceMovement",
                           "HandleOther", "HandleCollision", "UpdateActiveLists", "ParticleSystem_UpdateAll",
                           "DrawRoom", "DrawTheRoom", "Start_Frame", "End_Frame", "SoundTick", "RoomSpeedSync"})
    EXPECT_EQ(entered.count(name), 1u) << name;
  // Never entered: named in the table only.
  for (const char* name : {"GraphicsFlush", "ProcessMessages", "Mainloop_Process", "RoundTrip", "ProfileCode",
                           "TickDebugger"})
    EXPECT_EQ(entered.count(name), 0u) << name;
}

}  // namespace
