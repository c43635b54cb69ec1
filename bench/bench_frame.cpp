// Frames per second of the frame step over an empty-logic room: 1,000 or
// 10,000 instances with begin-step, step and end-step events that do nothing
// (the per-event lists are built as at game start, so every event runs), no
// drawing; and the same room with every instance moving. The collector's
// share of a frame is reported as gc_us (its traversal time per frame).
#include <benchmark/benchmark.h>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/GC.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "bench/BenchRoom.h"

namespace {

int64_t g_ran = 0;
void EmptyLogic(CInstance*, CInstance*, RValue*, int32_t, RValue**) { g_ran++; }

// A compiled game of one empty event function.
CompiledCodeId s_id = {"tsl_Object_obj_empty_Step", 100000};
CompiledEventEntry s_events[2] = {{"tsl_Object_obj_empty_Step", &EmptyLogic, &s_id}, {nullptr, nullptr, nullptr}};
CompiledGameDescriptor s_game;

struct Room1000 {
  explicit Room1000(int count, bool moving) {
    ObjectRegistry_Init();
    InstanceTable_Init();
    // The object container keeps the room's instances alive across collections.
    GC_CreateGlobalObject(0);
    s_game = CompiledGameDescriptor{};
    s_game.eventCount = 1;
    s_game.events = s_events;
    CompiledGame_Attach(&s_game);
    auto* object = new CObject(0);
    object->SetName("obj_empty");
    ObjectRegistry_Insert(object);
    object->AddEvent(EVENT_STEP, 0, new CEvent(0, 0));
    object->AddEvent(EVENT_STEP, 1, new CEvent(0, 0));
    object->AddEvent(EVENT_STEP, 2, new CEvent(0, 0));
    Object_LinkParents();
    Object_RebuildEventLists();
    room = BenchRoom_Open();
    room->m_speed = 60;
    g_DrawEventEnabled = false;
    for (int i = 0; i < count; i++) {
      CInstance* inst = Command_InstanceCreate(0, static_cast<float>(i % 640), static_cast<float>(i / 640));
      if (moving) {
        inst->SetHSpeed(1.0f);
        inst->SetVSpeed(0.5f);
      }
    }
    Instance_ProcessDeferred();
  }
  ~Room1000() {
    g_RunRoom = nullptr;
    delete room;
    Instance_FreeDeferred();
    InstanceList_FreeSnapshots();
    InstanceTable_Free();
    Object_FreeEventLists();
    ObjectRegistry_Free();
    GC_EndGamePass();
    GC_Shutdown();
    CompiledGame_Detach();
    g_DrawEventEnabled = true;
  }
  CRoom* room;
};

void Frames(benchmark::State& state, bool moving) {
  const int count = static_cast<int>(state.range(0));
  Room1000 world(count, moving);
  g_ran = 0;
  double gcMicros = 0;
  for (auto _ : state) {
    Run_FrameStep();
    state.PauseTiming();
    GCStats stats;
    GC_GetStats(&stats);
    if (stats.collectedThisFrame) gcMicros += static_cast<double>(stats.traversalTime);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());  // items/s = frames per second
  const double frames = static_cast<double>(state.iterations());
  state.counters["events/frame"] = static_cast<double>(g_ran) / frames;
  state.counters["gc_us"] = gcMicros / frames;
  if (g_ran != static_cast<int64_t>(state.iterations()) * 3 * count) state.SkipWithError("not every step event ran");
}

void BM_FrameStep_EmptyLogic(benchmark::State& state) { Frames(state, false); }
void BM_FrameStep_Moving(benchmark::State& state) { Frames(state, true); }

BENCHMARK(BM_FrameStep_EmptyLogic)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStep_Moving)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

