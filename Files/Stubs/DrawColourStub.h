// Stand-in for the draw state's colours until the drawing subsystem lands:
// the current draw colour and the default each frame's drawing starts from
// (packed 32-bit words), which the game options' "@@DrawColour" sets. Plain
// storage; the drawing issue deletes this file and defines both beside its
// draw state (pointing the includes at its header).
#pragma once

#include <cstdint>

extern uint32_t g_DrawColour;
extern uint32_t g_DefaultDrawColour;
