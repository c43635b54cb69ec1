// Test set-up of the collision-mask stand-in (SpriteMaskStub.cpp).
#pragma once

#include <cstdint>

// What every precise test answers (true at start: the whole box is solid).
void SpriteMaskStub_SetPreciseAnswer(bool answer);
// The number of precise tests asked since the last clear.
int32_t SpriteMaskStub_PreciseCalls();
// The answer back to true and the count to 0.
void SpriteMaskStub_Clear();
