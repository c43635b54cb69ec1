// Whole-frame CPU time of a room of sprite instances (no events; each drawn
// with its sprite) on the device (llvmpipe under SDL_VIDEODRIVER=offscreen):
// the frame step with the draw phase on and off, so the drawing cost per
// instance is the difference. Counter: microseconds per frame per 1,000
// instances. A tilemap case times the drawing of the cells of a 100 x 100
// map of 16-pixel tiles a 640 x 480 view can show.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Code/GC.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "bench/BenchRoom.h"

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
    room = BenchRoom_Open();
    room->m_speed = 60;
    g_DrawEventEnabled = draw;
    const int32_t sprite = Sprite();
    for (int i = 0; i < count; i++) {
      CInstance* inst = Command_InstanceCreate(0, static_cast<float>(i % 624), static_cast<float>((i / 624) % 464));
      inst->SetSpriteIndex(sprite);
      inst->m_instFlags |= INSTANCE_FLAG_VISIBLE;
    }
    Instance_ProcessDeferred();
  }
  ~SpriteRoom() {
    BenchRoom_Close(room);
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

// A tile set of 8 x 8 tiles of 16 pixels with a border of 2, one frame each.
int32_t TileSet() {
  static int32_t index = -1;
  static uint32_t table[65];
  if (index >= 0) return index;
  index = Background_AddEmpty();
  CBackground* ts = Background_Data(index);
  ts->CreateColour(8 * 20, 8 * 20, 0xFFFFFF, true);
  ts->m_tileWidth = ts->m_tileHeight = 16;
  ts->m_borderX = ts->m_borderY = 2;
  ts->m_tileColumns = 8;
  ts->m_framesPerTile = 1;
  ts->m_tileCount = 64;
  for (uint32_t i = 0; i < 65; ++i) table[i] = i;
  ts->m_tileTable = reinterpret_cast<const uint8_t*>(table);
  return index;
}

// With `submit` the batch is drawn each time (the device's rasterising
// included); without, the written vertices are discarded, so only the cost
// of visiting the cells and writing their quads is timed.
void TilemapCase(benchmark::State& state, bool submit) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  GR_SetViewArea(0, 0, kWidth, kHeight, 0);
  CLayer layer;
  CLayerTilemapElement map;
  map.m_tileSet = TileSet();
  std::vector<uint32_t> cells(100 * 100);
  // Every tile index, with a mirror, flip or turn on some cells.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint32_t>(1 + i % 63) | ((i % 7) == 0 ? 1u << 28 : 0u) |
                                                     ((i % 11) == 0 ? 1u << 30 : 0u);
  map.m_cells = cells.data();
  map.m_width = map.m_height = 100;
  const VisibleArea area{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    Tilemap_Draw(area, &layer, &map, 0, 0, 0);
    if (submit) {
      GR_FlushBatch();
      GR_EndFrameStats();
    } else {
      GR_ReturnVerts(g_GRBatch.count);
    }
  }
  map.m_cells = nullptr;
  TilesetTexCoords tc;
  Tileset_GetTexCoords(Background_Data(map.m_tileSet), &tc);
  state.counters["direct"] = tc.simple ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * 41 * 31);
}
void BM_Tilemap_Draw(benchmark::State& state) { TilemapCase(state, true); }
void BM_Tilemap_WriteOnly(benchmark::State& state) { TilemapCase(state, false); }
BENCHMARK(BM_Tilemap_Draw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tilemap_WriteOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RoomFrame_Drawn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomFrame_NoDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
