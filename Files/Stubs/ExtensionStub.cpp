// Stand-in for extension packages: the EXTN chunk is not read, so there is
// no package to prepare, initialise or finalise.
#include "Files/Extension/Extension_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Extensions");
}  // namespace

bool Extension_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("EXTN"); }
bool Extension_Prepare() { return true; }
bool Extension_RunInitialisers() { return true; }
bool Extension_RunFinalisers() { return true; }
bool Extension_Call(int32_t, RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  s_standIn.Missing();
  return false;
}
