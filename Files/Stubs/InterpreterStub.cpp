// Stand-in for the bytecode interpreter: no bytecode script ever runs (the
// compiled game's event functions do), so no frame ever runs and a throw finds
// no try handler in it; bytecode handed to it is refused with an error, and the
// call-stack built-in is an error when called.
#include "Files/Code/VM.h"
#include "Files/Code/VMFrame.h"
#include "Files/Stubs/InterpreterStub.h"
#include "Files/Stubs/StandIn.h"

uint8_t g_VMIgnoreBadRefs = 0;
VMFrame* g_VMCurrentFrame = nullptr;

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

uint8_t* VM_PopFrame(VMFrame*) {
  s_standIn.Missing();
  return nullptr;
}

void VM_ExecCode(CCode*, CInstance*, CInstance*, RValue*, QBObjectBase*, int32_t, RValue*, void*, QBObjectBase*) {
  s_standIn.MissingBuiltin("VM_ExecCode");
}

void F_debug_get_callstack(RValue*, CInstance*, CInstance*, int, RValue*) {
  s_standIn.MissingBuiltin("debug_get_callstack");
}
