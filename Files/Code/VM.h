// The bytecode interpreter as the rest of the engine sees it: whether a
// bytecode script is running, its bad-reference switch, and the built-in
// that reads the script call stack.
#pragma once

#include <cstdint>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;

// True while the interpreter runs a bytecode script.
bool VM_IsRunning();
// The interpreter frame being run, for the error report; false when none.
bool VM_GetCurrentFrame(ErrorFrameInfo* out);
// While set, references through undefined or unset values are skipped
// instead of reported ("VMBadRefsIgnore" / "VMBadRefsCrash").
extern uint8_t g_VMIgnoreBadRefs;
// Bounds the bytecode run inside its lifetime (code sent by the debugger, which
// must not freeze the game): once about `branches` branch instructions have
// run, every running activation ends with an execution error (each block of
// 4096 branches is counted in the branch's own every-4096th step, so the loop
// itself pays nothing). Scopes nest; the inner bound holds.
class VMBranchBudgetScope {
 public:
  explicit VMBranchBudgetScope(uint32_t branches);
  ~VMBranchBudgetScope();
  VMBranchBudgetScope(const VMBranchBudgetScope&) = delete;
  VMBranchBudgetScope& operator=(const VMBranchBudgetScope&) = delete;

 private:
  int64_t m_saved;
};
// debug_get_callstack(): the script call stack as an array.
TESSARO_BUILTIN(F_debug_get_callstack);

// The same entries as text for a crash report, one a line, innermost first,
// then "Failing function is" and the name of the built-in that was running,
// if any: at most size bytes with the NUL; returns the length. It neither
// allocates nor locks, so a fatal-signal handler may call it.
size_t VM_WriteCrashStack(char* out, size_t size);
