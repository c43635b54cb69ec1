// CHashMap insert and find against std::unordered_map (items_per_second is
// keys inserted or looked up per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

const bool kInit = (MemoryManager_Init(), true);

std::vector<int> Keys(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int> keys(static_cast<size_t>(n));
  for (int& k : keys) k = static_cast<int>(rng() & 0x7FFFFFFF);
  return keys;
}

// Inserts into fresh maps, construction included; the maps are destroyed
// with the timer stopped, so that the figure is the inserts' alone. Each
// iteration fills enough maps for 64K keys, which keeps the cost of stopping
// the timer small against the work.
template <typename Map, typename InsertFn>
void Inserts(benchmark::State& state, InsertFn insert) {
  auto keys = Keys(static_cast<int>(state.range(0)), 1);
  const int n = static_cast<int>(state.range(0));
  const int perIteration = n >= 65536 ? 1 : 65536 / n;
  std::vector<Map*> maps(static_cast<size_t>(perIteration));
  for (auto _ : state) {
    for (Map*& m : maps) {
      m = new Map();
      for (int k : keys) insert(*m, k);
      benchmark::DoNotOptimize(m);
    }
    state.PauseTiming();
    for (Map* m : maps) delete m;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * perIteration * n);
}

struct CHashMapIntInt : CHashMap<int, int> {
  CHashMapIntInt() : CHashMap<int, int>(8) {}
};

void BM_CHashMap_Insert(benchmark::State& state) {
  Inserts<CHashMapIntInt>(state, [](CHashMapIntInt& m, int k) { m.Insert(k, k); });
}

void BM_StdUnorderedMap_Insert(benchmark::State& state) {
  Inserts<std::unordered_map<int, int>>(state, [](std::unordered_map<int, int>& m, int k) { m[k] = k; });
}

// Half the lookups hit, half miss.
void BM_CHashMap_Find(benchmark::State& state) {
  auto keys = Keys(static_cast<int>(state.range(0)), 1);
  auto misses = Keys(static_cast<int>(state.range(0)), 2);
  CHashMap<int, int> m(8);
  for (int k : keys) m.Insert(k, k);
  for (auto _ : state) {
    long sum = 0;
    for (size_t i = 0; i < keys.size(); i++) {
      const int* v = m.Find((i & 1) ? misses[i] : keys[i]);
      if (v) sum += *v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMap_Find(benchmark::State& state) {
  auto keys = Keys(static_cast<int>(state.range(0)), 1);
  auto misses = Keys(static_cast<int>(state.range(0)), 2);
  std::unordered_map<int, int> m;
  for (int k : keys) m[k] = k;
  for (auto _ : state) {
    long sum = 0;
    for (size_t i = 0; i < keys.size(); i++) {
      auto it = m.find((i & 1) ? misses[i] : keys[i]);
      if (it != m.end()) sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_CHashMap_Insert)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StdUnorderedMap_Insert)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_CHashMap_Find)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StdUnorderedMap_Find)->Arg(64)->Arg(4096)->Arg(65536);
