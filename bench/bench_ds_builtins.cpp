// The grid accessors as compiled code calls them, checked and in release mode
// (unchecked), and json_encode / json_decode of a map of 100 entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_Json.h"
#include "Platform/MemoryManager.h"

namespace {

// Times built-in functions called through the function table, and the conversion of a map to and
// from JSON text. GridAccess rebuilds the table and a grid for each run, then calls the setter and
// getter by id, while the JSON benchmarks share the map made by MapOf100. Each run ends with
// DS_FreeAll, so its structures do not pile up for the next one.
const bool kInit = (MemoryManager_Init(), true);

int32_t Row(const char* name) {
  int32_t id = -1;
  Code_Function_Find(name, &id);
  return id;
}

void GridAccess(benchmark::State& state, bool checked) {
  Function_Free();
  DS_RegisterFunctions();
  SetReleaseMode(checked);
  const int32_t grid = DS_CreateGrid(64, 64);
  // The ids must be looked up after DS_RegisterFunctions, and again in each run, because the table
  // was just rebuilt.
  const int32_t get = Row("ds_grid_get"), set = Row("ds_grid_set");
  RValue args[4] = {RValue_MakeReal(grid), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(1.5)};
  RValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
  RValue result;
  RValue_SetUndefined(&result);
  int i = 0;
  for (auto _ : state) {
    // Changing args in place is enough, since pointers refers to it. The pair walks all 4096 cells
    // before repeating: i = 70 gives 6 and 1.
    args[1].val = i & 63;
    args[2].val = (i >> 6) & 63;
    Function_CallBuiltin(nullptr, nullptr, &result, 4, set, pointers);
    Function_CallBuiltin(nullptr, nullptr, &result, 3, get, pointers);
    benchmark::DoNotOptimize(result.val);
    i++;
  }
  state.SetItemsProcessed(state.iterations() * 2);
  // Puts the mode back to true whichever variant ran, so the unchecked run's false does not carry
  // over.
  SetReleaseMode(true);
  DS_FreeAll();
  Function_Free();
}

void BM_DsGrid_SetGet_Checked(benchmark::State& state) { GridAccess(state, true); }
void BM_DsGrid_SetGet_Unchecked(benchmark::State& state) { GridAccess(state, false); }

int32_t MapOf100() {
  const int32_t map = DsMap_Create();
  for (int i = 0; i < 100; i++) {
    const std::string key = "key_" + std::to_string(i);
    // Odd entries hold numbers, such as 3.75 for key_3, and even ones text, so both value kinds
    // are converted.
    if (i % 2)
      DsMap_AddDouble(map, key.c_str(), i * 1.25);
    else
      DsMap_AddString(map, key.c_str(), "a short text value");
  }
  return map;
}

void BM_Json_Encode100(benchmark::State& state) {
  const int32_t map = MapOf100();
  for (auto _ : state) benchmark::DoNotOptimize(Json_EncodeIndex(map));
  DS_FreeAll();
}

void BM_Json_Decode100(benchmark::State& state) {
  const int32_t map = MapOf100();
  const std::string text = Json_EncodeIndex(map);
  // Each decode creates a new map, so it is destroyed at once; that cost is part of the figure.
  for (auto _ : state) DsMap_Destroy(Json_Decode(text.c_str()));
  DS_FreeAll();
}

}  // namespace

BENCHMARK(BM_DsGrid_SetGet_Checked);
BENCHMARK(BM_DsGrid_SetGet_Unchecked);
BENCHMARK(BM_Json_Encode100);
BENCHMARK(BM_Json_Decode100);
