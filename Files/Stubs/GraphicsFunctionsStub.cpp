// Stand-in for the graphics family (the drawing, surface, texture, display
// and window built-ins): it registers no built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The drawing built-ins");
}  // namespace

void Function_Graphics_Register() { s_standIn.Missing(); }
