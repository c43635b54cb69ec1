// Bytes the C heap holds for live allocations (glibc's mallinfo2: the small
// blocks in use plus the large blocks mapped on their own), for tests that
// check that something does not grow.
#pragma once

#include <malloc.h>

#include <cstddef>

inline size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
