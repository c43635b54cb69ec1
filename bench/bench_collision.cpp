// The collision phase over 1,000 to 100,000 moving instances of an object
// that collides with itself, beside a plain uniform-grid program doing the
// same exact tests and events, and at 2,000 against a brute-force all-pairs
// reference; and the bare tree with 2,000 moving boxes against a brute-force
// box scan.
#include <benchmark/benchmark.h>

#include <algorithm>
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
  state.counters["ns_per_n"] = ns / static_cast<double>(frames) / n;
}
BENCHMARK(BM_CollisionPhase)->Arg(1000)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The plain program beside the phase: the same moving instances, boxes and
// exact tests and events, with the broad phase a uniform grid of 64-pixel
// cells rebuilt every frame (each pair tested once, in the cell of the
// overlap's top-left corner). Its ns_per_n stays flat when it grows as n.
void BM_GridReferencePhase(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World w(n);
  constexpr int kCell = 64;
  const int cells = static_cast<int>(w.side) / kCell + 3;
  std::vector<int32_t> head(static_cast<size_t>(cells) * static_cast<size_t>(cells));
  std::vector<int32_t> next;
  std::vector<std::pair<int32_t, int32_t>> entries;  // instance, next entry
  auto cellOf = [&](int32_t v) { return std::min(std::max(v / kCell + 1, 0), cells - 1); };
  int64_t frames = 0;
  g_events = 0;
  const double started = peer::ProcessCpuMs();
  for (auto _ : state) {
    w.Move();
    for (CInstance* inst : w.all) inst->ComputeBoundingBox(false);
    std::fill(head.begin(), head.end(), -1);
    entries.clear();
    for (size_t i = 0; i < w.all.size(); i++) {
      const CInstance* a = w.all[i];
      for (int cy = cellOf(a->m_bboxTop); cy <= cellOf(a->m_bboxBottom); cy++)
        for (int cx = cellOf(a->m_bboxLeft); cx <= cellOf(a->m_bboxRight); cx++) {
          int32_t& h = head[static_cast<size_t>(cy) * static_cast<size_t>(cells) + static_cast<size_t>(cx)];
          entries.push_back({static_cast<int32_t>(i), h});
          h = static_cast<int32_t>(entries.size() - 1);
        }
    }
    for (size_t i = 0; i < w.all.size(); i++) {
      CInstance* a = w.all[i];
      for (int cy = cellOf(a->m_bboxTop); cy <= cellOf(a->m_bboxBottom); cy++)
        for (int cx = cellOf(a->m_bboxLeft); cx <= cellOf(a->m_bboxRight); cx++) {
          for (int32_t e = head[static_cast<size_t>(cy) * static_cast<size_t>(cells) + static_cast<size_t>(cx)]; e >= 0;
               e = entries[static_cast<size_t>(e)].second) {
            const size_t j = static_cast<size_t>(entries[static_cast<size_t>(e)].first);
            if (j <= i) continue;
            CInstance* b = w.all[j];
            if (b->m_bboxLeft > a->m_bboxRight || b->m_bboxRight < a->m_bboxLeft || b->m_bboxTop > a->m_bboxBottom ||
                b->m_bboxBottom < a->m_bboxTop)
              continue;
            // Once: in the cell of the overlap's top-left corner.
            const int32_t ox = std::max(a->m_bboxLeft, b->m_bboxLeft), oy = std::max(a->m_bboxTop, b->m_bboxTop);
            if (cellOf(ox) != cx || cellOf(oy) != cy) continue;
            if (!a->CollisionInstance(b, true, false)) continue;
            Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
            Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
          }
        }
    }
    frames++;
  }
  const double ns = (peer::ProcessCpuMs() - started) * 1e6;
  state.counters["events/frame"] = static_cast<double>(g_events) / static_cast<double>(frames);
  state.counters["ns_per_n"] = ns / static_cast<double>(frames) / n;
}
BENCHMARK(BM_GridReferencePhase)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
