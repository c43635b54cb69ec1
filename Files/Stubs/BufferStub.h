// STAND-IN test knob of the buffer table (Files/Buffer/Buffer_Manager.h):
// the indices Buffer_Free was asked to free, in order.
#pragma once

#include <cstdint>
#include <vector>

const std::vector<int32_t>& BufferStub_FreedIndices();
void BufferStub_Reset();
