// The draw state every 2D draw consults.
#pragma once

#include <cstdint>

// Font -1, alignment 0, the default colour, alpha 255.
void Draw_ResetState();
// The draw colour with the draw alpha in its top byte (0xFF000000 at start).
uint32_t Draw_GetColour();
