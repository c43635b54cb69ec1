// Integer helpers.
#pragma once

#include <cstdint>

// The smallest power of two not below n; 0 gives 0, as does any n above 2^31.
uint32_t Math_NextPow2(uint32_t n);
