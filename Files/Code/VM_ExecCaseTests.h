// The case tests of a switch as the fast loop runs them: a chain of decoded
// steps, each comparing the same value with its own constant and branching.
// (Internal to the interpreter's own files.)
#pragma once

#include <cmath>
#include <cstdint>

#include "Files/Code/VM_ExecFast.h"
#include "Files/Code/VM_ExecInternal.h"

namespace vm_fast {

// The step a chain of case tests goes on with for the real v, by its scan or
// its table (the branch counter moved by the tests the chain would run);
// null, nothing done, where the chain must run test by test: v infinite or
// NaN for a scan, for a table no integer of the int32 range or an epsilon by
// which integers apart would be equal or none would, or a test of the
// chain's that must run by its handler (every 4096th branch, the first
// test's too).
inline VMFastStep* CaseByTable(const VMCaseTable* table, double v) {
  const double e = g_MathEpsilon;
  VMCaseEntry entry = table->miss;
  if (table->span == 0) {
    // (finite constants and a finite v: their difference is never NaN, and a
    // test holds where it is within the epsilon, as CompareRealsOf<3> has it)
    if (!std::isfinite(v)) return nullptr;
    for (int32_t j = 0; j < table->scanned; ++j)
      if (std::fabs(v - table->keys[j]) <= e) {
        entry = {table->hits[j], j + 1};
        break;
      }
  } else {
    entry = VM_CaseTableEntry(table, v);
    if (!entry.to) return nullptr;
  }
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
