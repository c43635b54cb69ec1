// The spatialisation of one source for one block: distance attenuation, cone,
// gain limits, Doppler ratio and panning over the output slots.
#include <cmath>

#include "Files/Sound/DEVadaVE/ALu.h"

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalises in place; a zero-length vector stays as it is.
void Normalise(float* v) {
  float length = std::sqrt(Dot(v, v));
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// Returns the distance gain for distance d, reference distance rd, maximum distance md and rolloff
// r. The clamped models limit d to rd..md and then fall through to the plain formula; with rd
// above md they give 1.
float Attenuation(int32_t model, float d, float rd, float md, float r) {
  switch (model) {
    case AL_INVERSE_DISTANCE_CLAMPED:
      if (rd > md) return 1.0f;
      d = std::fmin(std::fmax(d, rd), md);
      [[fallthrough]];
    case AL_INVERSE_DISTANCE:
      // With rd 1 and r 1, d 4 gives 1 / (1 + 3) = 0.25, and d 0.5 gives 2, which only maxGain
      // limits later. The second test keeps the divisor positive when a large r meets a d below
      // rd.
      if (rd > 0.0f && rd + r * (d - rd) > 0.0f) return rd / (rd + r * (d - rd));
      return 1.0f;
    case AL_LINEAR_DISTANCE_CLAMPED:
      if (rd > md) return 1.0f;
      d = std::fmin(std::fmax(d, rd), md);
      [[fallthrough]];
    case AL_LINEAR_DISTANCE:
      if (md == rd) return 1.0f;
      // With rd 1, md 11 and r 1, d 6 gives 1 - 5 / 10 = 0.5. Beyond md the gain stays at 1 - r,
      // which is negative for r above 1 until CalcParams applies minGain.
      return 1.0f - r * (std::fmin(d, md) - rd) / (md - rd);
    case AL_EXPONENT_DISTANCE_CLAMPED:
      if (rd > md) return 1.0f;
      d = std::fmin(std::fmax(d, rd), md);
      [[fallthrough]];
    case AL_EXPONENT_DISTANCE:
      if (d > 0.0f && rd > 0.0f) return std::pow(d / rd, -r);
      return 1.0f;
    default: return 1.0f;
  }
}

// The panning-table row of a direction in listener space (x right, z behind).
int32_t PanningRow(float x, float z) {
  float re = -z;
  float im = x;
  float sum = std::fabs(re) + std::fabs(im);
  int32_t p = 0;
  if (sum > 0.0f) {
    // Adding 0.5 rounds to the nearest row within the first quadrant; the two sign tests below
    // then mirror it backwards and to the left. For x 1, z 1 this gives 64, then 256 - 64 = 192,
    // the row for 135 degrees.
    float f = 128.0f * std::fabs(im) / sum + 0.5f;
    // Only a direction made of infinities or NaNs falls outside; it counts as ahead.
    p = (f >= 0.0f && f <= 256.0f) ? static_cast<int32_t>(f) : 0;
  }
  if (re < 0.0f) p = 256 - p;
  // A direction just left of ahead rounds to 0 and becomes 512 here, so the modulo below has to
  // bring it back to row 0.
  if (im < 0.0f) p = 512 - p;
  return ((p % PANNING_ROWS) + PANNING_ROWS) % PANNING_ROWS;
}

}  // namespace

// Writes OUTPUT_CHANNELS slot gains and then the Doppler ratio, so result needs OUTPUT_CHANNELS +
// 1 floats. A relative source is taken as already in listener space, with the listener at rest.
void ALsource::CalcParams(const ALCcontext_struct* context, const ALCdevice_struct* device, float requestedGain,
                          float* result) const {
  float pos[3] = {position[0], position[1], position[2]};
  float dir[3] = {direction[0], direction[1], direction[2]};
  float vel[3] = {velocity[0], velocity[1], velocity[2]};
  float listenerVel[3] = {0.0f, 0.0f, 0.0f};

  // 1. Listener space.
  if (!relative) {
    const ALListener& l = context->listener;
    float at[3] = {l.at[0], l.at[1], l.at[2]};
    float up[3] = {l.up[0], l.up[1], l.up[2]};
    Normalise(at);
    Normalise(up);
    // The cross product is shorter than 1 when at and up are not perpendicular, hence the
    // normalising below.
    float right[3] = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2], at[0] * up[1] - at[1] * up[0]};
    Normalise(right);
    // Only the position is shifted; direction and velocities are just rotated.
    for (int i = 0; i < 3; i++) pos[i] -= l.position[i];
    auto toListener = [&](float* v) {
      float x = Dot(v, right);
      float y = Dot(v, up);
      float z = -Dot(v, at);
      v[0] = x;
      v[1] = y;
      v[2] = z;
    };
    toListener(pos);
    toListener(dir);
    toListener(vel);
    listenerVel[0] = l.velocity[0];
    listenerVel[1] = l.velocity[1];
    listenerVel[2] = l.velocity[2];
    toListener(listenerVel);
  }

  // 2. Distance and the direction towards the listener.
  float distance = std::sqrt(Dot(pos, pos));
  float toListener[3] = {0.0f, 0.0f, 0.0f};
  if (distance > 0.0f) {
    for (int i = 0; i < 3; i++) toListener[i] = -pos[i] / distance;
  }

  // 3. Distance attenuation.
  float attenuation = Attenuation(distanceModel, distance, referenceDistance, maxDistance, rolloffFactor);

  // 4. Cone (full angles in degrees).
  Normalise(dir);
  // Rounding can push the dot product slightly past 1, where acos would return NaN.
  float cosine = std::fmin(std::fmax(Dot(toListener, dir), -1.0f), 1.0f);
  float angle = std::acos(cosine) * (180.0f / 3.1415927f);
  float cone = 1.0f;
  if (angle >= coneInnerAngle && angle <= coneOuterAngle) {
    cone = 1.0f + (coneOuterGain - 1.0f) * (angle - coneInnerAngle) / (coneOuterAngle - coneInnerAngle);
  } else if (angle > coneOuterAngle) {
    cone = coneOuterGain;
  }
  if (!(cone == cone)) cone = 1.0f;  // inner == outer == angle: 0/0

  // 5. Gain limits and the listener's gain.
  float gainValue = std::fmin(attenuation * requestedGain * cone, maxGain);
  gainValue = std::fmax(gainValue, minGain);
  gainValue *= context->listener.gain;

  for (int i = 0; i < OUTPUT_CHANNELS; i++) result[i] = 0.0f;

  // 6. Unspatialised.
  const int32_t slots = device->numChannels < OUTPUT_CHANNELS ? device->numChannels : OUTPUT_CHANNELS;
  // Distance, cone and gain limits still count here; only Doppler and panning are skipped.
  if (direct) {
    for (int i = 0; i < slots; i++) result[i] = gainValue;
    result[OUTPUT_CHANNELS] = 1.0f;
    return;
  }

  // 7. Doppler.
  float ratio = 1.0f;
  float df = dopplerFactor * context->dopplerFactor;
  if (df != 0.0f) {
    float ss = context->speedOfSound * context->dopplerVelocity;
    // At this speed a divisor or numerator below would reach zero, so faster movement is pulled
    // back to 1 unit short of it.
    float vmax = ss / df;
    auto clampVelocity = [vmax](float v) {
      if (v >= vmax) return vmax - 1.0f;
      if (v <= -vmax) return 1.0f - vmax;
      return v;
    };
    float vs = clampVelocity(Dot(toListener, vel));
    float vl = clampVelocity(Dot(toListener, listenerVel));
    // Velocities are measured along the line from source to listener. With ss 343 and df 1, a
    // source approaching at 34.3 gives 343 / 308.7, about 1.11; a listener retreating at 34.3
    // gives 0.9.
    ratio = (ss - df * vl) / (ss - df * vs);
  }
  result[OUTPUT_CHANNELS] = ratio;

  // 8. Panning row.
  float len = std::fmax(distance, referenceDistance);
  float x = 0.0f;
  float z = 0.0f;
  if (len > 0.0f) {
    x = pos[0] / len;
    z = pos[2] / len;
  }
  int32_t row = PanningRow(x, z);

  // 9. Slot gains.
  float dirGain = std::sqrt(x * x + z * z);
  // The part not panned is shared out at equal power. In stereo, a source 1 to the right with
  // reference distance 2 has dirGain 0.5 and ambient 0.354, so right gets 0.854 and left 0.354
  // before gainValue. A source directly overhead is all ambient.
  float ambient = (1.0f / std::sqrt(float(slots > 0 ? slots : 1))) * (1.0f - dirGain);
  for (int s = 0; s < slots; s++) {
    int32_t c = device->slotChannel[s];
    if (c == AL_CH_LFE) {
      result[s] = gainValue;
    } else if (c >= 0 && c < OUTPUT_CHANNELS) {
      result[s] = (device->panningTable[row][c] * dirGain + ambient) * gainValue;
    }
  }
}
