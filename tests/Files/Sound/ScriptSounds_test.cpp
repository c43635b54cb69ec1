// Buffer sounds, play queues, streams and recording as scripts use them: the
// byte ranges and lengths of buffer sounds, the hold they keep on their
// script buffers, the playback events of a queue in order, and the recording
// events of a scripted capture device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/IO/FileAccess.h"
#include "Files/Sound/Audio_BufferSound.h"
#include "Files/Sound/Audio_State.h"
#include "Files/Sound/Audio_Voice.h"
#include "support/BuiltinCall.h"
#include "support/ScriptedAudioCapture.h"
#include "support/TempFolder.h"
#include "tests/Files/Sound/AudioEventFixture.h"
#include "tests/support/Eventually.h"

namespace {

// Runs buffer sounds, play queues, streams and recorders, and checks their results, log texts and
// posted events. For playback, Mix consumes samples, Audio_Tick notices what has finished and
// Deliver brings the posted events into `events`; a check made before all three steps would find
// nothing. Failures show up either in the release log or as a script error read with
// Error_LastReportText, depending on the call. Sounds read script buffers in place, so teardown
// has to shut audio down before it frees the buffers.
class ScriptSounds : public AudioEventTest {
 protected:
  void TearDown() override {
    Audio_Shutdown();  // buffer sounds go before their buffers
    Buffer_FreeAll();
    // The flag is global; left set, it would suppress errors in later tests too.
    g_ErrorSuppress = false;
    AudioEventTest::TearDown();
  }
  // A buffer with `used` bytes written.
  static int32_t Filled(int32_t used) {
    // The size equals the bytes written, so offsets and lengths in the tests count against exactly
    // `used` bytes.
    const int32_t index = Buffer_Create(used, BUFFER_FIXED, 1);
    std::vector<uint8_t> bytes(size_t(used), 0x40);
    Buffer_WriteBytes(index, bytes.data(), used);
    return index;
  }
  // Null when the id names no sound. The range test dereferences the result directly, so it passes
  // only an id it has just checked.
  static const ALbuffer* MixerBuffer(int32_t id) {
    const CAudioSound* sound = Audio_GetSound(id);
    return sound ? AL_FindBuffer(alcGetCurrentContext(), sound->mixerBuffer) : nullptr;
  }
};

TEST_F(ScriptSounds, BufferSoundRangesAndLengths) {
  const int32_t hundred = Filled(100);
  // Length 0 means everything after the offset: 100 - 10 = 90 bytes.
  const int32_t rest = Audio_CreateBufferSound(hundred, BUFFER_U8, 8000, 10, 0, 0);
  ASSERT_EQ(rest, AUDIO_BUFFER_SOUND_BASE);
  EXPECT_EQ(MixerBuffer(rest)->size, 90);
  EXPECT_EQ(MixerBuffer(rest)->data, Buffer_Get(hundred)->m_pData + 10);  // not copied

  // One byte too many: 10 + 91 = 101 of 100.
  EXPECT_EQ(Audio_CreateBufferSound(hundred, BUFFER_U8, 8000, 10, 91, 0), -1);
  EXPECT_EQ(release.text,
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset 10 length 91");
  release.text.clear();

  // 32000 bytes at 8000 Hz: stereo 16-bit frames take 4 bytes, giving 8000 frames or 1 s; mono
  // frames take 2 bytes, giving 16000 frames or 2 s.
  const int32_t second = Filled(4 * 8000);
  const int32_t stereo = Audio_CreateBufferSound(second, BUFFER_S16, 8000, 0, 0, 1);
  const int32_t mono = Audio_CreateBufferSound(second, BUFFER_S16, 8000, 0, 0, 0);
  EXPECT_DOUBLE_EQ(Audio_SoundLength(stereo), 1.0);
  EXPECT_DOUBLE_EQ(Audio_SoundLength(mono), 2.0);

  // 99 bytes fit in the buffer but are not a whole number of 16-bit samples, so this fails later
  // than the range check and with another message.
  EXPECT_EQ(Audio_CreateBufferSound(hundred, BUFFER_S16, 8000, 0, 99, 0), -1);
  EXPECT_EQ(release.text,
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
  release.text.clear();
  EXPECT_EQ(Audio_CreateBufferSound(77, BUFFER_U8, 8000, 0, 0, 0), -1);
  EXPECT_EQ(release.text, "audio_create_buffer_sound: Invalid buffer id: 77\n");

  // A bad format or channel value is raised as a script error, not logged, so it must be
  // suppressed for the test to go on and read its text.
  g_ErrorSuppress = true;
  EXPECT_EQ(Audio_CreateBufferSound(hundred, 5, 8000, 0, 0, 0), -1);
  EXPECT_STREQ(Error_LastReportText(), "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
  EXPECT_EQ(Audio_CreateBufferSound(hundred, BUFFER_U8, 8000, 0, 0, 3), -1);
  EXPECT_STREQ(Error_LastReportText(),
               "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
}

TEST_F(ScriptSounds, ABufferBehindASoundCanBeNeitherDeletedNorResized) {
  // CallBuiltinWithReals finds functions by name, so the table is emptied and filled with the
  // buffer functions first.
  Function_Free();
  Buffer_RegisterFunctions();
  g_ErrorSuppress = true;
  const int32_t buffer = Filled(64);
  const int32_t sound = Audio_CreateBufferSound(buffer, BUFFER_U8, 8000, 0, 0, 0);
  // Looped, because 64 bytes at 8000 Hz last only 8 ms and the voice must still be playing when
  // the sound is freed.
  const int32_t voice = Audio_PlaySound(sound, 1.0, 1);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  // The mixer holds this address, so every refused operation below must leave it unchanged.
  const uint8_t* block = Buffer_Get(buffer)->m_pData;

  CallBuiltinWithReals("buffer_resize", nullptr, nullptr, {double(buffer), 4096});
  EXPECT_STREQ(Error_LastReportText(), "Cannot resize buffer, it's in use by 1 others");
  CallBuiltinWithReals("buffer_delete", nullptr, nullptr, {double(buffer)});
  EXPECT_STREQ(Error_LastReportText(), "Cannot delete buffer, it's in use by 1 others");
  ASSERT_NE(Buffer_Get(buffer), nullptr);
  EXPECT_EQ(Buffer_Get(buffer)->m_pData, block);
  // A grow write past the end cannot move the block either.
  Buffer_Get(buffer)->m_Type = BUFFER_GROW;
  // Position 64 is the end of the data, so writing 100 bytes would need 164 and a larger block.
  // The write must be refused, since growing could move the block under the mixer.
  Buffer_Get(buffer)->m_Position = 64;
  std::vector<uint8_t> more(100, 1);
  EXPECT_EQ(Buffer_Get(buffer)->WriteRaw(BUFFER_U8, more.data(), 100), -2);
  EXPECT_EQ(Buffer_Get(buffer)->m_pData, block);
  Mix(256);  // the mixer still reads the same block

  // Freeing the sound stops its voice and drops the hold on the buffer, which is why the delete
  // below now succeeds. A second free finds nothing and answers 0.
  EXPECT_EQ(Audio_FreeBufferSound(sound), 1);
  EXPECT_EQ(Audio_FreeBufferSound(sound), 0);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  CallBuiltinWithReals("buffer_delete", nullptr, nullptr, {double(buffer)});
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
  Function_Free();
}

TEST_F(ScriptSounds, AQueueReportsEachFinishedBufferInOrder) {
  const int32_t queue = Audio_CreatePlayQueue(BUFFER_S16, 48000, 0);
  EXPECT_EQ(queue, AUDIO_PLAY_QUEUE_BASE);
  EXPECT_EQ(release.text, "create queue 200000\n");
  // 200 bytes are 100 mono 16-bit frames, so mixing 200 frames finishes a and b and leaves c
  // queued.
  const int32_t a = Filled(200), b = Filled(200), c = Filled(200);
  const int32_t voice = Audio_QueueBufferSound(queue, a, 0, 0);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  // Later buffers join the voice made for the first one, so the id stays the same.
  EXPECT_EQ(Audio_QueueBufferSound(queue, b, 0, 0), voice);
  EXPECT_EQ(Audio_QueueBufferSound(queue, c, 0, 0), voice);
  // Playing the queue itself gives a new voice with a higher id.
  EXPECT_GT(Audio_PlaySound(queue, 1.0, 0), voice);
  Mix(200);  // two buffers of 100 frames
  Audio_Tick();
  Deliver();
  ASSERT_EQ(events.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(events[i].subtype, 74);
    EXPECT_EQ(events[i].reals["queue_id"], queue);
    EXPECT_EQ(events[i].reals["buffer_id"], i == 0 ? a : b);
    EXPECT_EQ(events[i].reals["queue_shutdown"], 0.0);
  }
  // Freeing the queue reports the one still queued with its table index.
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  Deliver();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].reals["queue_id"], 0.0);
  EXPECT_EQ(events[2].reals["buffer_id"], c);
  EXPECT_EQ(events[2].reals["queue_shutdown"], 1.0);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
  // Every buffer sound is gone, and with it every hold on the buffers.
  for (int32_t buffer : {a, b, c}) EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0);
}

TEST_F(ScriptSounds, StreamsOfMissingFilesAndBadIds) {
  TempFolder program, save;
  File_SetFolders(program.Text(), save.Text(), program.Text());
  EXPECT_EQ(Audio_CreateStream("no_such_music.ogg"), -1);
  // The folders are global, so they are reset before the temporary ones go away.
  File_SetFolders("", "", "");
  EXPECT_EQ(release.text, "audio_create_stream : could not file file 'no_such_music.ogg'\n");
  release.text.clear();
  // 5 lies below the stream ids; the base id below is in range, but no stream was created for it.
  EXPECT_EQ(Audio_DestroyStream(5), -1);
  EXPECT_EQ(release.text, "audio_destroy_stream : Invalid stream id: 5\n");
  EXPECT_EQ(Audio_DestroyStream(AUDIO_STREAM_BASE), -1);
}

TEST_F(ScriptSounds, RecordingPostsOnceATenthOfASecondWaits) {
  ScriptedAudioCaptureScope scope;
  scope.backend.devices.push_back({"Mic", {16000, 1, 16, false}, false});
  scope.backend.devices.push_back({"Line", {16000, 1, 16, false}, false});
  ASSERT_EQ(Audio_GetRecorderCount(), 2);
  EXPECT_EQ(Audio_StartRecording(2), -1);
  EXPECT_EQ(release.text, "audio_start_recording: device 2 not available\n");
  release.text.clear();
  EXPECT_EQ(Audio_StartRecording(3), -1);
  EXPECT_EQ(release.text, "audio_start_recording: device 3 out of range\n");
  const int32_t recorder = Audio_StartRecording(0);
  ASSERT_EQ(recorder, 0);
  EXPECT_EQ(Audio_StartRecording(0), -1);  // already recording
  ALCdevice_struct* capture = Audio_GetRecorder(recorder)->device;
  // Frames waiting in the capture device. The test polls this count because pushed data need not
  // be there when Push returns.
  auto available = [&] {
    int32_t n = 0;
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
  };
  // 800 mono samples at 16000 Hz are 0.05 s, half of what an event needs.
  std::vector<int16_t> half(800, 1234);
  scope.backend.Push(half.data(), half.size() * 2, 800);
  // Without this wait the tick might run before the data arrives, and an empty event list would
  // prove nothing.
  ASSERT_TRUE(Eventually([&] { return available() == 800; }));
  Audio_Tick();
  Deliver();
  EXPECT_TRUE(events.empty());  // 0.05 s waits
  scope.backend.Push(half.data(), half.size() * 2, 800);
  ASSERT_TRUE(Eventually([&] { return available() == 1600; }));
  Audio_Tick();
  Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 73);
  EXPECT_EQ(events[0].reals["channel_index"], 0.0);
  // Both halves come in one event: 1600 samples * 2 bytes = 3200.
  EXPECT_EQ(events[0].reals["data_len"], 3200.0);
  EXPECT_EQ(Audio_StopRecording(recorder), 0);
  // The recorder is already stopped, so a second stop fails.
  EXPECT_EQ(Audio_StopRecording(recorder), -1);
}

}  // namespace

namespace {

// A voice that played a buffer sound to its end is released without taking
// the buffer sound with it.
TEST_F(ScriptSounds, ABufferSoundOutlivesTheVoicesThatPlayedIt) {
  // 100 one-byte samples at 48000 Hz are 100 frames, so mixing 400 runs well past the end.
  const int32_t sound = Audio_CreateBufferSound(Filled(100), BUFFER_U8, 48000, 0, 0, 0);
  const int32_t voice = Audio_PlaySound(sound, 1.0, 0);
  ASSERT_GT(voice, AUDIO_VOICE_BASE);
  Mix(400);
  // Releases the finished voice directly, without waiting for a tick.
  Audio_StopVoice(g_Audio.voices[0], true);
  EXPECT_NE(Audio_GetSound(sound), nullptr);
  EXPECT_GT(Audio_PlaySound(sound, 1.0, 0), voice);
  Audio_Tick();
  Deliver();
  // Unlike a queue, a plain buffer sound posts no event when it ends.
  EXPECT_TRUE(events.empty());
}

}  // namespace
