/*
 * Reports a broken invariant on standard error, flushed before abort ends the process.
 */
#include "Platform/Assert.h"

#include <cstdio>
#include <cstdlib>

void Assert_Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}
