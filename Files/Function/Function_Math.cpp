// The math family's registration table, and its math and random members.
#include "Files/Function/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Function/Function_Families.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Function/Function_MathMembers.h"
#include "Platform/Random.h"

namespace math_family {
namespace {

// A float constant, so the geometry below stays in single precision; a double here would promote
// each expression and change its rounding.
constexpr float kPiF = 3.1415927f;

// Trigonometric results below the epsilon read as exactly 0.
inline double Snap(double r) { return std::fabs(r) < g_MathEpsilon ? 0.0 : r; }

// A uniform integer: sign(m) * (X mod |m|) with X from two steps (c, then d).
__int128 RandomModulo(__int128 m) {
  // Both draws happen before the zero test, so each call moves the generator on by the same two
  // steps whatever m is.
  const uint32_t c = Random_Next();
  const uint32_t d = Random_Next();
  // Builds a 63-bit number: d without its top bit gives the high half and c the low 32 bits, so x
  // is never negative when widened.
  const uint64_t x = (static_cast<uint64_t>(d & 0x7FFFFFFFu) << 32) | c;
  if (m == 0) return 0;
  // The remainder is taken on the magnitude and the sign put back afterwards. With m = -6 and x =
  // 20 the remainder is 2 and the result -2.
  const unsigned __int128 size = m < 0 ? static_cast<unsigned __int128>(-m) : static_cast<unsigned __int128>(m);
  const __int128 r = static_cast<__int128>(x % size);
  return m < 0 ? -r : r;
}

// Index of the argument with the smallest (or largest) value; the earliest wins ties.
int32_t Extreme(int32_t argc, RValue* args, bool largest) {
  // The first argument is read before the loop, so callers must make sure argc is at least 1.
  int32_t best = 0;
  double bestValue = Arg_GetReal(args, 0);
  for (int32_t i = 1; i < argc; ++i) {
    const double v = Arg_GetReal(args, i);
    // Strict comparisons keep the earlier index on a tie: for the smallest of 3, 1, 1 the answer
    // is index 1.
    if (largest ? v > bestValue : v < bestValue) {
      best = i;
      bestValue = v;
    }
  }
  return best;
}

}  // namespace

// ---------------------------------------------------------------------------
// Random

TESSARO_BUILTIN(F_random) { RValue_SetReal(result, Random_Real(Arg_GetReal(args, 0))); }

// The order of the two bounds does not matter, as Random_RealRange starts from the smaller one.
TESSARO_BUILTIN(F_random_range) { RValue_SetReal(result, Random_RealRange(Arg_GetReal(args, 0), Arg_GetReal(args, 1))); }

TESSARO_BUILTIN(F_irandom) {
  const int64_t n = Arg_GetInt64(args, 0);
  // Moves the bound one step away from zero so n itself can come up: 5 gives 0 to 5, -5 gives -5
  // to 0, and 0 gives only 0. The 128-bit type keeps that step from overflowing at the ends of the
  // 64-bit range.
  const __int128 m = n >= 0 ? static_cast<__int128>(n) + 1 : static_cast<__int128>(n) - 1;
  RValue_SetReal(result, static_cast<double>(RandomModulo(m)));
}

// Shares its routine with direct calls from compiled code, so both draw the same numbers from the
// same seed.
TESSARO_BUILTIN(F_irandom_range) { RValue_SetReal(result, Random_IntRange(Arg_GetInt64(args, 0), Arg_GetInt64(args, 1))); }

TESSARO_BUILTIN(F_random_use_old_version) {
  // Only a value above 0 selects the old version; 0 and negative numbers select the current one.
  Random_UseOldVersion(Arg_GetInt32(args, 0) > 0);
  RValue_SetReal(result, 0.0);
}

TESSARO_BUILTIN(F_random_set_seed) {
  // The seed is read unsigned and passed on as the same 32 bits in signed form; random_get_seed
  // undoes the cast.
  Random_SetSeed(static_cast<int32_t>(Arg_GetUint32(args, 0)));
  RValue_SetReal(result, 0.0);
}

// Cast to unsigned first, so a seed with its top bit set reads as a large positive number and not
// a negative one.
TESSARO_BUILTIN(F_random_get_seed) { RValue_SetReal(result, static_cast<uint32_t>(Random_GetSeed())); }

TESSARO_BUILTIN(F_randomize) {
  timespec ts{};
  // The monotonic clock counts from an arbitrary start and is no calendar time; here it is turned
  // into whole microseconds.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t t = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec / 1000);
  const uint32_t lo = static_cast<uint32_t>(t);
  const uint32_t hi = static_cast<uint32_t>(t >> 32);
  // Folds the 64-bit count into 32 bits and copies the fast-changing low bits to the top half, so
  // calls close in time give seeds far apart. For t = 65538 (0x10002) the parts are 0x10002, 0x1
  // and 0x20000, giving 0x30003.
  const uint32_t seed = (lo + hi) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ (lo << 16);
  Random_SetSeed(static_cast<int32_t>(seed));
  // Returns the seed just set, so a script can store it and replay the same sequence through
  // random_set_seed.
  RValue_SetReal(result, seed);
}

// ---------------------------------------------------------------------------
// Plain functions

TESSARO_BUILTIN(F_abs) { RValue_SetReal(result, std::fabs(Arg_GetReal(args, 0))); }
TESSARO_BUILTIN(F_floor) { RValue_SetReal(result, std::floor(Arg_GetReal(args, 0))); }
TESSARO_BUILTIN(F_ceil) { RValue_SetReal(result, std::ceil(Arg_GetReal(args, 0))); }
TESSARO_BUILTIN(F_sqr) {
  const double x = Arg_GetReal(args, 0);
  RValue_SetReal(result, x * x);
}
TESSARO_BUILTIN(F_exp) { RValue_SetReal(result, std::exp(Arg_GetReal(args, 0))); }
TESSARO_BUILTIN(F_ln) { RValue_SetReal(result, std::log(Arg_GetReal(args, 0))); }
TESSARO_BUILTIN(F_log10) { RValue_SetReal(result, std::log10(Arg_GetReal(args, 0))); }
// A quotient of two rounded logarithms, which may differ from std::log2 in the last bit.
TESSARO_BUILTIN(F_log2) { RValue_SetReal(result, std::log(Arg_GetReal(args, 0)) / std::log(2.0)); }
TESSARO_BUILTIN(F_logn) {
  // The base comes first and the value second: logn(2, 8) is ln 8 / ln 2, or 3.
  const double n = Arg_GetReal(args, 0);
  const double x = Arg_GetReal(args, 1);
  RValue_SetReal(result, std::log(x) / std::log(n));
}
TESSARO_BUILTIN(F_power) { RValue_SetReal(result, std::pow(Arg_GetReal(args, 0), Arg_GetReal(args, 1))); }

TESSARO_BUILTIN(F_sqrt) {
  const double x = Arg_GetReal(args, 0);
  // The result is still set to 0 after the report, so a script that carries on has a number to
  // work with.
  if (x < 0.0) {
    Error_Report("Cannot apply sqrt to negative number.");
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, std::sqrt(x));
}

TESSARO_BUILTIN(F_round) {
  // Halves to even under the default rounding mode, through a 64-bit integer.
  RValue_SetReal(result, static_cast<double>(Real_TruncInt64(std::nearbyint(Arg_GetReal(args, 0)))));
}

TESSARO_BUILTIN(F_frac) {
  double whole;
  // The fraction keeps the sign of its input, as modf cuts towards zero: -2.75 gives -0.75,
  // whereas floor would go to -3.
  RValue_SetReal(result, std::modf(Arg_GetReal(args, 0), &whole));
}

TESSARO_BUILTIN(F_sign) {
  const double x = Arg_GetReal(args, 0);
  // Compares with exact zero and not with the epsilon, so even 1e-20 has the sign 1.
  RValue_SetReal(result, x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0));
}

// ---------------------------------------------------------------------------
// Trigonometry

TESSARO_BUILTIN(F_sin) { RValue_SetReal(result, Snap(std::sin(Arg_GetReal(args, 0)))); }
TESSARO_BUILTIN(F_tan) { RValue_SetReal(result, Snap(std::tan(Arg_GetReal(args, 0)))); }
TESSARO_BUILTIN(F_cos) {
  // Narrowed to single precision on the way in and on the way out, unlike sin and tan. The cosine
  // of pi/2 then comes to about -4.4e-8, which an epsilon of 1e-11 does not snap to 0.
  const float x = static_cast<float>(Arg_GetReal(args, 0));
  RValue_SetReal(result, Snap(static_cast<float>(std::cos(static_cast<double>(x)))));
}

namespace {
// The inverse sine and cosine with their domain errors; false after a report.
bool ArcSin(double x, double* out) {
  // Out of range, the output is left untouched, so the caller must choose its own fallback; the
  // callers below use 0.
  if (x < -1.0 || x > 1.0) {
    Error_Report("Error in function arcsin().");
    return false;
  }
  *out = std::asin(x);
  return true;
}
bool ArcCos(double x, double* out) {
  if (x < -1.0 || x > 1.0) {
    Error_Report("Error in function arccos().");
    return false;
  }
  *out = std::acos(x);
  return true;
}
}  // namespace

TESSARO_BUILTIN(F_arcsin) {
  double r = 0.0;
  // The argument is read as a float, so a value such as 1.00000001 rounds to 1 and passes the
  // domain test; arccos reads a double and refuses it. The output r is read only after ArcSin has
  // returned true.
  RValue_SetReal(result, ArcSin(Arg_GetFloat(args, 0), &r) ? Snap(r) : 0.0);
}
TESSARO_BUILTIN(F_arccos) {
  double r = 0.0;
  RValue_SetReal(result, ArcCos(Arg_GetReal(args, 0), &r) ? Snap(r) : 0.0);
}
TESSARO_BUILTIN(F_arctan) { RValue_SetReal(result, Snap(std::atan(Arg_GetReal(args, 0)))); }
// The vertical part comes first, as in atan2: arctan2(1, 0) is a quarter turn.
TESSARO_BUILTIN(F_arctan2) { RValue_SetReal(result, Snap(std::atan2(Arg_GetReal(args, 0), Arg_GetReal(args, 1)))); }

// The degree forms convert first and snap last, so the epsilon applies to the sine itself and not
// to the angle.
TESSARO_BUILTIN(F_dsin) { RValue_SetReal(result, Snap(std::sin(Arg_GetReal(args, 0) * MATH_PI_DEGREES / 180.0))); }
TESSARO_BUILTIN(F_dcos) { RValue_SetReal(result, Snap(std::cos(Arg_GetReal(args, 0) * MATH_PI_DEGREES / 180.0))); }
TESSARO_BUILTIN(F_dtan) { RValue_SetReal(result, Snap(std::tan(Arg_GetReal(args, 0) * MATH_PI_DEGREES / 180.0))); }
TESSARO_BUILTIN(F_darcsin) {
  double r = 0.0;
  // The epsilon is compared with the angle in degrees, after scaling, so tiny angles that arcsin
  // snaps to 0 can survive here.
  RValue_SetReal(result, ArcSin(Arg_GetFloat(args, 0), &r) ? Snap(r * 180.0 / MATH_PI_DEGREES) : 0.0);
}
TESSARO_BUILTIN(F_darccos) {
  double r = 0.0;
  RValue_SetReal(result, ArcCos(Arg_GetReal(args, 0), &r) ? Snap(r * 180.0 / MATH_PI_DEGREES) : 0.0);
}
TESSARO_BUILTIN(F_darctan) { RValue_SetReal(result, Snap(std::atan(Arg_GetReal(args, 0)) * 180.0 / MATH_PI_DEGREES)); }
TESSARO_BUILTIN(F_darctan2) {
  RValue_SetReal(result, Snap(std::atan2(Arg_GetReal(args, 0), Arg_GetReal(args, 1)) * 180.0 / MATH_PI_DEGREES));
}
// Goes through the routine that compiled code calls directly, so both paths round alike. No
// epsilon is applied to conversions.
TESSARO_BUILTIN(F_degtorad) { RValue_SetReal(result, Math_DegToRad(Arg_GetReal(args, 0))); }
TESSARO_BUILTIN(F_radtodeg) { RValue_SetReal(result, Arg_GetReal(args, 0) * 180.0 / MATH_PI_DEGREES); }

// ---------------------------------------------------------------------------
// Several values

TESSARO_BUILTIN(F_min) {
  if (argc <= 0) return RValue_SetReal(result, 0.0);
  // Copies the winning argument itself and not the real it was compared by, so its own kind is
  // kept.
  RValue_Copy(result, &args[Extreme(argc, args, false)]);
}
TESSARO_BUILTIN(F_max) {
  if (argc <= 0) return RValue_SetReal(result, 0.0);
  RValue_Copy(result, &args[Extreme(argc, args, true)]);
}
TESSARO_BUILTIN(F_mean) {
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  // The test keeps an empty call from dividing by zero; it gives 0.
  RValue_SetReal(result, argc > 0 ? sum / argc : 0.0);
}
TESSARO_BUILTIN(F_median) {
  if (argc <= 0) return RValue_SetReal(result, 0.0);
  // Sorts a copy, so the caller's arguments keep their order.
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[size_t(i)] = Arg_GetReal(args, i);
  std::sort(values.begin(), values.end());
  // With an even count this takes the upper of the two middle values and no average: 1, 2, 3, 4
  // has argc / 2 = 2 and gives 3.
  RValue_SetReal(result, values[size_t(argc / 2)]);
}
TESSARO_BUILTIN(F_choose) {
  if (argc <= 0) return RValue_SetReal(result, 0.0);
  // Takes one step of the generator. The empty case has to leave first, because a remainder by 0
  // is undefined.
  const uint32_t k = Random_Next() % static_cast<uint32_t>(argc);
  int32_t index = static_cast<int32_t>(std::floor(static_cast<float>(k)));
  // The trip through float can round up once k passes 2^24: with 16777220 arguments, k = 16777219
  // becomes 16777220, one past the end, and this pulls it back.
  index = std::min(index, argc - 1);
  RValue_Copy(result, &args[index]);
}
TESSARO_BUILTIN(F_clamp) {
  const double x = Arg_GetReal(args, 0);
  const double lo = Arg_GetReal(args, 1);
  const double hi = Arg_GetReal(args, 2);
  // The upper bound is applied last, so it wins if the bounds are given the wrong way round.
  RValue_SetReal(result, std::min(hi, std::max(lo, x)));
}
TESSARO_BUILTIN(F_lerp) {
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  const double t = Arg_GetReal(args, 2);
  // The factor t is not limited to 0 to 1: lerp(10, 20, 1.5) gives 25.
  RValue_SetReal(result, a + t * (b - a));
}

// ---------------------------------------------------------------------------
// Geometry (single precision where the game's movement relies on it)

TESSARO_BUILTIN(F_point_distance) {
  // Each coordinate is narrowed to float before the subtraction, so beyond 16777216 neighbouring
  // whole positions can coincide.
  const float dx = Arg_GetFloat(args, 2) - Arg_GetFloat(args, 0);
  const float dy = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 1);
  RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}
TESSARO_BUILTIN(F_point_distance_3d) {
  const float dx = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 0);
  const float dy = Arg_GetFloat(args, 4) - Arg_GetFloat(args, 1);
  const float dz = Arg_GetFloat(args, 5) - Arg_GetFloat(args, 2);
  RValue_SetReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}
TESSARO_BUILTIN(F_point_direction) {
  const float dx = Arg_GetFloat(args, 2) - Arg_GetFloat(args, 0);
  const float dy = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 1);
  float r;
  // A vertical line is answered without atan2, so straight up and down are exactly 90 and 270. Two
  // equal points have no direction and give 0.
  if (dx == 0.0f) {
    r = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
  } else {
    const float g = std::atan2(dy, dx) * 180.0f / kPiF;
    // Angles run counter-clockwise while y grows downwards, so the sign of atan2 is flipped. An
    // offset of (1, 1) has g = 45 and gives 315; (1, -1) has g = -45 and gives 45.
    r = g <= 0.0f ? -g : 360.0f - g;
  }
  RValue_SetReal(result, r);
}

namespace {
// Drops a fractional residue below 0.0001 (the cosine's rounding at right angles).
float DropResidue(float v) {
  float whole;
  const float fraction = std::modf(v, &whole);
  // Works only on the side away from zero: 5.00003 becomes 5, but 4.99995 has a fraction of
  // 0.99995 and stays as it is.
  return std::fabs(fraction) < 0.0001f ? whole : v;
}
}  // namespace

TESSARO_BUILTIN(F_lengthdir_x) {
  const float length = Arg_GetFloat(args, 0);
  const float direction = Arg_GetFloat(args, 1);
  RValue_SetReal(result, DropResidue(length * std::cos(direction * kPiF / 180.0f)));
}
TESSARO_BUILTIN(F_lengthdir_y) {
  const float length = Arg_GetFloat(args, 0);
  const float direction = Arg_GetFloat(args, 1);
  // Negated because y grows downwards, in line with point_direction: length 10 at 90 degrees gives
  // -10, a step up.
  RValue_SetReal(result, DropResidue(-(length * std::sin(direction * kPiF / 180.0f))));
}

TESSARO_BUILTIN(F_dot_product) {
  // Arguments are the first vector, then the second, so components two apart are multiplied. This
  // form works in doubles, the normalised one in floats.
  RValue_SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 2) + Arg_GetReal(args, 1) * Arg_GetReal(args, 3));
}
TESSARO_BUILTIN(F_dot_product_3d) {
  RValue_SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 3) + Arg_GetReal(args, 1) * Arg_GetReal(args, 4) +
                             Arg_GetReal(args, 2) * Arg_GetReal(args, 5));
}
TESSARO_BUILTIN(F_dot_product_normalised) {
  const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
  const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
  // Dividing by the product of both lengths leaves the cosine of the angle between the vectors:
  // (3, 4) and (4, 3) give 24 / 25 = 0.96.
  const float lengths = std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2);
  RValue_SetReal(result, (x1 * x2 + y1 * y2) / lengths);
}
TESSARO_BUILTIN(F_dot_product_3d_normalised) {
  const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
  const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
  const float lengths = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
  RValue_SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

TESSARO_BUILTIN(F_angle_difference) {
  const float a = Arg_GetFloat(args, 0);
  const float b = Arg_GetFloat(args, 1);
  // Wraps the difference to the range from -180 up to but not including 180. The inner fmod lies
  // between -360 and 360, and adding 540 makes it positive before the second. For 350 and 10: 340
  // + 540 = 880, which leaves 160, then -20.
  RValue_SetReal(result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

TESSARO_BUILTIN(F_math_set_epsilon) {
  const double x = Arg_GetReal(args, 0);
  // Values outside 0 to just below 1 are ignored and the old epsilon stays. Exactly 0 is stored as
  // 1e-11, so Snap still has a threshold to work with.
  if (x >= 0.0 && x < 1.0) g_MathEpsilon = x == 0.0 ? 1e-11 : x;
}
TESSARO_BUILTIN(F_math_get_epsilon) { RValue_SetReal(result, g_MathEpsilon); }

// ---------------------------------------------------------------------------
// The registration table: the order fixes the row indices.

namespace {
// Each row gives script name, routine and argument count, with -1 for the routines that take a
// varying number and go by argc. Several names share a routine: min3 is F_min with a count of 3,
// and randomise is F_randomize.
constexpr BuiltinRow kRows[] = {
    {"is_bool", F_is_bool, 1},
    {"is_real", F_is_real, 1},
    {"is_numeric", F_is_numeric, 1},
    {"is_string", F_is_string, 1},
    {"is_array", F_is_array, 1},
    {"is_undefined", F_is_undefined, 1},
    {"is_int32", F_is_int32, 1},
    {"is_int64", F_is_int64, 1},
    {"is_ptr", F_is_ptr, 1},
    {"is_vec3", F_is_vec3, 1},
    {"is_vec4", F_is_vec4, 1},
    {"is_matrix", F_is_matrix, 1},
    {"is_struct", F_is_struct, 1},
    {"qbAsm", F_qbAsm, 1},
    {"method", F_method, 2},
    {"method_get_index", F_method_get_index, 1},
    {"method_get_self", F_method_get_self, 1},
    {"is_method", F_is_method, 1},
    {"is_nan", F_is_nan, 1},
    {"is_infinity", F_is_infinity, 1},
    {"typeof", F_typeof, 1},
    {"instanceof", F_instanceof, 1},
    {"array_length", F_array_length, 1},
    {"array_length_1d", F_array_length, 1},
    {"array_length_2d", F_array_length_2d, 2},
    {"array_height_2d", F_array_height_2d, 1},
    {"array_get", F_array_get, 2},
    {"array_set", F_array_set, 3},
    {"array_set_pre", F_array_set_pre, 3},
    {"array_set_post", F_array_set_post, 3},
    {"array_get_2D", F_array_get_2D, 2},
    {"array_set_2D", F_array_set_2D, 3},
    {"array_set_2D_pre", F_array_set_2D_pre, 3},
    {"array_set_2D_post", F_array_set_2D_post, 3},
    {"array_equals", F_array_equals, 2},
    {"array_create", F_array_create, -1},
    {"array_copy", F_array_copy, 5},
    {"array_resize", F_array_resize, 2},
    {"@@array_set_owner@@", F_array_set_owner, 1},
    {"random", F_random, 1},
    {"random_range", F_random_range, 2},
    {"irandom", F_irandom, 1},
    {"irandom_range", F_irandom_range, 2},
    {"random_use_old_version", F_random_use_old_version, 1},
    {"random_set_seed", F_random_set_seed, 1},
    {"random_get_seed", F_random_get_seed, 0},
    {"randomize", F_randomize, 0},
    {"randomise", F_randomize, 0},
    {"abs", F_abs, 1},
    {"round", F_round, 1},
    {"floor", F_floor, 1},
    {"ceil", F_ceil, 1},
    {"sign", F_sign, 1},
    {"frac", F_frac, 1},
    {"sqrt", F_sqrt, 1},
    {"sqr", F_sqr, 1},
    {"exp", F_exp, 1},
    {"ln", F_ln, 1},
    {"log2", F_log2, 1},
    {"log10", F_log10, 1},
    {"sin", F_sin, 1},
    {"cos", F_cos, 1},
    {"tan", F_tan, 1},
    {"arcsin", F_arcsin, 1},
    {"arccos", F_arccos, 1},
    {"arctan", F_arctan, 1},
    {"arctan2", F_arctan2, 2},
    {"dsin", F_dsin, 1},
    {"dcos", F_dcos, 1},
    {"dtan", F_dtan, 1},
    {"darcsin", F_darcsin, 1},
    {"darccos", F_darccos, 1},
    {"darctan", F_darctan, 1},
    {"darctan2", F_darctan2, 2},
    {"degtorad", F_degtorad, 1},
    {"radtodeg", F_radtodeg, 1},
    {"power", F_power, 2},
    {"logn", F_logn, 2},
    {"min", F_min, -1},
    {"max", F_max, -1},
    {"min3", F_min, 3},
    {"max3", F_max, 3},
    {"mean", F_mean, -1},
    {"median", F_median, -1},
    {"choose", F_choose, -1},
    {"clamp", F_clamp, 3},
    {"lerp", F_lerp, 3},
    {"real", F_real, 1},
    {"bool", F_bool, 1},
    {"string", F_string, 1},
    {"int64", F_int64, 1},
    {"ptr", F_ptr, 1},
    {"string_format", F_string_format, 3},
    {"chr", F_chr, 1},
    {"ansi_char", F_ansi_char, 1},
    {"ord", F_ord, 1},
    {"string_length", F_string_length, 1},
    {"string_pos", F_string_pos, 2},
    {"string_pos_ext", F_string_pos_ext, 3},
    {"string_last_pos", F_string_last_pos, 2},
    {"string_last_pos_ext", F_string_last_pos_ext, 3},
    {"string_copy", F_string_copy, 3},
    {"string_char_at", F_string_char_at, 2},
    {"string_ord_at", F_string_ord_at, 2},
    {"string_byte_length", F_string_byte_length, 1},
    {"string_byte_at", F_string_byte_at, 2},
    {"string_set_byte_at", F_string_set_byte_at, 3},
    {"string_delete", F_string_delete, 3},
    {"string_insert", F_string_insert, 3},
    {"string_lower", F_string_lower, 1},
    {"string_upper", F_string_upper, 1},
    {"string_repeat", F_string_repeat, 2},
    {"string_letters", F_string_letters, 1},
    {"string_digits", F_string_digits, 1},
    {"string_lettersdigits", F_string_lettersdigits, 1},
    {"string_replace", F_string_replace, 3},
    {"string_replace_all", F_string_replace_all, 3},
    {"string_count", F_string_count, 2},
    {"string_hash_to_newline", F_string_hash_to_newline, 1},
    {"point_distance", F_point_distance, 4},
    {"point_direction", F_point_direction, 4},
    {"lengthdir_x", F_lengthdir_x, 2},
    {"lengthdir_y", F_lengthdir_y, 2},
    {"point_distance_3d", F_point_distance_3d, 6},
    {"dot_product", F_dot_product, 4},
    {"dot_product_normalised", F_dot_product_normalised, 4},
    {"dot_product_normalized", F_dot_product_normalised, 4},
    {"dot_product_3d", F_dot_product_3d, 6},
    {"dot_product_3d_normalised", F_dot_product_3d_normalised, 6},
    {"dot_product_3d_normalized", F_dot_product_3d_normalised, 6},
    {"math_set_epsilon", F_math_set_epsilon, 1},
    {"math_get_epsilon", F_math_get_epsilon, 0},
    {"angle_difference", F_angle_difference, 1},
};
// Stops the build when a row is added or removed without changing the number here. It does not
// notice two rows swapped, which would still change their indices.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 133, "the math family registers 133 rows");
}  // namespace

}  // namespace math_family

// Lies outside the namespace so other code can call it, while the table itself stays private to
// this file.
void Function_Math_Register() { Function_AddRows(math_family::kRows); }

// ---------------------------------------------------------------------------
// Direct calls of compiled code

double Real_Abs(double x) { return std::fabs(x); }

// Both ends are included and may come in either order: 3 and 7 give a size of 5, so 3 plus 0 to 4.
// In 128 bits neither the difference nor the added 1 can overflow.
double Random_IntRange(int64_t a, int64_t b) {
  const __int128 lo = std::min(a, b);
  const __int128 hi = std::max(a, b);
  return static_cast<double>(lo + math_family::RandomModulo(hi - lo + 1));
}

// Scales one draw by the distance between the bounds and adds it to the smaller: for 10 and 4 that
// is 4 plus the draw times 6.
double Random_RealRange(double a, double b) { return std::min(a, b) + Random_Real(1.0) * std::fabs(a - b); }

double Math_DegToRad(double x) { return x * MATH_PI_DEGREES / 180.0; }
