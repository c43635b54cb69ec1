#include <cmath>

#include "MixerFixture.h"

namespace {

struct Params {
  float v[OUTPUT_CHANNELS + 1];
  float left() const { return v[0]; }
  float right() const { return v[1]; }
  float ratio() const { return v[OUTPUT_CHANNELS]; }
};

}  // namespace

class SpatialTest : public MixerTest {
 protected:
  Params Calc(const ALsource& source, float gain = 1.0f) {
    Params p;
    source.CalcParams(context, &device, gain, p.v);
    return p;
  }
  static ALsource RelativeAt(float x, float y, float z, int32_t model = AL_NONE) {
    ALsource s;
    s.relative = true;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.distanceModel = model;
    return s;
  }
};

TEST_F(SpatialTest, StereoPanning) {
  Params right = Calc(RelativeAt(1, 0, 0), 0.8f);
  EXPECT_FLOAT_EQ(right.left(), 0.0f);
  EXPECT_FLOAT_EQ(right.right(), 0.8f);

  Params left = Calc(RelativeAt(-3, 0, 0));
  EXPECT_FLOAT_EQ(left.left(), 1.0f);
  EXPECT_NEAR(left.right(), 0.0f, 1e-7f);

  Params ahead = Calc(RelativeAt(0, 0, -10));
  EXPECT_NEAR(ahead.left(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(ahead.right(), 0.70710677f, 1e-6f);

  Params behind = Calc(RelativeAt(0, 0, 10));
  EXPECT_NEAR(behind.left(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(behind.right(), 0.70710677f, 1e-6f);

  // At the listener: no direction, the gain shared over both slots.
  Params here = Calc(RelativeAt(0, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(here.left(), 0.5f / std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(here.right(), 0.5f / std::sqrt(2.0f));

  // Within the reference distance the direction fades towards the middle.
  ALsource near = RelativeAt(0.5f, 0, 0);
  Params p = Calc(near);
  EXPECT_FLOAT_EQ(p.left(), 0.5f / std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(p.right(), 0.5f + 0.5f / std::sqrt(2.0f));
}

TEST_F(SpatialTest, ListenerOrientationAndPositionGiveListenerSpace) {
  // The listener at (10, 0, 0) looking along +x: a source at the origin is behind it.
  context->listener.position[0] = 10.0f;
  context->listener.at[0] = 1.0f;
  context->listener.at[2] = 0.0f;
  ALsource s;
  s.distanceModel = AL_NONE;
  Params p = Calc(s);
  EXPECT_NEAR(p.left(), 0.70710677f, 1e-6f);
  // Up along +y, at along +x: right is +z. A source at (10, 0, 5) is to the right.
  s.position[0] = 10.0f;
  s.position[2] = 5.0f;
  p = Calc(s);
  EXPECT_NEAR(p.left(), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p.right(), 1.0f);
}

TEST_F(SpatialTest, DistanceModels) {
  struct Case {
    int32_t model;
    float distance, reference, maximum, rolloff;
    float attenuation;
  };
  const Case cases[] = {
      {AL_INVERSE_DISTANCE_CLAMPED, 10, 1, 3.4028235e38f, 1, 0.1f},
      {AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1, 3.4028235e38f, 1, 1.0f},  // held at the reference
      {AL_INVERSE_DISTANCE_CLAMPED, 100, 1, 4, 1, 0.25f},              // held at the maximum
      {AL_INVERSE_DISTANCE_CLAMPED, 100, 5, 4, 1, 1.0f},               // reference beyond maximum
      {AL_INVERSE_DISTANCE, 0.5f, 1, 3.4028235e38f, 1, 2.0f},
      {AL_INVERSE_DISTANCE, 10, 0, 3.4028235e38f, 1, 1.0f},
      {AL_LINEAR_DISTANCE, 6, 2, 10, 1, 0.5f},
      {AL_LINEAR_DISTANCE, 50, 2, 2, 1, 1.0f},  // maximum equal to reference
      {AL_LINEAR_DISTANCE_CLAMPED, 1, 2, 10, 1, 1.0f},
      {AL_EXPONENT_DISTANCE, 4, 1, 100, 2, 0.0625f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 400, 1, 4, 1, 0.25f},
      {AL_NONE, 1000, 1, 2, 1, 1.0f},
      {0x1234, 1000, 1, 2, 1, 1.0f},
  };
  for (const Case& c : cases) {
    ALsource s = RelativeAt(0, 0, -c.distance, c.model);
    s.direct = true;  // the plain gain in every slot
    s.referenceDistance = c.reference;
    s.maxDistance = c.maximum;
    s.rolloffFactor = c.rolloff;
    s.maxGain = 100.0f;  // no limit in the way
    EXPECT_FLOAT_EQ(Calc(s).left(), c.attenuation) << std::hex << c.model << std::dec << " at " << c.distance;
  }
}

TEST_F(SpatialTest, ConeAndGainLimits) {
  // Direction (1, 0, 0); the listener at the origin seen from a source placed
  // so that it lies at the given angle off that direction.
  auto coneFactor = [&](float degrees) {
    float radians = degrees * 3.14159265f / 180.0f;
    ALsource s = RelativeAt(-std::cos(radians), -std::sin(radians), 0, AL_NONE);
    s.direct = true;
    s.direction[0] = 1.0f;
    s.coneInnerAngle = 90.0f;
    s.coneOuterAngle = 120.0f;
    s.coneOuterGain = 0.5f;
    return Calc(s).left();
  };
  EXPECT_NEAR(coneFactor(105.0f), 0.75f, 1e-5f);
  EXPECT_FLOAT_EQ(coneFactor(150.0f), 0.5f);
  EXPECT_FLOAT_EQ(coneFactor(60.0f), 1.0f);

  ALsource s = RelativeAt(0, 0, -1);
  s.direct = true;
  s.maxGain = 0.6f;
  EXPECT_FLOAT_EQ(Calc(s, 2.0f).left(), 0.6f);
  s.minGain = 0.3f;
  EXPECT_FLOAT_EQ(Calc(s, 0.1f).left(), 0.3f);
  context->listener.gain = 0.5f;
  EXPECT_FLOAT_EQ(Calc(s, 0.1f).left(), 0.15f);
  EXPECT_EQ(Calc(s).ratio(), 1.0f);  // direct: no Doppler
}

TEST_F(SpatialTest, DopplerRatio) {
  ALsource s = RelativeAt(0, 0, -10);
  EXPECT_FLOAT_EQ(Calc(s).ratio(), 1.0f);
  s.velocity[2] = 34.33f;  // towards the listener
  EXPECT_NEAR(Calc(s).ratio(), 343.3f / (343.3f - 34.33f), 1e-5f);
  EXPECT_NEAR(Calc(s).ratio(), 1.1111f, 1e-4f);
  s.dopplerFactor = 0.0f;
  EXPECT_EQ(Calc(s).ratio(), 1.0f);
  // A source at or beyond the speed of sound is held just below it.
  s.dopplerFactor = 1.0f;
  s.velocity[2] = 1e6f;
  EXPECT_NEAR(Calc(s).ratio(), 343.3f, 0.1f);
}

TEST_F(SpatialTest, NonFinitePositionsStayInsideThePanningTable) {
  const float bad[] = {NAN, INFINITY, -INFINITY, 3.4e38f};
  for (float x : bad) {
    for (float z : bad) {
      ALsource s = RelativeAt(x, 0, z, AL_INVERSE_DISTANCE_CLAMPED);
      Params p = Calc(s);  // must not read outside the table (sanitizer build)
      (void)p;
    }
  }
  SUCCEED();
}

TEST_F(SpatialTest, MonoOutputAndLfeSlots) {
  ALCdevice_struct mono;
  mono.format = AL_FORMAT_MONO16;
  ALC_ConfigureDevice(&mono);
  ALsource s = RelativeAt(5, 0, 0);
  s.distanceModel = AL_NONE;
  float out[OUTPUT_CHANNELS + 1];
  s.CalcParams(context, &mono, 1.0f, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.0f);

  ALCdevice_struct surround;
  surround.format = AL_FORMAT_51CHN32;
  ALC_ConfigureDevice(&surround);
  s.CalcParams(context, &surround, 0.7f, out);
  EXPECT_FLOAT_EQ(out[3], 0.7f);  // the LFE slot gets the plain gain
  // 90 degrees lies between front-right (30) and back-right (110): 67.5 of the 90-degree pan.
  EXPECT_NEAR(out[1], std::cos(67.5f * 3.14159265f / 180.0f) * 0.7f, 1e-5f);
  EXPECT_NEAR(out[5], std::sin(67.5f * 3.14159265f / 180.0f) * 0.7f, 1e-5f);
  EXPECT_EQ(out[0], 0.0f);
}
