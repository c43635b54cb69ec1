// Voices: ids, picking, releasing and stealing, stops, pauses, gain fades,
// pitch, positions and the rebuild of the sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Files/Sound/AudioFixture.h"

namespace {

// Follows voices from play to release by comparing the voice table with the mixer source each
// voice owns. Most calls take either a sound id, which acts on the sound and its voices, or a
// voice id from 400001 up, which acts on that voice alone. Mix advances playback, Audio_Tick moves
// fades and finishes stops, and a fake clock sets the time that fades see. Sound 0 lasts 1 s and
// sound 1 lasts 0.1 s.
class VoiceTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(LoadWavSounds({audio_test::ToneWav(), audio_test::ToneWav(2205)})) << release.text;
    release.text.clear();
  }
};

TEST_F(VoiceTest, VoiceIdsCountUpFromTheBaseAndEachVoiceHasItsOwnSource) {
  // The arguments are sound, priority and loop flag.
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  const int32_t b = Audio_PlaySound(0, 0.0, 1);
  EXPECT_EQ(a, 400001);
  EXPECT_EQ(b, 400002);
  ASSERT_NE(SourceOf(a), 0);
  EXPECT_NE(SourceOf(a), SourceOf(b));
  EXPECT_EQ(State(SourceOf(a)), AL_PLAYING);
  const ALsource* second = Source(SourceOf(b));
  EXPECT_TRUE(second->looping);
  // Played without an emitter or a point, the voice is placed relative to the listener.
  EXPECT_TRUE(second->relative);
  EXPECT_EQ(second->maxDistance, 100000.0f);
  EXPECT_TRUE(Audio_IsPlaying(0));
  EXPECT_TRUE(Audio_IsPlaying(a));
  EXPECT_FALSE(Audio_IsPlaying(1));
  EXPECT_STREQ(Audio_GetName(b), "snd0");
  EXPECT_TRUE(Audio_Exists(b));
  EXPECT_EQ(Audio_GetSound(b), nullptr);  // a voice id names no sound
  EXPECT_EQ(release.text, "");
}

TEST_F(VoiceTest, AnUnknownSoundIsLoggedAndAnswersZero) {
  // 7 is past the two loaded sounds, and 400001 looks like a voice id although none has been
  // handed out.
  for (int32_t id : {7, -1, 150000, 400001}) {
    release.text.clear();
    EXPECT_EQ(Audio_PlaySound(id, 0.0, 0), 0);
    EXPECT_EQ(release.text, "Error: no sound exists for soundid " + std::to_string(id) + "\n");
  }
  // A failed play must not leave a voice behind in the table.
  EXPECT_TRUE(g_Audio.voices.empty());
}

TEST_F(VoiceTest, AFullTableStealsOnlyForAHigherPriority) {
  std::vector<int32_t> ids;
  // Looped, so no voice ends and frees its place; 128 fills the table.
  for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySound(0, 0.0, 1));
  ASSERT_EQ(g_Audio.voices.size(), 128u);
  // Equal priority is not enough to steal, and lower is not either; both answer -1.
  EXPECT_EQ(Audio_PlaySound(1, 0.0, 0), -1);
  EXPECT_EQ(Audio_PlaySound(1, -5.0, 0), -1);
  const int32_t stealer = Audio_PlaySound(1, 1.0, 0);
  // Ids 400001 to 400128 went to the loop, so the two refused plays used up no id.
  EXPECT_EQ(stealer, 400129);
  EXPECT_FALSE(Audio_IsPlaying(ids[0]));  // the first voice in table order
  EXPECT_TRUE(Audio_IsPlaying(ids[1]));
  // The stealer takes over the source of the voice it replaced.
  EXPECT_EQ(Audio_FindVoice(stealer)->sourceIndex, 0);
  // The stealer now holds priority 1: another sound at 1 takes voice 1.
  EXPECT_EQ(Audio_PlaySound(1, 1.0, 0), 400130);
  EXPECT_FALSE(Audio_IsPlaying(ids[1]));
  EXPECT_TRUE(Audio_IsPlaying(stealer));
}

TEST_F(VoiceTest, EndedAndStoppedVoicesAreTakenAgainBeforeNewOnes) {
  const int32_t shortSound = Audio_PlaySound(1, 0.0, 0);  // 0.1 s
  const int32_t source = SourceOf(shortSound);
  for (int i = 0; i < 3; ++i) Mix(4800);  // past its end
  EXPECT_EQ(State(source), AL_STOPPED);
  // Ended by itself: the voice is still active, but no longer plays.
  EXPECT_TRUE(Audio_FindVoice(shortSound)->active);
  EXPECT_FALSE(Audio_IsPlaying(1));
  EXPECT_FALSE(Audio_IsPlaying(shortSound));
  // No tick is needed first: play itself finds the ended voice and reuses its entry and source.
  const int32_t next = Audio_PlaySound(0, 0.0, 0);
  EXPECT_EQ(SourceOf(next), source);
  EXPECT_EQ(g_Audio.voices.size(), 1u);
}

TEST_F(VoiceTest, ASoftStopSilencesAtOnceAndStopsTheSourceOnTheSecondTick) {
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  const int32_t b = Audio_PlaySound(0, 0.0, 0);
  const int32_t source = SourceOf(a);
  // A soft stop takes effect in two stages. The voice stops counting as playing and goes silent
  // here, while its source runs on until the second tick.
  Audio_StopSound(a);
  EXPECT_FALSE(Audio_IsPlaying(a));
  EXPECT_TRUE(Audio_IsPlaying(b));
  EXPECT_TRUE(Audio_IsPlaying(0));  // the other voice of the sound
  EXPECT_EQ(Source(source)->gain, 0.0f);
  EXPECT_EQ(State(source), AL_PLAYING);
  Audio_Tick();
  EXPECT_EQ(State(source), AL_PLAYING);
  EXPECT_EQ(Source(source)->gain, 0.0f);  // the tick leaves a stopping voice silent
  Audio_Tick();
  EXPECT_EQ(State(source), AL_STOPPED);
  // Only now is the table entry free for another sound.
  EXPECT_FALSE(g_Audio.voices[0]->active);
  // Stopping by sound id stops every voice of the sound.
  const int32_t other = SourceOf(b);
  // Voice a is already released, so b is the one this stops.
  Audio_StopSound(0);
  EXPECT_FALSE(Audio_IsPlaying(0));
  Audio_Tick();
  Audio_Tick();
  EXPECT_EQ(State(other), AL_STOPPED);
  EXPECT_FALSE(g_Audio.voices[1]->active);
}

TEST_F(VoiceTest, PauseAndResume) {
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  // A sound id pauses all voices of that sound.
  Audio_PauseSound(0);
  EXPECT_EQ(State(SourceOf(a)), AL_PAUSED);
  EXPECT_TRUE(Audio_IsPaused(a));
  EXPECT_TRUE(Audio_IsPaused(0));
  EXPECT_TRUE(Audio_IsPlaying(a));  // a paused voice counts as playing
  Audio_ResumeAll();
  EXPECT_EQ(State(SourceOf(a)), AL_PLAYING);
  Audio_PauseAll();
  // Resuming the single voice also clears the paused state of its sound, since no other voice of
  // it is paused.
  Audio_ResumeSound(a);
  EXPECT_FALSE(Audio_IsPaused(0));
}

TEST_F(VoiceTest, AVoiceGainFadeMovesWithTheTickAndEndsOnTheTarget) {
  // The clock counts microseconds while fade times are in milliseconds, so a fade of 1000 ends at
  // 6000000.
  UseFakeClock(5000000);
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  const int32_t source = SourceOf(a);
  Audio_SetSoundGain(a, 0.5f, 1000);
  EXPECT_EQ(Audio_GetSoundGain(a), 1.0f);  // nothing moves until the tick
  audio_test::g_Now = 5000000 + 500000;
  Audio_Tick();
  // Halfway through: 1.0 + (0.5 - 1.0) * 0.5 = 0.75.
  EXPECT_EQ(Audio_GetSoundGain(a), 0.75f);
  EXPECT_EQ(Source(source)->gain, 0.75f);
  audio_test::g_Now = 5000000 + 1000000;
  Audio_Tick();
  EXPECT_FLOAT_EQ(Audio_GetSoundGain(a), 0.5f);
  // At the exact end the gain is still interpolated, hence the tolerant check above. One
  // microsecond later the tick stores the target itself and clears the end time.
  audio_test::g_Now = 5000000 + 1000001;
  Audio_Tick();
  EXPECT_EQ(Audio_GetSoundGain(a), 0.5f);
  EXPECT_EQ(Audio_FindVoice(a)->fadeEndTime, 0u);
  EXPECT_EQ(Audio_GetSoundGain(0), 1.0f);  // the sound's own gain is untouched
}

TEST_F(VoiceTest, LongFadesKeepTheirLength) {
  // 40 minutes: more microseconds than a 32-bit span holds.
  UseFakeClock(1000000);
  const int32_t a = Audio_PlaySound(0, 0.0, 1);
  // 2400000 ms are 2400000000 microseconds, above the signed 32-bit limit of 2147483647.
  Audio_SetSoundGain(a, 0.0f, 40 * 60 * 1000);
  audio_test::g_Now = 1000000 + int64_t(20) * 60 * 1000000;
  Audio_Tick();
  // 20 of 40 minutes have passed, so the gain is halfway from 1 to 0. A wrapped span would give
  // another value.
  EXPECT_FLOAT_EQ(Audio_GetSoundGain(a), 0.5f);
  // A negative time ends the fade at the next tick.
  Audio_SetSoundGain(a, 0.25f, -10);
  // The clock has not moved since the last tick, yet the fade ends on its target.
  Audio_Tick();
  EXPECT_EQ(Audio_GetSoundGain(a), 0.25f);
}

TEST_F(VoiceTest, SoundGainChangesEveryVoiceAtOnceAndFadesThroughTheTick) {
  UseFakeClock(1000000);
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  const int32_t b = Audio_PlaySound(0, 0.0, 0);
  Audio_SetSoundGain(b, 0.5f, 0);
  Audio_SetSoundGain(0, 0.8f, 0);
  EXPECT_FLOAT_EQ(Source(SourceOf(a))->gain, 0.8f);
  // Voice gain and sound gain multiply: 0.5 * 0.8 = 0.4. With time 0 the sources change without a
  // tick.
  EXPECT_FLOAT_EQ(Source(SourceOf(b))->gain, 0.4f);
  EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 0.8f);
  Audio_SetSoundGain(0, -3.0f, 0);  // negative gains are 0
  EXPECT_EQ(Source(SourceOf(a))->gain, 0.0f);
  // Fades from the 0 left by the negative gain. After 50 of 100 ms the sound is at 0.5, so a plays
  // at 0.5 and b at 0.5 * 0.5 = 0.25.
  Audio_SetSoundGain(0, 1.0f, 100);
  audio_test::g_Now = 1000000 + 50000;
  Audio_Tick();
  EXPECT_FLOAT_EQ(Source(SourceOf(a))->gain, 0.5f);
  EXPECT_FLOAT_EQ(Source(SourceOf(b))->gain, 0.25f);
}

TEST_F(VoiceTest, PitchIsClampedAndReachesTheSources) {
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  // Pitch is kept between 0.0039 and 256, so 0 becomes the lower limit.
  Audio_SetSoundPitch(0, 0.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), 0.0039f);
  EXPECT_FLOAT_EQ(Source(SourceOf(a))->pitch, 0.0039f);
  Audio_SetSoundPitch(a, 1000.0f);
  EXPECT_EQ(Audio_GetSoundPitch(a), 256.0f);
  // The voice's pitch reaches the source as it is; it is not multiplied by the sound's 0.0039.
  EXPECT_EQ(Source(SourceOf(a))->pitch, 256.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), 0.0039f);
  // An id that names nothing answers the neutral pitch of 1.
  EXPECT_EQ(Audio_GetSoundPitch(12345), 1.0f);
}

TEST_F(VoiceTest, LengthAndTrackPositions) {
  EXPECT_DOUBLE_EQ(Audio_SoundLength(0), 1.0);
  // 2205 frames at 22050 Hz. Compared as floats because 0.1 has no exact binary form.
  EXPECT_FLOAT_EQ(float(Audio_SoundLength(1)), 0.1f);
  EXPECT_EQ(Audio_SoundLength(9), -1.0);
  // A start position inside the sound is where new voices begin.
  Audio_SetTrackPosition(0, 0.5f);
  EXPECT_EQ(Audio_GetTrackPosition(0), 0.5);
  const int32_t a = Audio_PlaySound(0, 0.0, 0);
  EXPECT_NEAR(Audio_GetTrackPosition(a), 0.5, 1e-4);
  // A start position must lie before the end; 1.0 equals the length, so 0.5 stays.
  Audio_SetTrackPosition(0, 1.0f);  // at its length: unchanged
  EXPECT_EQ(Audio_GetTrackPosition(0), 0.5);
  // A playing voice moves at once.
  Audio_SetTrackPosition(a, 0.25f);
  // 0.25 s is frame 5512.5, so a position held in whole frames is off by about 0.00002 s, within
  // the tolerance.
  EXPECT_NEAR(Audio_GetTrackPosition(a), 0.25, 1e-4);
  // No queue exists here; the id being in the queue range is enough for the refusal.
  Audio_SetTrackPosition(200003, 1.0f);
  EXPECT_EQ(release.text, "Error: audio_sound_set_track_position not supported on sound queues.\n");
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(5), -1);
}

TEST_F(VoiceTest, ChannelCountsRebuildTheSources) {
  struct Case {
    int32_t asked;
    size_t sources;
  };
  // The order matters, because each request starts from the count the previous one left. 128 is
  // already the count and -20 ends at the 4 that 1 just set, so neither is logged: seven cases
  // give five messages.
  const Case cases[] = {{128, 128}, {5, 6}, {6, 8}, {7, 10}, {1, 4}, {-20, 4}, {8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // Gives each rebuild a looping voice to stop.
    Audio_PlaySound(0, 0.0, 1);
    Audio_SetChannelCount(c.asked);
    EXPECT_EQ(g_Audio.sourceIds.size(), c.sources);
    EXPECT_EQ(g_Audio.voiceLimit, int32_t(c.sources));
  }
  EXPECT_EQ(release.text,
            "Audio setting channel count to 6\nAudio setting channel count to 8\n"
            "Audio setting channel count to 10\nAudio setting channel count to 4\n"
            "Audio setting channel count to 8\n");
  // The rebuild stopped every voice and emptied the table.
  EXPECT_LE(g_Audio.voices.size(), 1u);
  // Eight voices fill the new limit, so a ninth of equal priority is refused.
  for (int i = 0; i < 8; ++i) Audio_PlaySound(0, 0.0, 0);
  EXPECT_EQ(Audio_PlaySound(0, 0.0, 0), -1);
}

TEST_F(VoiceTest, SoundsOfAGroupNotLoadedDoNotPlay) {
  // The fixture has already loaded its two tones, so audio is restarted to load a data file with
  // two groups instead.
  AudioTest::TearDown();
  AudioTest::SetUp();
  ASSERT_TRUE(LoadSounds([](datafile::DataFileWriter& w) {
    auto& groups = w.AddChunk(std::make_unique<datafile::AudioGroupChunkWriter>());
    groups.Add("audiogroup_default");
    groups.Add("music");
    auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
    auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
    sounds.Add({.name = "click", .fileName = "click.wav", .group = 0, .waveIndex = audio.Add(audio_test::ToneWav())});
    sounds.Add({.name = "theme", .fileName = "theme.wav", .group = 1, .waveIndex = 0});
  })) << release.text;
  release.text.clear();
  // The sound is known but its group is not loaded, so the answer is -1; an unknown id would give
  // 0.
  EXPECT_EQ(Audio_PlaySound(1, 0.0, 0), -1);
  EXPECT_EQ(release.text, "theme: Audio Group 1 is not loaded\n");
  // Still the first id, so the refused play used none.
  EXPECT_EQ(Audio_PlaySound(0, 0.0, 0), 400001);
  EXPECT_FALSE(Audio_IsGroupIdle(0));
  EXPECT_TRUE(Audio_IsGroupIdle(1));
  // As with a single sound, the voices stop counting as playing at once, before any tick.
  Audio_StopGroup(0);
  EXPECT_FALSE(Audio_IsPlaying(0));
}

}  // namespace
