// Test set-up of the background stand-in (BackgroundStub.cpp): backgrounds
// exist only when a test registers them here.
#pragma once

#include <cstdint>

void BackgroundStub_Set(int32_t index, int32_t width, int32_t height);
void BackgroundStub_Clear();
