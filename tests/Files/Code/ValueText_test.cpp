// The text form of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "ValueTestUtil.h"
#include "Platform/MemoryManager.h"

namespace {

// Checks how values turn into text, from single numbers through nested arrays to output that
// outgrows its buffer. The early tests go through TextOf and compare the whole text, while the
// growth test calls RValue_ToText and the last one Real_FormatText, on buffers of their own. That
// last test takes its expected text from snprintf instead of a table.
TEST(ValueText, Numbers) {
  const struct {
    RValue v;
    const char* text;
  } cases[] = {
      {Real(2.0), "2"},
      {Real(2.5), "2.50"},
      {Real(-0.004), "-0.00"},
      {Real(-7.0), "-7"},
      {Real(3.14159), "3.14"},
      {Real(0.5), "0.50"},
      {Real(1e20), "100000000000000000000.00"},
      {Real(NAN), "NaN"},
      {Real(-0.0), "0"},
      {Real(9007199254740992.0), "9007199254740992"},
      {I64(9007199254740993LL), "9007199254740993"},
      {I32(-12), "-12"},
      {Bool(true), "1"},
      {Bool(false), "0"},
      {Undef(), "undefined"},
      {OfKind(VALUE_NULL), ""},
      {OfKind(VALUE_VEC3), ""},
      {OfKind(VALUE_OBJECT), "null"},
  };
  // A whole real prints without decimals only while it fits in a signed 64-bit integer: 1e20 is
  // whole but too large, so it ends in ".00".
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.v), c.text) << c.text;
}

TEST(ValueText, StringsAreQuotedOnlyInsideArrays) {
  RValue s = Str("a");
  EXPECT_EQ(TextOf(s), "a");
  RValue n = Str(nullptr);
  EXPECT_EQ(TextOf(n), "");
  RValue_Free(&n);
  RValue inner = ArrayOf({Real(2)});
  RValue outer = ArrayOf({Real(1), s, inner});
  EXPECT_EQ(TextOf(outer), "[ 1,\"a\",[ 2 ] ]");
  RValue empty = ArrayOf({});
  // The opening and closing marks each bring their own space, so an array without elements shows
  // two.
  EXPECT_EQ(TextOf(empty), "[  ]");
  FreeValues({&outer, &empty});
}

TEST(ValueText, SelfHoldingArrayPrintsTheWarningAndSharedArraysPrintTwice) {
  RValue self = ArrayOf({Real(1), Real(0)});
  // element 1 refers back to the array itself
  RValue_Copy(&self.pArray->m_items[1], &self);
  EXPECT_EQ(TextOf(self), "[ 1,\"Warning: recursive array found\" ]");

  RValue shared = ArrayOf({Real(5)});
  RValue twice = ArrayOf({Real(0), Real(0)});
  // Both elements refer to one array. Its mark has to be dropped once it is printed, or the second
  // "[ 5 ]" would come out as the warning.
  RValue_Copy(&twice.pArray->m_items[0], &shared);
  RValue_Copy(&twice.pArray->m_items[1], &shared);
  EXPECT_EQ(TextOf(twice), "[ [ 5 ],[ 5 ] ]");
  // the marks are cleared again: a later conversion prints in full
  EXPECT_EQ(TextOf(shared), "[ 5 ]");

  RValue nullArray = OfKind(VALUE_ARRAY);
  EXPECT_EQ(TextOf(nullArray), "\"Warning: recursive array found\"");
  FreeValues({&self, &shared, &twice});
}

TEST(ValueText, UnsetIsAnErrorAndTheBufferGrows) {
  RValue u = Unset();
  EXPECT_EQ(REPORTED_ERROR(TextOf(u)), "STRING argument is unset");

  // Start from a tiny block: the text grows it, and pos moves with it.
  int cap = 2;
  char* buf = static_cast<char*>(std::malloc(0));
  std::free(buf);
  buf = nullptr;
  char* pos = nullptr;
  // With null pointers and no capacity, the first call has to obtain the block itself.
  cap = 0;
  RValue big = Real(1e20);
  RValue_ToText(&pos, &buf, &cap, &big);
  RValue_ToText(&pos, &buf, &cap, &big);
  // Each 1e20 takes 24 characters (21 digits, the point, two decimals), so two take 48 and the
  // terminator makes 49.
  EXPECT_STREQ(buf, "100000000000000000000.00100000000000000000000.00");
  EXPECT_EQ(pos - buf, 48);
  EXPECT_GE(cap, 49);
  MEM_FREE(buf);
}

}  // namespace

namespace {
// The fast number text must give the same digits as "%lld" / "%.2f".
TEST(ValueText, NumberTextMatchesTheFormattedOutput) {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<double> values = {0.125, 0.375, 2.675, 1.005, -0.005, 0.005, 1e15 + 0.5, 4.5e15 + 0.25, -1e300,
                                1e-300, INFINITY, -INFINITY, 9.2233720368547758e18, -9.2233720368547758e18};
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // snprintf spells NaN differently from the "NaN" expected here, so it cannot serve as the
    // reference.
    if (std::isnan(d)) continue;
    values.push_back(d);
    // Gives -1000.000 to 1000.000 in steps of 0.001, where the third decimal has to be rounded
    // away.
    values.push_back(static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) / 1000.0);
  }
  char got[512], want[512];
  for (double d : values) {
    Real_FormatText(got, d);
    // The range is tested before the cast, which is undefined for values that do not fit. The
    // upper bound is exclusive because 2^63 itself is one too many.
    const bool integral = d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
                          static_cast<double>(static_cast<int64_t>(d)) == d;
    if (integral) std::snprintf(want, sizeof want, "%lld", static_cast<long long>(d));
    else std::snprintf(want, sizeof want, "%.2f", d);
    ASSERT_STREQ(got, want) << d;
  }
}
}  // namespace
