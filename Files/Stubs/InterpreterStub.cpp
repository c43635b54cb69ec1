// Stand-in for the bytecode interpreter: no bytecode script ever runs (the
// compiled game's event functions do), and the call-stack built-in is an
// error when called.
#include "Files/Code/VM.h"
#include "Files/Stubs/StandIn.h"

uint8_t g_VMIgnoreBadRefs = 0;

namespace {
constinit StandIn s_standIn("The bytecode interpreter");
}  // namespace

bool VM_IsRunning() { return false; }

void F_debug_get_callstack(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("debug_get_callstack");
}
