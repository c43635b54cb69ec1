// Test set-up of the buffer stand-in (BufferStub.cpp).
#pragma once

#include <cstdint>
#include <vector>

// How many of the last Buffer_Free requests are kept.
constexpr int kBufferStubFreesKept = 16;

// The indices Buffer_Free was asked to free since the last reset, oldest
// first (the last kBufferStubFreesKept of them).
std::vector<int32_t> BufferStub_FreedIndices();
void BufferStub_Reset();
