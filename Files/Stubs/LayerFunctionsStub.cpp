// Stand-in for the layer, tilemap and layer element built-ins: the family
// registers no built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("The layer built-ins");
}  // namespace

void Layer_RegisterFunctions() { s_standIn.Missing(); }
