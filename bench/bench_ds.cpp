// Ds lists and maps on the paths every asynchronous producer takes: list
// append and read, map insert and find (real and text keys), beside CHashMap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Files/Code/RefString.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

// Measures how fast Ds lists and maps store and return values, with the same work on CHashMap as
// the yardstick. Each map benchmark prepares its keys before the timed loop, and the generators
// are repeatable, so both kinds of map see identical data. The append and insert benchmarks build
// a fresh container in every iteration, while the read and find ones fill a single container
// beforehand and time the lookups alone. This initializer runs before main, so the memory manager
// is up before a benchmark creates a container.
const bool kInit = (MemoryManager_Init(), true);

// The mask keeps each value within 0 to 2147483647, so it is exact as a double and survives the
// later casts to int. Duplicates are not removed: 65536 draws from 2^31 values give about one
// equal pair on average.
std::vector<double> Keys(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<double> keys(static_cast<size_t>(n));
  for (double& k : keys) k = static_cast<double>(rng() & 0x7FFFFFFF);
  return keys;
}

std::vector<std::string> TextKeys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; i++) keys.push_back("key_" + std::to_string(i * 7919));
  return keys;
}

void BM_DsList_Append(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Built and destroyed inside the timed loop, so growing from empty is part of the cost per
    // item.
    CDS_List list;
    RValue v;
    for (int i = 0; i < n; i++) {
      RValue_SetReal(&v, i);
      list.Add(&v);
    }
    benchmark::DoNotOptimize(list.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsList_Read(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CDS_List list;
  RValue v;
  for (int i = 0; i < n; i++) {
    RValue_SetReal(&v, i);
    list.Add(&v);
  }
  for (auto _ : state) {
    double sum = 0;
    // The result is used without a null check, which relies on i staying below the n items added
    // above. For n = 1024 the sum is 523776, and handing it to DoNotOptimize keeps the reads from
    // being dropped.
    for (int i = 0; i < n; i++) sum += list.GetItem(i)->val;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsMap_InsertReal(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) {
    // The second benchmark argument is the bucket count: 1024 keys ask for four per bucket with
    // 256 buckets, and for one with 1024.
    CDS_Map map(static_cast<int32_t>(state.range(1)));
    RValue k, v;
    for (double key : keys) {
      RValue_SetReal(&k, key);
      RValue_SetReal(&v, key);
      map.Add(&k, &v);
    }
    benchmark::DoNotOptimize(map.Size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Half the lookups hit, half miss.
void BM_DsMap_FindReal(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)), 1);
  const auto misses = Keys(static_cast<int>(state.range(0)), 2);
  CDS_Map map(static_cast<int32_t>(state.range(1)));
  RValue k;
  for (double key : keys) {
    RValue_SetReal(&k, key);
    map.Add(&k, &k);
  }
  for (auto _ : state) {
    double sum = 0;
    for (size_t i = 0; i < keys.size(); i++) {
      // Even positions ask for an inserted key, odd ones for a draw from seed 2. Those draws are
      // not compared with the first set, so one may match by chance; the null test below copes
      // with either result.
      RValue_SetReal(&k, (i & 1) ? misses[i] : keys[i]);
      if (const DsMapEntry* e = map.Find(&k)) sum += e->value.val;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The text lookups of engine code (event maps are read by key name).
void BM_DsMap_FindText(benchmark::State& state) {
  const auto keys = TextKeys(static_cast<int>(state.range(0)));
  CDS_Map map;
  for (const std::string& key : keys) map.AddStringOrReal(key.c_str(), 1.0, nullptr);
  for (auto _ : state) {
    double sum = 0;
    // Asks for the same strings that were inserted, in the same order, so misses are not measured
    // here.
    for (const std::string& key : keys)
      if (const DsMapEntry* e = map.FindText(key.c_str())) sum += e->value.val;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CHashMap_InsertInt(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) {
    CHashMap<int, int> m(8);
    for (double k : keys) m.Insert(static_cast<int>(k), static_cast<int>(k));
    benchmark::DoNotOptimize(m.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CHashMap_FindInt(benchmark::State& state) {
  const auto keys = Keys(static_cast<int>(state.range(0)), 1);
  const auto misses = Keys(static_cast<int>(state.range(0)), 2);
  CHashMap<int, int> m(8);
  for (double k : keys) m.Insert(static_cast<int>(k), static_cast<int>(k));
  for (auto _ : state) {
    // A wide sum is needed: 32768 hits of up to 2147483647 can reach about 7e13, far beyond a
    // 32-bit int.
    long sum = 0;
    for (size_t i = 0; i < keys.size(); i++) {
      const int* v = m.Find(static_cast<int>((i & 1) ? misses[i] : keys[i]));
      if (v) sum += *v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CHashMap_FindText(benchmark::State& state) {
  const auto keys = TextKeys(static_cast<int>(state.range(0)));
  // The keys are raw pointers into the strings above, so that vector must stay unchanged and
  // outlive the map.
  CHashMap<const char*, int> m(8);
  for (const std::string& key : keys) m.Insert(key.c_str(), 1);
  for (auto _ : state) {
    long sum = 0;
    for (const std::string& key : keys)
      if (const int* v = m.Find(key.c_str())) sum += *v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DsList_Append)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_DsList_Read)->Arg(1024)->Arg(65536);
// The default 256 buckets, and a bucket count sized to the keys.
BENCHMARK(BM_DsMap_InsertReal)->Args({16, 256})->Args({1024, 256})->Args({1024, 1024})->Args({65536, 65536});
BENCHMARK(BM_DsMap_FindReal)->Args({16, 256})->Args({1024, 256})->Args({1024, 1024})->Args({65536, 65536});
// A default map of 256 buckets from a few keys to a million: the cost of a
// find stays flat once the map indexes its keys.
BENCHMARK(BM_DsMap_FindText)->Arg(8)->Arg(256)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_CHashMap_InsertInt)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_CHashMap_FindInt)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_CHashMap_FindText)->Arg(8)->Arg(256);
