/*
 * Checks how an output device is chosen, opened, fed and closed, from the null device with its own
 * clock to the endpoint stream and the disk driver. Most tests script the endpoint or the clock,
 * open a device with alcOpenDevice, attach a PlayingContext and then compare the source's offset
 * or the bytes that came out. Mixing runs on the device's own thread, so results are awaited with
 * Eventually or WaitQueued instead of being read at once. A context is destroyed before its device
 * is closed, and replaced settings are put back at the end of a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/Timing.h"
#include "support/CaptureConsole.h"
#include "support/ScriptedAudioOutput.h"
#include "support/TempFolder.h"
#include "tests/support/Eventually.h"

namespace {

constexpr const char* kFallbackLine = "Could not initialize audio output device.  Falling back to use dummy output.\n";

int32_t SampleOffset(int32_t source) {
  // Starts at -1 so that a query that stores nothing is not taken for offset 0.
  int32_t value = -1;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &value);
  return value;
}

int32_t State(int32_t source) {
  int32_t value = -1;
  alGetSourcei(source, AL_SOURCE_STATE, &value);
  return value;
}

// A context on an open device with one direct source playing samples.
struct PlayingContext {
  // The context must be current before the first al call, since those calls act on the current
  // context. The source is left unstarted, so a test decides when the sound begins.
  PlayingContext(ALCdevice_struct* device, const void* data, int32_t bytes, int32_t format, bool looping = false) {
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data, bytes, 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcei(source, AL_LOOPING, looping ? 1 : 0);
    alSourcei(source, AL_BUFFER, buffer);
  }
  // The context stops being current before it is destroyed. The device stays open and is the
  // caller's to close, after this object has gone.
  ~PlayingContext() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  ALCcontext_struct* context = nullptr;
  int32_t buffer = 0;
  int32_t source = 0;
};

// Atomic because the test moves the time on while the device's thread reads it.
std::atomic<int64_t> s_fakeNow{0};
int64_t FakeClock() { return s_fakeNow.load(); }

}  // namespace

TEST(OutputDevice, AFailedOutputFallsBackToTheNullDevice) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  // Copied to a string because a later setenv may invalidate the pointer that getenv returned.
  std::string previous = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  CaptureConsole log(&g_DebugConsole);
  // Drops any error left from earlier, so the check after opening concerns the opening alone.
  alGetError();
  ALCdevice_struct* device = alcOpenDevice(nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
  EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
  EXPECT_EQ(device->frequency, 48000);
  EXPECT_EQ(device->numChannels, 2);
  EXPECT_EQ(log.text, kFallbackLine);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);  // the failure is not left for the caller
  EXPECT_TRUE(alcCloseDevice(device));
  setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
}

TEST(OutputDevice, NullDeviceMixesOnItsOwnClock) {
  Timing_SetBackend(&FakeClock, nullptr);
  s_fakeNow = 50'000'000;
  // With the two times equal, the start has no delay to place inside the first block, so the
  // offsets below come out as whole blocks.
  g_LastMixTime = 0;
  g_AudioTickTime = 0;
  ScriptedAudioOutputScope scripted;
  scripted.state.failOpen = true;
  ALCdevice_struct* device;
  {
    CaptureConsole log(&g_DebugConsole);
    device = alcOpenDevice(nullptr);
    EXPECT_EQ(log.text, kFallbackLine);
  }
  // 96000 frames, two seconds at 48000 Hz.
  std::vector<int16_t> pcm(48000 * 2, 100);
  {
    PlayingContext playing(device, pcm.data(), int32_t(pcm.size() * 2), AL_FORMAT_MONO16);
    alSourcePlay(playing.source);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread takes its base time
    EXPECT_EQ(SampleOffset(playing.source), 0);

    // One block of 1600 frames is due after 33333 microseconds.
    s_fakeNow += 34'000;
    EXPECT_TRUE(Eventually([&] { return SampleOffset(playing.source) == 1600; }));
    // The extra wait gives the thread a chance to mix a block too many, which the first match
    // alone would not reveal.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(SampleOffset(playing.source), 1600);

    // After a 100 ms stall it catches up with three blocks at once.
    s_fakeNow += 100'000;
    // 134000 microseconds have now passed, enough for 4 blocks of 33333, so the offset is 4 * 1600
    // = 6400.
    EXPECT_TRUE(Eventually([&] { return SampleOffset(playing.source) == 6400; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(SampleOffset(playing.source), 6400);

    // And a sound ends on time, in silence.
    s_fakeNow += 2'000'000;
    // After 2134000 microseconds 64 blocks are due, 102400 frames, which is past the 96000 of the
    // sound.
    EXPECT_TRUE(Eventually([&] { return State(playing.source) == AL_STOPPED; }));
  }
  // The device goes first, because its thread runs on the fake clock until it is closed.
  alcCloseDevice(device);
  Timing_SetBackend(nullptr, nullptr);
}

TEST(OutputDevice, OpensInAFormatTheMixerWrites) {
  struct Case {
    AudioStreamFormat endpoint;
    int32_t format;
    int32_t frequency;
    // 1 when the endpoint's own shape can be mixed, 2 when a second open has to ask for stereo
    // float.
    size_t opens;
  };
  const Case cases[] = {
      {{48000, 2, 32, true}, AL_FORMAT_STEREO_FLOAT32, 48000, 1},
      {{44100, 2, 16, false}, AL_FORMAT_STEREO16, 44100, 1},
      {{48000, 6, 32, true}, AL_FORMAT_51CHN32, 48000, 1},
      {{96000, 1, 32, true}, AL_FORMAT_MONO_FLOAT32, 96000, 1},
      // No frames the mixer writes: stereo float at the endpoint's rate instead.
      {{48000, 3, 32, true}, AL_FORMAT_STEREO_FLOAT32, 48000, 2},
      {{44100, 2, 24, false}, AL_FORMAT_STEREO_FLOAT32, 44100, 2},
      {{48000, 12, 16, false}, AL_FORMAT_STEREO_FLOAT32, 48000, 2},
      {{22050, 2, 8, false}, AL_FORMAT_STEREO_FLOAT32, 22050, 2},
  };
  for (const Case& c : cases) {
    ScriptedAudioOutputScope scripted;
    scripted.state.endpointFormat = c.endpoint;
    ALCdevice_struct* device = alcOpenDevice(nullptr);
    ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(device), nullptr);
    EXPECT_EQ(device->format, c.format) << c.endpoint.channels << " channels " << c.endpoint.bitsPerSample;
    EXPECT_EQ(device->frequency, c.frequency);
    ASSERT_EQ(scripted.state.openWanted.size(), c.opens);
    // The first attempt asks for the endpoint's own shape; only the fallback asks for another one,
    // and it keeps the endpoint's rate.
    EXPECT_TRUE(scripted.state.openOwnShape[0]);
    if (c.opens == 2) {
      EXPECT_FALSE(scripted.state.openOwnShape[1]);
      EXPECT_EQ(scripted.state.openWanted[1].frequency, c.endpoint.frequency);
    }
    // The frames queued on the endpoint are the endpoint stream's own size.
    ALFormatShape shape = AL_FormatShape(device->format);
    // For six channels of float this is 4 * 6 = 24 bytes a frame.
    EXPECT_EQ(scripted.state.frameSize, shape.bytes * shape.channels);
    // The endpoint is kept full even though no context has been created on the device.
    EXPECT_TRUE(scripted.state.WaitQueued(scripted.state.bufferFrames, 1000));
    alcCloseDevice(device);
    EXPECT_TRUE(scripted.state.closed);
  }
}

TEST(OutputDevice, FillsTheEndpointAsItDrains) {
  ScriptedAudioOutputScope scripted;
  scripted.state.bufferFrames = 480;
  ALCdevice_struct* device = alcOpenDevice(nullptr);
  ASSERT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
  // The four mixed refills use 4 * 480 = 1920 frames, so the source is still playing when its
  // offset is read; a stopped one would read 0.
  std::vector<float> pcm(2000, 0.5f);
  {
    PlayingContext playing(device, pcm.data(), int32_t(pcm.size() * 4), AL_FORMAT_MONO_FLOAT32);
    alSourcePlay(playing.source);
    // The endpoint starts on 480 frames of silence; each take is refilled.
    for (int take = 0; take < 4; take++) {
      ASSERT_TRUE(scripted.state.WaitQueued(480, 2000)) << take;
      EXPECT_EQ(scripted.state.Consume(480), 480);
    }
    // Waits for the refill after the fourth take. Without it the offset could still be that of
    // three mixed blocks.
    ASSERT_TRUE(scripted.state.WaitQueued(480, 2000));
    EXPECT_EQ(SampleOffset(playing.source), 4 * 480);
  }
  alcCloseDevice(device);
  // The played bytes belong to the scripted output, so they can be read after the device is
  // closed.
  const float* played = reinterpret_cast<const float*>(scripted.state.played.data());
  ASSERT_EQ(scripted.state.played.size(), size_t(4 * 480 * 2 * 4));
  // Samples are interleaved in pairs, so frame n starts at index n * 2. Frames 0 to 479 are the
  // silence the endpoint started on, and frame 480 is the first of the sound.
  EXPECT_EQ(played[0], 0.0f);
  EXPECT_EQ(played[479 * 2 + 1], 0.0f);
  EXPECT_EQ(played[480 * 2], 0.5f);
  EXPECT_EQ(played[(4 * 480 - 1) * 2 + 1], 0.5f);
  EXPECT_FALSE(scripted.state.started);
}

TEST(OutputDevice, TheDiskDriverCapturesTheMix) {
  TempFolder folder;
  const std::string path = (folder.Path() / "mix.raw").string();
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  std::string previous = saved ? saved : "";
  // Both variables must be set before ALC_Init, which opens the device.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);

  ASSERT_TRUE(ALC_Init(nullptr, nullptr));
  ALCdevice_struct* device = alcGetContextsDevice(alcGetCurrentContext());
  ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(device), nullptr);
  ASSERT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
  ASSERT_EQ(device->frequency, 48000);
  std::vector<float> pcm(4800, 0.5f);  // 100 ms
  int32_t buffer = 0;
  int32_t source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, pcm.data(), int32_t(pcm.size() * 4), 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_SOURCE_DIRECT, 1);
  // 0.5 * 0.5 gives 0.25, which a float holds exactly, so the captured samples can be compared
  // with ==. A start applies its gain at once, so no ramp blurs the first frames.
  alSourcef(source, AL_GAIN, 0.5f);
  alSourcei(source, AL_BUFFER, buffer);
  alSourcePlay(source);
  EXPECT_TRUE(Eventually([&] { return State(source) == AL_STOPPED; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last blocks reach the file
  // Quitting comes before the file is read, so that the output is finished with it.
  ASSERT_TRUE(ALC_Quit());
  setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A stereo float frame takes 8 bytes, and a remainder would mean a frame was cut short.
  ASSERT_EQ(bytes.size() % 8, 0u);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  size_t loud = 0;
  size_t other = 0;
  // Walks the file frame by frame. Silence around the sound is ignored, while a frame with any
  // other level, or with differing channels, counts as other.
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] == 0.25f && samples[i + 1] == 0.25f) loud++;
    else if (samples[i] != 0.0f || samples[i + 1] != 0.0f) other++;
  }
  // Every frame of the sound (the last one is not mixed), nothing else.
  EXPECT_GE(loud, 4799u);
  EXPECT_LE(loud, 4800u);
  EXPECT_EQ(other, 0u);
}

TEST(OutputDevice, InitQuitAndDeviceQueries) {
  ScriptedAudioOutputScope scripted;
  int anything = 0;
  // ALC_Init takes both arguments or neither; one alone is refused and leaves nothing to quit.
  EXPECT_FALSE(ALC_Init(&anything, nullptr));
  EXPECT_FALSE(ALC_Quit());
  ASSERT_TRUE(ALC_Init(&anything, &anything));
  // A second start is refused while the first is running, and the context made by the first stays
  // current.
  EXPECT_FALSE(ALC_Init(nullptr, nullptr));
  ALCcontext_struct* context = alcGetCurrentContext();
  ASSERT_NE(context, nullptr);
  ALCdevice_struct* device = alcGetContextsDevice(context);
  EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "DEVadaVE Device");
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  {
    // Each of the three refused queries adds one line, in call order, and 0x1234 is printed in
    // decimal as 4660.
    CaptureConsole log(&g_ReleaseConsole);
    EXPECT_EQ(alcGetString(device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(device, 0x1234), nullptr);
    int32_t value = -1;
    alcGetIntegerv(device, 0x1234, 1, &value);
    EXPECT_EQ(log.text,
              "DEVadaVe alcGetString currently does not support getting the name of a device\n"
              "DEVadaVe alcGetIntegerv currently does not support parameter 4660\n"
              "DEVadaVe alcGetIntegerv currently does not support parameter 4660\n");
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &value);
    EXPECT_EQ(value, 0);  // an output device records nothing
  }
  EXPECT_TRUE(ALC_Quit());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_FALSE(ALC_Quit());
}
