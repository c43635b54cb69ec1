// Three-way comparison of values with the caller's epsilon.
#include <cmath>
#include <cstring>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"

namespace {
constexpr uint32_t Bit(uint32_t k) { return 1u << k; }
// Kinds as bit sets, so one test with In covers a whole group of operand kinds.
constexpr uint32_t kNumberKinds = Bit(VALUE_REAL) | Bit(VALUE_INT32) | Bit(VALUE_INT64) | Bit(VALUE_BOOL);
constexpr uint32_t kArrayPeers = kNumberKinds | Bit(VALUE_OBJECT);

// The range check comes first because shifting a 32-bit value by 32 or more is undefined.
bool In(uint32_t kind, uint32_t set) { return kind < 32 && ((set >> kind) & 1u); }

// Compares instead of subtracting, since the difference of two far-apart int64 values can
// overflow.
int Sign(int64_t a, int64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

// Exact real comparison: equal infinities are equal, NaN gives 1.
int ExactCompare(double a, double b) {
  if (a == b) return 0;
  if (a < b) return -1;
  return 1;
}

// Integer value of an int32, int64 or bool (truncated toward zero) operand.
int64_t IntegerOf(const RValue* v) {
  switch (v->Kind()) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    default: return Real_TruncInt64(v->val);
  }
}

// A string against a number; `swapped` when the string is the right operand.
int CompareStringNumber(const RValue* str, const RValue* num, bool swapped, bool report) {
  // The result is worked out as string against number and negated at the end when swapped. The
  // early returns skip that step, so text that does not convert gives 1 in either order.
  const char* text = RValue_GetString(str);
  const char* shown = text ? text : "";
  int result;
  switch (num->Kind()) {
    case VALUE_REAL: {
      double d;
      if (!text || !Text_RealPrefix(text, &d)) {
        if (report) Error_Report("unable to convert string \"%s\" to float", shown);
        return 1;
      }
      // A NaN on either side is unequal and gives 1 in either order.
      if (std::isnan(d) || std::isnan(num->val)) return 1;
      result = ExactCompare(d, num->val);
      break;
    }
    case VALUE_INT32:
    case VALUE_INT64: {
      int64_t i;
      if (!text || !Text_Int64Prefix(text, &i)) {
        if (report) Error_Report("unable to convert string \"%s\" to int64", shown);
        return 1;
      }
      // For an int32 operand the parsed number is cut to its low 32 bits: 4294967297 becomes 1 and
      // equals an int32 of 1.
      if (num->Kind() == VALUE_INT32) i = static_cast<int32_t>(static_cast<uint32_t>(i));
      result = Sign(i, IntegerOf(num));
      break;
    }
    default: {  // bool
      bool b;
      if (!text || !Text_BoolPrefix(text, &b)) {
        if (report) Error_Report("unable to convert string \"%s\" to bool", shown);
        return 1;
      }
      result = Sign(b ? 1 : 0, IntegerOf(num));
      break;
    }
  }
  return swapped ? -result : result;
}
}  // namespace

// Gives 0 for equal, otherwise -1 or 1, by testing pairs of kinds from the most specific to the
// catch-all. Epsilon applies where a real or two bools take part without a string; integers and
// strings compare exactly. For several mixed pairs the sign just means unequal, so it is no
// ordering to sort by.
int RValue_CompareSlow(const RValue* left, const RValue* right, double epsilon, bool reportArrayMisuse) {
  const uint32_t lk = left->Kind();
  const uint32_t rk = right->Kind();

  if (lk == VALUE_UNDEFINED && rk == VALUE_UNDEFINED) return 0;

  const bool lReal = lk == VALUE_REAL || lk == VALUE_BOOL;
  const bool rReal = rk == VALUE_REAL || rk == VALUE_BOOL;
  if (lReal && rReal) return Real_Compare(left->val, right->val, epsilon);

  if ((lk == VALUE_REAL && rk == VALUE_INT32) || (lk == VALUE_INT32 && rk == VALUE_REAL)) {
    // Real against int32 is compared in float precision, with 24 significant bits: int32 16777217
    // equals real 16777216. A NaN difference fails both tests below and gives 1.
    const float a = lk == VALUE_REAL ? static_cast<float>(left->val) : static_cast<float>(left->v32);
    const float b = rk == VALUE_REAL ? static_cast<float>(right->val) : static_cast<float>(right->v32);
    const float d = a - b;
    if (std::fabs(static_cast<double>(d)) <= epsilon) return 0;
    return d < 0.0f ? -1 : 1;
  }
  if ((lk == VALUE_REAL && rk == VALUE_INT64) || (lk == VALUE_INT64 && rk == VALUE_REAL)) {
    // An int64 beyond 2^53 may be rounded here, so neighbouring large integers can equal the same
    // real.
    const double a = lk == VALUE_REAL ? left->val : static_cast<double>(left->v64);
    const double b = rk == VALUE_REAL ? right->val : static_cast<double>(right->v64);
    const double d = a - b;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0.0 ? -1 : 1;
  }
  const bool lInt = lk == VALUE_INT32 || lk == VALUE_INT64;
  const bool rInt = rk == VALUE_INT32 || rk == VALUE_INT64;
  if ((lInt && rInt) || (lInt && rk == VALUE_BOOL) || (lk == VALUE_BOOL && rInt))
    return Sign(IntegerOf(left), IntegerOf(right));

  if (lk == VALUE_STRING && In(rk, kNumberKinds)) return CompareStringNumber(left, right, false, reportArrayMisuse);
  if (rk == VALUE_STRING && In(lk, kNumberKinds)) return CompareStringNumber(right, left, true, reportArrayMisuse);

  if (lk == VALUE_STRING && rk == VALUE_STRING) {
    const char* a = RValue_GetString(left);
    const char* b = RValue_GetString(right);
    const int c = std::strcmp(a ? a : "", b ? b : "");  // unsigned byte order
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
  }

  if ((lk == VALUE_OBJECT && rk == VALUE_OBJECT) || (lk == VALUE_PTR && rk == VALUE_PTR)) {
    if (left->ptr == right->ptr) return 0;
    // The order runs against the addresses: a left pointer of 0x1000 and a right one of 0x2000
    // give 1.
    return reinterpret_cast<uintptr_t>(left->ptr) < reinterpret_cast<uintptr_t>(right->ptr) ? 1 : -1;
  }

  if (lk == VALUE_ARRAY && rk == VALUE_ARRAY)
    return (left->pArray != nullptr && left->pArray == right->pArray) ? 0 : 1;
  // An array value without an array counts as equal to undefined, though two such array values are
  // unequal by the test above.
  if (lk == VALUE_ARRAY && rk == VALUE_UNDEFINED) return left->pArray ? 1 : 0;
  if (lk == VALUE_UNDEFINED && rk == VALUE_ARRAY) return right->pArray ? 1 : 0;
  if ((lk == VALUE_ARRAY && In(rk, kArrayPeers)) || (rk == VALUE_ARRAY && In(lk, kArrayPeers))) {
    if (reportArrayMisuse) Error_Report("Illegal array use");
    return 1;
  }
  // Gives -1 whichever side is undefined, so swapping the operands does not flip the sign.
  if ((lk == VALUE_UNDEFINED && In(rk, kArrayPeers)) || (rk == VALUE_UNDEFINED && In(lk, kArrayPeers))) return -1;

  // Pairs that no rule above covers, such as a string and undefined, are unequal.
  return lk == VALUE_REAL ? -1 : 1;
}
