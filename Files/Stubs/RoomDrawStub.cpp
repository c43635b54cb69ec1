// Stand-in for the room drawing: no frame of a room is drawn, so no draw
// event runs and no view is ever being drawn (view_current stays 0); no
// camera view is set up for a surface target and no GUI transform is put back
// after one.
#include "Files/Room/Room_Draw.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Room drawing");
}  // namespace

void Room_DrawFrame() { s_standIn.Missing(); }
int32_t Room_ViewCurrent() { return 0; }
void Room_SetupViewForCamera(float, float, float, float, float) { s_standIn.Missing(); }
void Draw_SetGUITransform() { s_standIn.Missing(); }
