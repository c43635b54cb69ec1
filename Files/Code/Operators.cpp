// Compound operators of compiled code (+=, -=, *=, /=) and the two-operand
// forms built on them.
#include "Files/Code/Operators.h"

#include <cstring>
#include <type_traits>

#include "Files/Code/Error.h"
#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

namespace {
// real(x): x itself for a real, the conversion otherwise.
inline double RealOf(const RValue& v) { return RValue_ToReal(&v); }

// Integer arithmetic below goes through unsigned types because signed overflow is undefined in
// C++, while unsigned wraps: INT32_MAX + 1 comes out as INT32_MIN.
inline uint32_t U32(int32_t v) { return static_cast<uint32_t>(v); }
inline uint64_t U64(int64_t v) { return static_cast<uint64_t>(v); }

// Replaces the left operand (released by kind) by a number of another kind.
inline void BecomeReal(RValue* v, double d) {
  // Drops whatever the old value held before the number overwrites it. Callers work out the new
  // number first, as the argument, because the old operand cannot be read after this.
  RValue_Free(v);
  RValue_SetReal(v, d);
}
inline void BecomeInt64(RValue* v, int64_t i) {
  RValue_Free(v);
  RValue_SetInt64(v, i);
}

// Joins two string values into a newly allocated string. A null string reference or null text
// counts as length 0, and the left value stays as it was when the result would be too long.
void Concat(RValue* left, const RValue& right) {
  const RefString* a = left->pRefString;
  const RefString* b = right.pRefString;
  const int32_t na = (a && a->m_pString) ? a->m_size : 0;
  const int32_t nb = (b && b->m_pString) ? b->m_size : 0;
  // Summed in 64 bits: 2000000000 + 200000000 would already overflow an int32_t before the
  // comparison.
  if (static_cast<int64_t>(na) + nb > INT32_MAX - 1) {
    Error_Report("unable to add strings: result too long");
    return;
  }
  RefString* s = RefString_Alloc(na + nb);
  // A zero length may come with a null pointer, which memcpy must not be given.
  if (na) std::memcpy(s->m_pString, a->m_pString, static_cast<size_t>(na));
  if (nb) std::memcpy(s->m_pString + na, b->m_pString, static_cast<size_t>(nb));
  // Comes last because a points at the string the left value still holds; with a value added to
  // itself, b is that same string.
  RValue_SetRefString(left, s);
}

void DivideByZero() { Error_Report("%s", kDivideByZeroText); }
}  // namespace

void RValue_InvalidTypeError(const char* op, const RValue* left, const RValue* right) {
  TextBuffer l, r;
  // The cleanup object does not exist yet while the texts are built, so a throwing conversion has
  // to free both buffers here.
  try {
    RValue_ToText(&l, left);
    RValue_ToText(&r, right);
  } catch (...) {
    l.Free();
    r.Free();
    throw;
  }
  // The texts are copied by the report before the buffers go.
  struct Cleanup {
    TextBuffer* a;
    TextBuffer* b;
    ~Cleanup() { a->Free(); b->Free(); }
  } cleanup{&l, &r};
  // If the report throws, unwinding runs the cleanup, so the buffers are freed on that path as
  // well.
  Error_Report("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, l.Text(), static_cast<int>(left->Kind()),
               r.Text(), static_cast<int>(right->Kind()));
}

// The left kind picks the rule. An integer left keeps its kind and wraps, unless the right is a
// real: int32 5 += 0.5 becomes the real 5.5.
void RValue::AddSlow(const RValue& right) {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool shares the val field and is not retagged, so a bool holding 1 plus 1 holds 2 and is
      // still a bool.
      val += RealOf(right);
      break;
    case VALUE_STRING:
      if (right.Kind() == VALUE_STRING) Concat(this, right);
      else Error_Report("unable to add a number to string");
      break;
    case VALUE_INT32:
      if (right.Kind() == VALUE_REAL) BecomeReal(this, v32 + right.val);
      else v32 = static_cast<int32_t>(U32(v32) + U32(RValue_ToInt32(&right)));
      break;
    case VALUE_INT64:
      if (right.Kind() == VALUE_REAL) BecomeReal(this, static_cast<double>(v64) + right.val);
      else v64 = static_cast<int64_t>(U64(v64) + U64(RValue_ToInt64(&right)));
      break;
    default:
      RValue_InvalidTypeError("+=", this, &right);
      break;
  }
}

// A double turns an integer left into a real even when it is a whole number: int32 5 += 2.0 gives
// the real 7.0.
RValue& RValue::operator+=(double right) {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: val += right; break;
    case VALUE_STRING: Error_Report("unable to add a number to string"); break;
    case VALUE_INT32: BecomeReal(this, v32 + right); break;
    case VALUE_INT64: BecomeReal(this, static_cast<double>(v64) + right); break;
    default: {
      RValue r = RValue_MakeReal(right);
      RValue_InvalidTypeError("+=", this, &r);
      break;
    }
  }
  return *this;
}

// Unlike the double form, this keeps an integer left in its own kind, with wrapping sums.
RValue& RValue::operator+=(int32_t right) {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: val += right; break;
    case VALUE_STRING: Error_Report("unable to add a number to string"); break;
    case VALUE_INT32: v32 = static_cast<int32_t>(U32(v32) + U32(right)); break;
    case VALUE_INT64: v64 = static_cast<int64_t>(U64(v64) + U64(right)); break;
    default: {
      RValue r = RValue_MakeReal(right);
      RValue_InvalidTypeError("+=", this, &r);
      break;
    }
  }
  return *this;
}

RValue& RValue::operator+=(int64_t right) {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: val += static_cast<double>(right); break;
    case VALUE_STRING: Error_Report("unable to add a number to string"); break;
    // The left stays 32 bits wide, so just the low 32 bits of the right count: adding 4294967297
    // (2^32 + 1) adds 1.
    case VALUE_INT32: v32 = static_cast<int32_t>(U32(v32) + static_cast<uint32_t>(right)); break;
    case VALUE_INT64: v64 = static_cast<int64_t>(U64(v64) + U64(right)); break;
    default: {
      // Packed as an int64 so that the error names that type; the int32_t form above packs its
      // operand as a real.
      RValue r;
      RValue_SetInt64(&r, right);
      RValue_InvalidTypeError("+=", this, &r);
      break;
    }
  }
  return *this;
}

// Follows the addition rules except for a string on the left, which is converted to a number here
// instead of being an error.
void RValue::SubSlow(const RValue& right) {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      val -= RealOf(right);
      break;
    case VALUE_STRING: {
      // Computed before BecomeReal, which releases the string being converted.
      const double d = RValue_ToReal(this) - RealOf(right);
      BecomeReal(this, d);
      break;
    }
    case VALUE_INT32:
      if (right.Kind() == VALUE_REAL) BecomeReal(this, v32 - right.val);
      else v32 = static_cast<int32_t>(U32(v32) - U32(RValue_ToInt32(&right)));
      break;
    case VALUE_INT64:
      if (right.Kind() == VALUE_REAL) BecomeReal(this, static_cast<double>(v64) - right.val);
      else v64 = static_cast<int64_t>(U64(v64) - U64(RValue_ToInt64(&right)));
      break;
    default:
      RValue_InvalidTypeError("-=", this, &right);
      break;
  }
}

void RValue::MulSlow(const RValue& right) {
  const uint32_t lk = Kind();
  const uint32_t rk = right.Kind();
  // Number times string repeats the string. This has to be tested before the switch, whose cases
  // would convert the string to a number. A string on the left has no case there and ends in the
  // type error.
  if (rk == VALUE_STRING && (lk == VALUE_REAL || lk == VALUE_INT32 || lk == VALUE_INT64 || lk == VALUE_BOOL)) {
    RValue_RepeatString(this, &right);
    return;
  }
  switch (lk) {
    case VALUE_REAL:
    case VALUE_BOOL:
      val *= RealOf(right);
      break;
    case VALUE_INT32:
      // Stays int32 and wraps: 65536 * 65536 leaves 0.
      if (rk == VALUE_INT32) v32 = static_cast<int32_t>(U32(v32) * U32(right.v32));
      else if (rk == VALUE_INT64) BecomeInt64(this, static_cast<int64_t>(U64(v32) * U64(right.v64)));
      else BecomeReal(this, v32 * RealOf(right));
      break;
    case VALUE_INT64:
      if (rk == VALUE_INT64) v64 = static_cast<int64_t>(U64(v64) * U64(right.v64));
      else if (rk == VALUE_INT32) v64 = static_cast<int64_t>(U64(v64) * U64(right.v32));
      else BecomeReal(this, static_cast<double>(v64) * RealOf(right));
      break;
    default:
      RValue_InvalidTypeError("*=", this, &right);
      break;
  }
}

// Integer pairs divide through Int_Div, whose false result is reported as a division by zero and
// leaves the left value unchanged. Pairs that involve a real use floating-point division and skip
// that check.
void RValue::DivSlow(const RValue& right) {
  const uint32_t lk = Kind();
  const uint32_t rk = right.Kind();
  switch (lk) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (rk == VALUE_PTR) RValue_InvalidTypeError("/=", this, &right);
      else val /= RealOf(right);
      break;
    case VALUE_STRING: {
      const double d = RValue_ToReal(this) / RealOf(right);
      BecomeReal(this, d);
      break;
    }
    case VALUE_INT32:
      if (rk == VALUE_INT32) {
        int32_t q;
        if (Int_Div(v32, right.v32, &q)) v32 = q;
        else DivideByZero();
      } else if (rk == VALUE_INT64) {
        int64_t q;
        // The quotient takes the wider kind, so an int32 left becomes an int64.
        if (Int_Div(static_cast<int64_t>(v32), right.v64, &q)) BecomeInt64(this, q);
        else DivideByZero();
      } else {
        BecomeReal(this, v32 / RealOf(right));
      }
      break;
    case VALUE_INT64:
      if (rk == VALUE_PTR) {
        RValue_InvalidTypeError("/=", this, &right);
      } else if (rk == VALUE_INT64 || rk == VALUE_INT32) {
        // Widening an int32 divisor lets one 64-bit division serve both integer kinds.
        const int64_t divisor = rk == VALUE_INT64 ? right.v64 : right.v32;
        int64_t q;
        if (Int_Div(v64, divisor, &q)) v64 = q;
        else DivideByZero();
      } else {
        BecomeReal(this, static_cast<double>(v64) / RealOf(right));
      }
      break;
    default:
      RValue_InvalidTypeError("/=", this, &right);
      break;
  }
}

// ---------------------------------------------------------------------------
// Two-operand forms: copy the left, apply the compound operator, hand the copy out.

namespace {
// The caller's left operand is never modified, since apply works on the copy. On success the copy
// goes to the caller, who then owns what it holds.
template <typename Apply>
RValue Binary(const RValue& left, Apply apply) {
  RValue result;
  RValue_Copy(&result, &left);
  try {
    apply(result);
  } catch (...) {
    // An operator that reports an error may throw; what the copy holds must be released before the
    // exception travels on.
    RValue_Free(&result);
    throw;
  }
  return result;
}
}  // namespace

RValue operator+(const RValue& l, const RValue& r) { return Binary(l, [&](RValue& v) { v += r; }); }
// Uses the int32_t operator, so an integer left stays an integer: int32 5 + 3 is int32 8.
RValue operator+(const RValue& l, int32_t r) { return Binary(l, [&](RValue& v) { v += r; }); }
// The temporary real lives until the full expression ends, long enough for Binary to copy it.
RValue operator+(double l, const RValue& r) { return Binary(RValue_MakeReal(l), [&](RValue& v) { v += r; }); }
RValue operator-(const RValue& l, const RValue& r) { return Binary(l, [&](RValue& v) { v -= r; }); }
RValue operator-(const RValue& l, double r) {
  // Wrapped as a real so that the subtraction takes the same path as one between two values.
  const RValue rv = RValue_MakeReal(r);
  return Binary(l, [&](RValue& v) { v -= rv; });
}
RValue operator-(double l, const RValue& r) { return Binary(RValue_MakeReal(l), [&](RValue& v) { v -= r; }); }
RValue operator*(const RValue& l, const RValue& r) { return Binary(l, [&](RValue& v) { v *= r; }); }
RValue operator*(const RValue& l, double r) {
  const RValue rv = RValue_MakeReal(r);
  return Binary(l, [&](RValue& v) { v *= rv; });
}
RValue operator*(double l, const RValue& r) { return Binary(RValue_MakeReal(l), [&](RValue& v) { v *= r; }); }
RValue operator/(const RValue& l, const RValue& r) { return Binary(l, [&](RValue& v) { v /= r; }); }
RValue operator/(const RValue& l, double r) {
  const RValue rv = RValue_MakeReal(r);
  return Binary(l, [&](RValue& v) { v /= rv; });
}

// Goes through the general comparison with g_MathEpsilon instead of comparing bits; any result
// other than 0 counts as not equal.
bool operator==(const RValue& left, double right) {
  const RValue r = RValue_MakeReal(right);
  return RValue_Compare(&left, &r, g_MathEpsilon, false) == 0;
}
