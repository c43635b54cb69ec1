// Stand-in for virtual keys: no key is ever added, so none adds a press,
// none is drawn and there is nothing to clear.
#include "Files/IO/IO_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Virtual keys");
}  // namespace

void IO_UpdateVirtualKeys() {}
void IO_DrawVirtualKeys() { s_standIn.Missing(); }
void IO_VirtualKey_ClearAll() { s_standIn.Missing(); }
