#include <cmath>
#include <cstring>

#include "support/CaptureConsole.h"
#include "MixerFixture.h"
#include "Platform/MemoryManager.h"

using MixTest = MixerTest;

namespace {

std::vector<float> Constant(size_t frames, float value) { return std::vector<float>(frames, value); }

}  // namespace

TEST_F(MixTest, PitchSetsTheReadStep) {
  std::vector<float> pcm = Constant(10000, 0.25f);
  int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
  alSourcef(s, AL_PITCH, 2.0f);
  const ALsource* source = context->sourceHead;
  EXPECT_EQ(ALu_SourceStep(source, source->currentBuffer, 48000), 32768u);
  Block(100);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 200);
  // A buffer at half the device's rate is read at half speed.
  EXPECT_EQ(ALu_SourceStep(source, source->currentBuffer, 96000), 16384u);
}

TEST_F(MixTest, LoopingWrapsAndAnEndedSourceStops) {
  std::vector<float> pcm = Constant(100, 0.25f);
  int32_t buffer = NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm);
  int32_t looping = PlayDirect(buffer, true);
  int32_t once = PlayDirect(buffer, false);
  Block(250);
  EXPECT_EQ(Geti(looping, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Geti(looping, AL_SAMPLE_OFFSET), 50);
  EXPECT_EQ(Geti(once, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(context->sourceTail->offset, 0u);
  EXPECT_EQ(Geti(once, AL_BUFFER), 1);  // a single buffer stays current
}

TEST_F(MixTest, FloatMixBecomesTruncated16BitSamples) {
  device.format = AL_FORMAT_STEREO16;
  ALC_ConfigureDevice(&device);
  std::vector<float> pcm = {1.0f, -1.0f, 0.99999f, 2.0f, -0.5f, 0.0f, NAN, 0.0f};
  PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
  std::vector<int16_t> out(12, 123);
  ALu_MixData(&device, out.data(), 6);
  // The last frame reads into the NaN: silence, not an undefined conversion.
  const int16_t expected[] = {32767, -32768, 32767, 32767, -16384, 0};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(out[size_t(i) * 2], expected[i]) << i;
    EXPECT_EQ(out[size_t(i) * 2 + 1], expected[i]) << i;
  }
}

TEST_F(MixTest, EachInputShapeIsReadAsFloat) {
  struct Case {
    int32_t format;
    std::vector<uint8_t> bytes;  // first frame: 0.5 left, -0.25 right for stereo
    float left, right;
  };
  auto bytesOf = [](auto... values) {
    std::vector<uint8_t> b;
    (
        [&] {
          auto v = values;
          const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
          b.insert(b.end(), p, p + sizeof v);
        }(),
        ...);
    return b;
  };
  const Case cases[] = {
      {AL_FORMAT_MONO8, bytesOf(uint8_t(192), uint8_t(192)), 0.5f, 0.5f},
      {AL_FORMAT_MONO16, bytesOf(int16_t(16384), int16_t(16384)), 0.5f, 0.5f},
      {AL_FORMAT_MONO_FLOAT32, bytesOf(0.5f, 0.5f), 0.5f, 0.5f},
      {AL_FORMAT_STEREO8, bytesOf(uint8_t(192), uint8_t(96), uint8_t(192), uint8_t(96)), 0.5f, -0.25f},
      {AL_FORMAT_STEREO16, bytesOf(int16_t(16384), int16_t(-8192), int16_t(16384), int16_t(-8192)), 0.5f, -0.25f},
      {AL_FORMAT_STEREO_FLOAT32, bytesOf(0.5f, -0.25f, 0.5f, -0.25f), 0.5f, -0.25f},
  };
  for (const Case& c : cases) {
    int32_t b = NewBuffer(c.format, c.bytes);
    int32_t s = PlayDirect(b);
    std::vector<float> out = Block(1);
    EXPECT_FLOAT_EQ(out[0], c.left) << std::hex << c.format;
    EXPECT_FLOAT_EQ(out[1], c.right) << std::hex << c.format;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
}

// Sounds are pointed at where they lie (inside the data file or a script's
// buffer), so a sample may start at any byte: each shape, at each shift from
// its natural alignment, mixes to what the aligned copy gives (interpolating,
// looping across the end), and a 16-bit device may be handed any address.
TEST_F(MixTest, SamplesAtAnyByteMixLikeAlignedOnes) {
  const struct {
    int32_t format;
    size_t sampleBytes;
  } kShapes[] = {
      {AL_FORMAT_MONO16, 2},
      {AL_FORMAT_STEREO16, 2},
      {AL_FORMAT_MONO_FLOAT32, 4},
      {AL_FORMAT_STEREO_FLOAT32, 4},
  };
  constexpr int32_t kSamples = 64;
  auto mix = [&](int32_t format, const uint8_t* data, int32_t bytes) {
    int32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data, bytes, 48000);
    int32_t s = PlayDirect(buffer, true);
    alSourcef(s, AL_PITCH, 0.7f);
    std::vector<float> out = Block(200);
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    return out;
  };
  for (const auto& shape : kShapes) {
    const int32_t bytes = int32_t(kSamples * shape.sampleBytes);
    std::vector<uint8_t> aligned(static_cast<size_t>(bytes));
    for (int32_t i = 0; i < kSamples; i++) {
      const float f = std::sin(float(i) * 0.7f) * 0.8f;
      if (shape.sampleBytes == 2) {
        const int16_t v = int16_t(f * 32767.0f);
        std::memcpy(&aligned[size_t(i) * 2], &v, 2);
      } else {
        std::memcpy(&aligned[size_t(i) * 4], &f, 4);
      }
    }
    const std::vector<float> expected = mix(shape.format, aligned.data(), bytes);
    for (size_t shift = 1; shift < shape.sampleBytes; shift++) {
      std::vector<uint8_t> storage(size_t(bytes) + shift);
      std::memcpy(storage.data() + shift, aligned.data(), aligned.size());
      EXPECT_EQ(mix(shape.format, storage.data() + shift, bytes), expected)
          << std::hex << shape.format << std::dec << " shifted by " << shift;
    }
  }

  device.format = AL_FORMAT_STEREO16;
  ALC_ConfigureDevice(&device);
  std::vector<float> pcm = Constant(8, 0.5f);
  int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
  std::vector<uint8_t> out(4 * 4 + 1, 0);
  ALu_MixData(&device, out.data() + 1, 4);
  for (int i = 0; i < 8; i++) {
    int16_t v = 0;
    std::memcpy(&v, out.data() + 1 + 2 * i, 2);
    EXPECT_EQ(v, 16384) << i;
  }
  alSourceStop(s);
}

TEST_F(MixTest, LinearInterpolationBetweenFrames) {
  std::vector<float> pcm = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
  alSourcef(s, AL_PITCH, 0.5f);
  std::vector<float> out = Block(4);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[4], 1.0f);
  EXPECT_FLOAT_EQ(out[6], 0.5f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 2);
}

// Over a block, every output frame of each shape lies between the two source
// frames around its read position (frame k at k times the read step), at its
// fraction of the way, each channel from its own samples: the frames are all
// different, so a frame read out of turn, from the wrong place or from the
// other channel shows.
TEST_F(MixTest, EachShapeInterpolatesAtItsReadPositions) {
  constexpr int32_t kFrames = 64;
  constexpr int32_t kOut = 41;
  // Frame i, channel c, as a multiple of 1/128 that every shape holds exactly.
  auto level = [](int32_t i, int32_t c) { return (i * 37 + c * 53) % 200 - 100; };
  const struct {
    int32_t format;
    int32_t channels;
    int32_t bytes;
  } kShapes[] = {
      {AL_FORMAT_MONO8, 1, 1},   {AL_FORMAT_MONO16, 1, 2},   {AL_FORMAT_MONO_FLOAT32, 1, 4},
      {AL_FORMAT_STEREO8, 2, 1}, {AL_FORMAT_STEREO16, 2, 2}, {AL_FORMAT_STEREO_FLOAT32, 2, 4},
  };
  for (const auto& shape : kShapes) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < kFrames; i++) {
      for (int32_t c = 0; c < shape.channels; c++) {
        const int32_t v = level(i, c);
        uint8_t sample[4];
        if (shape.bytes == 1) {
          sample[0] = uint8_t(128 + v);
        } else if (shape.bytes == 2) {
          const int16_t s16 = int16_t(v * 256);
          std::memcpy(sample, &s16, 2);
        } else {
          const float f = float(v) / 128.0f;
          std::memcpy(sample, &f, 4);
        }
        bytes.insert(bytes.end(), sample, sample + shape.bytes);
      }
    }
    for (float pitch : {0.75f, 1.0f, 1.53f}) {
      int32_t s = PlayDirect(NewBuffer(shape.format, bytes));
      alSourcef(s, AL_PITCH, pitch);
      const uint64_t step = ALu_SourceStep(context->sourceTail, context->sourceTail->currentBuffer, 48000);
      std::vector<float> out = Block(kOut);
      for (int32_t k = 0; k < kOut; k++) {
        const uint64_t position = uint64_t(k) * step;
        const int32_t frame = int32_t(position >> 14);
        const double t = double(position & 0x3FFF) / 16384.0;
        for (int32_t slot = 0; slot < 2; slot++) {
          const int32_t c = shape.channels == 2 ? slot : 0;
          const double expected = ((1.0 - t) * level(frame, c) + t * level(frame + 1, c)) / 128.0;
          EXPECT_NEAR(out[size_t(k) * 2 + size_t(slot)], expected, 1e-6)
              << std::hex << shape.format << std::dec << " pitch " << pitch << " frame " << k << " slot " << slot;
        }
      }
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
    }
  }
}

TEST_F(MixTest, AStartLandsAtItsPlaceInTheBlock) {
  std::vector<float> pcm = Constant(48000, 0.5f);
  int32_t buffer = NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm);
  // Started 10 ms after the previous block was mixed.
  g_LastMixTime = 5'000'000;
  g_AudioTickTime = 5'010'000;
  int32_t s = PlayDirect(buffer);
  g_LastMixTime = 5'000'000;
  std::vector<float> out = Block(1600);
  EXPECT_EQ(out[479 * 2], 0.0f);
  EXPECT_EQ(out[480 * 2], 0.5f);
  EXPECT_EQ(out[1599 * 2 + 1], 0.5f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 1120);

  // A block no longer than the delay starts it at its first frame.
  alSourceStop(s);
  alSourcePlay(s);
  g_LastMixTime = 5'000'000;
  out = Block(480);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 480);
}

TEST_F(MixTest, GainChangesRampAcrossTheNextBlock) {
  std::vector<float> pcm = Constant(1000, 1.0f);
  int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
  std::vector<float> out = Block(100);
  EXPECT_EQ(out[0], 1.0f);  // a start takes its gain at once
  alSourcef(s, AL_GAIN, 0.5f);
  EXPECT_EQ(Getf(s, AL_GAIN), 1.0f);  // the applied gain until the next block
  out = Block(100);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_NEAR(out[50 * 2], 0.75f, 1e-5f);
  EXPECT_NEAR(out[99 * 2 + 1], 0.505f, 1e-5f);
  EXPECT_EQ(Getf(s, AL_GAIN), 0.5f);
  out = Block(100);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[99 * 2], 0.5f);
  // A quiet source adds nothing once its ramp is done.
  alSourcef(s, AL_GAIN, 0.0005f);
  Block(100);
  out = Block(100);
  EXPECT_EQ(out[10], 0.0f);
}

// A source that moves between blocks: during the next block each output slot
// ramps in a straight line from its own gain at the old place to its own gain
// at the new one, whichever way and however far the others go.
TEST_F(MixTest, EachSlotRampsToItsOwnNewGain) {
  for (int32_t format : {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32}) {
    device.format = format;
    ALC_ConfigureDevice(&device);
    const size_t slots = size_t(AL_FormatShape(format).channels);
    std::vector<float> pcm = Constant(1000, 1.0f);
    int32_t s = NewSource();
    alSourcei(s, AL_BUFFER, NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
    alSource3f(s, AL_POSITION, 2.0f, 0.0f, -1.0f);
    alSourcePlay(s);
    const std::vector<float> before = Block(100);
    alSource3f(s, AL_POSITION, -1.5f, 0.0f, 1.0f);
    const std::vector<float> ramp = Block(100);
    const std::vector<float> after = Block(100);
    int32_t moved = 0;
    for (size_t j = 0; j < slots; j++) {
      const float from = before[j], to = after[j];
      if (std::fabs(to - from) > 0.01f) moved++;
      for (int32_t k : {0, 1, 37, 50, 99}) {
        EXPECT_NEAR(ramp[size_t(k) * slots + j], from + (to - from) * float(k) / 100.0f, 1e-5f)
            << std::hex << format << std::dec << " slot " << j << " frame " << k;
      }
    }
    EXPECT_GE(moved, 2) << std::hex << format;  // the slots move apart, not together
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
}

TEST_F(MixTest, QueuedBuffersPlayInTurn) {
  std::vector<float> first = Constant(100, 0.25f);
  std::vector<float> second = Constant(100, 0.75f);
  int32_t names[2] = {NewBuffer(AL_FORMAT_MONO_FLOAT32, first), NewBuffer(AL_FORMAT_MONO_FLOAT32, second)};
  int32_t s = NewSource();
  alSourcei(s, AL_SOURCE_DIRECT, 1);
  alSourceQueueBuffers(s, 2, names);
  alSourcePlay(s);
  std::vector<float> out = Block(150);
  EXPECT_EQ(out[99 * 2], 0.25f);
  EXPECT_EQ(out[100 * 2], 0.75f);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 50);
  out = Block(100);
  EXPECT_EQ(out[48 * 2], 0.75f);
  EXPECT_EQ(out[60 * 2], 0.0f);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 2);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
  // A queued source that ran out plays again only when given buffers again.
  alSourcePlay(s);
  Block(10);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 0);
}

TEST_F(MixTest, UnmixableAndEmptyBuffersStayQuietAndStop) {
  CaptureConsole log(&g_ReleaseConsole);
  std::vector<double> samples(100, 0.5);
  int32_t doubles = PlayDirect(NewBuffer(AL_FORMAT_MONO_DOUBLE_EXT, samples));
  int32_t empty = 0;
  alGenBuffers(1, &empty);
  int32_t silent = PlayDirect(empty);

  std::vector<float> out = Block(60);
  EXPECT_EQ(log.text, "no mixing function for 1 source channels 8 source bytes\n");
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(Geti(silent, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Geti(doubles, AL_SAMPLE_OFFSET), 60);  // still moves on
  Block(60);
  EXPECT_EQ(Geti(doubles, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(MixTest, SourcesOutsideTheDeviceMaskAreAdvancedButNotHeard) {
  std::vector<float> pcm = Constant(1000, 0.5f);
  alcSetListenerMask(2);
  int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm));
  std::vector<float> out = Block(100);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 100);
  alSourceListenerMask(s, 3);
  out = Block(100);
  EXPECT_EQ(out[0], 0.5f);
}

TEST_F(MixTest, ExtremePitchOnATinyLoopStaysInsideTheBuffer) {
  std::vector<float> pcm = {0.5f, -0.5f, 0.25f};
  int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO_FLOAT32, pcm), true);
  alSourcef(s, AL_PITCH, 1e30f);
  alSource3f(s, AL_VELOCITY, 0, 0, 1e9f);
  for (int i = 0; i < 3; i++) Block(1024);
  EXPECT_LT(Geti(s, AL_SAMPLE_OFFSET), 3);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(MixTest, NoAllocationOnceTheScratchHasGrown) {
  std::vector<int16_t> pcm(48000, 1000);
  for (int i = 0; i < 32; i++) {
    int32_t s = PlayDirect(NewBuffer(AL_FORMAT_MONO16, pcm, 44100), true);
    alSourcei(s, AL_SOURCE_DIRECT, 0);
    alSource3f(s, AL_POSITION, float(i), 0, -3);
  }
  std::vector<float> out(2048);
  ALu_MixData(&device, out.data(), 1024);
  const int64_t used = MemoryManager_TotalUsed();
  for (int i = 0; i < 50; i++) {
    ALu_MixData(&device, out.data(), 1024);
    ALu_AdvanceSources(&device, 1024);
  }
  EXPECT_EQ(MemoryManager_TotalUsed(), used);
}

TEST(StereoWeight, SharesOfEachSourceChannel) {
  struct Case {
    int32_t outChannels;
    float left[8];
    float right[8];
  };
  const Case cases[] = {
      {1, {0.5f}, {0.5f}},
      {2, {1, 0}, {0, 1}},
      {4, {1, 0, 1, 0}, {0, 1, 0, 1}},
      {6, {1, 0, 0.5f, 0.5f, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1}},
      {8, {1, 0, 0.5f, 0.5f, 1, 0, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1, 0, 1}},
      {3, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int slot = 0; slot < c.outChannels; slot++) {
      EXPECT_EQ(ALu_StereoWeight(c.outChannels, 0, slot), c.left[slot]) << c.outChannels << " slot " << slot;
      EXPECT_EQ(ALu_StereoWeight(c.outChannels, 1, slot), c.right[slot]) << c.outChannels << " slot " << slot;
    }
  }
}
