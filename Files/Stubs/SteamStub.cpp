// Stand-in for the Steam library: Steam stays off, and the family registers
// no built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Steam");
}  // namespace

void Steam_Update() { s_standIn.Missing(); }
void InitSteamFunctions() { s_standIn.Missing(); }
