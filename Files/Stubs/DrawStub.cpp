// Stand-in for the draw state and primitive shapes: only the draw colours are
// kept (the game options set them); nothing else sets the draw state, so it
// stays as it starts.
#include "Files/Graphics/Draw_Main.h"
#include "Files/Stubs/StandIn.h"

uint32_t g_DrawColour = 0xFF000000u;
uint32_t g_DefaultDrawColour = 0xFF000000u;

namespace {
constinit StandIn s_standIn("Drawing");
}  // namespace

void Draw_InitCirclePrecision() { s_standIn.Missing(); }
void Draw_ResetState() { s_standIn.Missing(); }
uint32_t Draw_GetColour() { return g_DrawColour; }
