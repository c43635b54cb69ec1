// The stream player with its real threads over a thread-less mixer: the test
// mixes blocks by hand and waits for the threads to react. Channels of
// sources, the two buffers of a one-shot stream and its end, looping, stops
// before the start, streams of files, and the sync groups' limits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/Eventually.h"
#include "Files/IO/FileAccess.h"
#include "Files/Sound/Audio_BufferSound.h"
#include "Files/Sound/Audio_Ogg.h"
#include "support/TempFolder.h"
#include "tests/Files/Sound/AudioFixture.h"
#include "tests/Files/Sound/OggEncode.h"

namespace {

class OggStream : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // 10000 mono frames: 20000 bytes once decoded.
    auto encoded = audio_test::EncodeOgg(audio_test::ToneWav(10000, 1));
    if (!encoded) GTEST_SKIP() << "oggenc is not installed";
    ogg = *encoded;
    sound.compressed = true;
    sound.compressedData = ogg.data();
    sound.compressedSize = uint32_t(ogg.size());
  }
  void TearDown() override {
    g_OggAudio.Shutdown();
    AudioTest::TearDown();
  }
  OggChannelInfo Channel(int32_t sourceIndex) {
    OggChannelInfo info;
    g_OggAudio.GetChannel(sourceIndex, -1, &info);
    return info;
  }
  int32_t Queued(int32_t source) {
    int32_t n = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &n);
    return n;
  }

  std::vector<uint8_t> ogg;
  CAudioSound sound;
};

TEST_F(OggStream, AOneShotStreamFillsTwoBuffersThenEnds) {
  ASSERT_EQ(g_OggAudio.PlaySound(5, &sound, false, 0.0f, 1, -1), 1);  // group 1, channel 1
  const int32_t source = g_Audio.sourceIds[5];
  EXPECT_EQ(Channel(5).sourceName, source);
  EXPECT_TRUE(Channel(5).active);
  ASSERT_TRUE(Eventually([&] { return Queued(source) == 2; }));
  const ALsource* s = Source(source);
  ASSERT_NE(s->queueHead, nullptr);
  EXPECT_EQ(s->queueHead->size, 16384);
  EXPECT_EQ(s->queueHead->queueNext->size, 3616);
  // The mixer plays the first buffer; the refill finds the data at its end.
  Mix(8192 * 48000 / 22050 + 64);
  ASSERT_TRUE(Eventually([&] { return Channel(5).mode == 3; }));
  EXPECT_TRUE(Channel(5).active);
  Mix(20000);
  ASSERT_TRUE(Eventually([&] { return !Channel(5).active; }));
  EXPECT_EQ(Channel(5).mode, 0);
}

TEST_F(OggStream, ALoopingStreamRewindsInsideTheFill) {
  ASSERT_EQ(g_OggAudio.PlaySound(2, &sound, true, 0.0f, 1, -1), 0);
  const int32_t source = g_Audio.sourceIds[2];
  ASSERT_TRUE(Eventually([&] { return Queued(source) == 2; }));
  // The second buffer is whole: the end of the data and its start again.
  EXPECT_EQ(Source(source)->queueHead->queueNext->size, 16384);
  // Mixed a little at a time while waiting: when a refill lands after the
  // source ran dry, the stream thread starts it again and only more mixing
  // finishes the next buffer.
  for (int i = 0; i < 6; ++i) {
    const int32_t finished = i + 1;
    ASSERT_TRUE(Eventually([&] {
      Mix(1024);
      return Channel(2).buffersFinished >= finished;
    }));
  }
  EXPECT_EQ(Channel(2).mode, 2);
  EXPECT_TRUE(Channel(2).active);
  g_OggAudio.StopChannel(2);
  ASSERT_TRUE(Eventually([&] { return !Channel(2).active; }));
  EXPECT_EQ(Queued(source), 0);
}

TEST_F(OggStream, AVoiceOfAStreamIsReleasedWhenItsChannelEnds) {
  ASSERT_TRUE(LoadWavSounds({audio_test::ToneWav()}));
  CAudioSound* asset = Audio_GetSound(0);
  asset->compressed = true;
  asset->compressedData = ogg.data();
  asset->compressedSize = uint32_t(ogg.size());
  const int32_t voice = Audio_PlaySound(0, 1.0, 0);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  Audio_StopVoice(Audio_FindVoice(voice), true);
  ASSERT_TRUE(Eventually([&] { return !Channel(0).active; }));
  Audio_Tick();
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_FALSE(g_Audio.voices[0]->active);
}

TEST_F(OggStream, AStreamOfAFilePlaysAndIsFreedAfterItsDestruction) {
  TempFolder program, save;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  ASSERT_TRUE(datafile::WriteFile(program.Text() + "music.ogg", ogg));
  const int32_t stream = Audio_CreateStream("music.ogg");
  ASSERT_EQ(stream, AUDIO_STREAM_BASE);
  EXPECT_EQ(Audio_GetType(stream), 1);
  EXPECT_NEAR(Audio_SoundLength(stream), 10000.0 / 22050.0, 1e-4);
  const int32_t voice = Audio_PlaySound(stream, 1.0, 1);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  ASSERT_TRUE(Eventually([&] { return Queued(g_Audio.sourceIds[0]) == 2; }));
  EXPECT_EQ(Audio_DestroyStream(stream), 1);
  EXPECT_EQ(Audio_GetSound(stream), nullptr);
  ASSERT_TRUE(Eventually([&] { return !Channel(0).active; }));
  Audio_Tick();
  EXPECT_EQ(g_Audio.streams[0], nullptr);
  File_SetFolders("", "", "");
}

TEST_F(OggStream, SyncGroupsTakeAtMost32SoundsAndNeedOneToStart) {
  const int32_t group = g_OggAudio.CreateSyncGroup(false);
  ASSERT_EQ(group, 0);
  g_OggAudio.StartSyncGroup(group);
  EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(g_OggAudio.PlaySound(-1, &sound, false, 0.0f, 1, group), i);
  EXPECT_EQ(release.text, "");
  EXPECT_EQ(g_OggAudio.PlaySound(-1, &sound, false, 0.0f, 1, group), -1);
  EXPECT_EQ(release.text, "Too many sounds added to sync group, not adding this one.\n");
  g_OggAudio.StartSyncGroup(group);
  EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));
  // The members are mixed into the group's own source.
  OggChannelInfo member;
  ASSERT_TRUE(Eventually([&] { return g_OggAudio.GetSyncMember(group, 31, &member) && member.buffersFinished >= 2; }));
  EXPECT_TRUE(member.active);
  EXPECT_GE(g_OggAudio.GetSyncGroupTrackPos(group), 0.0);
  g_OggAudio.StopSyncGroup(group);
  EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(group));
  g_OggAudio.DestroySyncGroup(group);
  EXPECT_EQ(g_OggAudio.GetSyncGroupTrackPos(group), -1.0);
}

TEST_F(OggStream, OnlyOggSoundsJoinASyncGroup) {
  ASSERT_TRUE(LoadWavSounds({audio_test::ToneWav()}));
  const int32_t group = Audio_CreateSyncGroup(true);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), -1);
  EXPECT_EQ(release.text, "Error: cannot play uncompressed sounds in a sync group\n");
  release.text.clear();
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 9), -1);
  EXPECT_EQ(release.text, "Error: no sound exists for soundid 9\n");
}

}  // namespace

namespace {

// A member whose stream holds no frames would make the group's position
// modulo its length divide by zero: it is closed instead, and the others play on.
TEST_F(OggStream, ASyncMemberWithoutFramesIsClosed) {
  auto empty = audio_test::EncodeOgg(audio_test::ToneWav(0, 1));
  if (!empty) GTEST_SKIP() << "oggenc gives no empty stream";
  CAudioSound silent;
  silent.compressed = true;
  silent.compressedData = empty->data();
  silent.compressedSize = uint32_t(empty->size());
  const int32_t group = g_OggAudio.CreateSyncGroup(true);
  ASSERT_EQ(g_OggAudio.PlaySound(-1, &silent, false, 0.0f, 1, group), 0);
  ASSERT_EQ(g_OggAudio.PlaySound(-1, &sound, false, 0.0f, 1, group), 1);
  g_OggAudio.StartSyncGroup(group);
  OggChannelInfo first, second;
  ASSERT_TRUE(Eventually([&] {
    return g_OggAudio.GetSyncMember(group, 1, &second) && second.buffersFinished >= 2 &&
           g_OggAudio.GetSyncMember(group, 0, &first) && !first.active;
  }));
  EXPECT_EQ(first.mode, 0);
  EXPECT_TRUE(second.active);
}

}  // namespace
