// Collector benchmarks: small object allocation, and a full collection of N
// live objects.
#include <benchmark/benchmark.h>

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/GCInternal.h"
#include "Files/Code/QBObject.h"

namespace {

QBObjectBase* Global() {
  static QBObjectBase* global = [] {
    g_GCMultithreadRequested = false;
    return GC_CreateGlobalObject(16);
  }();
  return global;
}

// Allocation of a plain struct with one member (written by slot id, as
// compiled code does); garbage is collected every 4096 objects, so most
// allocations come from the free list, as in a game.
void BM_AllocSmallObject(benchmark::State& state) {
  QBObjectBase* global = Global();
  const int id = QBObject_FindAllocSlotId("x");
  (void)global;
  int n = 0;
  for (auto _ : state) {
    QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue* slot = o->GetSlot(id);
    slot->val = 1.0;
    slot->kind = VALUE_REAL;
    benchmark::DoNotOptimize(o);
    if (++n == 4096) {
      n = 0;
      GC_Frame(0);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllocSmallObject);

// A full (generation 3) collection over N live structs held by one array in
// the global object; nothing is freed.
void BM_FullCollection(benchmark::State& state) {
  QBObjectBase* global = Global();
  const int n = static_cast<int>(state.range(0));
  RefDynamicArrayOfRValue* array = Array_Create();
  RValue holder;
  holder.pArray = array;
  holder.flags = 0;
  holder.kind = VALUE_ARRAY;
  global->AddRValue("live", &holder, 0);
  Array_DecRef(array);
  RValue* live = global->FindValue("live");
  for (int i = 0; i < n; i++) {
    QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    o->AddReal("x", i, 0);
    RValue v;
    v.pObj = o;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    Array_SetValue(live, &v, i);
  }
  GC_CollectAll();
  for (auto _ : state) GC_Collect(3, 0, false);
  state.SetItemsProcessed(state.iterations() * n);
  global->AddReal("live", 0, 0);
  GC_CollectAll();
  GC_CollectAll();
}
BENCHMARK(BM_FullCollection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
