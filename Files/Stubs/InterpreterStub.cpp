// Stand-in for the bytecode interpreter: no frame ever runs (the compiled
// game's functions run natively), so a throw finds no try handler in it;
// bytecode handed to it is refused with an error.
#include "Files/Code/VMFrame.h"
#include "Files/Stubs/StandIn.h"

VMFrame* g_VMCurrentFrame = nullptr;

namespace {
constinit StandIn s_standIn("The bytecode interpreter");
}  // namespace

uint8_t* VM_PopFrame(VMFrame*) {
  s_standIn.Missing();
  return nullptr;
}

void VM_ExecCode(CCode*, CInstance*, CInstance*, RValue*, QBObjectBase*, int32_t, RValue*, void*, QBObjectBase*) {
  s_standIn.MissingBuiltin("VM_ExecCode");
}
