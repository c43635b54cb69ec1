// Audio tracks of playing sequences: each sounding key gets an emitter when
// the instance starts, its voice starts at the offset the head has into the
// keyframe (in either direction), the emitter takes the track's position and
// gain, and freeing the instance frees the emitters.
#include <gtest/gtest.h>

#include "Files/Code/GC.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "tests/Files/Sound/AudioFixture.h"

namespace {

class SequenceAudio : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(LoadWavSounds({audio_test::ToneWav()}));
    release.text.clear();
  }
  void TearDown() override {
    Sequence_Shutdown();
    GC_EndGamePass();
    GC_FreeAllObjects();
    AudioTest::TearDown();
  }

  // A sequence of 30 frames at 30 per second with one audio key (sound 0)
  // on a keyframe at 4 of length 10, the track placed at (50, 60).
  static CSequence* AudioSequence() {
    CSequence* s = g_SequenceManager.AddSequence();
    s->length = 30;
    s->playbackSpeed = 30;
    auto* track = new CSequenceAudioTrack();
    auto* key = new CAudioTrackKey();
    key->channel = 0;
    key->soundIndex = 0;
    key->playbackMode = 0;
    auto* map = new Keyframe<CAudioTrackKey>::ChannelMap(1);
    map->Insert(0, key);
    track->keyframeStore->AddKeyframe(4, 10, false, false, map);
    auto* position = new CSequenceRealTrack();
    position->subType = 14;
    auto* x = new CRealTrackKey();
    x->channel = 0;
    x->value = 50;
    auto* y = new CRealTrackKey();
    y->channel = 1;
    y->value = 60;
    auto* values = new Keyframe<CRealTrackKey>::ChannelMap(2);
    values->Insert(0, x);
    values->Insert(1, y);
    position->keyframeStore->AddKeyframe(0, 30, false, false, values);
    track->AddSubTrack(position);
    s->AddTrack(track);
    return s;
  }
  // Starts an instance and evaluates it once with the head moving from
  // `previous` to `head`; the key's entry.
  static AudioVoiceEntry* Evaluate(CSequenceInstance* inst, CSequence* s, float previous, float head, float direction) {
    SequenceEvalStack_Push(s);
    SequenceInstance_CreateAudioEmitters(inst, s->trackListHead);
    inst->previousHeadPosition = previous;
    inst->headPosition = head;
    inst->headDirection = direction;
    Sequence_EvaluateInstance(nullptr, s, inst);
    SequenceEvalStack_Pop();
    int slot = 0;
    return inst->audioVoices->GetNext(slot);
  }
};

TEST_F(SequenceAudio, AVoiceStartsAtTheHeadsOffsetIntoItsKeyframe) {
  CSequence* s = AudioSequence();
  CSequenceInstance* forwards = g_SequenceManager.AddInstance();
  forwards->sequenceIndex = s->index;
  forwards->volume = 0.5f;
  AudioVoiceEntry* e = Evaluate(forwards, s, 5, 6, 1);
  ASSERT_NE(e, nullptr);
  ASSERT_GE(e->emitter, 0);
  ASSERT_GT(e->voice, 0);
  EXPECT_NEAR(Audio_GetTrackPosition(e->voice), 2.0 / 30.0, 1e-3);
  const int32_t emitter = e->emitter;
  float at[3];
  Audio_EmitterGetPosition(emitter, at);
  EXPECT_FLOAT_EQ(at[0], 50.0f);
  EXPECT_FLOAT_EQ(at[1], 60.0f);
  EXPECT_FLOAT_EQ(Audio_EmitterGetGain(emitter), 0.5f);
  EXPECT_EQ(forwards->firstEvalNode->primaryRef, emitter);
  EXPECT_EQ(forwards->firstEvalNode->secondaryRef, e->voice);

  // Played backwards, the offset counts from the keyframe's last frame.
  CSequenceInstance* backwards = g_SequenceManager.AddInstance();
  backwards->sequenceIndex = s->index;
  AudioVoiceEntry* b = Evaluate(backwards, s, 7, 6, -1);
  ASSERT_NE(b, nullptr);
  ASSERT_GT(b->voice, 0);
  EXPECT_NE(b->emitter, emitter);
  EXPECT_NEAR(Audio_GetTrackPosition(b->voice), (4.0 + 10 - 1 - 6) / 30.0, 1e-3);

  // Reversing the direction restarts the voice, counted from the other end.
  const int32_t first = e->voice;
  Evaluate(forwards, s, 6, 5, -1);
  ASSERT_GT(e->voice, 0);
  EXPECT_NE(e->voice, first);
  EXPECT_FALSE(Audio_IsPlaying(first));
  EXPECT_NEAR(Audio_GetTrackPosition(e->voice), (4.0 + 10 - 1 - 5) / 30.0, 1e-3);

  // Leaving the keyframe stops the voice; freeing the instance frees the emitter.
  const int32_t voice = e->voice;
  forwards->previousHeadPosition = 6;
  forwards->headPosition = 20;
  SequenceEvalStack_Push(s);
  Sequence_EvaluateInstance(nullptr, s, forwards);
  SequenceEvalStack_Pop();
  EXPECT_EQ(e->voice, -1);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  g_SequenceManager.FreeInstance(backwards);
  EXPECT_TRUE(Audio_EmitterExists(emitter));
  g_SequenceManager.FreeInstance(forwards);
  EXPECT_FALSE(Audio_EmitterExists(emitter));
}

TEST_F(SequenceAudio, WithTheAudioSystemOffNoEntryIsMade) {
  CSequence* s = AudioSequence();
  CSequenceInstance* inst = g_SequenceManager.AddInstance();
  inst->sequenceIndex = s->index;
  g_EngineOptions.AudioOn = false;
  EXPECT_EQ(Evaluate(inst, s, 5, 6, 1), nullptr);
  g_EngineOptions.AudioOn = true;
}

}  // namespace
