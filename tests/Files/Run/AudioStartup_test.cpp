// The sound steps of the start-up: the mixer opens and the audio system starts
// while the game is prepared, and the audio system's status event is posted
// once, after the first room started, with audio on or off; the next frame's
// asynchronous phase delivers it to the game's objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/EngineOptions.h"
#include "tests/Files/Run/RunLoopGame.h"

namespace {

constexpr int kEventOther = 7;
constexpr int kAudioSystemEvent = 75;

// What one delivery of the status event carried.
struct Delivery {
  std::string eventType;
  std::string status;
  int32_t entries = 0;
};

std::string TextOf(CDS_Map* map, const char* key) {
  const DsMapEntry* e = map ? map->FindText(key) : nullptr;
  return e ? Value_StringOrEmpty(&e->value) : "<none>";
}

class AudioStartup : public RunLoopGame {
 protected:
  void SetUp() override {
    RunLoopGame::SetUp();
    g_GameOptions.UseNewAudio = true;
  }
  void TearDown() override {
    RunLoopGame::TearDown();
    g_EngineOptions.AudioOn = true;
    g_GameOptions.UseNewAudio = false;
  }
  // A one-room game whose instance notes how many requests were queued when
  // it was created (inside Run_Start) and records each audio system event.
  rungame::Game Game() {
    rungame::Game game;
    datafile::ObjectDef object = FixtureObject("A", {"create"}, [this](CInstance*, CInstance*) {
      queuedAtCreate = Async_RequestCount();
      contextAtCreate = alcGetCurrentContext() != nullptr;
    });
    object.events.push_back({kEventOther, kAudioSystemEvent, rungame::Code("A.audio", [this](CInstance*, CInstance*) {
                               CDS_Map* map = DS_Map(g_AsyncLoad);
                               deliveries.push_back({TextOf(map, "event_type"), TextOf(map, "status"),
                                                     map ? map->Size() : -1});
                             })});
    game.objects.push_back(object);
    datafile::RoomDef room;
    room.name = "room0";
    room.instances.push_back({.x = 0, .y = 0, .objectIndex = 0, .id = 100001});
    game.rooms.push_back(room);
    return game;
  }
  // Start-up queued exactly one request; the first frame delivers it once
  // with its map, and later frames deliver nothing more.
  void ExpectOneStatusEvent() {
    EXPECT_EQ(queuedAtCreate, 0);
    EXPECT_EQ(Async_RequestCount(), 1);
    EXPECT_TRUE(deliveries.empty());
    ASSERT_EQ(Frames(1), 1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].eventType, "audio_system_status");
    EXPECT_EQ(deliveries[0].status, "available");
    EXPECT_EQ(deliveries[0].entries, 2);
    EXPECT_EQ(g_AsyncLoad, -1);
    Frames(2);
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(Async_RequestCount(), 0);
  }

  int32_t queuedAtCreate = 99;
  bool contextAtCreate = false;
  std::vector<Delivery> deliveries;
};

TEST_F(AudioStartup, TheMixerOpensWhileTheGameIsPreparedAndTheEventFollowsTheFirstRoom) {
  Start(Game());
  ASSERT_EQ(g_Running, 1);
  EXPECT_TRUE(contextAtCreate);
  EXPECT_EQ(g_Audio.sourceIds.size(), 128u);
  ExpectOneStatusEvent();
  EXPECT_NE(g_AudioTickTime.load(), 0);  // the frames ran the sound step
  Finish();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST_F(AudioStartup, WithoutAudioTheEventIsPostedAllTheSame) {
  g_EngineOptions.AudioOn = false;
  Start(Game());
  ASSERT_EQ(g_Running, 1);
  EXPECT_FALSE(contextAtCreate);
  EXPECT_FALSE(Audio_NewSystemOn());
  ExpectOneStatusEvent();
}

}  // namespace
