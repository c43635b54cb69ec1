// Appending to a script array one element at a time, as compiled code writes
// a[array_length(a)] = i (Array_GetForWrite past the end), and the same
// through the interpreter's indexed write (RValue_SetIndexed); against the
// same appends to a Lua table when a Lua interpreter is at hand. Both sides
// on the process CPU clock: after the benchmark's own loop, seven rounds
// alternate a run of ours (the median of as many appends of n as Lua makes,
// 2,000,000 elements in all) with one Lua process doing the same; ours_ms,
// lua_append_ms and x_lua_append_ms are the medians and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "bench/PeerReference.h"

namespace {

void Release(RValue* v) {
  if (v->Kind() == VALUE_ARRAY && v->pArray) v->pArray->Free(false);
  v->kind = VALUE_UNDEFINED;
}

int32_t Length(const RValue& a) { return a.Kind() == VALUE_ARRAY && a.pArray ? a.pArray->m_length : 0; }

// n appends to an empty array; false when the length came out wrong.
bool AppendOnce(int n, bool indexed) {
  const RValue one = RValue_MakeReal(1.0);
  RValue a;
  RValue_SetUndefined(&a);
  for (int i = 0; i < n; ++i) {
    if (indexed)
      RValue_SetIndexed(&a, &one, Length(a));
    else
      RValue_SetReal(Array_GetForWrite(&a, Length(a)), i);
  }
  benchmark::DoNotOptimize(a.pArray);
  const bool ok = Length(a) == n;
  Release(&a);
  return ok;
}

void Appends(benchmark::State& state, bool indexed) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state)
    if (!AppendOnce(n, indexed)) state.SkipWithError("wrong length");
  state.SetItemsProcessed(state.iterations() * n);
  // The same count of runs as the Lua workload makes, each timed alone.
  const int reps = std::max(1, 2000000 / n);
  const peer::Comparison c = peer::Interleave(
      7,
      [&] {
        std::vector<double> runs;
        for (int r = 0; r < reps; ++r) {
          const double started = peer::ProcessCpuMs();
          AppendOnce(n, indexed);
          runs.push_back(peer::ProcessCpuMs() - started);
        }
        return peer::Median(runs);
      },
      {"array_append", std::to_string(n)}, "append_ms");
  state.counters["ours_append_ms"] = c.ours;
  if (c.lua <= 0) {
    state.SetLabel("no Lua reference");
    return;
  }
  state.counters["lua_append_ms"] = c.lua;
  state.counters["x_lua_append_ms"] = c.ours / c.lua;
}

void BM_ArrayAppend(benchmark::State& state) { Appends(state, false); }
void BM_ArrayAppendIndexed(benchmark::State& state) { Appends(state, true); }

}  // namespace

BENCHMARK(BM_ArrayAppend)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAppendIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
