// Appending to a script array one element at a time, as compiled code writes
// a[array_length(a)] = i (Array_GetForWrite past the end), and the same
// through the interpreter's indexed write (RValue_SetIndexed); against the
// same appends to a Lua table when a Lua interpreter is at hand.
#include <benchmark/benchmark.h>

#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "bench/PeerReference.h"

namespace {

void Release(RValue* v) {
  if (v->Kind() == VALUE_ARRAY && v->pArray) v->pArray->Free(false);
  v->kind = VALUE_UNDEFINED;
}

int32_t Length(const RValue& a) { return a.Kind() == VALUE_ARRAY && a.pArray ? a.pArray->m_length : 0; }

void Appends(benchmark::State& state, bool indexed) {
  const int n = static_cast<int>(state.range(0));
  const RValue one = RValue_MakeReal(1.0);
  peer::Stopwatch watch;
  for (auto _ : state) {
    RValue a;
    RValue_SetUndefined(&a);
    watch.Start();
    for (int i = 0; i < n; ++i) {
      if (indexed)
        RValue_SetIndexed(&a, &one, Length(a));
      else
        RValue_SetReal(Array_GetForWrite(&a, Length(a)), i);
    }
    watch.Stop();
    benchmark::DoNotOptimize(a.pArray);
    state.PauseTiming();
    if (Length(a) != n) state.SkipWithError("wrong length");
    Release(&a);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  peer::Report(state, peer::RunLua({"array_append", std::to_string(n)}),
               {{"append_ms", watch.totalMs / static_cast<double>(state.iterations())}});
}

void BM_ArrayAppend(benchmark::State& state) { Appends(state, false); }
void BM_ArrayAppendIndexed(benchmark::State& state) { Appends(state, true); }

}  // namespace

BENCHMARK(BM_ArrayAppend)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAppendIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
