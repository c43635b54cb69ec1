// Audio groups and their files: which loads are refused, the messages of a
// missing or malformed file, the progress of a load, the event that ends it,
// and an unload that waits for the group's voices.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Files/IO/FileAccess.h"
#include "Platform/GameData.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/MemoryManager.h"
#include "support/ChunkFileHolder.h"
#include "support/TempFolder.h"
#include "tests/Files/Sound/AudioEventFixture.h"
#include "tests/Files/Sound/AudioFixture.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/SoundChunks.h"

namespace {

// A group file: the container header and one AUDO chunk of the WAV images.
std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& wavs) {
  // An image's place in wavs is the waveIndex by which a sound of the group refers to it.
  datafile::DataFileWriter w;
  auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
  for (const auto& wav : wavs) audio.Add(wav);
  return w.Build();
}

// Sets up a game whose group 0 has its audio in the main file, while groups 2 and 3 depend on
// files that each test writes, damages or leaves out. Loading runs partly on a thread, so tests
// tick until it has ended and then deliver the events.
class AudioGroups : public AudioEventTest {
 protected:
  void SetUp() override {
    AudioEventTest::SetUp();
    // Points the file functions at fresh temporary folders, so a group file exists only if the
    // test wrote it.
    File_SetFolders(program.Text(), save.Text(), program.Text());
    // Groups 0..3; sounds 0 (group 0), 1 and 2 (group 2), 3 (group 3).
    datafile::DataFileWriter w;
    auto& groups = w.AddChunk(std::make_unique<datafile::AudioGroupChunkWriter>());
    // A group's number is its position here: "music" is 2 and "voices" is 3.
    for (const char* name : {"audiogroup_default", "empty", "music", "voices"}) groups.Add(name);
    auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
    auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
    sounds.Add({.name = "click", .waveIndex = audio.Add(audio_test::ToneWav(100))});
    // Outside group 0, waveIndex counts within the group's own file, so the 0 here and the 0 of
    // "speech" are different images.
    sounds.Add({.name = "theme", .group = 2, .waveIndex = 0});
    sounds.Add({.name = "theme2", .group = 2, .waveIndex = 1});
    sounds.Add({.name = "speech", .group = 3, .waveIndex = 0});
    holder.Install(w.Build());
    ASSERT_TRUE(holder.LoadChunk("AGRP", AudioGroup_Load));
    ASSERT_TRUE(holder.LoadChunk("SOND", Audio_Load));
    ASSERT_TRUE(holder.LoadChunk("AUDO", [](const uint8_t* c, uint32_t l, const uint8_t* d) {
      return Audio_WAVs(c, l, d, 0);
    }));
    Audio_Prepare();
    release.text.clear();
  }
  void TearDown() override {
    // The audio system shuts down first, while the holder still keeps the loaded file.
    AudioEventTest::TearDown();
    File_SetFolders("", "", "");
    g_GameData = GameDataState{};
  }
  void WriteGroup(int32_t group, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(datafile::WriteFile(program.Text() + "audiogroup" + std::to_string(group) + ".dat", bytes));
  }
  // Ticks until the load has ended (the thread prepares the sounds).
  void TickUntilLoaded(int32_t group) {
    // Bounded at 2000 rounds of at least 1 ms, so a load that never ends fails the caller's check
    // instead of hanging.
    for (int i = 0; i < 2000 && !g_AudioGroups.IsLoaded(group); ++i) {
      Audio_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  TempFolder program, save;
  ChunkFileHolder holder;
};

// Group 0, a group without sounds and an unknown number are refused silently; only a missing or
// malformed file writes a message.
TEST_F(AudioGroups, RefusedLoads) {
  EXPECT_FALSE(AudioGroup_LoadFile(0));
  EXPECT_FALSE(AudioGroup_LoadFile(1));  // no sounds
  EXPECT_FALSE(AudioGroup_LoadFile(9));
  EXPECT_EQ(release.text, "");
  EXPECT_FALSE(AudioGroup_LoadFile(3));
  EXPECT_EQ(release.text, "Failed to load audiogroup3.dat\n");
  release.text.clear();

  std::vector<uint8_t> bad = GroupFile({audio_test::ToneWav(100)});
  // The file can still be opened but its structure no longer fits, which changes the message from
  // a failed load to a format error.
  bad[8] = 'X';
  WriteGroup(3, bad);
  EXPECT_FALSE(AudioGroup_LoadFile(3));
  EXPECT_EQ(release.text, "Format error loading audiogroup3.dat\n");
  release.text.clear();
  // An entry that reaches past the file is refused the same way.
  std::vector<uint8_t> cut = GroupFile({audio_test::ToneWav(100)});
  // The 100 frames take 200 bytes, so removing 40 cuts into the samples and leaves the start of
  // the file intact.
  cut.resize(cut.size() - 40);
  WriteGroup(3, cut);
  EXPECT_FALSE(AudioGroup_LoadFile(3));
  EXPECT_EQ(release.text, "Format error loading audiogroup3.dat\n");
  EXPECT_FALSE(g_AudioGroups.IsLoaded(3));
  // A refused load leaves no wave pointer behind in the group's sounds.
  EXPECT_EQ(Audio_GetSound(3)->waveData, nullptr);
  // Gives any wrongly posted event the chance to arrive before the list is checked.
  Audio_Tick();
  Deliver();
  EXPECT_TRUE(events.empty());
  // A bad group file must not mark the main game data as failed.
  EXPECT_FALSE(g_GameData.failed);
}

TEST_F(AudioGroups, ProgressCountsPreparedSounds) {
  CAudioGroup group;
  CAudioSound sounds[4];
  for (CAudioSound& s : sounds) group.sounds.push_back(&s);
  // Three steps over four sounds: 3 * 100 / 4 = 75.
  for (int i = 0; i < 3; ++i) group.StepProgress();
  EXPECT_EQ(group.Progress(), 75);
  // Group 0 came with the main file and reads 100; an unloaded group and an unknown one both read
  // 0.
  EXPECT_EQ(g_AudioGroups.GetProgress(0), 100.0);
  EXPECT_EQ(g_AudioGroups.GetProgress(2), 0.0);
  EXPECT_EQ(g_AudioGroups.GetProgress(7), 0.0);
}

TEST_F(AudioGroups, ALoadEndsWithItsEventAndAnUnloadWaitsForTheVoices) {
  // Two images, because group 2 holds two sounds. No block is mixed in this test, so the voice
  // started later cannot end by playing out.
  WriteGroup(2, GroupFile({audio_test::ToneWav(22050), audio_test::ToneWav(100)}));
  EXPECT_EQ(Audio_PlaySound(1, 1.0, 0), -1);  // not loaded
  EXPECT_EQ(release.text, "theme: Audio Group 2 is not loaded\n");
  release.text.clear();
  ASSERT_TRUE(AudioGroup_LoadFile(2));
  EXPECT_FALSE(AudioGroup_LoadFile(2));  // loading already
  TickUntilLoaded(2);
  ASSERT_TRUE(g_AudioGroups.IsLoaded(2));
  EXPECT_EQ(g_AudioGroups.GetProgress(2), 100.0);
  // The refused second load added no line of its own.
  EXPECT_EQ(release.text, "Audio group 2 -> Loading...\nAudio group 2 -> Loaded\n");
  Deliver();
  // One event for the whole group, not one per sound.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].texts["type"], "audiogroup_load");
  EXPECT_EQ(events[0].reals["group_id"], 2.0);

  const int32_t voice = Audio_PlaySound(1, 1.0, 1);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  release.text.clear();
  // The request is accepted at once but carried out by later ticks; asking again while it is
  // pending is refused.
  ASSERT_TRUE(AudioGroup_Unload(2));
  EXPECT_FALSE(AudioGroup_Unload(2));
  // The voice is stopped softly: it ends on the second tick after.
  Audio_Tick();
  EXPECT_EQ(release.text, "Audio group 2 -> Unloading...\n");
  // These ticks let the voice end and the unload finish. Only the state after the last one is
  // checked, not the exact tick.
  Audio_Tick();
  Audio_Tick();
  Audio_Tick();
  EXPECT_EQ(release.text, "Audio group 2 -> Unloading...\nAudio group 2 -> Unloaded\n");
  EXPECT_FALSE(g_AudioGroups.IsLoaded(2));
  // The sound must not keep a pointer into the unloaded file.
  EXPECT_EQ(Audio_GetSound(1)->waveData, nullptr);
  EXPECT_EQ(Audio_PlaySound(1, 1.0, 0), -1);
  // It can be loaded again.
  ASSERT_TRUE(AudioGroup_LoadFile(2));
  TickUntilLoaded(2);
  EXPECT_TRUE(g_AudioGroups.IsLoaded(2));
}

}  // namespace
