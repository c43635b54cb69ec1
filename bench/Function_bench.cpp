// The built-in call path of compiled code: one call per statement that uses a built-in.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Code/Function.h"

namespace {

// Adds up args as one contiguous array, while the benchmark below hands the call an array of
// pointers. With argc 0 the result is a real 0.
void Sum(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double s = 0;
  for (int32_t i = 0; i < argc; ++i) s += args[i].val;
  result->val = s;
  result->kind = VALUE_REAL;
}

void BM_CallBuiltin(benchmark::State& state) {
  Function_Free();
  for (int i = 0; i < 1000; ++i) Function_Add("filler", &Sum, -1);
  Function_Add("sum", &Sum, -1);
  // Sum was added last, so its index is the count less one: 1000 after 1000 fillers in an emptied
  // table.
  const int32_t index = Function_GetCount() - 1;
  const int argc = int(state.range(0));
  // Sized up front, since growing it later would move the elements and leave the stored pointers
  // dangling.
  std::vector<RValue> values(static_cast<size_t>(argc));
  std::vector<RValue*> pointers;
  for (int i = 0; i < argc; ++i) {
    values[i].val = i;
    values[i].kind = VALUE_REAL;
    pointers.push_back(&values[i]);
  }
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  for (auto _ : state) {
    Function_CallBuiltin(nullptr, nullptr, &result, argc, index, pointers.data());
    benchmark::DoNotOptimize(result.val);
  }
  Function_Free();
}
BENCHMARK(BM_CallBuiltin)->Arg(0)->Arg(2)->Arg(8)->Arg(32);

void BM_FindBuiltinByName(benchmark::State& state) {
  Function_Free();
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("builtin_" + std::to_string(i));
  // The strings in names outlive the table's use here, whether or not it copies them.
  for (const std::string& n : names) Function_Add(n.c_str(), &Sum, -1);
  int32_t id = -1;
  for (auto _ : state) {
    // The last name added, so a front-to-back scan would pass 2999 others first.
    Code_Function_Find("builtin_2999", &id);
    benchmark::DoNotOptimize(id);
  }
  Function_Free();
}
BENCHMARK(BM_FindBuiltinByName);

}  // namespace
