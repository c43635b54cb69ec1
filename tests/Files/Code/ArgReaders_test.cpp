// Built-in argument readers: accepted kinds, conversions and type errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RefString.h"
#include "ValueTestUtil.h"

namespace {

// Runs the readers as if a built-in named foo were being called, since the error texts begin with
// that name. The readers take an index from 0, while the texts count arguments from 1.
class ArgReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { g_RunningBuiltinName = "foo"; }
  void TearDown() override {
    g_RunningBuiltinName = nullptr;
    // Gives back the arena texts that Arg_GetString made during the test.
    TempString_Reset();
  }
};

TEST_F(ArgReaderTest, NumericConversions) {
  RValue args[] = {Real(2.9), Real(-2.9), I64(4294967297LL), Real(-1.0), Real(4294967295.0), I32(-3), Bool(true)};
  // Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(Arg_GetInt32(args, 0), 2);
  EXPECT_EQ(Arg_GetInt32(args, 1), -2);
  // Only the low 32 bits are kept: 4294967297 is 2^32 + 1 and gives 1.
  EXPECT_EQ(Arg_GetInt32(args, 2), 1);
  EXPECT_EQ(Arg_GetUint32(args, 3), 4294967295u);
  EXPECT_EQ(Arg_GetUint32(args, 4), 4294967295u);
  // Negative values wrap around: 2^32 - 3 = 4294967293.
  EXPECT_EQ(Arg_GetUint32(args, 5), 4294967293u);
  EXPECT_EQ(Arg_GetInt64(args, 2), 4294967297LL);
  EXPECT_EQ(Arg_GetReal(args, 5), -3.0);
  EXPECT_EQ(Arg_GetReal(args, 6), 1.0);
  EXPECT_EQ(Arg_GetFloat(args, 0), 2.9f);
  EXPECT_EQ(Arg_GetPtrOrInt(args, 0), 2);
  EXPECT_EQ(Arg_GetPtrOrInt(args, 2), 1);
  RValue big = Real(5e9);
  // The two readers differ on reals beyond 32 bits. This one wraps, 5000000000 - 4294967296 =
  // 705032704, while Arg_GetPtrOrInt gives INT32_MIN.
  EXPECT_EQ(Arg_GetInt32(&big, 0), static_cast<int32_t>(static_cast<uint32_t>(5000000000LL)));
  EXPECT_EQ(Arg_GetPtrOrInt(&big, 0), INT32_MIN);
}

TEST_F(ArgReaderTest, BoolReader) {
  RValue args[] = {Real(0.5), Real(0.51), I32(-3), I64(2), Bool(true), Undef()};
  const bool expected[] = {false, true, false, true, true, false};
  // Numbers are true only above 0.5, so 0.5 itself and negative numbers are false. Undefined is
  // accepted and counts as false.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Arg_GetBool(args, i), expected[i]) << i;
  RValue s = Str("true");
  // Texts are refused whatever they say, even "true".
  EXPECT_EQ(REPORTED_ERROR(Arg_GetBool(&s, 0)), "foo argument 1 incorrect type (string) expecting a Boolean (QBGB)");
  RValue_Free(&s);
}

TEST_F(ArgReaderTest, NumericTextsMustStartWithADigit) {
  const struct {
    const char* text;
    bool accepted;
    double value;
  } cases[] = {{"7", true, 7.0}, {"0x10", true, 16.0}, {"1e3", true, 1000.0}, {"x7", false, 0},
               {" 7", false, 0}, {"+5", false, 0},     {"", false, 0},        {"-3", false, 0}};
  for (const auto& c : cases) {
    RValue s = Str(c.text);
    if (c.accepted) {
      // Accepted texts may be decimal, hexadecimal or have an exponent. The first character
      // decides, so a leading space or sign is enough to be refused.
      EXPECT_EQ(Arg_GetReal(&s, 0), c.value) << c.text;
    } else {
      EXPECT_EQ(REPORTED_ERROR(Arg_GetReal(&s, 0)), "foo argument 1 incorrect type (string) expecting a Number (VORA)")
          << c.text;
    }
    RValue_Free(&s);
  }
  RValue neg = Str("-3");  // only the float reader takes a leading minus
  EXPECT_EQ(Arg_GetFloat(&neg, 0), -3.0f);
  RValue_Free(&neg);
  RValue hex = Str("0xFFFFFFFFFF");
  // 0xFFFFFFFFFF takes 40 bits, so it would not survive a step through a 32-bit integer.
  EXPECT_EQ(Arg_GetInt64(&hex, 0), 0xFFFFFFFFFFLL);
  RValue_Free(&hex);
}

TEST_F(ArgReaderTest, Int32ReportsTextsThatAreNotNumbers) {
  RValue s = Str("12abc");
  // The text starts with a digit and so passes the first check, but it converts to NaN. An integer
  // can't carry a NaN, so this reader has to report it.
  EXPECT_EQ(REPORTED_ERROR(Arg_GetInt32(&s, 0)),
            "foo argument 1 unable to convert to integer from provided string (12abc), result is nan");
  RValue_Free(&s);
  s = Str("12abc");
  EXPECT_TRUE(std::isnan(Arg_GetReal(&s, 0)));  // the real reader hands the NaN on
  RValue_Free(&s);
}

// Every reader against the kinds it refuses: one table of the error texts.
TEST_F(ArgReaderTest, TypeErrorsNameBuiltinArgumentKindAndExpectation) {
  // The array sits at index 1 behind a valid number, so the texts must say argument 2.
  RValue args[] = {Real(0), ArrayOf({})};
  EXPECT_EQ(REPORTED_ERROR(Arg_GetReal(args, 1)), "foo argument 2 incorrect type (array) expecting a Number (VORA)");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetFloat(args, 1)), "foo argument 2 incorrect type (array) expecting a Number (QBGF)");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetInt32(args, 1)), "foo argument 2 incorrect type (array) expecting a Number (QBGI32)");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetInt64(args, 1)), "foo argument 2 incorrect type (array) expecting a Number");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetUint32(args, 1)), "foo argument 2 incorrect type (array) expecting a Number (QBGU32)");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetBool(args, 1)), "foo argument 2 incorrect type (array) expecting a Boolean (QBGB)");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetString(args, 1)), "foo argument 2 incorrect type (array) expecting a String (QBGS)");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetPtrOrInt(args, 1)), "foo argument 2 incorrect type (array) expecting a Number or Pointer");

  const struct {
    RValue v;
    const char* kind;
  } refused[] = {{Undef(), "undefined"}, {OfKind(VALUE_PTR), "ptr"}, {OfKind(VALUE_NULL), "null"},
                 {OfKind(VALUE_VEC3), "vec3"}, {Unset(), "unknown"}, {OfKind(VALUE_ITERATOR), "iterator"}};
  for (const auto& c : refused) {
    const std::string expected = std::string("foo argument 1 incorrect type (") + c.kind + ") expecting a Number (VORA)";
    EXPECT_EQ(REPORTED_ERROR(Arg_GetReal(&c.v, 0)), expected);
    // Undefined is left out because the bool reader accepts it as false.
    if (c.v.Kind() != VALUE_UNDEFINED) {
      EXPECT_NE(REPORTED_ERROR(Arg_GetBool(&c.v, 0)), "<no error>") << c.kind;
    }
  }
  RValue b = Bool(true);
  // The number readers take a bool as 0 or 1, but this one doesn't.
  EXPECT_EQ(REPORTED_ERROR(Arg_GetPtrOrInt(&b, 0)), "foo argument 1 incorrect type (bool) expecting a Number or Pointer");
  FreeValues({&args[1]});
}

TEST_F(ArgReaderTest, SuppressedErrorsGiveTheFailureValues) {
  RValue arr = ArrayOf({});
  // With errors suppressed the readers return to the caller, so what they return on failure
  // matters.
  g_ErrorSuppress = true;
  EXPECT_EQ(Arg_GetReal(&arr, 0), 0.0);
  EXPECT_EQ(Arg_GetInt32(&arr, 0), 0);
  EXPECT_FALSE(Arg_GetBool(&arr, 0));
  EXPECT_STREQ(Arg_GetString(&arr, 0), "");
  // Failure is -1 here, not 0 as in the number readers.
  EXPECT_EQ(Arg_GetPtrOrInt(&arr, 0), -1);
  // Both flags are global and would otherwise carry over into the next test.
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  FreeValues({&arr});
}

TEST_F(ArgReaderTest, StringReaderGivesOwnTextOrAnArenaText) {
  RValue args[] = {Real(12.0), Real(1.256), Str("own"), Str(nullptr), I32(-4), I64(1LL << 40), Bool(false), Undef()};
  EXPECT_STREQ(Arg_GetString(args, 0), "12");
  // Reals with a fraction are written with two decimals, rounded; whole ones get none.
  EXPECT_STREQ(Arg_GetString(args, 1), "1.26");
  EXPECT_EQ(Arg_GetString(args, 2), RValue_GetString(&args[2]));  // no copy for strings
  // A string value without text reads as "", so a caller needn't check for null.
  EXPECT_STREQ(Arg_GetString(args, 3), "");
  EXPECT_STREQ(Arg_GetString(args, 4), "-4");
  EXPECT_STREQ(Arg_GetString(args, 5), "1099511627776");
  EXPECT_STREQ(Arg_GetString(args, 6), "0");
  EXPECT_EQ(REPORTED_ERROR(Arg_GetString(args, 7)), "foo argument 8 incorrect type (undefined) expecting a String (QBGS)");
  // the texts of one call stay valid together
  const char* a = Arg_GetString(args, 0);
  const char* b = Arg_GetString(args, 1);
  // Checked only after the second call: a single shared buffer would have replaced "12" with
  // "1.26".
  EXPECT_STREQ(a, "12");
  EXPECT_STREQ(b, "1.26");
  // Only the string values are freed here; the arena texts go in TearDown.
  RValue_Free(&args[2]);
  RValue_Free(&args[3]);
}

}  // namespace
