/*
 * Checks that a failed invariant ends the process with a message giving file, line and condition,
 * and that TESSARO_ASSERT evaluates its condition exactly once, or not at all when
 * TESSARO_ASSERTS_ON is false.
 */
#include "Platform/Assert.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertDeathTest, AFailedInvariantNamesItsConditionAndPlaceAndAborts) {
  EXPECT_DEATH(Assert_Fail("count > 0", "Files/Code/GC.cpp", 42), "Files/Code/GC.cpp:42: invariant failed: count > 0");
}

TEST(AssertDeathTest, TheCheckRunsOnlyWhereInvariantsAreOn) {
  int evaluated = 0;
  TESSARO_ASSERT(++evaluated > 0);
  EXPECT_EQ(evaluated, TESSARO_ASSERTS_ON ? 1 : 0);  // off: the condition is not evaluated
  const int depth = 0;
  if (TESSARO_ASSERTS_ON) EXPECT_DEATH(TESSARO_ASSERT(depth > 0), "invariant failed: depth > 0");
  else TESSARO_ASSERT(depth > 0);  // compiled out: nothing happens
}

}  // namespace
