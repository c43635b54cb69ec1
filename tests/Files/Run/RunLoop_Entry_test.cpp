// The run loop inside the entry's pass: a headless run skips the loop, and a
// game that ends itself gives the entry its exit code.
#include <gtest/gtest.h>

#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Platform/EngineOptions.h"
#include "tests/Files/Run/RunLoopGame.h"
#include "tools/datafile/DataFileWriter.h"

namespace {

class RunLoopEntry : public RunLoopGame {
 protected:
  std::string WriteGame(const rungame::Game& game) {
    const std::string path = m_folder.Text() + "game.win";
    EXPECT_TRUE(datafile::WriteFile(path, rungame::Build(game)));
    return path;
  }
  void TearDown() override {
    RunLoopGame::TearDown();
    Entry_FreeAll();
  }
};

rungame::Game StepGame(rungame::Body step) {
  rungame::Game game;
  datafile::ObjectDef a = FixtureObject("A", {"create", "gameend"});
  a.events.push_back({3, 0, rungame::Code("A.step", std::move(step))});
  game.objects.push_back(a);
  datafile::RoomDef room;
  room.name = "room0";
  room.speed = 1000;
  room.instances.push_back({.objectIndex = 0, .id = 100001});
  game.rooms.push_back(room);
  return game;
}

TEST_F(RunLoopEntry, AGameEndingWithCodeThreeExitsWithThree) {
  static int steps = 0;
  steps = 0;
  const std::string path = WriteGame(StepGame([](CInstance*, CInstance*) {
    // What game_end(3) asks for.
    if (++steps == 3) {
      g_ExitCode = 3;
      g_NewRoom = NEW_ROOM_END_GAME;
    }
  }));
  const char* argv[] = {"tessaro", "-game", path.c_str()};
  EXPECT_EQ(Entry_Run(3, argv), 3);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(rungame::Joined(), "A.create@100001 A.step@100001 A.step@100001 A.step@100001 A.gameend@100001");
  EXPECT_EQ(g_RunRoom, nullptr);
}

TEST_F(RunLoopEntry, AHeadlessRunStartsTheGameWithoutTheLoop) {
  const std::string path = WriteGame(StepGame(nullptr));
  const char* argv[] = {"tessaro", "-game", path.c_str(), "-headless"};
  EXPECT_EQ(Entry_Run(4, argv), 0);
  // Start-up entered the room, no frame ran; the pass still shut down.
  EXPECT_EQ(rungame::Joined(), "A.create@100001");
  EXPECT_EQ(g_RunRoom, nullptr);
  g_EngineOptions.NoMainLoop = false;
}

}  // namespace
