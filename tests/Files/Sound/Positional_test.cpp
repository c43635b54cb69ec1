// Emitters, the listener and the falloff model: emitter slots and their
// defaults, the values handed to the mixer's sources, and the listener's
// answers for listeners other than 0.
#include <gtest/gtest.h>

#include "Files/Sound/Audio_Emitter.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "tests/Files/Sound/AudioFixture.h"

namespace {

// Drives emitters, the falloff model and the listener through the Audio_ calls, then reads back
// the emitter or the mixer source behind the returned voice. SourceOf turns a voice id into a
// source id and Source gives its state. Some settings reach the source during the call and others
// wait for Audio_Tick, so where a test puts its tick matters. Each test starts with one tone
// loaded as sound 0 and an empty log, so exact log checks see only what the test itself caused.
class Positional : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(LoadWavSounds({audio_test::ToneWav()}));
    release.text.clear();
  }
};

TEST_F(Positional, AFreedEmitterSlotComesBackWithItsDefaults) {
  ASSERT_EQ(Audio_CreateEmitter(), 0);
  ASSERT_EQ(Audio_CreateEmitter(), 1);
  Audio_EmitterPosition(0, 1, 2, 3);
  Audio_EmitterGain(0, 0.25f);
  Audio_EmitterPitch(0, 3.0f);
  Audio_EmitterFalloff(0, 5, 50, 2);
  // Set after both emitters exist. The recreated emitter must show this mask, while its other
  // fields go back to fixed defaults.
  Audio_SetListenerMask(6);
  Audio_FreeEmitter(0);
  EXPECT_FALSE(Audio_EmitterExists(0));
  EXPECT_TRUE(Audio_EmitterExists(1));
  ASSERT_EQ(Audio_CreateEmitter(), 0);
  const CAudioEmitter* e = Audio_GetEmitter(0);
  float position[3];
  Audio_EmitterGetPosition(0, position);
  // A position left over from the old emitter would add up to 6.
  EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
  EXPECT_EQ(e->gain, 1.0f);
  EXPECT_EQ(e->pitch, 1.0f);
  EXPECT_EQ(e->referenceDistance, 100.0f);
  EXPECT_EQ(e->maxDistance, 100000.0f);
  EXPECT_EQ(e->falloffFactor, 1.0f);
  EXPECT_EQ(e->listenerMask, 6u);
  // Both slots are active: the table grows by 8 and hands out slot 2.
  EXPECT_EQ(Audio_CreateEmitter(), 2);
  // Counts the emitters in use (0, 1 and 2), not the slots of the grown table.
  EXPECT_EQ(Audio_CountEmitters(), 3);
}

TEST_F(Positional, GainAndPitchReachTheVoicesOfTheEmitter) {
  const int32_t e = Audio_CreateEmitter();
  Audio_SetSoundPitch(0, 0.5f);
  const int32_t voice = Audio_PlaySoundOn(e, 0, 1, 1.0);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  ALsource* source = Source(SourceOf(voice));
  EXPECT_FLOAT_EQ(source->pitch, 0.5f);
  Audio_EmitterPitch(e, 2.0f);
  // Sound and emitter pitch multiply: 0.5 * 2.0 = 1.0. No tick is needed, unlike gain and position
  // below.
  EXPECT_FLOAT_EQ(source->pitch, 1.0f);
  Audio_EmitterPitch(e, -1.0f);  // ignored
  EXPECT_EQ(Audio_EmitterGetPitch(e), 2.0f);

  Audio_EmitterGain(e, -1.0f);  // ignored
  EXPECT_EQ(Audio_EmitterGetGain(e), 1.0f);
  // Zero is accepted; the negative gain before it was dropped.
  Audio_EmitterGain(e, 0.0f);
  EXPECT_GT(source->gain, 0.0f);  // until the next tick
  Audio_EmitterPosition(e, 10, 20, 30);
  // The tick copies both the emitter's gain and its position to the source.
  Audio_Tick();
  EXPECT_EQ(source->gain, 0.0f);
  EXPECT_EQ(source->position[0], 10.0f);
  EXPECT_EQ(source->position[2], 30.0f);
}

TEST_F(Positional, FalloffModelsSelectTheMixersDistanceModel) {
  const struct {
    int32_t model;
    int32_t mixer;
  } kCases[] = {{0, AL_NONE},
                {1, AL_INVERSE_DISTANCE},
                {2, AL_INVERSE_DISTANCE_CLAMPED},
                {3, AL_LINEAR_DISTANCE},
                {4, AL_LINEAR_DISTANCE_CLAMPED},
                {5, AL_EXPONENT_DISTANCE},
                {6, AL_EXPONENT_DISTANCE_CLAMPED}};
  const int32_t e = Audio_CreateEmitter();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.model);
    Audio_SetFalloffModel(c.model);
    EXPECT_EQ(context->distanceModel, c.mixer);
    // The model must reach three places: the context, a voice on an emitter and a voice played at
    // a point.
    const int32_t voice = Audio_PlaySoundOn(e, 0, 0, 1.0);
    EXPECT_EQ(Source(SourceOf(voice))->distanceModel, c.mixer);
    const int32_t at = Audio_PlaySoundAt(0, 1, 2, 3, 10, 100, 1, 0, 1.0);
    EXPECT_EQ(Source(SourceOf(at))->distanceModel, c.mixer);
  }
  // Seven known models and fourteen plays must log nothing, so the messages below come from model
  // 9 alone.
  EXPECT_EQ(release.text, "");
  Audio_SetFalloffModel(9);
  EXPECT_EQ(context->distanceModel, AL_EXPONENT_DISTANCE_CLAMPED);  // kept
  EXPECT_EQ(release.text, "Attempting to set audio falloff to unknown model\n");
  release.text.clear();
  Audio_PlaySoundOn(e, 0, 0, 1.0);
  // The mixer kept its old model, yet the next play still complains about the chosen one. A find
  // at position 0 checks just the start, so more text may follow.
  EXPECT_EQ(release.text.rfind("Audio falloff is an unknown model\n", 0), 0u) << release.text;
}

TEST_F(Positional, PlayingOnAMissingOrInactiveEmitter) {
  // An emitter that was never created fails silently, while a freed one is named in the log.
  EXPECT_EQ(Audio_PlaySoundOn(3, 0, 0, 1.0), -1);
  EXPECT_EQ(release.text, "");
  const int32_t e = Audio_CreateEmitter();
  Audio_FreeEmitter(e);
  EXPECT_EQ(Audio_PlaySoundOn(e, 0, 0, 1.0), -1);
  EXPECT_EQ(release.text, "Audio_PlaySound Attempting to play sound on inactive emitter 0\n");
  release.text.clear();
  const int32_t live = Audio_CreateEmitter();
  // With a live emitter, a missing sound answers 0, not the -1 given for a bad emitter.
  EXPECT_EQ(Audio_PlaySoundOn(live, 7, 0, 1.0), 0);
  EXPECT_EQ(release.text, "Error: no sound exists for soundid 7\n");
}

TEST_F(Positional, AFinishedVoiceLeavesItsEmitterInTheTick) {
  const int32_t e = Audio_CreateEmitter();
  const int32_t voice = Audio_PlaySoundOn(e, 0, 0, 1.0);
  CAudioVoice* v = Audio_FindVoice(voice);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->emitter, Audio_GetEmitter(e));
  // Stopping the source directly bypasses the voice code, so the voice learns of it in the tick.
  alSourceStop(SourceOf(voice));
  Audio_Tick();
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->emitter, nullptr);
  // The link is cleared on both sides; otherwise the emitter would keep pointing at a released
  // voice.
  EXPECT_EQ(Audio_GetEmitter(e)->voices[0], nullptr);
}

TEST_F(Positional, OnlyListenerZeroAnswers) {
  EXPECT_EQ(Audio_ListenerGetData(1), -1);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
  Audio_SetMasterGain(0, -3.0f);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
  Audio_SetMasterGain(0, 0.5f);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.5f);
  Audio_ListenerPosition(1, 9, 9, 9);  // ignored
  Audio_ListenerPosition(0, 4, 5, 6);
  const int32_t map = Audio_ListenerGetData(0);
  ASSERT_GE(map, 0);
  const DsMapEntry* x = DS_Map(map)->FindText("x");
  const DsMapEntry* lookZ = DS_Map(map)->FindText("lookat_z");
  ASSERT_TRUE(x && lookZ);
  EXPECT_EQ(RValue_ToReal(&x->value), 4.0);
  // The look-at direction was never set here, so 1 is its default z.
  EXPECT_EQ(RValue_ToReal(&lookZ->value), 1.0);
  DS_FreeAll();
}

TEST_F(Positional, VoiceListenerMasks) {
  EXPECT_EQ(Audio_GetVoiceListenerMask(0), 1u);  // a sound id
  const int32_t voice = Audio_PlaySound(0, 1.0, 0);
  Audio_SetVoiceListenerMask(voice, 5);
  EXPECT_EQ(Audio_GetVoiceListenerMask(voice), 5u);
  // The mask reaches the source without a tick.
  EXPECT_EQ(Source(SourceOf(voice))->listenerMask, 5u);
}

}  // namespace
