// The sound steps of the start-up: the mixer opens and the audio system starts
// while the game is prepared, and the audio system's status event is posted
// once, after the first room started, with audio on or off.
#include <gtest/gtest.h>

#include <string>

#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Stubs/AsyncEventStub.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

class AudioStartup : public RunLoopGame {
 protected:
  void SetUp() override {
    RunLoopGame::SetUp();
    AsyncEventStub_Clear();
  }
  void TearDown() override {
    RunLoopGame::TearDown();
    g_AudioOn = true;
    Audio_SetNewSystem(true);
    AsyncEventStub_Clear();
  }
  // A one-room game whose instance notes how many events were posted when it
  // was created (inside Run_Start).
  rungame::Game Game() {
    rungame::Game game;
    game.objects.push_back(FixtureObject("A", {"create"}, [this](CInstance*, CInstance*) {
      postedAtCreate = AsyncEventStub_Posted().size();
      contextAtCreate = alcGetCurrentContext() != nullptr;
    }));
    datafile::RoomDef room;
    room.name = "room0";
    room.instances.push_back({.x = 0, .y = 0, .objectIndex = 0, .id = 100001});
    game.rooms.push_back(room);
    return game;
  }
  void ExpectOneStatusEvent() {
    ASSERT_EQ(AsyncEventStub_Posted().size(), 1u);
    const AsyncStubEvent& e = AsyncEventStub_Posted()[0];
    EXPECT_EQ(e.subtype, 75);
    ASSERT_EQ(e.pairs.size(), 2u);
    EXPECT_EQ(e.pairs[0], std::make_pair(std::string("event_type"), std::string("audio_system_status")));
    EXPECT_EQ(e.pairs[1], std::make_pair(std::string("status"), std::string("available")));
  }

  size_t postedAtCreate = 99;
  bool contextAtCreate = false;
};

TEST_F(AudioStartup, TheMixerOpensWhileTheGameIsPreparedAndTheEventFollowsTheFirstRoom) {
  Start(Game());
  ASSERT_EQ(g_Running, 1);
  EXPECT_TRUE(contextAtCreate);
  EXPECT_EQ(g_Audio.sourceIds.size(), 128u);
  EXPECT_EQ(postedAtCreate, 0u);
  ExpectOneStatusEvent();
  Frames(2);
  ExpectOneStatusEvent();
  EXPECT_NE(g_AudioTickTime.load(), 0);  // the frames ran the sound step
  Finish();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST_F(AudioStartup, WithoutAudioTheEventIsPostedAllTheSame) {
  g_AudioOn = false;
  Start(Game());
  ASSERT_EQ(g_Running, 1);
  EXPECT_FALSE(contextAtCreate);
  EXPECT_FALSE(Audio_NewSystemOn());
  ExpectOneStatusEvent();
}

}  // namespace
