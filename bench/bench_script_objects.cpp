// The script object library's hot paths: a named property read and write on
// objects of 8 and 64 properties (the read through the prototype's getter
// rules, the write through the attribute rules), and a call of a native
// function object through the library's call path.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/RValue.h"
#include "Files/Javascript/Javascript_Call.h"
#include "Files/Javascript/Javascript_Object.h"

namespace {

// An object with n assigned properties p0 .. p(n-1); the names are kept.
QBObjectBase* ObjectWith(int n, std::vector<std::string>* names) {
  QBObjectBase* o = JS_NewPlainObjectRaw();
  for (int i = 0; i < n; ++i) {
    names->push_back("p" + std::to_string(i));
    RValue v = RValue_MakeReal(i);
    v.flags = PROPERTY_ASSIGNED;
    JS_DefineOwnProperty(o, names->back().c_str(), &v, false);
  }
  return o;
}

void BM_PropertyGet(benchmark::State& state) {
  std::vector<std::string> names;
  QBObjectBase* o = ObjectWith(int(state.range(0)), &names);
  const char* name = names[names.size() / 2].c_str();
  for (auto _ : state) {
    RValue v;
    RValue_Init(&v);
    JS_GetPropertyValue(o, &v, name);
    benchmark::DoNotOptimize(v);
  }
  GC_FreeAllObjects();
}
BENCHMARK(BM_PropertyGet)->Arg(8)->Arg(64);

void BM_PropertySet(benchmark::State& state) {
  std::vector<std::string> names;
  QBObjectBase* o = ObjectWith(int(state.range(0)), &names);
  const char* name = names[names.size() / 2].c_str();
  RValue v = RValue_MakeReal(0);
  for (auto _ : state) {
    v.val += 1;
    benchmark::DoNotOptimize(JS_PutProperty(o, &v, name, false));
  }
  GC_FreeAllObjects();
}
BENCHMARK(BM_PropertySet)->Arg(8)->Arg(64);

void Twice(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, argc > 0 ? args[0].val * 2 : 0);
}

void BM_CallNativeFunction(benchmark::State& state) {
  QBObjectBase* self = JS_NewPlainObjectRaw();
  RValue f;
  JS_SetObject(&f, JS_NewCFunction(&Twice, 1, false));
  RValue argument = RValue_MakeReal(21);
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    benchmark::DoNotOptimize(JS_Call(self, &result, &f, 1, &argument));
    benchmark::DoNotOptimize(result);
  }
  GC_FreeAllObjects();
}
BENCHMARK(BM_CallNativeFunction);

}  // namespace
