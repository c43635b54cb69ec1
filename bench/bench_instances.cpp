// Instance creation and destruction, and one event dispatched to every instance.
#include <benchmark/benchmark.h>

#include "Files/Code/CompiledGame.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "bench/BenchRoom.h"

namespace {

int64_t g_ran = 0;
// Adds the low bit of the id, so each call costs a load and a store, and the total handed to
// DoNotOptimize keeps the work observable. The total is not reset between runs and is no event
// count.
void Counting(CInstance* self, CInstance*, RValue*, int32_t, RValue**) { g_ran += self->m_id & 1; }

// The row positions 0, 1 and 2 are the first arguments of the CEvent objects made in World, so
// reordering the rows means changing those too. eventCount is 3, which leaves out the closing null
// row.
CompiledEventEntry g_events[] = {
    {"tsl_Object_parent_Create_0", &Counting, nullptr},
    {"tsl_Object_parent_Destroy_0", &Counting, nullptr},
    {"tsl_Object_child_Step_0", &Counting, nullptr},
    {nullptr, nullptr, nullptr},
};
CompiledGameDescriptor g_game;

struct World {
  World() {
    g_game = CompiledGameDescriptor{};
    g_game.eventCount = 3;
    g_game.events = g_events;
    CompiledGame_Attach(&g_game);
    ObjectRegistry_Init();
    InstanceTable_Init();
    auto* parent = new CObject(0);
    parent->SetName("parent");
    ObjectRegistry_Insert(parent);
    auto* child = new CObject(1);
    child->SetName("child");
    // The child has only a Step event of its own; Create and Destroy are on object 0, so this
    // index must be set before Object_LinkParents runs.
    child->m_parentIndex = 0;
    ObjectRegistry_Insert(child);
    parent->AddEvent(EVENT_CREATE, 0, new CEvent(0, 0));
    parent->AddEvent(EVENT_DESTROY, 0, new CEvent(1, 0));
    child->AddEvent(EVENT_STEP, 0, new CEvent(2, 1));
    Object_LinkParents();
    room = BenchRoom_Open();
  }
  ~World() {
    BenchRoom_Close(room);
    CompiledGame_Detach();
  }
  CRoom* room;
};

constexpr int kInstances = 10000;

// Argument: the number of distinct depths (1: every instance at one depth).
void BM_CreateDestroy10000(benchmark::State& state) {
  World world;
  const int depths = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < kInstances; i++)
      Command_InstanceCreateDepth(1, static_cast<float>(i), 0, i % depths, nullptr);
    // m_pNext is read after the destroy call, so the walk relies on a destroyed instance staying
    // allocated and linked until the two calls below.
    for (CInstance* inst = world.room->m_Active.first; inst; inst = inst->m_pNext) Command_InstanceDestroy(inst);
    Instance_ProcessDeferred();
    // Ends the iteration with the list compacted, so that the next one does not walk this one's
    // instances.
    world.room->RemoveDeletedInstances();
  }
  // One item is a creation together with its destruction.
  state.SetItemsProcessed(state.iterations() * kInstances);
  benchmark::DoNotOptimize(g_ran);
}
BENCHMARK(BM_CreateDestroy10000)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_PerformEventAll10000(benchmark::State& state) {
  World world;
  // Made before the timed loop; i % 7 spreads the instances over depths 0 to 6, e.g. instance 9
  // gets depth 2.
  for (int i = 0; i < kInstances; i++) Command_InstanceCreateDepth(1, static_cast<float>(i), 0, i % 7, nullptr);
  for (auto _ : state) Perform_Event_All(EVENT_STEP, 0);
  state.SetItemsProcessed(state.iterations() * kInstances);
  benchmark::DoNotOptimize(g_ran);
}
BENCHMARK(BM_PerformEventAll10000)->Unit(benchmark::kMicrosecond);

}  // namespace
