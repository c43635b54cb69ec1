// The device layer's light block: eight lights and the ambient colour, as the
// state manager reads them for the lights constant buffer and the built-in
// shader uniforms. Every change marks the lights for the next draw.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/GPUState.h"

// The current light state; null when no light was ever defined.
const GR_LightState* GR_GetLightState();

// Colours are colour words (red in the low byte). An index above 7 is ignored.
void Light_DefineDirection(int index, const float direction[3], uint32_t colour);
void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int index, bool on);
void Light_DefineAmbient(uint32_t colour);
// Back to no lights at all.
void Light_Reset();
