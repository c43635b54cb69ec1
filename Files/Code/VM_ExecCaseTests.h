// The case tests of a switch as the fast loop runs them: a chain of decoded
// steps, each comparing the same value with its own constant and branching.
// (Internal to the interpreter's own files.)
#pragma once

#include <cstdint>

#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"

namespace vm_fast {

// Runs the case test `step` of the value v (its checks made, the branch
// allowed by the counter) and the tests after it that the same step label
// runs: the value on top, the stack and its tags stay as the first test left
// them, so only the comparison and the count of each branch remain to do.
// Gives the step to go on with: the target of the first test that holds,
// else the first step past the chain, or the next test when its branch is
// one that must run by its handler (every 4096th).
template <int K>
inline VMFastStep* RunCaseTests(VMFastStep* step, double v) {
  for (;;) {
    const bool result = CompareRealsOf<K>(v, step->k) != 0;
    ++g_BranchCounter;
    VMFastStep* const next = result ? step->ifTrue : step->ifFalse;
    if (result || next->handler != step->handler || ((g_BranchCounter + 1) & 4095) == 0) return next;
    step = next;
  }
}

}  // namespace vm_fast
