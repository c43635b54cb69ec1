// The case tests of a switch as the fast loop runs them: a chain of decoded
// steps, each comparing the same value with its own constant and branching.
// (Internal to the interpreter's own files.)
#pragma once

#include <cstdint>

#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"

namespace vm_fast {

// The step a chain of case tests on integers goes on with for the real v,
// by its table (the branch counter moved by the tests the chain would run);
// null, nothing done, where the chain must run test by test: v no integer of
// the int32 range, an epsilon by which integers apart would be equal or none
// would, or a test of the chain's that must run by its handler (every
// 4096th branch, the first test's too).
inline VMFastStep* CaseByTable(const VMCaseTable* table, double v) {
  const double e = g_MathEpsilon;
  const int32_t r = IndexOfReal(v);
  if (!(double(r) == v) || !(e >= 0 && e < 1)) return nullptr;
  const uint32_t at = uint32_t(r) - uint32_t(table->low);
  const VMCaseEntry& entry = at < table->span ? table->entries[at] : table->miss;
  // (The tests' branches are the next ones the counter counts: none of them
  // a multiple of 4096 when the last lies at least as far into its block as
  // there are tests.)
  const uint32_t tests = uint32_t(entry.tests), last = g_BranchCounter + tests;
  if ((last & 4095) < tests) return nullptr;
  g_BranchCounter = last;
  return entry.to;
}

// Runs the case test `step` of the value v (its checks made, the branch
// allowed by the counter) and the tests after it that the same step label
// runs: the value on top, the stack and its tags stay as the first test left
// them, so only the comparison and the count of each branch remain to do.
// Gives the step to go on with: the target of the first test that holds,
// else the first step past the chain, or the next test when its branch is
// one that must run by its handler (every 4096th).
template <int K>
inline VMFastStep* CaseTestsInTurn(VMFastStep* step, double v) {
  for (;;) {
    const bool result = CompareRealsOf<K>(v, step->k) != 0;
    ++g_BranchCounter;
    VMFastStep* const next = result ? step->ifTrue : step->ifFalse;
    if (result || next->handler != step->handler || ((g_BranchCounter + 1) & 4095) == 0) return next;
    step = next;
  }
}
// CaseTestsInTurn, by the chain's table where it has one that serves v.
template <int K>
inline VMFastStep* RunCaseTests(VMFastStep* step, double v) {
  if constexpr (K == 3)
    if (step->cases)
      if (VMFastStep* const to = CaseByTable(step->cases, v)) return to;
  return CaseTestsInTurn<K>(step, v);
}

}  // namespace vm_fast
