// Variable access as compiled event code does it: an own variable read and
// written through GetVarRef, a variable of another object read by object
// index, and a built-in variable read through its accessor.
#include <benchmark/benchmark.h>

#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Variable/Variable.h"
#include "bench/BenchRoom.h"

namespace {

constexpr int32_t kMoney = 100026;

struct World {
  World() {
    ObjectRegistry_Init();
    InstanceTable_Init();
    Variable_BuiltIn_Init();
    for (int32_t i = 0; i < 3; i++) {
      auto* o = new CObject(i);
      o->SetName(i == 0 ? "obj_textdisplay" : i == 1 ? "obj_line" : "obj_button");
      ObjectRegistry_Insert(o);
    }
    Object_LinkParents();
    room = BenchRoom_Open();
    for (int32_t i = 0; i < 20; i++) room->CreateInstance(static_cast<float>(i), 0, i % 3);
    line = room->CreateInstance(5, 5, 1);
    for (CInstance* inst = room->m_Active.first; inst; inst = inst->m_pNext)
      RValue_SetReal(inst->GetVarRef(kMoney), inst->m_id);
  }
  ~World() {
    BenchRoom_Close(room);
    Variable_BuiltIn_Clear();
  }
  CRoom* room;
  CInstance* line;
};

// money += 1 on self.
void BM_OwnVariableReadWrite(benchmark::State& state) {
  World world;
  CInstance* self = world.line;
  const RValue one = RValue_MakeReal(1);
  for (auto _ : state) {
    RValue* ref = self->GetVarRef(kMoney);
    *ref += one;
    benchmark::DoNotOptimize(ref);
  }
}
BENCHMARK(BM_OwnVariableReadWrite);

// obj_line.money read from another object's event.
void BM_ReadByObjectIndex(benchmark::State& state) {
  World world;
  RValue out;
  RValue_Init(&out);
  for (auto _ : state) {
    Variable_GetValue(1, kMoney, VARIABLE_NO_INDEX, &out, false, false);
    benchmark::DoNotOptimize(out.val);
  }
  RValue_Free(&out);
}
BENCHMARK(BM_ReadByObjectIndex);

// x read through the built-in table.
void BM_BuiltinVariableRead(benchmark::State& state) {
  World world;
  const int32_t id = Variable_BuiltIn_Find(state.range(0) ? "view_camera" : "x");
  const int32_t index = state.range(0) ? 0 : VARIABLE_NO_INDEX;
  RValue out;
  RValue_Init(&out);
  for (auto _ : state) {
    Variable_GetValueOfObject(world.line, id, index, &out, false, false);
    benchmark::DoNotOptimize(out.val);
  }
  RValue_Free(&out);
}
BENCHMARK(BM_BuiltinVariableRead)->Arg(0)->Arg(1);

}  // namespace
