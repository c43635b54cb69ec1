// Sprite drawing: the whole path of draw_sprite_ext's inner routine
// (Draw_SpriteExt: the table lookup, frame choice, culling against the view
// and the textured quad) and of draw_sprite's (Draw_Sprite), into the vertex
// batch with no device behind it; the same for sprites that the view culls;
// and draw_sprite_ext on the device (llvmpipe under
// SDL_VIDEODRIVER=offscreen) in whole presented frames: begin scene, clear,
// the draws, end of frame and present, flushed as a window's swap flushes.
// One frame of range(0) draws per iteration; counter: ns per draw. The
// device case runs in blocks of frames alternating with the plain reference
// (bench/PlainGLReference.h: instanced quads of the same size, scale and
// turn, on SDL2 and OpenGL 3.3 core): CPU and wall ms per frame, medians of
// the blocks, and ours over its ("x_plain_...").
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"
#include "bench/PeerReference.h"
#include "bench/PlainGLReference.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/Draw_Sprites.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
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

// The same draws as the plain reference makes them: 16 x 16 at the same
// places, scaled 1.5, turned alike (radians, the other way round as the
// engine's angles count counter-clockwise). The sprite's four frames are
// four textures, so every draw of ours changes texture: the reference's
// draws alternate its two textures, one draw call each, alike.
std::vector<plaingl::Sprite> PlainSprites(int count) {
  std::vector<plaingl::Sprite> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out[static_cast<size_t>(i)] = {static_cast<float>(i % 1000), static_cast<float>((i / 1000) % 760), 1.5f, 1.5f,
                                   -static_cast<float>(i & 15) * 20.0f * 3.14159265f / 180.0f, i & 1};
  return out;
}

// range(0) draws a frame; `outside` moves every one past the view's right
// side; `blocks` (on the device) makes each frame a whole presented frame.
template <bool kExt>
void RunFrames(benchmark::State& state, bool outside, peer::Blocks* blocks = nullptr) {
  const int32_t sprite = Sprite();
  View();
  const int count = static_cast<int>(state.range(0));
  const float shift = outside ? static_cast<float>(kWidth) + 200.0f : 0.0f;
  int64_t draws = 0;
  if (blocks) blocks->Begin();
  for (auto _ : state) {
    const int before = g_GRDrawCalls;
    if (blocks) {
      GR_BeginScene();
      GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
      View();
    }
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>(i % 1000) + shift, y = static_cast<float>((i / 1000) % 760);
      if constexpr (kExt)
        Draw_SpriteExt(nullptr, sprite, i & 3, x, y, 1.5f, 1.5f, static_cast<float>(i & 15) * 20.0f, 0x80C0FF,
                       0.8f);
      else
        Draw_Sprite(nullptr, sprite, i & 3, x, y);
    }
    if (blocks) {
      draws += g_GRDrawCalls;  // the scene's start reset the count
      GR_EndFrame(true);
      g_GR.context->Flush();  // as a window's swap does; an off-screen one does not
      blocks->Frame(state);
    } else {
      GR_FlushBatch();
      draws += g_GRDrawCalls - before;
      GR_EndFrameStats();
    }
  }
  if (blocks) blocks->End();
  state.counters["draws_per_frame"] =
      static_cast<double>(draws) / static_cast<double>(state.iterations() ? state.iterations() : 1);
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
  g_Pacing.timingMethodSleep = true;  // present with interval 0, no own wait
  Sprite();
  Sprite_InitTextures();  // the device start emptied the slot table, as at start-up
  const int count = static_cast<int>(state.range(0));
  static plaingl::Reference reference;
  const bool plain = reference.Start(kWidth, kHeight, 16, 16);
  const std::vector<plaingl::Sprite> list = PlainSprites(count);
  peer::Blocks blocks(
      5,
      [] {
        uint32_t pixel = 0;  // the frames so far finished
        g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &pixel);
        benchmark::DoNotOptimize(pixel);
      },
      [&](int n) {
        if (!plain) return;
        reference.Begin();
        for (int i = 0; i < n; ++i) reference.Frame(list.data(), count);
        (void)reference.ReadPixel();
        reference.End();
      });
  RunFrames<true>(state, false, &blocks);
  const double cpuMs = peer::Median(blocks.oursCpu), wallMs = peer::Median(blocks.oursWall);
  state.counters["cpu_ms_per_frame"] = cpuMs;
  state.counters["wall_ms_per_frame"] = wallMs;
  if (!plain) return;
  const double refCpu = peer::Median(blocks.peerCpu), refWall = peer::Median(blocks.peerWall);
  state.counters["plain_cpu_ms_per_frame"] = refCpu;
  state.counters["plain_wall_ms_per_frame"] = refWall;
  if (refCpu > 0) state.counters["x_plain_cpu_ms_per_frame"] = cpuMs / refCpu;
  if (refWall > 0) state.counters["x_plain_wall_ms_per_frame"] = wallMs / refWall;
}

}  // namespace

BENCHMARK(BM_DrawSpriteExt_Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSpriteExt_Culled)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSprite_Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSpriteExt_Device)->Arg(10000)->Unit(benchmark::kMillisecond);
