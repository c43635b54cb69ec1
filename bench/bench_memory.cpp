// Pool allocator against the runtime library's malloc, for pooled sizes, the
// 16384-byte pool and heap-block sizes; and the small pooled sizes on four
// threads at once (items_per_second is then the sum over the threads).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

const bool kInit = (MemoryManager_Init(), true);

// Alloc/free pairs of one size.
void BM_Manager_AllocFree(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = MEM_ALLOC(size);
    benchmark::DoNotOptimize(p);
    MEM_FREE(p);
  }
}

void BM_Malloc_AllocFree(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

// Many live blocks: 1024 allocations, then 1024 frees.
void BM_Manager_Batch(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(1024);
  for (auto _ : state) {
    for (void*& p : blocks) p = MEM_ALLOC(size);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) MEM_FREE(p);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}

void BM_Malloc_Batch(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> blocks(1024);
  for (auto _ : state) {
    for (void*& p : blocks) p = std::malloc(size);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int s : {8, 16, 64, 256, 512, 1024, 16384, 65536}) b->Arg(s);
}

// The small pooled sizes on four threads.
void ThreadSizes(benchmark::internal::Benchmark* b) {
  for (int s : {16, 32, 64, 128}) b->Arg(s);
  b->Threads(4)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Manager_AllocFree)->Apply(Sizes);
BENCHMARK(BM_Malloc_AllocFree)->Apply(Sizes);
BENCHMARK(BM_Manager_Batch)->Apply(Sizes);
BENCHMARK(BM_Malloc_Batch)->Apply(Sizes);
BENCHMARK(BM_Manager_AllocFree)->Apply(ThreadSizes);
BENCHMARK(BM_Malloc_AllocFree)->Apply(ThreadSizes);
BENCHMARK(BM_Manager_Batch)->Apply(ThreadSizes);
BENCHMARK(BM_Malloc_Batch)->Apply(ThreadSizes);
