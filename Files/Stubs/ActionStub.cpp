// Stand-in for the drag-and-drop action built-ins: the family registers no
// built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The action built-ins");
}  // namespace

void Function_Action_Register() { s_standIn.Missing(); }
