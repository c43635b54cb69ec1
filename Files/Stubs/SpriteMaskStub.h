// Test set-up of the collision-mask stand-in (SpriteMaskStub.cpp): the answer
// of every precise test and the number of tests asked.
#pragma once

#include <cstdint>

void SpriteMaskStub_SetPreciseAnswer(bool answer);
int32_t SpriteMaskStub_PreciseCalls();
// Answer true again, no calls counted.
void SpriteMaskStub_Clear();
