// How the cost of instances grows with their number, beside Lua 5.4
// (bench/peer_workloads.lua, bench/PeerReference.h):
//
//   BM_InstancesMakeFree/N  N instances made (instance_create_depth), then
//                           destroyed, the deferred step run and the room's
//                           lists compacted, which frees them; Lua makes N
//                           tables, each entered in a list and a map by id,
//                           then takes them out of both and collects.
//   BM_WithVisit/N          a with-block over an object with N live
//                           instances, `v = v + 1` (the suite's with program),
//                           repeated so that every size makes 4,000,000
//                           visits; Lua visits N tables as many times.
//
//                           Its row "with gather" is the with-block's own
//                           part: the same visits with an empty body
//                           (gathering and stepping alone); the rest is the
//                           body's variable access.
//   BM_ListChanges/N        a room of N instances where each frame one
//                           instance is made, the one made the frame before
//                           destroyed, one deactivated and the one
//                           deactivated the frame before activated again,
//                           with the deferred step and the compaction of the
//                           room's lists the frame step runs (ns_per_frame;
//                           no Lua twin: the engine's bookkeeping alone).
//
// The first two report the median of interleaved rounds per instance (ns_per_instance,
// ns_per_visit) and ours / Lua's (x_lua); the last benchmark prints the
// table with each size's cost beside the cost at 1,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/PeerReference.h"
#include "bench/WorkloadSuite.h"

namespace {

using namespace bench::suite;

struct Row {
  std::string name;
  int64_t n;
  double oursNs, luaNs;
};
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

void Record(benchmark::State& state, const char* name, int64_t n, const peer::Comparison& c, double units,
            const char* counter) {
  state.counters[counter] = c.ours * 1e6 / units;
  state.counters["ours_ms"] = c.ours;
  if (c.lua > 0) {
    state.counters["lua_ms"] = c.lua;
    state.counters["x_lua"] = c.ours / c.lua;
  } else {
    state.SetLabel("no Lua reference");
  }
  Rows().push_back({name, n, c.ours * 1e6 / units, c.lua > 0 ? c.lua * 1e6 / units : 0});
}

int Rounds(int64_t n) { return n >= 1000000 ? 3 : n >= 100000 ? 5 : 9; }

void BM_InstancesMakeFree(benchmark::State& state) {
  World& world = TheWorld();
  const int64_t n = state.range(0);
  std::vector<CInstance*> made;
  made.reserve(static_cast<size_t>(n));
  peer::Comparison c;
  for (auto _ : state) {
    c = peer::Interleave(
        Rounds(n),
        [&] {
          const double started = peer::ProcessCpuMs();
          made.clear();
          for (int64_t i = 0; i < n; i++)
            made.push_back(Command_InstanceCreateDepth(0, float(i % 1000), float(i / 1000), 0, nullptr));
          for (CInstance* inst : made) Command_InstanceDestroy(inst);
          Instance_ProcessDeferred();
          world.room->RemoveDeletedInstances();
          return peer::ProcessCpuMs() - started;
        },
        {"instances", std::to_string(n)}, "instances_ms");
    state.SetIterationTime(c.ours / 1000.0);
  }
  if (world.room->m_Active.count != kInstances) state.SkipWithError("the room did not get back to its instances");
  Record(state, "made and freed", n, c, double(n), "ns_per_instance");
}
BENCHMARK(BM_InstancesMakeFree)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr int64_t kVisits = 4000000;

// The room grows to n instances of the object (it never shrinks: sizes run
// in ascending order).
void GrowTo(World& world, int64_t n) {
  while (int64_t(world.instances.size()) < n) {
    const int64_t i = int64_t(world.instances.size());
    world.instances.push_back(Command_InstanceCreateDepth(0, float(i % 1000), float(i / 1000), 0, nullptr));
  }
}

// The with-block alone over the object's n instances (gathering and stepping,
// an empty body), passes times: the median ms of the rounds.
double WithGatherMs(int64_t n, int64_t passes) {
  const RValue target = RValue_MakeReal(0);
  std::vector<double> rounds;
  for (int r = 0; r < Rounds(n); r++) {
    int64_t visits = 0;
    const double started = peer::ProcessCpuMs();
    for (int64_t p = 0; p < passes; p++) {
      CInstance* self = First();
      CInstance* other = nullptr;
      WithBlock with(self, other, target);
      if (with.Count() > 0) do {
          benchmark::DoNotOptimize(self);
          visits++;
        } while (with.Next());
    }
    rounds.push_back(peer::ProcessCpuMs() - started);
    if (visits != passes * n) return -1;
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

void BM_WithVisit(benchmark::State& state) {
  World& world = TheWorld();
  const int64_t n = state.range(0);
  GrowTo(world, n);
  const int64_t passes = kVisits / n;
  static Program with(kWith, 1);
  peer::Comparison c;
  double answer = 0;
  for (auto _ : state) {
    c = peer::Interleave(
        Rounds(n),
        [&] {
          world.ResetInstances();
          const double started = peer::ProcessCpuMs();
          RunNumber(with, First(), {RValue_MakeReal(double(passes))});
          const double ms = peer::ProcessCpuMs() - started;
          answer = world.InstanceVariable(int(n / 2));
          return ms;
        },
        {"suite", "with", std::to_string(passes), std::to_string(n)}, "with_ms");
    state.SetIterationTime(c.ours / 1000.0);
  }
  if (answer != double(passes)) state.SkipWithError("an instance was not visited once per pass");
  Record(state, "with visit", n, c, double(passes * n), "ns_per_visit");
  const double gather = WithGatherMs(n, passes);
  if (gather < 0) state.SkipWithError("the with-block alone missed an instance");
  state.counters["gather_ns_per_visit"] = gather * 1e6 / double(passes * n);
  Rows().push_back({"with gather", n, gather * 1e6 / double(passes * n), 0});
}
BENCHMARK(BM_WithVisit)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Frames per round: fewer in the largest room, where a frame that walks the
// lists costs milliseconds.
int ChangeFrames(int64_t n) { return n >= 1000000 ? 200 : 2000; }

// One round of frames of changes; the room is as it was after it.
double ChangeRound(World& world, int64_t n) {
  const double started = peer::ProcessCpuMs();
  CInstance* made = nullptr;
  CInstance* resting = nullptr;
  for (int f = 0; f < ChangeFrames(n); f++) {
    CInstance* fresh = Command_InstanceCreateDepth(0, 1.0f, 1.0f, 0, nullptr);
    if (made) Command_InstanceDestroy(made);
    made = fresh;
    if (resting) Instance_ActivateTarget(nullptr, nullptr, resting->m_id);
    resting = world.instances[static_cast<size_t>((int64_t(f) * 7919) % n)];
    Instance_DeactivateObject(nullptr, nullptr, resting->m_id);
    Instance_ProcessDeferred();
    world.room->RemoveDeletedInstances();
  }
  Command_InstanceDestroy(made);
  Instance_ActivateTarget(nullptr, nullptr, resting->m_id);
  Instance_ProcessDeferred();
  world.room->RemoveDeletedInstances();
  return peer::ProcessCpuMs() - started;
}

void BM_ListChanges(benchmark::State& state) {
  World& world = TheWorld();
  const int64_t n = state.range(0);
  // The room of the with-visits may be larger: its last instances go first.
  if (int64_t(world.instances.size()) > n) {
    while (int64_t(world.instances.size()) > n) {
      Command_InstanceDestroy(world.instances.back());
      world.instances.pop_back();
    }
    Instance_ProcessDeferred();
    world.room->RemoveDeletedInstances();
  }
  GrowTo(world, n);
  peer::Comparison c;
  for (auto _ : state) {
    std::vector<double> rounds;
    for (int r = 0; r < Rounds(n); r++) rounds.push_back(ChangeRound(world, n));
    std::sort(rounds.begin(), rounds.end());
    c.ours = rounds[rounds.size() / 2];
    state.SetIterationTime(c.ours / 1000.0);
  }
  if (world.room->m_Active.count != n || world.room->m_Deactive.count != 0)
    state.SkipWithError("the room did not get back to its instances");
  Record(state, "list changes", n, c, double(ChangeFrames(n)), "ns_per_frame");
}
BENCHMARK(BM_ListChanges)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The table: ns per instance (or visit) at each size, and beside the same
// benchmark's figure at 1,000.
void BM_ScaleTable(benchmark::State& state) {
  for (auto _ : state) {
  }
  std::map<std::string, double> atThousand;
  std::printf("\n%-16s %9s %12s %12s %10s %14s\n", "benchmark", "n", "ours ns", "lua ns", "ours/lua",
              "ours / at 1e3");
  for (const Row& r : Rows()) {
    if (r.n == 1000) atThousand[r.name] = r.oursNs;
    const double base = atThousand.count(r.name) ? atThousand[r.name] : 0;
    std::printf("%-16s %9lld %12.1f %12.1f %10.2f %14.2f\n", r.name.c_str(), static_cast<long long>(r.n), r.oursNs,
                r.luaNs, r.luaNs > 0 ? r.oursNs / r.luaNs : 0.0, base > 0 ? r.oursNs / base : 0.0);
  }
}
BENCHMARK(BM_ScaleTable)->Iterations(1);

}  // namespace
