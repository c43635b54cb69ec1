// Sprite drawing: the whole path of draw_sprite_ext's inner routine
// (Draw_SpriteExt: the table lookup, frame choice, culling against the view
// and the textured quad) and of draw_sprite's (Draw_Sprite), into the vertex
// batch with no device behind it; the same for sprites that the view culls;
// and draw_sprite_ext on the device (llvmpipe under
// SDL_VIDEODRIVER=offscreen). One frame of range(0) draws per iteration;
// counter: ns per draw.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
bool StartDevice() {
  if (!BenchDevice_Start(kWidth, kHeight)) return false;
  GR_SetViewPort(0, 0, kWidth, kHeight);
  return true;
}

// A run-time sprite of four 16 x 16 frames, origin in the middle (made once).
int32_t Sprite() {
  static int32_t index = -1;
  if (index >= 0) return index;
  index = Sprite_AddEmpty();
  std::vector<uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
  SpriteLoadOptions o;
  o.frameCount = 4;
  o.xOrigin = o.yOrigin = 8;
  Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 64, 16, o);
  return index;
}

void View() {
  GR_SetViewArea(0, 0, kWidth, kHeight, 0);
  GR_InvalidateCullRect();
}

// range(0) draws a frame; `outside` moves every one past the view's right side.
template <bool kExt>
void RunFrames(benchmark::State& state, bool outside) {
  const int32_t sprite = Sprite();
  View();
  const int count = static_cast<int>(state.range(0));
  const float shift = outside ? static_cast<float>(kWidth) + 200.0f : 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>(i % 1000) + shift, y = static_cast<float>((i / 1000) % 760);
      if constexpr (kExt)
        Draw_SpriteExt(nullptr, sprite, i & 3, x, y, 1.5f, 1.5f, static_cast<float>(i & 15) * 20.0f, 0x80C0FF,
                       0.8f);
      else
        Draw_Sprite(nullptr, sprite, i & 3, x, y);
    }
    GR_FlushBatch();
    GR_EndFrameStats();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_draw"] = benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Into the batch alone (nothing is copied to a device or drawn).
template <bool kExt>
void BatchOnly(benchmark::State& state, bool outside) {
  GPUContext* context = g_GR.context;
  g_GR.context = nullptr;
  RunFrames<kExt>(state, outside);
  g_GR.context = context;
}

void BM_DrawSpriteExt_Batch(benchmark::State& state) { BatchOnly<true>(state, false); }
void BM_DrawSpriteExt_Culled(benchmark::State& state) { BatchOnly<true>(state, true); }
void BM_DrawSprite_Batch(benchmark::State& state) { BatchOnly<false>(state, false); }

void BM_DrawSpriteExt_Device(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  state.SetLabel(g_GR.device->RendererName());
  Sprite();
  Sprite_InitTextures();  // the device start emptied the slot table, as at start-up
  RunFrames<true>(state, false);
  uint32_t pixel = 0;  // the last frame finished before the clock stops
  g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

}  // namespace

BENCHMARK(BM_DrawSpriteExt_Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSpriteExt_Culled)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSprite_Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSpriteExt_Device)->Arg(10000)->Unit(benchmark::kMillisecond);
