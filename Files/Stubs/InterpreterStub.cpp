// Stand-in for the bytecode interpreter: no bytecode script ever runs (the
// compiled game's event functions do), and the call-stack built-in is an
// error when called.
#include "Files/Code/VM.h"
#include "Files/Stubs/InterpreterStub.h"
#include "Files/Stubs/StandIn.h"

uint8_t g_VMIgnoreBadRefs = 0;

namespace {
constinit StandIn s_standIn("The bytecode interpreter");
const ErrorFrameInfo* s_frame = nullptr;
}  // namespace

bool VM_IsRunning() { return false; }

bool VM_GetCurrentFrame(ErrorFrameInfo* out) {
  if (!s_frame) return false;
  *out = *s_frame;
  return true;
}

void InterpreterStub_SetFrame(const ErrorFrameInfo* frame) { s_frame = frame; }

void F_debug_get_callstack(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("debug_get_callstack");
}
