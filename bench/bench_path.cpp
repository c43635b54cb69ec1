// Path following reads one position per follower per frame; editing a path
// recomputes its whole point list.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Files/Path/Path_Class.h"

namespace {

void MakeRing(CPath& p, int points) {
  p.SetKind(1);
  p.SetClosed(true);
  for (int i = 0; i < points; ++i) {
    const float a = 6.2831853f * float(i) / float(points);
    p.AddPoint(400.0f + 300.0f * std::cos(a), 300.0f + 200.0f * std::sin(a), 100.0f);
  }
}

void BM_PathPosition(benchmark::State& state) {
  CPath p;
  MakeRing(p, int(state.range(0)));
  float t = 0.0f;
  for (auto _ : state) {
    float x, y, s;
    p.GetPosition(t, &x, &y, &s);
    benchmark::DoNotOptimize(x + y + s);
    t += 0.0137f;
    if (t > 1.0f) t -= 1.0f;
  }
  state.counters["computed"] = p.GetComputedCount();
}
BENCHMARK(BM_PathPosition)->Arg(4)->Arg(16)->Arg(64);

void BM_PathRecompute(benchmark::State& state) {
  CPath p;
  MakeRing(p, int(state.range(0)));
  float x = 0.0f;
  for (auto _ : state) {
    p.ChangePoint(0, x, 0.0f, 100.0f);  // every edit rebuilds the list
    x += 1.0f;
    benchmark::DoNotOptimize(p.GetLength());
  }
}
BENCHMARK(BM_PathRecompute)->Arg(4)->Arg(16)->Arg(64);

}  // namespace
