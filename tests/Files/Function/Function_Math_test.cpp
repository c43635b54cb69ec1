/*
 * Checks the math, angle, vector and random built-ins, mostly from tables of arguments and
 * expected results, and checks the order in which Function_Math_Register fills the function table.
 * Trigonometric results close to a whole number are snapped to it, under the control of the global
 * g_MathEpsilon. The random tests replay the generator: they set a seed, draw raw steps, set the
 * same seed again and compare the built-in with a value worked out from those steps. The number of
 * steps a built-in takes is thus part of what is checked.
 */
#include <cmath>
#include <limits>

#include "BuiltinTestUtil.h"
#include "Files/Function/Function_Math.h"
#include "Platform/Random.h"

namespace {

using MathTest = BuiltinTest;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Degree conversions use pi rounded to single precision.
const double kPiF = 3.1415927410125732;

TEST_F(MathTest, RegistersTheFamilyInItsFixedOrder) {
  // The table is emptied first so that the family starts at row 0 and the count covers nothing
  // else. Scripts can refer to a built-in by its row number, so inserting a row in the middle
  // shifts the ones after it.
  Function_Free();
  Function_Math_Register();
  ASSERT_EQ(Function_GetCount(), 133);
  EXPECT_STREQ(Function_GetRow(0)->name, "is_bool");
  EXPECT_STREQ(Function_GetRow(38)->name, "@@array_set_owner@@");
  EXPECT_STREQ(Function_GetRow(132)->name, "angle_difference");
  EXPECT_EQ(Row("array_create")->argCount, -1);
  EXPECT_EQ(Row("angle_difference")->argCount, 1);
  // Alternative spellings and the numbered min share one routine, so a change to it reaches each
  // of those names.
  EXPECT_EQ(Row("randomize")->routine, Row("randomise")->routine);
  EXPECT_EQ(Row("min3")->routine, Row("min")->routine);
  EXPECT_EQ(Row("array_length")->routine, Row("array_length_1d")->routine);
}

struct OneArgCase {
  const char* name;
  double x;
  double expected;
};

TEST_F(MathTest, SingleArgumentFunctions) {
  const double pi = 3.141592653589793;
  // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A NaN rounds to the smallest
  // int64 and has sign -1, and frac keeps the sign of its argument. The sine of pi must be exactly
  // 0, although plain double arithmetic leaves a tiny remainder.
  const OneArgCase cases[] = {
      {"round", 2.5, 2},     {"round", 3.5, 4},        {"round", -2.5, -2},    {"round", 0.49, 0},
      {"round", kNaN, static_cast<double>(INT64_MIN)}, {"floor", -1.5, -2},    {"ceil", -1.5, -1},
      {"sign", kNaN, -1},    {"sign", 0, 0},           {"sign", -0.0, 0},      {"sign", 3, 1},
      {"frac", -2.75, -0.75}, {"abs", -3, 3},          {"sqr", -3, 9},         {"sqrt", 16, 4},
      {"log2", 8, 3},        {"log10", 1000, 3},       {"ln", 1, 0},           {"exp", 0, 1},
      {"sin", pi, 0},        {"cos", pi / 2, 0},       {"tan", pi, 0},         {"dsin", 180, 0},
      {"dcos", 90, 0},       {"dsin", 90, std::sin(90 * kPiF / 180)},          {"darcsin", 1, std::asin(1.0) * 180 / kPiF},     {"darccos", 1, 0},
      {"darctan", 1, std::atan(1.0) * 180 / kPiF},    {"arctan", 0, 0},         {"degtorad", 180, 3.1415927410125732},
      {"radtodeg", 3.1415927410125732, 180},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, which next to 0 is almost nothing, so
  // rows expecting 0 depend on the snapping.
  for (const OneArgCase& c : cases)
    EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed(c.name, {Real(c.x)})), c.expected) << c.name << "(" << c.x << ")";
}

TEST_F(MathTest, SnappingFollowsTheEpsilon) {
  EXPECT_EQ(Num(CallBuiltinNamed("sin", {Real(1e-6)})), 0.0);
  // An epsilon of 0 is raised to the floor of 1e-11, so the sine of 0.000001 now comes through
  // unsnapped. Later, 1 and -0.5 are ignored and leave 1e-11 in force.
  CallBuiltinNamed("math_set_epsilon", {Real(0)});
  EXPECT_EQ(Num(CallBuiltinNamed("math_get_epsilon")), 1e-11);
  EXPECT_EQ(Num(CallBuiltinNamed("sin", {Real(1e-6)})), std::sin(1e-6));
  RValue r = CallBuiltinNamed("math_set_epsilon", {Real(1)});
  EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Num(CallBuiltinNamed("math_get_epsilon")), 1e-11);
  CallBuiltinNamed("math_set_epsilon", {Real(-0.5)});
  EXPECT_EQ(Num(CallBuiltinNamed("math_get_epsilon")), 1e-11);
  CallBuiltinNamed("math_set_epsilon", {Real(0.00001)});
  // Reading the global directly shows that the setter writes the variable the math code shares.
  EXPECT_EQ(g_MathEpsilon, 0.00001);
}

TEST_F(MathTest, DomainErrorsAreReported) {
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("sqrt", {Real(-1)})), "Cannot apply sqrt to negative number.");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("arcsin", {Real(1.5)})), "Error in function arcsin().");
  // The degree forms report under the radian names, so "arcsin" is the expected text for darcsin.
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("darcsin", {Real(-2)})), "Error in function arcsin().");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("arccos", {Real(2)})), "Error in function arccos().");
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("darccos", {Real(2)})), "Error in function arccos().");
  // While this scope is alive an error is recorded instead of reported. The call then returns 0,
  // and Raised tells that it failed.
  ErrorSuppressScope quiet;
  EXPECT_EQ(Num(CallBuiltinNamed("sqrt", {Real(-4)})), 0.0);
  EXPECT_TRUE(quiet.Raised());
}

struct ManyArgCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

TEST_F(MathTest, MultiArgumentFunctions) {
  // The median of an even count is the upper middle: 1, 2, 3, 4 gives 3. Angle differences fall in
  // [-180, 180): 10 - 350 = -340 wraps to 20, and 180 stays as -180. The y axis points down, so
  // the direction to (0, 10) is 270 and lengthdir_y at 90 degrees is negative.
  const ManyArgCase cases[] = {
      {"median", {4, 1, 3, 2}, 3},
      {"median", {5}, 5},
      {"median", {}, 0},
      {"mean", {1, 2, 6}, 3},
      {"mean", {}, 0},
      {"min", {3, -1, 2}, -1},
      {"max", {3, -1, 7}, 7},
      {"max", {}, 0},
      {"clamp", {5, 0, 3}, 3},
      {"clamp", {5, 10, 3}, 3},  // hi wins when lo > hi
      {"clamp", {-5, 0, 3}, 0},
      {"lerp", {10, 20, 0.25}, 12.5},
      {"power", {2, 10}, 1024},
      {"logn", {2, 8}, 3},
      {"arctan2", {1, 1}, std::atan2(1, 1)},
      {"darctan2", {1, 0}, std::atan2(1.0, 0.0) * 180 / kPiF},
      {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {180, 0}, -180},
      {"point_direction", {0, 0, 0, 10}, 270},
      {"point_direction", {0, 0, 0, -10}, 90},
      {"point_direction", {0, 0, 10, 0}, 0},
      {"point_direction", {0, 0, -10, 0}, 180},
      {"point_direction", {0, 0, 10, -10}, 45},
      {"point_direction", {3, 3, 3, 3}, 0},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
      {"lengthdir_x", {10, 90}, 0},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {1, 60}, static_cast<float>(1.0f * std::cos(60.0f * 3.1415927f / 180.0f))},
      {"lengthdir_x", {10, 180}, -10},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_normalised", {2, 0, 0, 5}, 0},
      {"dot_product_normalized", {2, 0, 7, 0}, 1},
      {"dot_product_3d_normalised", {0, 0, 3, 0, 0, -1}, -1},
  };
  for (const ManyArgCase& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Real(d));
    EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed(c.name, args)), c.expected) << c.name;
  }
  const double half = Num(CallBuiltinNamed("lengthdir_x", {Real(1), Real(60)}));
  // A result near 0.5 must survive; the snapping that turns lengthdir_x(10, 90) into 0 must not
  // round ordinary values.
  EXPECT_NE(half, std::trunc(half));  // keeps its fraction
}

TEST_F(MathTest, MinAndMaxGiveTheArgumentItself) {
  RValue seven = S("7");
  RValue r = CallBuiltinNamed("max", {seven, Real(3)});
  EXPECT_EQ(Text(r), "7");
  // Both arguments equal 2, so the int32 kind of the result shows that the first one was kept.
  RValue tie = CallBuiltinNamed("min", {I32(2), Real(2)});  // the earliest wins a tie
  EXPECT_EQ(tie.Kind(), static_cast<uint32_t>(VALUE_INT32));
  EXPECT_EQ(REPORTED_ERROR(CallBuiltinNamed("max", {S("abc"), Real(1)})),
            "max argument 1 incorrect type (string) expecting a Number (VORA)");
}

TEST_F(MathTest, RandomIntegersTakeTwoStepsAndReals_one) {
  // irandom_range: X from the two steps (c, then d), range [a, b].
  Random_SetSeed(1234);
  // Declarators are evaluated left to right, so c is the first step and d the second. The third
  // draw marks where the generator must stand afterwards.
  const uint32_t c = Random_Next(), d = Random_Next();
  const uint32_t next = Random_Next();
  // The value has 63 bits: c gives the low 32 and d, without its top bit, the rest. The range 5 to
  // 15 holds 11 integers, so a remainder of 10 gives 15.
  const uint64_t x = (uint64_t(d & 0x7FFFFFFF) << 32) | c;
  Random_SetSeed(1234);
  EXPECT_EQ(Num(CallBuiltinNamed("irandom_range", {Real(5), Real(15)})), double(5 + x % 11));
  EXPECT_EQ(Random_Next(), next);  // exactly two steps were taken

  Random_SetSeed(1234);
  const double u = Random_Real(1.0);
  const uint32_t after = Random_Next();
  Random_SetSeed(1234);
  // Reversed bounds are put in order: 10 and 4 give 4 + u * 6.
  EXPECT_DOUBLE_EQ(Num(CallBuiltinNamed("random_range", {Real(10), Real(4)})), 4 + u * 6);
  EXPECT_EQ(Random_Next(), after);  // one step

  Random_SetSeed(99);
  EXPECT_EQ(Num(CallBuiltinNamed("irandom", {Real(0)})), 0.0);
  for (int i = 0; i < 200; ++i) {
    // A negative limit gives integers from -3 up to 0. The integer forms include both ends, while
    // random leaves out its upper limit.
    const double v = Num(CallBuiltinNamed("irandom", {Real(-3)}));
    EXPECT_TRUE(v >= -3 && v <= 0) << v;
    const double w = Num(CallBuiltinNamed("irandom_range", {Real(-2), Real(2)}));
    EXPECT_TRUE(w >= -2 && w <= 2 && w == std::trunc(w)) << w;
    const double r = Num(CallBuiltinNamed("random", {Real(5)}));
    EXPECT_TRUE(r >= 0 && r < 5) << r;
  }
  // The extremes of the 64-bit range do not overflow.
  const double big = Num(CallBuiltinNamed("irandom_range", {I64(INT64_MIN), I64(INT64_MAX)}));
  // The full range holds 2 to the power 64 integers, a count that does not fit in 64 bits. The
  // check asks just for a finite result.
  EXPECT_TRUE(std::isfinite(big));
}

TEST_F(MathTest, SeedsAndChoice) {
  // This seed is too large for a signed 32-bit integer, so it must be kept as unsigned to read
  // back unchanged.
  CallBuiltinNamed("random_set_seed", {Real(4000000000.0)});
  EXPECT_EQ(Num(CallBuiltinNamed("random_get_seed")), 4000000000.0);
  const double seed = Num(CallBuiltinNamed("randomize"));
  EXPECT_EQ(Num(CallBuiltinNamed("random_get_seed")), seed);

  Random_SetSeed(7);
  // One step, reduced modulo the argument count, picks the element. The pick may be a string or a
  // number, hence the two checks below.
  const uint32_t k = Random_Next() % 3;
  Random_SetSeed(7);
  RValue b = S("b");
  RValue chosen = CallBuiltinNamed("choose", {Real(10), b, Real(30)});
  if (k == 1) EXPECT_EQ(Text(chosen), "b");
  else EXPECT_EQ(Num(chosen), k == 0 ? 10 : 30);
  EXPECT_EQ(Num(CallBuiltinNamed("choose")), 0.0);

  EXPECT_EQ(Num(CallBuiltinNamed("random_use_old_version", {Real(1)})), 0.0);
  CallBuiltinNamed("random_use_old_version", {Real(0)});
}

TEST_F(MathTest, DirectHelpers) {
  EXPECT_EQ(Real_Abs(-2.5), 2.5);
  EXPECT_DOUBLE_EQ(Math_DegToRad(90), 3.1415927410125732 / 2);
  Random_SetSeed(3);
  for (int i = 0; i < 50; ++i) {
    // Called with the bounds reversed, the helpers themselves must sort them, not just the
    // built-ins that wrap them.
    const double v = Random_IntRange(7, 3);
    EXPECT_TRUE(v >= 3 && v <= 7);
    const double r = Random_RealRange(2, -2);
    EXPECT_TRUE(r >= -2 && r < 2);
  }
}

}  // namespace
