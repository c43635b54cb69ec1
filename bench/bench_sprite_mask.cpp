// Precise collision of two 64x64 sprites, both rotated and overlapping in
// their boxes: one pair whose solid discs miss (the whole overlap is
// scanned) and one that hits. Counter: ns per test.
#include <benchmark/benchmark.h>

#include "Files/Collision/CollisionGeometry.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

// A 64x64 sprite, origin in the middle, solid inside a disc of radius 24.
void MakeDisc(CSprite* s) {
  s->m_width = s->m_height = 64;
  s->m_xOrigin = s->m_yOrigin = 32;
  s->m_frameCount = 1;
  s->m_bboxLeft = s->m_bboxTop = 0;
  s->m_bboxRight = s->m_bboxBottom = 63;
  s->m_masks = new SpriteMask[1];
  s->m_maskCount = 1;
  s->m_masks[0].size = 64 * 64;
  s->m_masks[0].bits = new uint8_t[64 * 64];
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 64; ++u) s->m_masks[0].bits[v * 64 + u] = (u - 32) * (u - 32) + (v - 32) * (v - 32) < 576;
  s->m_masksBuilt = true;
}

void Run(benchmark::State& state, int32_t otherX) {
  CSprite a, b;
  MakeDisc(&a);
  MakeDisc(&b);
  bool precise = false;
  const CollisionBox boxA = Collision_ComputeBox(a.CollisionData(), 100, 100, 1, 1, 30, &precise);
  const CollisionBox boxB =
      Collision_ComputeBox(b.CollisionData(), static_cast<float>(otherX), 100, 1.5f, 1.5f, 75, &precise);
  int64_t hits = 0;
  for (auto _ : state) {
    const bool hit = a.PreciseCollision(0, boxA, 100, 100, 1, 1, 30, &b, 0, boxB, otherX, 100, 1.5f, 1.5f, 75);
    benchmark::DoNotOptimize(hit);
    hits += hit;
  }
  state.counters["ns_per_test"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["hit"] = static_cast<double>(hits > 0);
}

void BM_PreciseRotatedMiss(benchmark::State& state) { Run(state, 165); }
void BM_PreciseRotatedHit(benchmark::State& state) { Run(state, 155); }

}  // namespace

BENCHMARK(BM_PreciseRotatedMiss);
BENCHMARK(BM_PreciseRotatedHit);
