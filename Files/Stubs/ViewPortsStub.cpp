// Stand-in for the view-port slots that map window positions to room
// positions: no view is placed on the window.
#include "Files/Graphics_API/ViewPorts.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("View ports");
}  // namespace

void View_InitPorts() { s_standIn.Missing(); }
