// Stand-in for the physics built-in functions (joints, particles, debug
// drawing and the physics_* script family): none is registered yet.
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {

constinit StandIn s_standIn("Physics built-ins");

}  // namespace

void Physics_RegisterFunctions() { s_standIn.Missing(); }
