// A current context on a device without a thread: the tests call the mixer
// themselves, block by block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Sound/DEVadaVE/AL.h"
#include "Files/Sound/DEVadaVE/ALu.h"

// The context alone: a stereo float device at the given rate (0: the
// device's default), current from set-up to tear-down.
class MixerContextTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenContext(); }
  void TearDown() override { CloseContext(); }

  void OpenContext(int32_t frequency = 0) {
    device.format = AL_FORMAT_STEREO_FLOAT32;
    if (frequency) device.frequency = frequency;
    ALC_ConfigureDevice(&device);
    context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    alGetError();
  }
  void CloseContext() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alGetError();
  }

  ALCdevice_struct device;
  ALCcontext_struct* context = nullptr;
};

class MixerTest : public MixerContextTest {
 protected:
  void SetUp() override {
    OpenContext(48000);
    g_LastMixTime = 0;
    g_AudioTickTime = 0;
  }

  int32_t NewSource() {
    int32_t name = 0;
    alGenSources(1, &name);
    return name;
  }
  // A buffer over samples (kept alive by the caller).
  template <typename T>
  int32_t NewBuffer(int32_t format, const std::vector<T>& samples, int32_t frequency = 48000) {
    int32_t name = 0;
    alGenBuffers(1, &name);
    alBufferData(name, format, samples.data(), int32_t(samples.size() * sizeof(T)), frequency);
    return name;
  }
  // A playing, unspatialised source over the buffer.
  int32_t PlayDirect(int32_t buffer, bool looping = false) {
    int32_t source = NewSource();
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcei(source, AL_LOOPING, looping ? 1 : 0);
    alSourcei(source, AL_BUFFER, buffer);
    alSourcePlay(source);
    return source;
  }
  // One block: mixed (interleaved floats of the device) and advanced.
  std::vector<float> Block(int32_t frames) {
    std::vector<float> out(size_t(frames) * AL_FormatShape(device.format).channels, -99.0f);
    ALu_MixData(&device, out.data(), frames);
    ALu_AdvanceSources(&device, frames);
    return out;
  }
  int32_t Geti(int32_t source, int32_t parameter) {
    int32_t value = -12345;
    alGetSourcei(source, parameter, &value);
    return value;
  }
  float Getf(int32_t source, int32_t parameter) {
    float value = -12345.0f;
    alGetSourcef(source, parameter, &value);
    return value;
  }
};
