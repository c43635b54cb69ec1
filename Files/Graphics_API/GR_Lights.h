// The lights that the light built-ins keep, as the state manager reads them
// for the lights constant buffer.
#pragma once

#include "Files/Graphics_API/GPUState.h"

// The current light state; null when no light was ever defined.
const GR_LightState* GR_GetLightState();
