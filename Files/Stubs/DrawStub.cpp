// Stand-in for the draw state and primitive shapes: nothing sets the draw
// state, so it stays as it starts.
#include "Files/Graphics/Draw_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Drawing");
}  // namespace

void Draw_ResetState() { s_standIn.Missing(); }
uint32_t Draw_GetColour() { return 0xFF000000u; }
