// The bytecode interpreter as the rest of the engine sees it: whether a
// bytecode script is running, its bad-reference switch, and the built-in
// that reads the script call stack.
#pragma once

#include <cstdint>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"

class CInstance;

// True while the interpreter runs a bytecode script.
bool VM_IsRunning();
// The interpreter frame being run, for the error report; false when none.
bool VM_GetCurrentFrame(ErrorFrameInfo* out);
// While set, references through undefined or unset values are skipped
// instead of reported ("VMBadRefsIgnore" / "VMBadRefsCrash").
extern uint8_t g_VMIgnoreBadRefs;
// debug_get_callstack(): the script call stack as an array.
void F_debug_get_callstack(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
