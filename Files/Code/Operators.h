// Value operators of compiled code: the two-operand forms built on the
// compound members of RValue, equality with a number, and the integer
// division helpers shared with the interpreter.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "Files/Code/RValue.h"

// Two-operand operators: a copy of the left operand with the compound operator
// applied. The result holds its own references; release it with RValue_Free.
RValue operator+(const RValue& left, const RValue& right);
RValue operator+(const RValue& left, int32_t right);
RValue operator+(double left, const RValue& right);
// No (value, number) addition: a double would silently narrow to the int form.
RValue operator+(const RValue& left, double right) = delete;
RValue operator-(const RValue& left, const RValue& right);
RValue operator-(const RValue& left, double right);
RValue operator-(double left, const RValue& right);
RValue operator*(const RValue& left, const RValue& right);
RValue operator*(const RValue& left, double right);
RValue operator*(double left, const RValue& right);
RValue operator/(const RValue& left, const RValue& right);
RValue operator/(const RValue& left, double right);
// Equal under the math epsilon, arrays not reported.
bool operator==(const RValue& left, double right);

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)"
void RValue_InvalidTypeError(const char* op, const RValue* left, const RValue* right);

// Integer quotient and remainder, truncated toward zero, that never trap:
// false for a zero divisor; the most negative value over -1 wraps to itself
// (remainder 0).
template <typename T>
inline bool Int_Div(T a, T b, T* quotient) {
  if (b == 0) return false;
  if (b == -1) {
    *quotient = static_cast<T>(static_cast<std::make_unsigned_t<T>>(0) - static_cast<std::make_unsigned_t<T>>(a));
    return true;
  }
  *quotient = a / b;
  return true;
}
template <typename T>
inline bool Int_Rem(T a, T b, T* remainder) {
  if (b == 0) return false;
  *remainder = (b == -1) ? 0 : a % b;
  return true;
}
// The error text of an integer division or remainder by zero.
constexpr const char* kDivideByZeroText = "Divide by zero";
