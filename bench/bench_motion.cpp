// The per-frame motion of one instance: friction and gravity with the speed
// and direction coupling, and one step along a path.
#include <benchmark/benchmark.h>

#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"

namespace {

// Each benchmark builds a World of its own, outside the timed loop. Teardown runs in reverse, so
// the instance is deleted while the tables and registry still exist.
struct World {
  World() {
    ObjectRegistry_Init();
    InstanceTable_Init();
    Path_Init();
    inst = new CInstance(100, 100, INSTANCE_ID_FIRST, 0, false);
    path = Path_Add();
    CPath* p = Path_Data(path);
    p->SetKind(1);
    p->SetClosed(true);
    p->AddPoint(0, 0, 100);
    p->AddPoint(300, 0, 100);
    // This corner carries 50 against 100 at the others, so that value varies along the path.
    p->AddPoint(300, 200, 50);
    p->AddPoint(0, 200, 100);
  }
  ~World() {
    delete inst;
    Path_Free();
    InstanceTable_Free();
    ObjectRegistry_Free();
  }
  CInstance* inst;
  int32_t path;
};

void BM_FrictionGravity(benchmark::State& state) {
  World w;
  w.inst->m_friction = 0.01f;
  w.inst->m_gravity = 0.2f;
  w.inst->m_gravityDirection = 270;
  for (auto _ : state) {
    w.inst->ApplyFrictionGravity();
    // Without this throw back upwards, gravity would keep adding downward speed for the whole run.
    if (w.inst->m_vspeed > 20.0f) w.inst->SetVSpeed(-20.0f);
    benchmark::DoNotOptimize(w.inst->m_direction);
  }
}
BENCHMARK(BM_FrictionGravity);

void BM_AdvancePath(benchmark::State& state) {
  World w;
  w.inst->StartPath(w.path, 3, 1, 0, true, 1);
  int64_t ends = 0;
  // Steps returning true are totalled over the whole run, so laps grows with the iteration count.
  for (auto _ : state) ends += w.inst->AdvancePath() ? 1 : 0;
  state.counters["laps"] = static_cast<double>(ends);
}
BENCHMARK(BM_AdvancePath);

}  // namespace
