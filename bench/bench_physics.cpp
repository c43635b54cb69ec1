// The physics world's frame step with 1,000 dynamic boxes piling up in a
// walled pit: library sub-step, copy-back to instances, contact recording and
// dispatch. The peer is the same scene stepped by Box2D alone: every body
// and fixture of our world copied, once it is made and in the same order,
// into a world of the library's own (the default contact filter, no listener
// of ours), stepped with the same sub-steps and iterations. Both pile for 120
// frames, then run in alternating blocks of frames on the process CPU clock;
// x_box2d is our median block over the library's median block, and
// bodies_apart counts the bodies whose places differ between the two worlds
// at the end (0: both ran the same simulation).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <vector>

#include "bench/PeerReference.h"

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

// A copy of a library world's bodies and fixtures in a world of its own,
// made in the order they were made in ours (the library lists them newest
// first), so that both worlds find their pairs in the same order and run the
// same simulation.
b2World* CopyWorld(b2World* from) {
  auto* to = new b2World(from->GetGravity());
  std::vector<b2Body*> bodies;
  for (b2Body* b = from->GetBodyList(); b; b = b->GetNext()) bodies.push_back(b);
  for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
    b2Body* b = *body;
    b2BodyDef bd;
    bd.type = b->GetType();
    bd.position = b->GetPosition();
    bd.angle = b->GetAngle();
    bd.linearVelocity = b->GetLinearVelocity();
    bd.angularVelocity = b->GetAngularVelocity();
    bd.linearDamping = b->GetLinearDamping();
    bd.angularDamping = b->GetAngularDamping();
    bd.allowSleep = b->IsSleepingAllowed();
    bd.awake = b->IsAwake();
    bd.fixedRotation = b->IsFixedRotation();
    bd.bullet = b->IsBullet();
    bd.gravityScale = b->GetGravityScale();
    b2Body* copy = to->CreateBody(&bd);
    std::vector<b2Fixture*> fixtures;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
    for (auto fixture = fixtures.rbegin(); fixture != fixtures.rend(); ++fixture) {
      const b2Fixture* f = *fixture;
      b2FixtureDef fd;
      fd.shape = f->GetShape();
      fd.friction = f->GetFriction();
      fd.restitution = f->GetRestitution();
      fd.density = f->GetDensity();
      fd.isSensor = f->IsSensor();
      copy->CreateFixture(&fd);
    }
  }
  return to;
}

// The bodies of the two worlds (listed in the same order) that stand apart.
int BodiesApart(b2World* ours, b2World* library) {
  int apart = 0;
  for (b2Body *a = ours->GetBodyList(), *b = library->GetBodyList(); a && b; a = a->GetNext(), b = b->GetNext())
    apart += a->GetPosition().x != b->GetPosition().x || a->GetPosition().y != b->GetPosition().y ||
             a->GetAngle() != b->GetAngle() || a->IsAwake() != b->IsAwake();
  return apart;
}

// One frame of the library alone: our world's sub-steps.
void LibraryFrame(b2World* world, int32_t updateSpeed, int32_t stepsPerSecond, int32_t iterations) {
  const float dt = 1.0f / static_cast<float>(updateSpeed);
  for (float n = static_cast<float>(updateSpeed) / static_cast<float>(stepsPerSecond); n > 0; n -= 1.0f)
    world->Step(n > 1.0f ? dt : n * dt, iterations, iterations);
  world->ClearForces();
}

void BM_PhysicsStep1000Bodies(benchmark::State& state) {
  constexpr int kBlock = 10;  // frames per block of each side
  Pit pit(1000);
  b2World* library = CopyWorld(pit.world->m_world);
  const int32_t speed = pit.world->m_updateSpeed, iterations = pit.world->m_iterations;
  for (int i = 0; i < 120; i++) {  // let the piles form
    pit.world->Update(60, false);
    LibraryFrame(library, speed, 60, iterations);
  }
  std::vector<double> ours, theirs;
  int frame = 0;
  double blockStart = peer::ProcessCpuMs();
  for (auto _ : state) {
    pit.world->Update(60, false);
    if (++frame % kBlock != 0) continue;
    const double oursEnd = peer::ProcessCpuMs();
    ours.push_back((oursEnd - blockStart) / kBlock);
    state.PauseTiming();
    const double libraryStart = peer::ProcessCpuMs();
    for (int i = 0; i < kBlock; ++i) LibraryFrame(library, speed, 60, iterations);
    theirs.push_back((peer::ProcessCpuMs() - libraryStart) / kBlock);
    state.ResumeTiming();
    blockStart = peer::ProcessCpuMs();
  }
  // The library's world catches up with the frames of a block left unfinished.
  for (int i = 0; i < frame % kBlock; ++i) LibraryFrame(library, speed, 60, iterations);
  state.counters["bodies"] = static_cast<double>(pit.world->m_world->GetBodyCount());
  state.counters["contacts"] = static_cast<double>(pit.world->m_world->GetContactCount());
  state.counters["box2d_contacts"] = static_cast<double>(library->GetContactCount());
  // 0 when the two worlds ran the very same simulation.
  state.counters["bodies_apart"] = BodiesApart(pit.world->m_world, library);
  if (!ours.empty()) {
    const double mine = peer::Median(ours), ref = peer::Median(theirs);
    state.counters["cpu_ms_per_frame"] = mine;
    state.counters["box2d_cpu_ms_per_frame"] = ref;
    if (ref > 0) state.counters["x_box2d"] = mine / ref;
  }
  delete library;
}
BENCHMARK(BM_PhysicsStep1000Bodies)->Unit(benchmark::kMillisecond);

}  // namespace
