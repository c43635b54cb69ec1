// Value operators of compiled code.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "Files/Code/Operators.h"
#include "Files/Code/RefString.h"
#include "ValueTestUtil.h"

namespace {

// Runs the value operators over a table and a set of single cases, and compares the kind and the
// printed text of each result. Check passes two operands through Apply, compares, then releases
// the operands and the result. Error cases read the reported text through REPORTED_ERROR, or run
// with errors suppressed and look at g_ErrorRaised. The error flags are shared state, so a test
// that sets them puts them back before it ends.
enum class Op { Add, Sub, Mul, Div };

// Div sits under default so that every path returns a value; a new enumerator would divide until
// it gets a case of its own.
RValue Apply(Op op, const RValue& l, const RValue& r) {
  switch (op) {
    case Op::Add: return l + r;
    case Op::Sub: return l - r;
    case Op::Mul: return l * r;
    default: return l / r;
  }
}

// Result described by its kind and text form.
struct Expect {
  uint32_t kind;
  std::string text;
};

// Takes over the operands: the frees at the end release strings made in the call itself, so a
// caller may pass temporaries. All rows fail on the same lines here, and only the text in what
// tells them apart.
void Check(Op op, RValue l, RValue r, const Expect& e, const char* what) {
  RValue result = Apply(op, l, r);
  // The text cannot stand in for the kind: a real 3 prints as "3", just like an int32 3.
  EXPECT_EQ(result.Kind(), e.kind) << what;
  EXPECT_EQ(TextOf(result), e.text) << what;
  RValue_Free(&result);
  RValue_Free(&l);
  RValue_Free(&r);
}

TEST(ValueOperators, KindsAndResults) {
  // The wrapping rows keep the low bits: 65536 * 65536 is 2^32, whose low 32 bits are 0, and
  // INT32_MIN / -1 would be 2147483648, one past the range, so it comes back as INT32_MIN.
  const struct {
    Op op;
    RValue l, r;
    Expect e;
    const char* what;
  } cases[] = {
      {Op::Add, I32(3), Real(0.5), {VALUE_REAL, "3.50"}, "int32 + real becomes real"},
      {Op::Add, I32(3), I32(4), {VALUE_INT32, "7"}, "int32 + int32 stays int32"},
      {Op::Add, I32(INT32_MAX), I32(1), {VALUE_INT32, "-2147483648"}, "int32 wraps"},
      {Op::Add, I64(5), I32(-7), {VALUE_INT64, "-2"}, "int64 + int32 stays int64"},
      {Op::Add, Bool(true), Real(2), {VALUE_BOOL, "1"}, "bool keeps its kind"},
      {Op::Sub, I32(3), Real(0.5), {VALUE_REAL, "2.50"}, "int32 - real"},
      {Op::Sub, I64(3), I64(5), {VALUE_INT64, "-2"}, "int64 - int64"},
      {Op::Mul, I32(-2), I64(3), {VALUE_INT64, "-6"}, "int32 * int64 becomes int64"},
      {Op::Mul, I32(65536), I32(65536), {VALUE_INT32, "0"}, "int32 product wraps"},
      {Op::Mul, I32(3), Real(0.5), {VALUE_REAL, "1.50"}, "int32 * real"},
      {Op::Mul, I64(3), I32(-2), {VALUE_INT64, "-6"}, "int64 * int32"},
      {Op::Mul, I64(3), Bool(true), {VALUE_REAL, "3"}, "int64 * other becomes real"},
      {Op::Div, I32(7), I32(2), {VALUE_INT32, "3"}, "int32 / int32 truncates"},
      {Op::Div, I32(-7), I32(2), {VALUE_INT32, "-3"}, "toward zero"},
      {Op::Div, Real(7), I32(2), {VALUE_REAL, "3.50"}, "real / int32"},
      {Op::Div, I32(7), I64(-2), {VALUE_INT64, "-3"}, "int32 / int64 becomes int64"},
      {Op::Div, I64(-9), I32(2), {VALUE_INT64, "-4"}, "int64 / int32"},
      {Op::Div, I32(1), Real(4), {VALUE_REAL, "0.25"}, "int32 / real"},
      {Op::Div, I32(INT32_MIN), I32(-1), {VALUE_INT32, "-2147483648"}, "INT_MIN / -1 wraps, no trap"},
      {Op::Div, I64(INT64_MIN), I64(-1), {VALUE_INT64, "-9223372036854775808"}, "INT64_MIN / -1 wraps"},
      {Op::Div, Real(1), Real(0), {VALUE_REAL, "inf"}, "real division by 0 is IEEE"},
  };
  for (const auto& c : cases) Check(c.op, c.l, c.r, c.e, c.what);
}

TEST(ValueOperators, StringsConcatenateRepeatAndConvert) {
  Check(Op::Add, Str("a"), Str("b"), {VALUE_STRING, "ab"}, "concat");
  Check(Op::Add, Str(nullptr), Str("b"), {VALUE_STRING, "b"}, "missing text counts as empty");
  // With a real on the left the text is converted, so 1 + "2" is 3. The other way round, text +
  // number is an error, see the Errors test.
  Check(Op::Add, Real(1), Str("2"), {VALUE_REAL, "3"}, "real + numeric text");
  Check(Op::Mul, Real(3), Str("ab"), {VALUE_STRING, "ababab"}, "repeat");
  // A count below zero gives an empty string and no error.
  Check(Op::Mul, Real(-1), Str("ab"), {VALUE_STRING, ""}, "negative repeat");
  Check(Op::Mul, I64(2), Str("ab"), {VALUE_STRING, "abab"}, "int64 repeat");
  Check(Op::Sub, Str("10"), Real(4), {VALUE_REAL, "6"}, "text minus number");
  Check(Op::Div, Str("9"), Real(2), {VALUE_REAL, "4.50"}, "text over number");
}

TEST(ValueOperators, Errors) {
  RValue a = Str("a"), ten = Str("ten"), one = Real(1), undef = Undef(), p = OfKind(VALUE_PTR);
  RValue r;
  RValue_Init(&r);
  EXPECT_EQ(REPORTED_ERROR(r = a + one), "unable to add a number to string");
  EXPECT_EQ(REPORTED_ERROR(r = ten - Real(4)), "unable to convert string \"ten\" to number");
  // The binary operators report under the compound name, so + shows as +=. Each operand is given
  // as its text followed by its kind number.
  EXPECT_EQ(REPORTED_ERROR(r = undef + one), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)");
  EXPECT_EQ(REPORTED_ERROR(r = undef - one), "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)");
  EXPECT_EQ(REPORTED_ERROR(r = a * one), "invalid type for *= lhs=a (type=1), rhs=1 (type=0)");
  // The text of a pointer is not known beforehand, so the expected message is built from TextOf.
  EXPECT_EQ(REPORTED_ERROR(r = one / p), std::string("invalid type for /= lhs=1 (type=0), rhs=") + TextOf(p) + " (type=3)");
  // An integer zero divisor is reported for each mix of widths tried here, while real division by
  // 0 gives inf in the table above.
  EXPECT_EQ(REPORTED_ERROR(r = I32(4) / I32(0)), "Divide by zero");
  EXPECT_EQ(REPORTED_ERROR(r = I64(4) / I32(0)), "Divide by zero");
  EXPECT_EQ(REPORTED_ERROR(r = I32(4) / I64(0)), "Divide by zero");
  // Native operands are described like values: the double shows as type 0 and the int64_t as type
  // 10.
  RValue lhs = undef;
  EXPECT_EQ(REPORTED_ERROR(lhs += 2.5), "invalid type for += lhs=undefined (type=5), rhs=2.50 (type=0)");
  EXPECT_EQ(REPORTED_ERROR(lhs += int64_t{7}), "invalid type for += lhs=undefined (type=5), rhs=7 (type=10)");

  // With errors suppressed the left operand stays as it was.
  g_ErrorSuppress = true;
  RValue four = I32(4);
  four /= I32(0);
  EXPECT_EQ(four.v32, 4);
  EXPECT_TRUE(g_ErrorRaised);
  // Both flags are global; left set, they would carry over into the tests that run next.
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  RValue_Free(&a);
  RValue_Free(&ten);
}

TEST(ValueOperators, NativeRightOperands) {
  RValue v = I32(3);
  v += 0.5;
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  EXPECT_EQ(v.val, 3.5);
  v = I32(INT32_MAX);
  v += int32_t{1};
  EXPECT_EQ(v.Kind(), VALUE_INT32);
  EXPECT_EQ(v.v32, INT32_MIN);
  v = I64(1);
  v += int32_t{-2};
  EXPECT_EQ(v.v64, -1);
  v = I32(1);
  // 0x100000002 is 2^32 + 2. The int32 on the left keeps its kind, so only the 2 counts and 1 + 2
  // gives 3.
  v += int64_t{0x100000002LL};  // low 32 bits
  EXPECT_EQ(v.Kind(), VALUE_INT32);
  EXPECT_EQ(v.v32, 3);
  v = Bool(false);
  v += int64_t{2};
  EXPECT_EQ(v.Kind(), VALUE_BOOL);
  // A bool keeps its number in val and is not reduced to 0 or 1: false + 2 holds 2.0.
  EXPECT_EQ(v.val, 2.0);
  RValue s = Str("x");
  EXPECT_EQ(REPORTED_ERROR(s += 1.0), "unable to add a number to string");
  RValue_Free(&s);
  RValue r = Real(1) + int32_t{2};
  EXPECT_EQ(r.val, 3.0);
  r = 10.0 - Real(4);
  EXPECT_EQ(r.val, 6.0);
  r = 2.0 * I32(3);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.val, 6.0);
  r = I32(9) / 2.0;
  EXPECT_EQ(r.val, 4.5);
}

TEST(ValueOperators, EqualityWithANumberUsesTheEpsilon) {
  // In doubles 0.1 + 0.2 is 0.30000000000000004, so an exact comparison with 0.3 would fail.
  EXPECT_TRUE(Real(0.1 + 0.2) == 0.3);
  EXPECT_TRUE(I32(3) == 3.0);
  RValue s = Str("3");
  EXPECT_TRUE(s == 3.0);
  RValue_Free(&s);
  RValue arr = ArrayOf({});
  EXPECT_FALSE(arr == 0.0);  // no misuse report
  FreeValues({&arr});
}

// The return value tells whether there is a result: false for a zero divisor, true for the minimum
// over -1. Plain C++ leaves that second division undefined, and x86 traps on it.
TEST(ValueOperators, IntegerDivisionHelpers) {
  int32_t q = 0, r = 0;
  EXPECT_FALSE(Int_Div<int32_t>(1, 0, &q));
  EXPECT_FALSE(Int_Rem<int32_t>(1, 0, &r));
  ASSERT_TRUE(Int_Div<int32_t>(INT32_MIN, -1, &q));
  EXPECT_EQ(q, INT32_MIN);
  ASSERT_TRUE(Int_Rem<int32_t>(INT32_MIN, -1, &r));
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(Int_Rem<int32_t>(-7, 2, &r));
  // The remainder takes the sign of the dividend: -7 = 2 * -3 + -1.
  EXPECT_EQ(r, -1);
  int64_t q64 = 0, r64 = 0;
  ASSERT_TRUE(Int_Div<int64_t>(INT64_MIN, -1, &q64));
  EXPECT_EQ(q64, INT64_MIN);
  ASSERT_TRUE(Int_Rem<int64_t>(INT64_MIN, -1, &r64));
  EXPECT_EQ(r64, 0);
}

}  // namespace
