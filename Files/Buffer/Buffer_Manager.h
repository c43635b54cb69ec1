// The buffer table: buffers addressed by index from scripts and engine code.
#pragma once

#include <cstdint>

// Destroys the buffer in a valid slot and empties the slot; any other index
// is left alone.
void Buffer_Free(int32_t index);

// The number of live buffers (the debug statistics).
int32_t Buffer_Count();
