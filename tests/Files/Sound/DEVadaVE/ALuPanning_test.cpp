/*
 * Checks how a device format becomes a speaker layout and a table of channel gains indexed by
 * source direction. Most tests set a format, call ALC_ConfigureDevice and read back numChannels,
 * slotChannel and panningTable from that device. A table row stands for an angle and a column for
 * an output channel, so the row-to-angle mapping tested first underlies the row numbers used
 * later. The last test works on plain arrays of angles and channels, which layout text may change
 * before they are sorted.
 */
#include <cmath>

#include "support/CaptureConsole.h"
#include "MixerFixture.h"

namespace {
constexpr float kPi = 3.1415927f;
}

TEST(Panning, RowAngles) {
  EXPECT_EQ(ALC_PanningAngle(0), 0.0f);
  EXPECT_FLOAT_EQ(ALC_PanningAngle(64), kPi / 4.0f);
  EXPECT_FLOAT_EQ(ALC_PanningAngle(128), kPi / 2.0f);
  // 64 rows span 45 degrees, so a full turn takes 512. From row 256 on, the angle is the row's
  // share of the turn minus 2 pi: row 384 gives 270 - 360 = -90 degrees.
  EXPECT_FLOAT_EQ(ALC_PanningAngle(256), -kPi);
  EXPECT_FLOAT_EQ(ALC_PanningAngle(384), -kPi / 2.0f);
  EXPECT_FLOAT_EQ(ALC_PanningAngle(448), -kPi / 4.0f);
}

TEST(Panning, StereoTable) {
  ALCdevice_struct device;
  device.format = AL_FORMAT_STEREO16;
  ALC_ConfigureDevice(&device);
  EXPECT_EQ(device.numChannels, 2);
  EXPECT_EQ(device.slotChannel[0], AL_CH_FRONT_LEFT);
  EXPECT_EQ(device.slotChannel[1], AL_CH_FRONT_RIGHT);
  auto row = [&](int p) { return device.panningTable[p]; };
  EXPECT_NEAR(row(0)[0], 0.70710677f, 1e-6f);
  EXPECT_NEAR(row(0)[1], 0.70710677f, 1e-6f);
  // Row 128 is +90 degrees, hard right, and row 384 is -90, hard left. Row 256, straight behind,
  // splits evenly just as row 0 does.
  EXPECT_FLOAT_EQ(row(128)[1], 1.0f);
  EXPECT_EQ(row(128)[0], 0.0f);
  EXPECT_FLOAT_EQ(row(384)[0], 1.0f);
  EXPECT_NEAR(row(256)[0], 0.70710677f, 1e-6f);
  // Every row keeps its power and feeds only the two front channels.
  for (int p = 0; p < PANNING_ROWS; p++) {
    EXPECT_NEAR(row(p)[0] * row(p)[0] + row(p)[1] * row(p)[1], 1.0f, 1e-5f) << p;
    for (int c = 2; c < OUTPUT_CHANNELS; c++) EXPECT_EQ(row(p)[c], 0.0f);
  }
}

TEST(Panning, MonoAndSurroundLayouts) {
  ALCdevice_struct mono;
  mono.format = AL_FORMAT_MONO_FLOAT32;
  ALC_ConfigureDevice(&mono);
  EXPECT_EQ(mono.numChannels, 1);
  EXPECT_EQ(mono.slotChannel[0], AL_CH_FRONT_CENTER);
  // Row 300 is about -149 degrees, yet the single speaker still gets full gain: mono has no
  // direction to express.
  EXPECT_EQ(mono.panningTable[300][AL_CH_FRONT_CENTER], 1.0f);

  struct Case {
    int32_t format;
    int32_t numChannels;
    // Channel numbers in output order. Quad skips 2 and 3, the centre and LFE; entries past
    // numChannels stay zero and are not compared.
    int32_t slots[8];
  };
  const Case cases[] = {
      {AL_FORMAT_QUAD16, 4, {0, 1, 4, 5}},
      {AL_FORMAT_51CHN32, 6, {0, 1, 2, 3, 4, 5}},
      {AL_FORMAT_61CHN16, 7, {0, 1, 2, 3, 6, 7, 8}},
      {AL_FORMAT_71CHN32, 8, {0, 1, 2, 3, 4, 5, 7, 8}},
  };
  for (const Case& c : cases) {
    ALCdevice_struct device;
    device.format = c.format;
    ALC_ConfigureDevice(&device);
    EXPECT_EQ(device.numChannels, c.numChannels) << std::hex << c.format;
    for (int s = 0; s < c.numChannels; s++) EXPECT_EQ(device.slotChannel[s], c.slots[s]);
    for (int p = 0; p < PANNING_ROWS; p++) {
      float power = 0.0f;
      for (int ch = 0; ch < OUTPUT_CHANNELS; ch++) power += device.panningTable[p][ch] * device.panningTable[p][ch];
      EXPECT_NEAR(power, 1.0f, 1e-5f) << std::hex << c.format << std::dec << " row " << p;
      EXPECT_EQ(device.panningTable[p][AL_CH_LFE], 0.0f);  // never panned
    }
  }
  // A surround source straight behind on 7.1 sits between the two back speakers.
  ALCdevice_struct device;
  device.format = AL_FORMAT_71CHN16;
  ALC_ConfigureDevice(&device);
  EXPECT_NEAR(device.panningTable[256][AL_CH_BACK_LEFT], 0.70710677f, 1e-5f);
  EXPECT_NEAR(device.panningTable[256][AL_CH_BACK_RIGHT], 0.70710677f, 1e-5f);
}

TEST(Panning, AFormatWithoutALayoutIsRefused) {
  // Clears any error left pending, so the one read at the end comes from this configuration.
  alGetError();
  ALCdevice_struct device;
  device.format = 0x7777;
  ALC_ConfigureDevice(&device);
  EXPECT_EQ(device.numChannels, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST(Panning, ChannelLayoutTextReplacesAnglesThenSorts) {
  CaptureConsole log(&g_ReleaseConsole);
  float angles[3] = {-1.0f, 0.0f, 1.0f};
  int32_t channels[3] = {AL_CH_FRONT_LEFT, AL_CH_FRONT_CENTER, AL_CH_FRONT_RIGHT};
  // Long and short speaker names both work, and spaces are ignored. The refused 200 leaves the
  // centre at its old angle of 0.
  ALC_ApplyChannelLayout("layout", " front-left = 90 ,fr=-90, xx=3, fc=200, sr=10", angles, channels, 3);
  EXPECT_EQ(log.text,
            "Unknown speaker for layout: \"xx\"\n"
            "Invalid angle for speaker \"fc\": 200\n");
  // fl moved to +90, fr to -90 (sr names no listed speaker): sorted by angle.
  EXPECT_EQ(channels[0], AL_CH_FRONT_RIGHT);
  EXPECT_EQ(channels[1], AL_CH_FRONT_CENTER);
  EXPECT_EQ(channels[2], AL_CH_FRONT_LEFT);
  EXPECT_FLOAT_EQ(angles[0], -kPi / 2.0f);
  EXPECT_FLOAT_EQ(angles[2], kPi / 2.0f);

  // Without a configuration source the layout text is empty: only the sort.
  float unsorted[2] = {1.0f, -1.0f};
  int32_t pair[2] = {AL_CH_FRONT_RIGHT, AL_CH_FRONT_LEFT};
  // Each channel must travel with its angle: -1 moves to the front and takes front-left along.
  ALC_ParseChannelLayout("layout", unsorted, pair, 2);
  EXPECT_EQ(pair[0], AL_CH_FRONT_LEFT);
  EXPECT_STREQ(ALC_GetConfigString("layout", "dflt"), "dflt");
}
