// Stand-in for networking: no socket exists, and the family registers no
// built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Networking");
}  // namespace

void Network_Process() { s_standIn.Missing(); }
void InitNetworkFunctions() { s_standIn.Missing(); }
