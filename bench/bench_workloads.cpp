// The interpreter's workload suite (bench/WorkloadSuite.h), each program run
// by the interpreter (VM_ExecCode) beside its twin in Lua 5.4 (and LuaJIT
// with its compiler off) from bench/peer_workloads.lua ("suite <name>").
// Every round runs our program once and then one peer process; both sides
// are timed by the process CPU clock and the medians are compared
// (bench/PeerReference.h). Each workload reports ours_ms, lua_ms and x_lua
// (ours / Lua's); the last benchmark prints the table and the geometric mean
// of the ratios. Without a Lua interpreter the ratios are left out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/SuiteTable.h"
#include "bench/PeerReference.h"
#include "bench/WorkloadSuite.h"

namespace {

using namespace bench::suite;

constexpr int kRounds = 9;

using Row = bench::SuiteRow;
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

void Measure(benchmark::State& state, const Workload& w) {
  World& world = TheWorld();
  if (!world.scriptsLoaded || world.method.Kind() != VALUE_OBJECT) {
    state.SkipWithError("the scripts or the method value could not be made");
    return;
  }
  world.ResetInstances();
  double answer = w.run();
  if (answer != w.expected) {
    char text[160];
    std::snprintf(text, sizeof text, "%s gave %.17g, not %.17g", w.name, answer, w.expected);
    state.SkipWithError(text);
    return;
  }
  std::vector<std::string> args = {"suite", w.name};
  args.insert(args.end(), w.peerArgs.begin(), w.peerArgs.end());
  peer::Comparison c;
  for (auto _ : state) {
    c = peer::Interleave(
        kRounds,
        [&] {
          world.ResetInstances();
          const double started = peer::ProcessCpuMs();
          answer = w.run();
          return peer::ProcessCpuMs() - started;
        },
        args, w.name + std::string("_ms"), true);
    state.SetIterationTime(c.ours / 1000.0);
  }
  if (answer != w.expected) state.SkipWithError("the answer changed between runs");
  bench::SetSuiteCounters(state, c.ours, c.lua, c.luajit);
  Rows().push_back({w.name, c.ours, c.lua, c.luajit});
}
void BM_Workload_fib(benchmark::State& state) { Measure(state, WorkloadNamed("fib")); }
void BM_Workload_loop(benchmark::State& state) { Measure(state, WorkloadNamed("loop")); }
void BM_Workload_arrays(benchmark::State& state) { Measure(state, WorkloadNamed("arrays")); }
void BM_Workload_strings(benchmark::State& state) { Measure(state, WorkloadNamed("strings")); }
void BM_Workload_fields(benchmark::State& state) { Measure(state, WorkloadNamed("fields")); }
void BM_Workload_calls(benchmark::State& state) { Measure(state, WorkloadNamed("calls")); }
void BM_Workload_with(benchmark::State& state) { Measure(state, WorkloadNamed("with")); }
void BM_Workload_switch(benchmark::State& state) { Measure(state, WorkloadNamed("switch")); }
void BM_Workload_sort(benchmark::State& state) { Measure(state, WorkloadNamed("sort")); }

// The table of the suite and the geometric mean of the ratios to each peer.
void BM_WorkloadSuite(benchmark::State& state) {
  for (auto _ : state) {
  }
  bench::PrintSuiteTable(state, Rows(), 3);
}

}  // namespace

// In this order: the table comes last.
BENCHMARK(BM_Workload_fib)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_loop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_arrays)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_strings)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_fields)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_calls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_with)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_switch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workload_sort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkloadSuite)->Iterations(1);
