// The conversions every built-in variable accessor shares: the real of a
// value (converted by its kind), rounding to a 32-bit integer with halves to
// even, the three flag rules and the clamped indices of array variables.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Variable/Variable.h"

namespace varconv {

// The real of a value: a real as it is, any other kind through its conversion.
inline double RealOf(const RValue* v) { return RValue_ToReal(v); }

// Nearest 32-bit integer, halves to even; NaN, infinities and out-of-range give 0.
inline int32_t Round(double d) {
  if (!(d >= -2147483648.5 && d <= 2147483647.5)) return 0;
  const double r = std::nearbyint(d);
  if (r < -2147483648.0 || r > 2147483647.0) return 0;
  return static_cast<int32_t>(r);
}
inline int32_t Rounded(const RValue* v) { return Round(RealOf(v)); }
inline int32_t FloatRounded(const RValue* v) { return Round(static_cast<double>(static_cast<float>(RealOf(v)))); }
inline float Float(const RValue* v) { return static_cast<float>(RealOf(v)); }

// The flag rules.
inline bool FlagRounded(const RValue* v) { return Rounded(v) > 0.5; }
inline bool FlagFloatRounded(const RValue* v) { return FloatRounded(v) != 0; }
inline bool FlagAboveHalf(const RValue* v) { return RealOf(v) > 0.5; }

// Index of the 8 backgrounds and views: anything outside 0..7 is entry 0.
inline int32_t Index8(int32_t i) { return (i >= 0 && i < 8) ? i : 0; }

inline bool Real(RValue* out, double d) {
  RValue_SetReal(out, d);
  return true;
}

}  // namespace varconv
