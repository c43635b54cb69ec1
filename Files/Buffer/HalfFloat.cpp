// Half floats: binary16 to and from binary32.
#include <cstring>

#include "Files/Buffer/IBuffer.h"

uint16_t Half_FromFloat(float value) {
  uint32_t f;
  std::memcpy(&f, &value, sizeof f);
  const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000u);
  const int32_t exponent = static_cast<int32_t>((f >> 23) & 0xFF);
  const uint32_t mantissa = f & 0x7FFFFFu;
  if (exponent == 0xFF) return sign | (mantissa ? 0x7E00 : 0x7C00);
  const int32_t e = exponent - 127 + 15;
  if (e >= 31) return sign | 0x7C00;
  if (e <= 0) {
    // Below the smallest normal half: a subnormal, truncated toward zero.
    const int32_t shift = 14 - e;
    if (shift > 24) return sign;
    return sign | static_cast<uint16_t>((mantissa | 0x800000u) >> shift);
  }
  uint32_t half = static_cast<uint32_t>(e) << 10 | mantissa >> 13;
  // The dropped 13 bits round to nearest, ties away from zero; a carry runs
  // into the exponent (and up to infinity).
  if (mantissa & 0x1000u) ++half;
  return sign | static_cast<uint16_t>(half);
}

float Half_ToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  int32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FFu;
  uint32_t f;
  if (exponent == 0x1F) {
    f = sign | 0x7F800000u | mantissa << 13;
  } else if (exponent == 0) {
    if (mantissa == 0) {
      f = sign;
    } else {
      // Normalise the subnormal: every half is exact in single precision.
      exponent = 1;
      while (!(mantissa & 0x400u)) {
        mantissa <<= 1;
        --exponent;
      }
      mantissa &= 0x3FFu;
      f = sign | static_cast<uint32_t>(exponent - 15 + 127) << 23 | mantissa << 13;
    }
  } else {
    f = sign | static_cast<uint32_t>(exponent - 15 + 127) << 23 | mantissa << 13;
  }
  float out;
  std::memcpy(&out, &f, sizeof out);
  return out;
}
