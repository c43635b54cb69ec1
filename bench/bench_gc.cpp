// Collector benchmarks: small object allocation; a full collection of N live
// objects; and frames under churn: N live structs held by one array in the
// global object, 1% of them replaced by new structs each frame, then the
// frame's collection (GC_Frame), with the collector thread freeing as in a
// game. The churn and full-collection figures are set against the same
// workloads in Lua 5.4 (generational mode) when a Lua interpreter is at hand.
// Every figure is process CPU time (the collector thread's work included),
// the clock the Lua side's os.clock reads; the full collection compares
// medians of ten, in seven rounds that alternate ours with a Lua process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/QBObject.h"
#include "bench/PeerReference.h"

namespace {

// A game's collector: the global object (generation 3) with its container,
// and the collector thread; everything is freed again at the end.
struct Collector {
  explicit Collector(bool threaded) {
    g_GCMultithreadRequested = threaded;
    global = GC_CreateGlobalObject(16);
  }
  ~Collector() {
    GC_EndGamePass();
    GC_Shutdown();
    g_GCMultithreadRequested = true;
  }
  QBObjectBase* global;
};

QBObjectBase* NewStruct(double x) {
  QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  o->AddReal("x", x, 0);
  return o;
}

// An array of n structs {x: i} in the global object's member "live".
RValue* FillLive(QBObjectBase* global, int n) {
  RefDynamicArrayOfRValue* array = Array_Create();
  RValue holder;
  holder.pArray = array;
  holder.flags = 0;
  holder.kind = VALUE_ARRAY;
  global->AddRValue("live", &holder, 0);
  Array_DecRef(array);
  RValue* live = global->FindValue("live");
  for (int i = 0; i < n; i++) {
    RValue v;
    v.pObj = NewStruct(i);
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    Array_SetValue(live, &v, i);
  }
  return live;
}

// Allocation of a plain struct with one member (written by slot id, as
// compiled code does); garbage is collected every 4096 objects, so most
// allocations come from the free list, as in a game.
void BM_AllocSmallObject(benchmark::State& state) {
  Collector gc(false);
  const int id = QBObject_FindAllocSlotId("x");
  int n = 0;
  for (auto _ : state) {
    QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue* slot = o->GetSlot(id);
    slot->val = 1.0;
    slot->kind = VALUE_REAL;
    benchmark::DoNotOptimize(o);
    if (++n == 4096) {
      n = 0;
      GC_Frame(0);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllocSmallObject);

// A full (generation 3) collection over N live structs held by one array in
// the global object; nothing is freed.
void BM_FullCollection(benchmark::State& state) {
  Collector gc(false);
  const int n = static_cast<int>(state.range(0));
  FillLive(gc.global, n);
  GC_CollectAll();
  for (auto _ : state) GC_Collect(3, 0, false);
  state.SetItemsProcessed(state.iterations() * n);
  const peer::Comparison c = peer::Interleave(
      7,
      [] {
        std::vector<double> runs;
        for (int r = 0; r < 10; ++r) {
          const double started = peer::ProcessCpuMs();
          GC_Collect(3, 0, false);
          runs.push_back(peer::ProcessCpuMs() - started);
        }
        return peer::Median(runs);
      },
      {"gc_full", std::to_string(n)}, "full_ms");
  state.counters["ours_full_ms"] = c.ours;
  if (c.lua <= 0) {
    state.SetLabel("no Lua reference");
    return;
  }
  state.counters["lua_full_ms"] = c.lua;
  state.counters["x_lua_full_ms"] = c.ours / c.lua;
}
BENCHMARK(BM_FullCollection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One iteration is one frame: 1% of the N live structs replaced by new ones
// (random slots, a fixed sequence), then GC_Frame(-1). Reports the mean and
// the 99th percentile of the frame times after 100 frames of warm-up.
void BM_ChurnFrame(benchmark::State& state) {
  Collector gc(true);
  // The thread paces itself by the frame timer's rate; frames here follow one
  // another without idle time, about a thousand a second.
  g_GCThreadFPS = 1000;
  const int n = static_cast<int>(state.range(0));
  const int perFrame = std::max(1, n / 100);
  RValue* live = FillLive(gc.global, n);
  GC_CollectAll();
  uint32_t seed = 12345;
  int frame = 0;
  int collections[GC_GENERATIONS] = {};
  peer::Stopwatch gcWatch;
  double traversal[GC_GENERATIONS] = {};
  double touched[GC_GENERATIONS] = {};
  auto runFrame = [&] {
    for (int k = 0; k < perFrame; k++) {
      seed = seed * 1103515245u + 12345u;
      const int slot = static_cast<int>((seed >> 1) % static_cast<uint32_t>(n));
      RValue v;
      v.pObj = NewStruct(frame);
      v.flags = 0;
      v.kind = VALUE_OBJECT;
      Array_SetValue(live, &v, slot);
    }
    gcWatch.Start();
    GC_Frame(-1);
    gcWatch.Stop();
    frame++;
  };
  // Outside the timed part: the statistics walk the whole object table.
  auto countFrame = [&] {
    GCStats stats;
    GC_GetStats(&stats);
    if (stats.collectedThisFrame) {
      collections[stats.generationCollected]++;
      traversal[stats.generationCollected] += static_cast<double>(stats.traversalTime);
      touched[stats.generationCollected] += static_cast<double>(stats.touched);
    }
  };
  for (int i = 0; i < 100; i++) runFrame();
  std::fill(collections, collections + GC_GENERATIONS, 0);
  gcWatch.totalMs = 0;
  std::fill(traversal, traversal + GC_GENERATIONS, 0.0);
  std::fill(touched, touched + GC_GENERATIONS, 0.0);
  std::vector<double> times;
  times.reserve(static_cast<size_t>(state.max_iterations));
  // The mean is the process's whole CPU time over the frames (the collector
  // thread's work included, also what it does while the statistics are
  // read) less the main thread's time reading them; the percentile is of
  // the frames' own process CPU times.
  peer::Stopwatch watch;
  double statsMs = 0;
  const double loopStart = peer::ProcessCpuMs();
  for (auto _ : state) {
    watch.Start();
    runFrame();
    times.push_back(watch.Stop());
    state.PauseTiming();
    const double statsStart = peer::ThreadCpuMs();
    countFrame();
    statsMs += peer::ThreadCpuMs() - statsStart;
    state.ResumeTiming();
  }
  const double loopMs = peer::ProcessCpuMs() - loopStart - statsMs;
  std::sort(times.begin(), times.end());
  const double mean = loopMs / static_cast<double>(times.size());
  const double p99 = times[std::min(times.size() - 1, static_cast<size_t>(times.size() * 0.99))];
  state.counters["frame_mean_ms"] = mean;
  state.counters["frame_p99_ms"] = p99;
  state.counters["gc_frame_ms"] = gcWatch.totalMs / static_cast<double>(times.size());
  state.counters["live"] = GC_ObjectCount();
  // Per generation: how many collections, their mean traversal (ms) and mean marked count.
  for (int g = 0; g < GC_GENERATIONS; g++) {
    const std::string name = "gen" + std::to_string(g);
    state.counters[name] = collections[g];
    if (collections[g] == 0) continue;
    state.counters[name + "_ms"] = traversal[g] / 1000.0 / collections[g];
    state.counters[name + "_marked"] = touched[g] / collections[g];
  }
  const int frames = static_cast<int>(times.size());
  peer::Report(state, peer::RunLua({"gc_churn", std::to_string(n), std::to_string(frames)}),
               {{"frame_mean_ms", mean}, {"frame_p99_ms", p99}, {"step_mean_ms", mean}, {"step_p99_ms", p99}});
  g_GCThreadFPS = 60;
}
BENCHMARK(BM_ChurnFrame)->Arg(100000)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChurnFrame)->Arg(1000000)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
