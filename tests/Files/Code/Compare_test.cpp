// Three-way comparison of values with the epsilon.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/RValue.h"
#include "ValueTestUtil.h"

namespace {

// The final false turns error reports off, so a comparison that cannot be made gives 1. Tests that
// expect a report call RValue_Compare directly with true.
int Cmp(const RValue& a, const RValue& b, double eps = 0.00001) { return RValue_Compare(&a, &b, eps, false); }

TEST(ValueCompare, NumberPairs) {
  const double inf = INFINITY;
  // Each row is compared in the given order only. A 1 does not prove that the left side is larger,
  // since NaN gives 1 on either side. In the int32 row, 16777217 is 2^24 + 1, which single
  // precision rounds to 16777216, so the pair counts as equal.
  const struct {
    RValue a, b;
    int result;
    const char* what;
  } cases[] = {
      {Real(0.1 + 0.2), Real(0.3), 0, "0.1+0.2 vs 0.3 within epsilon"},
      {Real(1.0), Real(1.00002), -1, "beyond epsilon, smaller"},
      {Real(1.00002), Real(1.0), 1, "beyond epsilon, larger"},
      {Real(inf), Real(inf), 0, "same infinities"},
      {Real(-inf), Real(-inf), 0, "same negative infinities"},
      {Real(-inf), Real(inf), -1, "opposite infinities"},
      {Real(NAN), Real(NAN), 1, "NaN unequal to itself"},
      {Real(NAN), Real(0), 1, "NaN"},
      {Real(0), Real(NAN), 1, "NaN on the right"},
      {Bool(true), Real(1.0), 0, "bool against real"},
      {Real(16777217.0), I32(16777216), 0, "int32 pairs compare in single precision"},
      {I32(3), Real(2.0), 1, "int32 against real"},
      {Real(9007199254740993.0), I64(9007199254740992LL), 0, "int64 as double"},
      {I64(-5), Real(0), -1, "int64 against real"},
      {I32(-1), I64(-1), 0, "int32 against int64"},
      {I64(1LL << 40), I32(5), 1, "int64 larger"},
      {Bool(true), I32(1), 0, "bool against int32 is integral"},
      {I32(0), Bool(true), -1, "int32 against bool"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cmp(c.a, c.b), c.result) << c.what;
  // The sum differs from 0.3 by about 5.6e-17. That is far below the default epsilon but above
  // 1e-20, so the same pair is no longer equal.
  EXPECT_NE(Cmp(Real(0.1 + 0.2), Real(0.3), 1e-20), 0);
}

TEST(ValueCompare, StringsAgainstNumbersConvertExactly) {
  RValue s3 = Str("3"), s3e = Str("3.000001"), abc = Str("abc"), s12 = Str("12abc"), tr = Str("TRUE"),
         big = Str("4294967297"), inf = Str("inf");
  EXPECT_EQ(Cmp(s3, Real(3.0)), 0);
  EXPECT_EQ(Cmp(Real(3.0), s3), 0);
  // The difference of 0.000001 would be within the default epsilon if both sides were numbers.
  EXPECT_NE(Cmp(s3e, Real(3.0)), 0);  // no epsilon for texts
  EXPECT_EQ(Cmp(s3e, Real(3.0)), 1);
  EXPECT_EQ(Cmp(Real(3.0), s3e), -1);
  EXPECT_EQ(Cmp(abc, Real(3.0)), 1);
  EXPECT_EQ(Cmp(Real(3.0), abc), 1);
  // Only the leading number of the text is used, so 12abc equals 12.
  EXPECT_EQ(Cmp(s12, I32(12)), 0);
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. Against an int64 the whole number counts.
  EXPECT_EQ(Cmp(big, I32(1)), 0);  // low 32 bits against an int32
  EXPECT_EQ(Cmp(big, I64(4294967297LL)), 0);
  EXPECT_EQ(Cmp(tr, Bool(true)), 0);
  EXPECT_EQ(Cmp(inf, Real(INFINITY)), 0);
  // With reporting on, the failed conversion raises an error. The target type in the message
  // follows the number's kind: float for a real, int64 for an int32.
  EXPECT_EQ(REPORTED_ERROR(RValue_Compare(&abc, &(const RValue&)Real(1), 0.0, true)),
            "unable to convert string \"abc\" to float");
  RValue one = I32(1);
  EXPECT_EQ(REPORTED_ERROR(RValue_Compare(&abc, &one, 0.0, true)), "unable to convert string \"abc\" to int64");
  for (RValue* v : {&s3, &s3e, &abc, &s12, &tr, &big, &inf}) RValue_Free(v);
}

TEST(ValueCompare, NaNGivesOneInBothOrdersWhateverCarriesIt) {
  RValue nanText = Str("nan"), one = Str("1");
  const struct {
    const RValue* a;
    RValue b;
    const char* what;
  } pairs[] = {
      {&nanText, Real(1.0), "the text nan against a real"},
      {&nanText, Real(NAN), "the text nan against NaN"},
      {&one, Real(NAN), "a number text against NaN"},
      {nullptr, I32(1), "NaN against an int32"},
      {nullptr, I64(1), "NaN against an int64"},
      {nullptr, Bool(true), "NaN against a bool"},
  };
  const RValue nanReal = Real(NAN);
  for (const auto& p : pairs) {
    // A null pointer in the table stands for the real NaN, which needs no text and nothing to
    // free.
    const RValue& a = p.a ? *p.a : nanReal;
    EXPECT_EQ(Cmp(a, p.b), 1) << p.what;
    EXPECT_EQ(Cmp(p.b, a), 1) << p.what << ", swapped";
  }
  RValue_Free(&nanText);
  RValue_Free(&one);
}

TEST(ValueCompare, StringsObjectsArraysAndTheRest) {
  RValue a = Str("a"), b = Str("b"), hi = Str("\xC3\xA9"), empty = Str(""), none = Str(nullptr);
  EXPECT_EQ(Cmp(a, b), -1);
  EXPECT_EQ(Cmp(b, a), 1);
  // The first byte of hi is 0xC3, which is 195 unsigned and above the 98 of b. As a signed char it
  // would be negative and the order would flip.
  EXPECT_EQ(Cmp(hi, b), 1);  // unsigned bytes
  EXPECT_EQ(Cmp(none, empty), 0);

  // Both addresses come from one array, so their order is well defined.
  char x[2];
  RValue p0 = OfKind(VALUE_PTR), p1 = OfKind(VALUE_PTR);
  p0.ptr = &x[0];
  p1.ptr = &x[1];
  EXPECT_EQ(Cmp(p0, p0), 0);
  EXPECT_EQ(Cmp(p0, p1), 1);  // lower address on the left gives 1
  EXPECT_EQ(Cmp(p1, p0), -1);

  RValue arr = ArrayOf({}), other = ArrayOf({});
  RValue nullArr = OfKind(VALUE_ARRAY);
  EXPECT_EQ(Cmp(arr, arr), 0);
  // Arrays compare by identity: two separate empty arrays are not equal. A null array is not even
  // equal to itself, yet it equals undefined when undefined is on the left.
  EXPECT_EQ(Cmp(arr, other), 1);
  EXPECT_EQ(Cmp(nullArr, nullArr), 1);
  EXPECT_EQ(Cmp(arr, Undef()), 1);
  EXPECT_EQ(Cmp(Undef(), nullArr), 0);
  EXPECT_EQ(Cmp(arr, Real(0)), 1);
  EXPECT_EQ(Cmp(I32(0), arr), 1);
  EXPECT_EQ(REPORTED_ERROR(RValue_Compare(&arr, &(const RValue&)Real(0), 0.0, true)), "Illegal array use");

  EXPECT_EQ(Cmp(Undef(), Undef()), 0);
  // Undefined against a number gives -1 in both orders, so these results do not form an ordering
  // that a sort could rely on.
  EXPECT_EQ(Cmp(Undef(), Real(0)), -1);
  EXPECT_EQ(Cmp(Real(0), Undef()), -1);
  EXPECT_EQ(Cmp(OfKind(VALUE_NULL), OfKind(VALUE_NULL)), 1);
  EXPECT_EQ(Cmp(Real(0), OfKind(VALUE_NULL)), -1);
  EXPECT_EQ(Cmp(OfKind(VALUE_NULL), Real(0)), 1);
  EXPECT_EQ(Cmp(a, Undef()), 1);
  EXPECT_EQ(Cmp(Real(1), a), 1);  // a failed conversion is 1 in either order
  for (RValue* v : {&a, &b, &hi, &empty, &none}) RValue_Free(v);
  FreeValues({&arr, &other});
}

}  // namespace
