// Whole-frame CPU time of a room of sprite instances (no events; each drawn
// with its sprite) on the device (llvmpipe under SDL_VIDEODRIVER=offscreen):
// the frame step with the draw phase on and off, so the drawing cost per
// instance is the difference. Counter: microseconds per frame per 1,000
// instances.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/GC.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Deferred.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
bool StartDevice() {
  if (!BenchDevice_Start(kWidth, kHeight)) return false;
  GR_SetViewPort(0, 0, kWidth, kHeight);
  return true;
}

int32_t Sprite() {
  static int32_t index = -1;
  if (index >= 0) return index;
  index = Sprite_AddEmpty();
  std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
  SpriteLoadOptions o;
  o.frameCount = 1;
  Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 16, o);
  return index;
}

struct SpriteRoom {
  SpriteRoom(int count, bool draw) {
    ObjectRegistry_Init();
    InstanceTable_Init();
    GC_CreateGlobalObject(0);
    auto* object = new CObject(0);
    object->SetName("obj_sprite");
    ObjectRegistry_Insert(object);
    Object_LinkParents();
    room = new CRoom();
    room->m_speed = 60;
    g_RunRoom = room;
    g_NewRoom = -1;
    g_DrawEventEnabled = draw;
    g_LastInstanceId = INSTANCE_ID_FIRST - 1;
    const int32_t sprite = Sprite();
    for (int i = 0; i < count; i++) {
      CInstance* inst = Command_InstanceCreate(0, static_cast<float>(i % 624), static_cast<float>((i / 624) % 464));
      inst->SetSpriteIndex(sprite);
      inst->m_instFlags |= INSTANCE_FLAG_VISIBLE;
    }
    Run_ProcessDeferred();
  }
  ~SpriteRoom() {
    g_RunRoom = nullptr;
    delete room;
    Run_FreeDeferred();
    InstanceList_FreeSnapshots();
    InstanceTable_Free();
    ObjectRegistry_Free();
    GC_EndGamePass();
    GC_Shutdown();
    g_DrawEventEnabled = true;
  }
  CRoom* room;
};

void Frames(benchmark::State& state, bool draw) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  SpriteRoom world(static_cast<int>(state.range(0)), draw);
  for (auto _ : state) {
    Run_FrameStep();
    GR_EndFrameStats();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RoomFrame_Drawn(benchmark::State& state) { Frames(state, true); }
void BM_RoomFrame_NoDraw(benchmark::State& state) { Frames(state, false); }

BENCHMARK(BM_RoomFrame_Drawn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomFrame_NoDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
