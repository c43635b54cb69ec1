/*
 * Covers the life of a source as seen through the al calls: its defaults, property checks, name
 * reuse, buffer queue and play offsets, plus the listener and calls made with no context. The
 * usual path is to make a source and buffers with the fixture's helpers, change the state, and
 * read it back with Geti or Getf. Time moves only when a test calls Block, so states and offsets
 * are exact. Errors live in shared state until alGetError reads them, so each test reads them
 * right after the call in question.
 */
#include <cfloat>
#include <cmath>
#include <climits>

#include "MixerFixture.h"

using SourceTest = MixerTest;

TEST_F(SourceTest, FreshSourceHasTheDefaults) {
  int32_t s = NewSource();
  EXPECT_EQ(s, 1);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_INITIAL);
  EXPECT_EQ(Getf(s, AL_GAIN), 1.0f);
  EXPECT_EQ(Getf(s, AL_PITCH), 1.0f);
  EXPECT_EQ(Getf(s, AL_MAX_DISTANCE), 3.4028235e38f);
  EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
  EXPECT_EQ(Geti(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
  EXPECT_EQ(Getf(s, AL_CONE_INNER_ANGLE), 360.0f);
  EXPECT_EQ(Getf(s, AL_REFERENCE_DISTANCE), 1.0f);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
  // The largest float read as an integer saturates instead of overflowing.
  EXPECT_EQ(Geti(s, AL_MAX_DISTANCE), INT32_MAX);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, FloatPropertiesAreCheckedAgainstTheirBounds) {
  struct Case {
    int32_t parameter;
    float value;
    int32_t error;
  };
  // Bounds are inclusive, so a cone angle of 360 passes and 361 does not. NaN compares false with
  // everything, so a check has to ask whether the value lies inside the bounds, not whether it
  // lies outside.
  const Case cases[] = {
      {AL_GAIN, -0.5f, AL_INVALID_VALUE},          {AL_GAIN, 4.0f, AL_NO_ERROR},
      {AL_MAX_GAIN, 1.5f, AL_INVALID_VALUE},       {AL_MIN_GAIN, 1.0f, AL_NO_ERROR},
      {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE}, {AL_CONE_OUTER_ANGLE, 360.0f, AL_NO_ERROR},
      {AL_CONE_OUTER_GAIN, 1.01f, AL_INVALID_VALUE}, {AL_DOPPLER_FACTOR, 2.0f, AL_INVALID_VALUE},
      {AL_ROLLOFF_FACTOR, 100.0f, AL_NO_ERROR},    {AL_REFERENCE_DISTANCE, NAN, AL_INVALID_VALUE},
      {AL_BYTE_OFFSET, 12.0f, AL_NO_ERROR},        {AL_LOOPING, 1.0f, AL_INVALID_ENUM},
      {AL_SEC_OFFSET, 0.0f, AL_INVALID_VALUE},  // no current buffer
  };
  int32_t s = NewSource();
  for (const Case& c : cases) {
    alSourcef(s, c.parameter, c.value);
    EXPECT_EQ(alGetError(), c.error) << std::hex << c.parameter << " " << c.value;
  }
  // A pitch of 0 is raised to 0.001 instead of being refused. The read step follows the pitch, and
  // a step of 0 would never move through the buffer.
  alSourcef(s, AL_PITCH, 0.0f);
  EXPECT_EQ(Getf(s, AL_PITCH), 0.001f);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, IntegerPropertiesAndUnknownParameters) {
  int32_t s = NewSource();
  // Looping takes 0 or 1 only, and the refused 2 stores nothing.
  alSourcei(s, AL_LOOPING, 2);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alSourcei(s, AL_LOOPING, 1);
  alSourcei(s, AL_DISTANCE_MODEL, 0x1234);  // any value is stored
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(s, AL_LOOPING), 1);
  EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL), 0x1234);

  // Gain is a single value, so the call that sets three floats does not know it.
  alSource3f(s, AL_GAIN, 1, 2, 3);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

  // An unknown parameter leaves the output alone; gain is no integer property.
  int32_t out = 77;
  alGetSourcei(s, AL_GAIN, &out);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  EXPECT_EQ(out, 77);
  alGetSourcei(999, AL_LOOPING, &out);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  alGetSourcei(s, AL_LOOPING, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // Setters on an unknown source change nothing and report nothing.
  alSourcef(999, AL_GAIN, -1.0f);
  alSourcePlay(999);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, TheLastErrorIsReportedOnceThenCleared) {
  int32_t s = NewSource();
  alSourcef(s, AL_GAIN, -1.0f);
  alSourcef(s, 0x7777, 1.0f);  // the later error replaces the earlier one
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  // Reading the error clears what alGetError reports next, but the context still keeps the last
  // one.
  EXPECT_EQ(context->lastError, AL_INVALID_ENUM);
}

TEST_F(SourceTest, DeletedNamesComeBackMostRecentFirstWithTheirProperties) {
  int32_t names[6];
  alGenSources(6, names);
  EXPECT_EQ(names[4], 5);
  alSourcef(5, AL_GAIN, 0.25f);
  alSourcef(5, AL_PITCH, 1.5f);
  alSourcei(3, AL_LOOPING, 1);
  // 42 names no source and is passed over. 3 goes before 5, so 5 is the most recently freed name.
  const int32_t gone[] = {3, 5, 42};
  alDeleteSources(3, gone);
  // Geti hands back -12345 when the query stores nothing.
  EXPECT_EQ(Geti(5, AL_LOOPING), -12345);  // no longer live
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);

  int32_t again = 0;
  alGenSources(1, &again);
  EXPECT_EQ(again, 5);
  // The old pitch survives deletion and reuse, so code that makes a source cannot count on the
  // defaults and must set what it needs.
  EXPECT_EQ(Getf(5, AL_PITCH), 1.5f);
  alGenSources(1, &again);
  EXPECT_EQ(again, 3);
  EXPECT_EQ(Geti(3, AL_LOOPING), 1);
  // Both freed names are used up, so the next one follows the highest given out, 6.
  alGenSources(1, &again);
  EXPECT_EQ(again, 7);
}

TEST_F(SourceTest, StopCountsEveryQueuedBufferAsProcessed) {
  std::vector<int16_t> pcm(100, 1000);
  int32_t s = NewSource();
  int32_t buffers[3] = {NewBuffer(AL_FORMAT_MONO16, pcm), NewBuffer(AL_FORMAT_MONO16, pcm),
                        NewBuffer(AL_FORMAT_MONO16, pcm)};
  alSourceQueueBuffers(s, 3, buffers);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);
  EXPECT_EQ(Geti(s, AL_BUFFER), 1);  // the queue head became current; 1, not its name
  alSourcePlay(s);
  // No block has been mixed, so all three count as processed because of the stop alone.
  alSourceStop(s);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 3);

  int32_t out[3] = {};
  // Buffers come back in the order they were queued. Once the queue is empty, the source has no
  // current buffer either.
  alSourceUnqueueBuffers(s, 3, out);
  EXPECT_EQ(out[0], buffers[0]);
  EXPECT_EQ(out[2], buffers[2]);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
}

TEST_F(SourceTest, UnqueueingMoreThanWasProcessedChangesNothing) {
  std::vector<int16_t> pcm(100, 1000);
  int32_t s = NewSource();
  int32_t buffers[2] = {NewBuffer(AL_FORMAT_MONO16, pcm), NewBuffer(AL_FORMAT_MONO16, pcm)};
  alSourceQueueBuffers(s, 2, buffers);
  alSourcePlay(s);
  // The block is as long as the first buffer, 100 frames, so exactly one buffer is finished and
  // the second is current.
  Block(100);  // the first buffer ends
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);
  int32_t out[2] = {-1, -1};
  // Asking for 2 when 1 is processed is refused as a whole: no name is written and the queue keeps
  // its length.
  alSourceUnqueueBuffers(s, 2, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 2);
  alSourceUnqueueBuffers(s, 1, out);
  EXPECT_EQ(out[0], buffers[0]);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 1);
}

TEST_F(SourceTest, ABufferIsQueuedOnOneQueueOnly) {
  std::vector<int16_t> pcm(10, 1);
  int32_t a = NewSource();
  int32_t b = NewSource();
  int32_t buffer = NewBuffer(AL_FORMAT_MONO16, pcm);
  const int32_t twice[] = {buffer, buffer};
  // The names are handled one at a time. The first is queued before its repeat is refused, and it
  // stays queued after the error.
  alSourceQueueBuffers(a, 2, twice);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Geti(a, AL_BUFFERS_QUEUED), 1);
  // The buffer is still on the queue of a, which bars it from any other queue.
  alSourceQueueBuffers(b, 1, &buffer);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 0);
  // Zero and unknown names are skipped quietly.
  const int32_t skipped[] = {0, 999};
  alSourceQueueBuffers(b, 2, skipped);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 0);
}

TEST_F(SourceTest, BufferChangesOnlyWhileInitialOrStopped) {
  std::vector<int16_t> pcm(480, 1);
  int32_t buffer = NewBuffer(AL_FORMAT_MONO16, pcm);
  int32_t s = PlayDirect(buffer);
  // Even detaching is refused while the source plays, and the buffer stays attached; after the
  // stop the same call succeeds.
  alSourcei(s, AL_BUFFER, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Geti(s, AL_BUFFER), 1);
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
}

TEST_F(SourceTest, OffsetsAreReadWhilePlayingAndWrittenInsideTheBuffer) {
  std::vector<int16_t> pcm(48000, 1);  // one second
  int32_t buffer = NewBuffer(AL_FORMAT_MONO16, pcm);
  int32_t s = NewSource();
  alSourcei(s, AL_BUFFER, buffer);
  // The write is accepted before playback, although the offset reads 0 until the source plays or
  // is paused.
  alSourcef(s, AL_SEC_OFFSET, 0.5f);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Getf(s, AL_SAMPLE_OFFSET), 0.0f);  // not playing: reads 0
  alSourcePlay(s);                             // a start from initial rewinds
  alSourcePause(s);
  // 12000 frames at 48000 Hz are 0.25 seconds, which the next two reads show in both units.
  alSourcef(s, AL_SAMPLE_OFFSET, 12000.0f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 12000);
  EXPECT_FLOAT_EQ(Getf(s, AL_SEC_OFFSET), 0.25f);
  alSourcef(s, AL_SAMPLE_OFFSET, 48000.0f);  // the frame after the last
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // So many seconds give a frame number no integer can hold, so the range has to be checked before
  // the conversion, which would be undefined. The offset stays at 12000.
  alSourcef(s, AL_SEC_OFFSET, 1e30f);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 12000);
  alSourcePlay(s);  // resumes from a pause at the same place
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 12000);
}

TEST_F(SourceTest, CallsWithoutAContextDoNothing) {
  alcMakeContextCurrent(nullptr);
  int32_t name = -1;
  // The output is not written, so name keeps its -1.
  alGenSources(1, &name);
  EXPECT_EQ(name, -1);
  // The value is out of bounds, but with no context there is nowhere to record an error.
  alSourcef(1, AL_GAIN, -1.0f);
  alListenerf(AL_GAIN, -1.0f);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(1));
  alcMakeContextCurrent(context);
}

TEST_F(SourceTest, ListenerAndDistanceModelChecks) {
  alListenerf(AL_GAIN, -0.1f);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // A position has three components, so the call with a single float refuses it.
  alListenerf(AL_POSITION, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alListener3f(AL_DIRECTION, 0, 0, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  // The first three floats are the forward direction and the last three the up direction, so at[0]
  // is element 0 and up[2] is element 5.
  const float orientation[6] = {1, 0, 0, 0, 0, 1};
  alListenerfv(AL_ORIENTATION, orientation);
  EXPECT_EQ(context->listener.at[0], 1.0f);
  EXPECT_EQ(context->listener.up[2], 1.0f);
  alDistanceModel(AL_LINEAR_DISTANCE);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  // A refused model leaves the earlier one in force.
  alDistanceModel(0xD007);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(context->distanceModel, AL_LINEAR_DISTANCE);
}
