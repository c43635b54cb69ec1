// The fast loop's typed comparison of two reals: the kind known only when it
// runs (CompareReals) gives what the kind known when the loop is built
// (CompareRealsOf) gives, and both what each kind means, with the math
// epsilon at its default and at others.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "Files/Code/VM_ExecFast.h"

namespace {

using vm_fast::CompareReals;
using vm_fast::CompareRealsOf;

// The six kinds' results as a text, kind 1 (<) first.
template <int... K>
std::string KindsOf(std::integer_sequence<int, K...>, double l, double r) {
  return {char('0' + CompareRealsOf<K + 1>(l, r))...};
}
std::string RuntimeKindsOf(double l, double r) {
  std::string out;
  for (int kind = 1; kind <= 6; ++kind) out += char('0' + CompareReals(kind, l, r));
  return out;
}

class VMExecCompareTest : public ::testing::Test {
 protected:
  void TearDown() override { g_MathEpsilon = m_saved; }
  double m_saved = g_MathEpsilon;
};

TEST_F(VMExecCompareTest, EachKindHoldsAsItsComparisonWithTheEpsilon) {
  const double inf = INFINITY, nan = NAN;
  struct Case {
    double epsilon, left, right;
    const char* holds;  // <, <=, ==, !=, >=, >
  };
  const Case cases[] = {
      {1e-5, 1, 2, "110100"},
      {1e-5, 2, 1, "000111"},
      {1e-5, 1, 1, "011010"},
      {1e-5, 1, 1.000001, "011010"},  // within the epsilon: equal
      {1e-5, 1.000001, 1, "011010"},
      {1e-5, 1, 1.00002, "110100"},   // just past it
      {1e-5, 1.00002, 1, "000111"},
      {1e-5, -0.0, 0.0, "011010"},
      {1e-5, inf, inf, "011010"},     // equal infinities differ by nothing
      {1e-5, -inf, -inf, "011010"},
      {1e-5, -inf, inf, "110100"},
      {1e-5, inf, -inf, "000111"},
      {1e-5, inf, 1e308, "000111"},
      {1e-5, nan, 1, "000000"},       // NaN: none holds, != neither
      {1e-5, 1, nan, "000000"},
      {1e-5, nan, nan, "000000"},
      {1e-5, nan, inf, "000000"},
      {0.5, 1, 1.4, "011010"},
      {0.5, 1, 1.6, "110100"},
      {0.5, 1.5, 1, "011010"},        // exactly the epsilon apart: still equal
      {0, 1, 1, "011010"},
      {0, 1, std::nextafter(1.0, 2.0), "110100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("epsilon " + std::to_string(c.epsilon) + ", " + std::to_string(c.left) + " against " +
                 std::to_string(c.right));
    g_MathEpsilon = c.epsilon;
    EXPECT_EQ(RuntimeKindsOf(c.left, c.right), c.holds);
    EXPECT_EQ(KindsOf(std::make_integer_sequence<int, 6>{}, c.left, c.right), c.holds);
  }
}

}  // namespace
