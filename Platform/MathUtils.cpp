/*
 * Rounds up by filling the bits below the highest set one.
 */
#include "Platform/MathUtils.h"

uint32_t Math_NextPow2(uint32_t n) {
  // Keeps exact powers: 8 becomes 7, then 8 again.
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}
