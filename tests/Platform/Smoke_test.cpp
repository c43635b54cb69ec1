/*
 * Allocates 24 cleared bytes, expects the last one, index 23, to be zero, then frees them.
 */
#include <gtest/gtest.h>

#include "Platform/MemoryManager.h"

TEST(Smoke, AllocatesAndFrees) {
  void* p = MEM_ALLOC_CLEAR(24);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[23], 0);
  MEM_FREE(p);
}
