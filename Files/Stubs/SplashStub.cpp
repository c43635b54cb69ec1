// Stand-in for the splash screen's drawing, which needs textures and quad
// drawing: no splash image is drawn.
#include "Files/Run/Run_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The splash screen");
}  // namespace

void Splash_Draw(int) { s_standIn.Missing(); }
