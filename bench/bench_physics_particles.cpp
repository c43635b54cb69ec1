// The particle solver: 10,000 liquid particles settling in a walled pit,
// one world step per iteration (neighbour grid, pressure, damping, fixtures).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

void BM_PhysicsParticles10000(benchmark::State& state) {
  ObjectRegistry_Init();
  InstanceTable_Init();
  auto* world = new CPhysicsWorld(0.1f, 60);
  std::vector<CInstance*> walls;
  CPhysicsFixture* f = PhysicsFixture_Create();
  // Ground and two walls (pixels; 0.1 metres per pixel).
  const float box[3][4] = {{500, 1010, 520, 10}, {-20, 600, 10, 420}, {1020, 600, 10, 420}};
  for (const auto& w : box) {
    f->SetBoxShape(w[2] * 0.1f, w[3] * 0.1f);
    auto* inst = new CInstance(w[0], w[1], INSTANCE_ID_FIRST + static_cast<int32_t>(walls.size()), 0, false);
    walls.push_back(inst);
    world->CreateBody(f, inst, 0, 0);
  }
  PhysicsFixture_Delete(f->id);
  PhysicsParticleSystem& ps = *world->Particles();
  ps.m_radius = 0.2f;  // 2 pixels
  const uint8_t colour[4] = {255, 255, 255, 255};
  for (int i = 0; i < 10000; i++)
    ps.Create(0, (10 + (i % 100) * 3.0f) * 0.1f * 3.0f, (990 - (i / 100) * 3.0f) * 0.1f, 0, 0, colour, 0);
  for (int i = 0; i < 60; i++) world->Update(60, false);  // let the pool form
  for (auto _ : state) world->Update(60, false);
  state.counters["particles"] = ps.Count();
  delete world;
  for (CInstance* inst : walls) delete inst;
  InstanceTable_Free();
  ObjectRegistry_Free();
}
BENCHMARK(BM_PhysicsParticles10000)->Unit(benchmark::kMillisecond);

}  // namespace
