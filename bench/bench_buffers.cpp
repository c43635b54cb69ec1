// Typed buffer access on the paths games take every frame: writes and reads
// of u8, u32, f64 and strings (standard buffers aligned 1 and 4, the fast
// buffer's bytes), and the memory stream's typed records. Each benchmark
// moves `range(0)` values per iteration; the figure to read is ns per value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// The comma operator runs MemoryManager_Init and stores true, so the memory manager is up during
// static initialisation, before main starts any benchmark that allocates.
const bool kInit = (MemoryManager_Init(), true);

constexpr int kValues = 4096;

// Call this after the timed loop, when iterations() holds the final count. kIsRate divides the
// values by the elapsed seconds and kInvert flips the result to seconds per value: 1,000
// iterations of 4,096 values in 0.02048 s give 5e-9, or 5 ns.
void PerValue(benchmark::State& state) {
  state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <int32_t Type>
void BM_Buffer_Write(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int32_t alignment = static_cast<int32_t>(state.range(1));
  // Eight bytes per value is enough for each registered case: an f64 fills them, while a u8
  // aligned to 4 advances by at most 4. The buffer is fixed, so a wider type or alignment needs a
  // larger factor here.
  Buffer_Standard b(n * 8, BUFFER_FIXED, alignment);
  RValue v = RValue_MakeReal(123);
  for (auto _ : state) {
    // Each pass overwrites the same bytes; without the rewind the second pass would start where
    // the first ended.
    b.Seek(BUFFER_SEEK_START, 0);
    for (int i = 0; i < n; ++i) b.Write(Type, &v);
    benchmark::DoNotOptimize(b.m_pData);
  }
  PerValue(state);
}

template <int32_t Type>
void BM_Buffer_Read(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int32_t alignment = static_cast<int32_t>(state.range(1));
  Buffer_Standard b(n * 8, BUFFER_FIXED, alignment);
  RValue v = RValue_MakeReal(123);
  // The fill stays outside the timed loop, so only the reads are measured. 123 fits every type
  // used, u8 included.
  for (int i = 0; i < n; ++i) b.Write(Type, &v);
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    b.Seek(BUFFER_SEEK_START, 0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      b.Read(Type, &out);
      sum += RValue_ToReal(&out);
    }
    // Using the sum keeps the compiler from dropping the conversions and additions.
    benchmark::DoNotOptimize(sum);
  }
  PerValue(state);
}

void BM_Buffer_WriteString(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The buffer starts empty, so the first pass also pays for growth; later passes write the same
  // 14-character strings over the same range.
  Buffer_Standard b(0, BUFFER_GROW, 1);
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, "player_name_42");
  for (auto _ : state) {
    b.Seek(BUFFER_SEEK_START, 0);
    for (int i = 0; i < n; ++i) b.Write(BUFFER_STRING, &v);
    benchmark::DoNotOptimize(b.m_pData);
  }
  RValue_Free(&v);
  PerValue(state);
}

void BM_Buffer_ReadString(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Buffer_Standard b(0, BUFFER_GROW, 1);
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, "player_name_42");
  for (int i = 0; i < n; ++i) b.Write(BUFFER_STRING, &v);
  // The string is needed only for the fill, so it is released before timing starts.
  RValue_Free(&v);
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    b.Seek(BUFFER_SEEK_START, 0);
    for (int i = 0; i < n; ++i) b.Read(BUFFER_STRING, &out);
    benchmark::DoNotOptimize(out.pRefString);
  }
  RValue_Free(&out);
  PerValue(state);
}

void BM_BufferFast_Bytes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // One byte per value at alignment 1: n writes fill the buffer exactly, and the seek between the
  // loops lets the reads start over.
  Buffer_Fast b(n, 1);
  RValue v = RValue_MakeReal(7);
  RValue out;
  RValue_SetUndefined(&out);
  for (auto _ : state) {
    b.Seek(BUFFER_SEEK_START, 0);
    for (int i = 0; i < n; ++i) b.Write(BUFFER_U8, &v);
    b.Seek(BUFFER_SEEK_START, 0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      b.Read(BUFFER_U8, &out);
      sum += out.val;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
  // Each value is written once and read once, so an iteration counts 2 * 4,096 = 8,192 accesses.
  // PerValue would count only half of them.
  state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0) * 2,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Stream_Records(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A new stream is built in every iteration, so its construction, growth and destruction are
    // part of the figure.
    CStream s;
    for (int i = 0; i < n; ++i) {
      s.WriteInt32(i);
      s.WriteDouble(i * 0.5);
    }
    s.SetPosition(0);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += s.ReadInteger() + s.ReadDouble();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
  // A record is an int32 and a double, each written and read back: four accesses, or 16,384 per
  // iteration for 4,096 records.
  state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0) * 4,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The arguments are the value count and the alignment. The f64 cases below pair 1 with 8, the
// type's own size, instead of 4.
BENCHMARK(BM_Buffer_Write<BUFFER_U8>)->Args({kValues, 1})->Args({kValues, 4});
BENCHMARK(BM_Buffer_Write<BUFFER_U32>)->Args({kValues, 1})->Args({kValues, 4});
BENCHMARK(BM_Buffer_Write<BUFFER_F64>)->Args({kValues, 1})->Args({kValues, 8});
BENCHMARK(BM_Buffer_Read<BUFFER_U8>)->Args({kValues, 1})->Args({kValues, 4});
BENCHMARK(BM_Buffer_Read<BUFFER_U32>)->Args({kValues, 1})->Args({kValues, 4});
BENCHMARK(BM_Buffer_Read<BUFFER_F64>)->Args({kValues, 1})->Args({kValues, 8});
BENCHMARK(BM_Buffer_WriteString)->Arg(kValues);
BENCHMARK(BM_Buffer_ReadString)->Arg(kValues);
BENCHMARK(BM_BufferFast_Bytes)->Arg(kValues);
BENCHMARK(BM_Stream_Records)->Arg(kValues);

}  // namespace
