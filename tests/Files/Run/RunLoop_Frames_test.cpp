// Frames of a fixture game driven in-process: the room events in their order,
// the frame step's phases, room changes, persistent instances and rooms,
// restart and the game's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Timing.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

using rungame::Joined;

datafile::RoomDef Room(const std::string& name, std::vector<datafile::RoomInstanceDef> instances,
                       bool persistent = false, int32_t creationCode = -1) {
  datafile::RoomDef room;
  room.name = name;
  room.speed = 1000;
  room.persistent = persistent;
  room.creationCode = creationCode;
  room.instances = std::move(instances);
  return room;
}

datafile::RoomInstanceDef At(int32_t object, int32_t id, int32_t creationCode = -1, int32_t preCreateCode = -1) {
  datafile::RoomInstanceDef d;
  d.objectIndex = object;
  d.id = id;
  d.creationCode = creationCode;
  d.preCreateCode = preCreateCode;
  return d;
}

using RunLoopFrames = RunLoopGame;

TEST_F(RunLoopFrames, ANewRoomGivesItsEventsInOrder) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"precreate", "create", "gamestart", "roomstart"}));
  const int pre1 = rungame::Code("pre"), cc1 = rungame::Code("cc"), cc2 = rungame::Code("cc");
  static int32_t eventTypeSeen = 0;
  const int roomCode = rungame::Code("room0.code", [](CInstance*, CInstance*) { eventTypeSeen = g_CurrentEventType; });
  game.rooms.push_back(Room("room0", {At(0, 100001, cc1, pre1), At(0, 100002, cc2)}, false, roomCode));
  Start(game);
  EXPECT_EQ(Joined(),
            "A.precreate@100001 pre@100001 A.create@100001 cc@100001 "
            "A.precreate@100002 A.create@100002 cc@100002 "
            "A.gamestart@100001 A.gamestart@100002 room0.code@0 A.roomstart@100001 A.roomstart@100002");
  EXPECT_EQ(eventTypeSeen, -2);  // the room's creation code runs as event type -2
  const CInstance* a = Instance_Find(100001);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->m_instFlags & INSTANCE_FLAG_CREATED);
}

TEST_F(RunLoopFrames, PhasesRunInOrderAndANewInstanceSkipsThePhaseThatMadeIt) {
  rungame::Game game;
  // B is made by A's alarm: it gets no alarm event in that phase but takes
  // the step and end step of the same frame.
  game.objects.push_back(FixtureObject("A", {"create", "beginstep", "alarm0", "step", "endstep"},
                                       [](CInstance* self, CInstance*) { self->SetAlarm(0, 1); }));
  game.objects.push_back(FixtureObject("B", {"create", "beginstep", "alarm0", "step", "endstep"},
                                       [](CInstance* self, CInstance*) { self->SetAlarm(0, 1); }));
  game.objects[0].events[2].codeId = rungame::Code("A.alarm0", [](CInstance*, CInstance*) {
    Command_InstanceCreate(1, 0, 0);
  });
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  game.lastInstanceId = 100010;
  Start(game);
  rungame::g_Log.clear();
  ASSERT_EQ(Frames(1), 1);
  EXPECT_EQ(Joined(),
            "A.beginstep@100001 A.alarm0@100001 B.create@100011 A.step@100001 B.step@100011 "
            "A.endstep@100001 B.endstep@100011");
  rungame::g_Log.clear();
  ASSERT_EQ(Frames(1), 1);
  EXPECT_EQ(Joined(),
            "A.beginstep@100001 B.beginstep@100011 B.alarm0@100011 A.step@100001 B.step@100011 "
            "A.endstep@100001 B.endstep@100011");
  EXPECT_EQ(g_StepCounter, 2);
}

TEST_F(RunLoopFrames, ARoomGotoInBeginStepEndsTheFrameInTheOldRoom) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"beginstep", "step", "endstep", "roomend"}));
  game.objects[0].events[0].codeId = rungame::Code("A.beginstep", [](CInstance*, CInstance*) { g_NewRoom = 1; });
  game.objects.push_back(FixtureObject("B", {"create", "roomstart", "step"}));
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  game.rooms.push_back(Room("room1", {At(1, 100002)}));
  Start(game);
  rungame::g_Log.clear();
  ASSERT_EQ(Frames(1), 1);
  EXPECT_EQ(Joined(), "A.beginstep@100001 A.roomend@100001 B.create@100002 B.roomstart@100002");
  EXPECT_EQ(g_RoomIndex, 1);
  EXPECT_EQ(g_NewRoom, -1);
  EXPECT_EQ(Instance_Find(100001), nullptr);  // the old room was not persistent
  rungame::g_Log.clear();
  Frames(1);
  EXPECT_EQ(Joined(), "B.step@100002");
}

TEST_F(RunLoopFrames, AGotoFromRoomEndHasNoEffect) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"roomend"}));
  game.objects[0].events[0].codeId = rungame::Code("A.roomend", [](CInstance*, CInstance*) { g_NewRoom = 2; });
  game.objects.push_back(FixtureObject("B", {"roomstart"}));
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  game.rooms.push_back(Room("room1", {At(1, 100002)}));
  game.rooms.push_back(Room("room2", {}));
  Start(game);
  g_NewRoom = 1;
  Frames(1);
  EXPECT_EQ(g_RoomIndex, 1);
  EXPECT_EQ(g_NewRoom, -1);
}

TEST_F(RunLoopFrames, PersistentInstancesTravelAndKeepTheirState) {
  rungame::Game game;
  datafile::ObjectDef p = FixtureObject("P", {"create", "roomstart", "roomend"},
                                        [](CInstance* self, CInstance*) { self->SetPosition(42, 7); });
  p.persistent = true;
  game.objects.push_back(p);
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  game.rooms.push_back(Room("room1", {}));
  Start(game);
  rungame::g_Log.clear();
  g_NewRoom = 1;
  Frames(1);
  EXPECT_EQ(Joined(), "P.roomend@100001 P.roomstart@100001");
  CInstance* inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_x, 42.0f);
  EXPECT_EQ(g_RunRoom->m_Active.count, 1);
  // Back to room0: its own record of id 100001 takes the carried state; no create runs.
  rungame::g_Log.clear();
  g_NewRoom = 0;
  Frames(1);
  EXPECT_EQ(Joined(), "P.roomend@100001 P.roomstart@100001");
  inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_x, 42.0f);
  EXPECT_EQ(g_RunRoom->m_Active.count, 1);
}

TEST_F(RunLoopFrames, APersistentRoomEnteredAgainGivesOnlyRoomStart) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"create", "roomstart", "roomend"},
                                       [](CInstance* self, CInstance*) { self->SetPosition(5, 5); }));
  game.rooms.push_back(Room("room0", {At(0, 100001)}, true));
  game.rooms.push_back(Room("room1", {}));
  Start(game);
  Instance_Find(100001)->SetPosition(99, 1);
  g_NewRoom = 1;
  Frames(1);
  EXPECT_EQ(Instance_Find(100001), nullptr);  // kept in room0, out of the id map
  rungame::g_Log.clear();
  g_NewRoom = 0;
  Frames(1);
  EXPECT_EQ(Joined(), "A.roomstart@100001");
  CInstance* inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_x, 99.0f);
}

TEST_F(RunLoopFrames, RestartEndsTheGameAndStartsItAgainInTheSameIteration) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"create", "gamestart", "gameend", "roomstart", "roomend", "step"}));
  game.rooms.push_back(Room("room0", {At(0, 100001)}, true));
  Start(game);
  Instance_Find(100001)->SetPosition(99, 1);
  EXPECT_EQ(g_Lives, -1);  // the game state as the preparation left it
  g_Score = 7;
  rungame::g_Log.clear();
  // Asked before the frame: no step event runs while the request is pending.
  g_NewRoom = NEW_ROOM_RESTART;
  ASSERT_EQ(Frames(1), 1);
  EXPECT_EQ(Joined(),
            "A.roomend@100001 A.gameend@100001 A.create@100001 A.gamestart@100001 A.roomstart@100001");
  EXPECT_EQ(g_Running, 1);
  // The persistent room was built afresh from its data; the score stays.
  EXPECT_EQ(Instance_Find(100001)->m_x, 0.0f);
  EXPECT_EQ(g_Score, 7);
}

TEST_F(RunLoopFrames, EndingTheGameStopsTheLoopAndGameEndRunsAfterRoomEnd) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"gameend", "roomend", "step"}));
  game.objects[0].events[2].codeId = rungame::Code("A.step", [](CInstance*, CInstance*) {
    g_NewRoom = NEW_ROOM_END_GAME;
  });
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  Start(game);
  rungame::g_Log.clear();
  EXPECT_EQ(Frames(5), 1);
  EXPECT_EQ(g_Running, 0);
  Finish();
  EXPECT_EQ(Joined(), "A.step@100001 A.roomend@100001 A.gameend@100001");
  EXPECT_EQ(g_RunRoom, nullptr);
}

TEST_F(RunLoopFrames, FramesArePacedAtTheRoomSpeed) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"step"}));
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  game.rooms[0].speed = 100;
  Start(game);
  Frames(1);
  const int64_t start = Timing_Now();
  EXPECT_EQ(Frames(10), 10);
  const int64_t took = Timing_Now() - start;
  EXPECT_GE(took, 9 * 10000);   // ten frames of 10 ms each (the first may be shorter)
  EXPECT_EQ(g_Pacing.targetFrameRate, 100);
}

// A clock that moves only when the frame wait sleeps or spins.
int64_t s_fakeNow = 0;
int64_t FakeClock() { return s_fakeNow; }
void FakeCoarseSleep(int64_t milliseconds) { s_fakeNow += milliseconds * 1000; }
void FakeSpin() { s_fakeNow += 10; }

// A 60 Hz display on one monitor. Its vertical-blank wait is not available
// unless `canWait`; a wait that can return at once leaves the sleep off too.
struct SixtyHertzDisplay : GR_PacingPlatform {
  bool canWait = false;
  bool sleeps = true;
  void Sleep(int64_t micros) override {
    if (sleeps) GR_PacingPlatform::Sleep(micros);
  }
  bool WaitForVBlank() override { return canWait; }
  float CompositorRate() override { return 60.0f; }
  float ModeRate(int) override { return 60.0f; }
  int WindowMonitor() override { return 0; }
};

class RunLoopPacing : public RunLoopGame {
 protected:
  void SetUp() override {
    RunLoopGame::SetUp();
    // The collector's thread sleeps on the engine clock too: collect on the main thread.
    g_GCMultithreadRequested = false;
    s_fakeNow = 1000000;
    Timing_SetBackend(&FakeClock, &FakeCoarseSleep);
    m_savedPump = g_TimingMessagePump.load();
    g_TimingMessagePump.store(&FakeSpin);
    display = SixtyHertzDisplay{};
    GR_Pacing_SetPlatform(&display);
  }
  void TearDown() override {
    RunLoopGame::TearDown();
    g_GCMultithreadRequested = true;
    Timing_SetBackend(nullptr, nullptr);
    g_TimingMessagePump.store(m_savedPump);
    GR_Pacing_SetPlatform(nullptr);
    GR_Pacing_Reset();
  }
  void StartAtSpeed(int32_t speed) {
    rungame::Game game;
    game.objects.push_back(FixtureObject("A", {"step"}));
    game.rooms.push_back(Room("room0", {At(0, 100001)}));
    game.rooms[0].speed = speed;
    Start(game);
    GR_Pacing_Reset();
    g_Pacing.currentMonitor = 0;
  }
  TimingPumpHook m_savedPump = nullptr;
  SixtyHertzDisplay display;
};

TEST_F(RunLoopPacing, OnceTheVerticalBlankWaitHasRevertedEveryRoomSpeedSleepsItsBudget) {
  constexpr int kFrames = 30;
  for (const int32_t speed : {15, 20, 30, 45, 50, 60, 100}) {
    SCOPED_TRACE(testing::Message() << "room speed " << speed);
    StartAtSpeed(speed);
    g_Pacing.vblankReverted = true;
    ASSERT_EQ(Frames(1), 1);
    const int64_t start = Timing_Now();
    ASSERT_EQ(Frames(kFrames), kFrames);
    const int64_t budget = 1000000 / speed;
    EXPECT_GE(Timing_Now() - start, kFrames * budget - budget / 10);
    EXPECT_LE(Timing_Now() - start, kFrames * budget + budget / 10);
    EXPECT_TRUE(g_Pacing.vblankReverted);
    Finish();
  }
}

TEST_F(RunLoopPacing, WhileTheVerticalBlankWaitWorksAWholeDivisorOfTheRefreshPresentsOnSyncs) {
  struct Case {
    int32_t speed, syncs;
    bool sleeps;
  } cases[] = {{30, 2, false}, {15, 4, false}, {60, 1, false}, {45, 1, true}, {100, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room speed " << c.speed);
    StartAtSpeed(c.speed);
    g_GR.vsyncEnabled = true;
    // The device's wait never returns: only the main loop's own sleep moves the clock.
    display.sleeps = false;
    display.canWait = true;
    ASSERT_EQ(Frames(1), 1);
    const int64_t start = Timing_Now();
    ASSERT_EQ(Frames(3), 3);
    EXPECT_EQ(g_Pacing.targetFrameRate, c.speed);
    EXPECT_EQ(g_Pacing.vsyncsPerFrame, c.syncs);
    EXPECT_EQ(Timing_Now() - start > 0, c.sleeps);
    display.sleeps = true;
    display.canWait = false;
    Finish();
  }
}

// A window change (a new size, full screen) waits for the main loop: it counts
// the change down, applies it, and the frames after it are presented and
// paced at the room speed again.
TEST_F(RunLoopPacing, TheLoopAppliesAWindowChangeAndThenPacesItsFrames) {
  struct Case {
    const char* what;
    int countdown;
    void (*request)();
  } cases[] = {
      {"size", 10, [] { Window_SetSize(g_GR.currentWidth + 100, g_GR.currentHeight + 60); }},
      {"full screen", 1, [] { Window_SetFullscreen(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAtSpeed(60);
    ASSERT_EQ(Frames(1), 1);
    const int wantW = g_GR.currentWidth + 100, wantH = g_GR.currentHeight + 60;
    c.request();
    ASSERT_EQ(g_GR.windowChangeCountdown, c.countdown);
    ASSERT_EQ(Frames(c.countdown), c.countdown);
    EXPECT_EQ(g_GR.windowChangeCountdown, 0);
    if (c.countdown == 10) {
      EXPECT_EQ(g_GR.currentWidth, wantW);
      EXPECT_EQ(g_GR.currentHeight, wantH);
    } else {
      EXPECT_TRUE(g_GR.fullscreen);
    }
    // The change lets the vertical-blank wait be tried again: the first
    // present finds it missing and hands the pace back to the loop's sleep.
    ASSERT_EQ(Frames(2), 2);
    const int64_t start = Timing_Now();
    ASSERT_EQ(Frames(30), 30);
    EXPECT_GE(Timing_Now() - start, 30 * 16666 - 1666);
    EXPECT_LE(Timing_Now() - start, 30 * 16666 + 1666);
    Window_SetFullscreen(false);
    Finish();
  }
}

TEST_F(RunLoopFrames, LayerModeIsPacedAtTheHeaderGameSpeed) {
  rungame::Game game;
  game.major = 2;
  game.gameSpeed = 100.0f;
  game.objects.push_back(FixtureObject("A", {"create", "step"}));
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  game.rooms[0].speed = 1;  // not used in layer mode
  Start(game);
  ASSERT_EQ(g_Running, 1);
  Frames(1);
  const int64_t start = Timing_Now();
  EXPECT_EQ(Frames(5), 5);
  EXPECT_EQ(g_Pacing.targetFrameRate, 100);
  EXPECT_LT(Timing_Now() - start, 500000);  // not one frame per second
  EXPECT_EQ(FrameTimer_GetFPS(), 100.0);
  EXPECT_EQ(Joined("A.step").size(), std::string("A.step@100001 ").size() * 6 - 1);
}

TEST_F(RunLoopFrames, AScriptErrorInAFrameEndsThroughTheUnhandledExceptionReport) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"create"}));
  game.objects[0].events.push_back({3, 0, rungame::Code("A.step", [](CInstance*, CInstance*) {
    Error_Report("broken step");
  })});
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  Start(game);
  EXPECT_EQ(ExitCodeOfFrames(1), 1);
  EXPECT_NE(m_debug.text.find("broken step"), std::string::npos);
  // The report asked the game to quit.
  EXPECT_EQ(g_NewRoom, NEW_ROOM_QUIT);
}

// An error the drawing raises after the draw events (a surface target left
// set) names the draw phase, not the event that last ran (the create event
// frames earlier).
TEST_F(RunLoopFrames, AnErrorAtTheEndOfTheDrawStepNamesTheDrawPhase) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"create", "draw"}));
  game.objects[0].events[1].codeId = rungame::Code("A.draw", [](CInstance*, CInstance*) {
    static int32_t surface = -1;
    if (surface < 0 || !Surface_Exists(surface)) surface = Surface_Create(16, 16, -1);
    Surface_SetTarget(0, surface);
  });
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  Start(game);
  EXPECT_EQ(ExitCodeOfFrames(1), 1);
  const std::string report = Error_LastReport().longMessage;
  EXPECT_NE(report.find("Unbalanced surface stack"), std::string::npos) << report;
  EXPECT_NE(report.find("of Draw Event\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("Create Event"), std::string::npos) << report;
  while (Surface_StackDepth() > 0) Surface_ResetTarget();
}

TEST_F(RunLoopFrames, AnUnknownNegativeRequestIsDropped) {
  rungame::Game game;
  game.objects.push_back(FixtureObject("A", {"roomstart"}));
  game.rooms.push_back(Room("room0", {At(0, 100001)}));
  Start(game);
  rungame::g_Log.clear();
  g_NewRoom = -300;  // no such code: saved games load through the queued load
  EXPECT_EQ(Frames(1), 1);
  EXPECT_EQ(g_NewRoom, -1);
  EXPECT_EQ(g_RoomIndex, 0);
  EXPECT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_Running, 1);
  EXPECT_EQ(Joined(), "");
}

TEST_F(RunLoopFrames, ACarriedInstanceFindsItsLayerByNameInTheNextRoom) {
  rungame::Game game;
  game.major = 2;
  datafile::ObjectDef p = FixtureObject("P", {"create", "roomstart"});
  p.persistent = true;
  game.objects.push_back(p);
  auto layered = [](const std::string& name, std::vector<datafile::RoomInstanceDef> instances,
                    std::vector<datafile::RoomLayerDef> layers) {
    datafile::RoomDef room = Room(name, std::move(instances));
    room.format = 2;
    room.layers = std::move(layers);
    return room;
  };
  datafile::RoomLayerDef l0;
  l0.name = "Instances";
  l0.id = 1;
  l0.depth = 100;
  l0.instances = {100001};
  datafile::RoomLayerDef l1;
  l1.name = "INSTANCES";
  l1.id = 5;
  l1.depth = 300;
  game.rooms.push_back(layered("room0", {At(0, 100001)}, {l0}));
  game.rooms.push_back(layered("room1", {}, {l1}));
  game.rooms.push_back(layered("room2", {}, {}));
  Start(game);
  CInstance* inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_layerId, 1);
  g_NewRoom = 1;
  Frames(1);
  inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_layerId, 5);  // the layer of the same name, case aside
  EXPECT_EQ(inst->m_depth, 300.0f);
  g_NewRoom = 2;
  Frames(1);
  inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  CLayer* made = Layer_FindById(g_RunRoom, inst->m_layerId);
  ASSERT_NE(made, nullptr);  // a new layer of that name at the instance's depth
  EXPECT_STREQ(made->m_name, "INSTANCES");
  EXPECT_EQ(made->m_depth, 300);
  EXPECT_EQ(rungame::Joined(), "P.create@100001 P.roomstart@100001 P.roomstart@100001 P.roomstart@100001");
}

}  // namespace

// The header's room order may name any number: a first room that does not
// exist starts no room (as an empty order does), rather than growing the
// table of run-time rooms to that index; the frames then run without a room.
TEST_F(RunLoopFrames, ARoomOrderNamingNoRoomStartsNoRoom) {
  for (uint32_t first : {1u, 0x7FFFFFF0u}) {
    SCOPED_TRACE(first);
    rungame::Game game;
    game.objects.push_back(FixtureObject("A", {"create"}));
    game.rooms.push_back(Room("room0", {At(0, 100001)}));
    game.roomOrder = {first, 0};
    Start(game);
    EXPECT_EQ(g_Running, 1);
    EXPECT_EQ(g_RunRoom, nullptr);
    EXPECT_LE(g_RunTimeRooms.size(), 1u);
    EXPECT_NE(m_release.text.find("Room " + std::to_string(first) + " does not exist"), std::string::npos);
    EXPECT_EQ(Frames(2), 2);
    EXPECT_EQ(Joined(), "");
    Finish();
    rungame::g_Log.clear();
  }
}
