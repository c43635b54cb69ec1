// The text form of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "ValueTestUtil.h"
#include "Platform/MemoryManager.h"

namespace {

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
  cap = 0;
  RValue big = Real(1e20);
  RValue_ToText(&pos, &buf, &cap, &big);
  RValue_ToText(&pos, &buf, &cap, &big);
  EXPECT_STREQ(buf, "100000000000000000000.00100000000000000000000.00");
  EXPECT_EQ(pos - buf, 48);
  EXPECT_GE(cap, 49);
  MEM_FREE(buf);
}

}  // namespace
