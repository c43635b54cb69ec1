// The physics world's frame step with 1,000 dynamic boxes piling up in a
// walled pit: library sub-step, copy-back to instances, contact recording and
// dispatch.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

struct Pit {
  explicit Pit(int bodies) {
    ObjectRegistry_Init();
    InstanceTable_Init();
    world = new CPhysicsWorld(0.1f, 60);
    CPhysicsFixture* f = PhysicsFixture_Create();
    // Ground and two walls (pixels; 0.1 metres per pixel).
    const float walls[3][4] = {{500, 1010, 520, 10}, {-20, 600, 10, 420}, {1020, 600, 10, 420}};
    for (const auto& w : walls) {
      f->SetBoxShape(w[2] * 0.1f, w[3] * 0.1f);
      Add(f, w[0], w[1]);
    }
    f->SetBoxShape(0.5f, 0.5f);
    f->density = 1;
    for (int i = 0; i < bodies; i++) Add(f, 20.0f + (i % 40) * 24.0f + (i / 40 % 2) * 6.0f, 980.0f - (i / 40) * 24.0f);
    PhysicsFixture_Delete(f->id);
  }
  ~Pit() {
    delete world;
    for (CInstance* inst : instances) delete inst;
    InstanceTable_Free();
    ObjectRegistry_Free();
  }
  void Add(CPhysicsFixture* f, float x, float y) {
    auto* inst = new CInstance(x, y, INSTANCE_ID_FIRST + static_cast<int32_t>(instances.size()), 0, false);
    instances.push_back(inst);
    world->CreateBody(f, inst, 0, 0);
    // Everything collides with everything.
    for (b2Fixture* fx = inst->m_physicsBody->m_body->GetFixtureList(); fx; fx = fx->GetNext())
      PhysicsFilter_Set(fx, 1, 1);
  }
  CPhysicsWorld* world;
  std::vector<CInstance*> instances;
};

void BM_PhysicsStep1000Bodies(benchmark::State& state) {
  Pit pit(1000);
  for (int i = 0; i < 120; i++) pit.world->Update(60, false);  // let the pile form
  for (auto _ : state) pit.world->Update(60, false);
  state.counters["bodies"] = static_cast<double>(pit.world->m_world->GetBodyCount());
  state.counters["contacts"] = static_cast<double>(pit.world->m_world->GetContactCount());
}
BENCHMARK(BM_PhysicsStep1000Bodies)->Unit(benchmark::kMillisecond);

}  // namespace
