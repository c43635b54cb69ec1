// The collision phase over 2,000 moving instances of an object that collides
// with itself, against a brute-force all-pairs reference doing the same
// exact tests and events; and the bare tree with 2,000 moving boxes against
// a brute-force box scan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Files/Code/CompiledGame.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Collision/RTree.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "bench/BenchRoom.h"
#include "bench/PeerReference.h"

namespace {

constexpr int kInstances = 2000;
// Square room of 3000 x 3000 for 2,000 instances with 32x32 masks; other
// counts get a room of the same density, so that the work per instance
// stays the same and the times show how the phase grows with the count.
float RoomSide(int count) { return 3000.0f * std::sqrt(static_cast<float>(count) / 2000.0f); }

int64_t g_events = 0;
void Counting(CInstance*, CInstance*, RValue*, int32_t, RValue**) { g_events++; }

CompiledEventEntry g_eventTable[] = {
    {"tsl_Object_ball_Collision_ball", &Counting, nullptr},
    {nullptr, nullptr, nullptr},
};
CompiledGameDescriptor g_game;

struct World {
  explicit World(int count = kInstances) : side(RoomSide(count)) {
    g_game = CompiledGameDescriptor{};
    g_game.eventCount = 1;
    g_game.events = g_eventTable;
    CompiledGame_Attach(&g_game);
    ObjectRegistry_Init();
    InstanceTable_Init();
    // One 32 x 32 sprite, origin in the middle, box-level collisions.
    Sprite_Clear();
    CSprite* s = Sprite_Data(Sprite_AddEmpty());
    s->m_width = s->m_height = 32;
    s->m_bboxRight = s->m_bboxBottom = 31;
    s->m_xOrigin = s->m_yOrigin = 16;
    s->m_frameCount = 1;
    s->m_precise = false;
    auto* o = new CObject(0);
    o->SetName("ball");
    o->m_spriteIndex = 0;
    o->m_flags |= OBJECT_FLAG_COLLISIONS;
    ObjectRegistry_Insert(o);
    o->AddEvent(EVENT_COLLISION, 0, new CEvent(0, 0));
    Object_LinkParents();
    room = BenchRoom_Open();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, side), speed(-4, 4);
    for (int i = 0; i < count; i++) {
      CInstance* inst = room->CreateInstance(pos(rng), pos(rng), 0);
      inst->m_hspeed = speed(rng);
      inst->m_vspeed = speed(rng);
      all.push_back(inst);
    }
  }
  ~World() {
    g_RunRoom = nullptr;
    delete room;
    CollisionTree_Free();
    Instance_FreeDeferred();
    InstanceList_FreeSnapshots();
    InstanceTable_Free();
    ObjectRegistry_Free();
    Sprite_Clear();
    CompiledGame_Detach();
  }
  // One frame of motion: every instance moves by its speed, bouncing off the walls.
  void Move() {
    for (CInstance* inst : all) {
      float x = inst->m_x + inst->m_hspeed, y = inst->m_y + inst->m_vspeed;
      if (x < 0 || x > side) inst->m_hspeed = -inst->m_hspeed;
      if (y < 0 || y > side) inst->m_vspeed = -inst->m_vspeed;
      inst->m_xprevious = inst->m_x;
      inst->m_yprevious = inst->m_y;
      inst->SetPosition(x, y);
    }
  }
  float side;
  CRoom* room;
  std::vector<CInstance*> all;
};

// Frames of the collision phase; the counter ns_per_nlogn is the process CPU
// time per frame divided by n log2 n (nanoseconds): it stays flat when the
// phase grows as n log n.
void BM_CollisionPhase(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World w(n);
  Collision_ProcessEvents();
  int64_t frames = 0;
  g_events = 0;
  const double started = peer::ProcessCpuMs();
  for (auto _ : state) {
    w.Move();
    Collision_ProcessEvents();
    frames++;
  }
  const double ns = (peer::ProcessCpuMs() - started) * 1e6;
  state.counters["events/frame"] = static_cast<double>(g_events) / static_cast<double>(frames);
  state.counters["tree depth"] = g_CollisionTree->RootLevel();
  state.counters["ns_per_nlogn"] = ns / static_cast<double>(frames) / (n * std::log2(static_cast<double>(n)));
}
BENCHMARK(BM_CollisionPhase)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Reference: every pair tested each frame with the same exact test and events.
void BM_BruteForcePhase(benchmark::State& state) {
  World w;
  int64_t frames = 0;
  g_events = 0;
  for (auto _ : state) {
    w.Move();
    for (CInstance* inst : w.all) inst->ComputeBoundingBox(false);
    const size_t n = w.all.size();
    for (size_t i = 0; i < n; i++) {
      CInstance* a = w.all[i];
      for (size_t j = i + 1; j < n; j++) {
        CInstance* b = w.all[j];
        if (b->m_bboxLeft > a->m_bboxRight || b->m_bboxRight < a->m_bboxLeft || b->m_bboxTop > a->m_bboxBottom ||
            b->m_bboxBottom < a->m_bboxTop)
          continue;
        if (!a->CollisionInstance(b, true, false)) continue;
        Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
        Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
      }
    }
    frames++;
  }
  state.counters["events/frame"] = static_cast<double>(g_events) / static_cast<double>(frames);
}
BENCHMARK(BM_BruteForcePhase)->Unit(benchmark::kMicrosecond);

// The bare tree: 2,000 boxes move every frame (remove and insert), then each
// is searched; against scanning every box for every box.
struct Boxes {
  Boxes() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(0, 3000), speed(-4, 4);
    for (int i = 0; i < kInstances; i++) {
      int x = pos(rng), y = pos(rng);
      rects.push_back(CCollisionTree::Rect{x, y, x + 31, y + 31});
      velocity.push_back({speed(rng), speed(rng)});
    }
  }
  void Step(int i) {
    CCollisionTree::Rect& r = rects[static_cast<size_t>(i)];
    auto& v = velocity[static_cast<size_t>(i)];
    if (r.minX + v.first < 0 || r.minX + v.first > 3000) v.first = -v.first;
    if (r.minY + v.second < 0 || r.minY + v.second > 3000) v.second = -v.second;
    r.minX += v.first;
    r.maxX += v.first;
    r.minY += v.second;
    r.maxY += v.second;
  }
  std::vector<CCollisionTree::Rect> rects;
  std::vector<std::pair<int, int>> velocity;
};

CInstance* Data(int i) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(i + 1) * 16); }

void BM_TreeMoveAndSearch(benchmark::State& state) {
  Boxes boxes;
  CCollisionTree tree;
  for (int i = 0; i < kInstances; i++) tree.Insert(boxes.rects[static_cast<size_t>(i)], Data(i));
  int64_t hits = 0, frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInstances; i++) {
      tree.Remove(boxes.rects[static_cast<size_t>(i)], Data(i));
      boxes.Step(i);
      tree.Insert(boxes.rects[static_cast<size_t>(i)], Data(i));
    }
    for (int i = 0; i < kInstances; i++) hits += tree.Search(boxes.rects[static_cast<size_t>(i)], nullptr, nullptr);
    frames++;
  }
  state.counters["hits/frame"] = static_cast<double>(hits) / static_cast<double>(frames);
}
BENCHMARK(BM_TreeMoveAndSearch)->Unit(benchmark::kMicrosecond);

void BM_BruteForceBoxes(benchmark::State& state) {
  Boxes boxes;
  int64_t hits = 0, frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInstances; i++) boxes.Step(i);
    for (const auto& a : boxes.rects)
      for (const auto& b : boxes.rects) hits += CCollisionTree::Overlap(a, b) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    frames++;
  }
  state.counters["hits/frame"] = static_cast<double>(hits) / static_cast<double>(frames);
}
BENCHMARK(BM_BruteForceBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
