// The draw state every 2D draw consults: colour, alpha, font, alignment and
// the precision of circles.
#pragma once

#include <cstdint>

// The current draw colour and the default each frame's drawing starts from
// (packed 32-bit words, 0xFF000000 at start); the game options'
// "@@DrawColour" sets both.
extern uint32_t g_DrawColour;
extern uint32_t g_DefaultDrawColour;

// Engine start: circle precision 24.
void Draw_InitCirclePrecision();
// Font -1, alignment 0, the default colour, alpha 255.
void Draw_ResetState();
// The draw colour with the draw alpha in its top byte.
uint32_t Draw_GetColour();
