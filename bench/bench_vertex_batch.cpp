// The vertex batch: whole frames of textured sprites (six vertices of the
// 24-byte layout each), one frame per iteration, on the device (llvmpipe
// under SDL_VIDEODRIVER=offscreen): begin scene, clear, the sprites, end of
// frame and present, as a room's frame does, so that every frame binds its
// textures again; and the batch alone, without a device. Counters: ns per
// sprite, draw calls and texture binds per frame, and (on the device) the
// CPU time of the whole process per frame, the renderer's threads included.
// Beside them, the whole textured-quad path of a scaled, turned, tinted sprite
// frame (a page entry drawn as draw_sprite_ext draws it): ns per quad.
// The whole frames are also drawn by a plain reference in the same run
// (bench/PlainGLReference.h: instanced quads on SDL2 and OpenGL 3.3 core),
// in blocks of frames alternating with ours: its CPU and wall ms per frame
// ("plain_...") and ours over its ("x_plain_..."), medians of the blocks.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"
#include "bench/PeerReference.h"
#include "bench/PlainGLReference.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"

namespace {

bool StartDevice() {
  if (!BenchDevice_Start(1024, 768)) return false;
  GR_SetViewPort(0, 0, 1024, 768);
  GR_SetViewArea(0, 0, 1024, 768, 0);
  g_Pacing.timingMethodSleep = true;  // present with interval 0, no own wait
  GR_SetBlendMode(0);                  // the normal blend a frame draws with (as the reference does)
  return true;
}

// Two small device textures; a change of texture splits the batch and binds.
GR_D3DTexture* Texture(int i) {
  static GR_D3DTexture* textures[2] = {};
  if (!textures[i]) {
    const uint32_t pixels[16] = {i ? 0xFF0000FFu : 0xFFFFFFFFu};
    textures[i] = GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(pixels), 4, 4, nullptr);
  }
  return textures[i];
}

inline void Sprite(GR_D3DTexture* tex, float x, float y) {
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, tex, 24, 6));
  const uint32_t c = 0xFFFFFFFFu;
  v[0] = {0, 0, c, x, y, 0};
  v[1] = {1, 0, c, x + 8, y, 0};
  v[2] = {1, 1, c, x + 8, y + 8, 0};
  v[3] = {1, 1, c, x + 8, y + 8, 0};
  v[4] = {0, 1, c, x, y + 8, 0};
  v[5] = {0, 0, c, x, y, 0};
}

// The sprites of the whole-frame case, as the plain reference draws them:
// 8 x 8 at the same places, unscaled and unturned, the same texture runs.
std::vector<plaingl::Sprite> PlainSprites(int sprites, int run) {
  std::vector<plaingl::Sprite> out(static_cast<size_t>(sprites));
  for (int i = 0; i < sprites; ++i)
    out[static_cast<size_t>(i)] = {static_cast<float>(i % 1000), static_cast<float>((i / 1000) % 760), 1, 1, 0,
                                   run ? (i / run) & 1 : 0};
  return out;
}

plaingl::Reference& Plain() {
  static plaingl::Reference reference;
  return reference;
}

// range(0): sprites per frame; range(1): sprites per texture run (0: one texture).
// With present set, each frame is a whole frame on the device, and blocks of
// our frames alternate with as many frames of the plain reference (outside
// the benchmark's own time): each block ends when its last frame is
// finished; the figures are the medians of the blocks' CPU ms (the whole
// process, renderer threads included) and wall ms per frame.
void RunFrames(benchmark::State& state, bool present) {
  const int sprites = static_cast<int>(state.range(0));
  const int run = static_cast<int>(state.range(1));
  plaingl::Reference& ref = Plain();
  const bool plain = present && ref.Start(1024, 768, 8, 8);
  const std::vector<plaingl::Sprite> list = PlainSprites(sprites, run);
  bool plainDrew = true;
  if (plain) {
    ref.Begin();
    for (int i = 0; i < 3; ++i) ref.Frame(list.data(), sprites);
    (void)ref.ReadPixel();  // the warm-up finished
    ref.End();
  }
  int64_t draws = 0, binds = 0;
  peer::Blocks blocks(
      5,
      [] {
        uint32_t pixel = 0;
        g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &pixel);
        benchmark::DoNotOptimize(pixel);
      },
      [&](int n) {
        if (!plain) return;
        ref.Begin();
        for (int i = 0; i < n; ++i) ref.Frame(list.data(), sprites);
        plainDrew = plainDrew && (run != 0 || ref.ReadPixel() == 0xFFFFFFFFu);
        ref.End();
      });
  blocks.Begin();
  for (auto _ : state) {
    const int before = g_GRDrawCalls, bindsBefore = g_GRTextureBinds;
    if (present) {
      GR_BeginScene();
      GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
    }
    for (int i = 0; i < sprites; ++i) {
      GR_D3DTexture* tex = Texture(run ? (i / run) & 1 : 0);
      Sprite(tex, static_cast<float>(i % 1000), static_cast<float>((i / 1000) % 760));
    }
    if (present) {
      GR_EndFrame(true);
      // A real window's swap flushes; an off-screen one does not, so the flush
      // is made here as the plain reference makes it: every frame is drawn.
      g_GR.context->Flush();
    } else {
      GR_FlushBatch();
      GR_EndFrameStats();
    }
    // A scene's start resets the counters, so a whole frame's are what they hold now.
    draws += present ? g_GRDrawCalls : g_GRDrawCalls - before;
    binds += present ? g_GRTextureBinds : g_GRTextureBinds - bindsBefore;
    if (present) blocks.Frame(state);
  }
  if (present) blocks.End();
  const double frames = static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.SetItemsProcessed(state.iterations() * sprites);
  state.counters["ns_per_sprite"] = benchmark::Counter(
      static_cast<double>(sprites) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["draws_per_frame"] = static_cast<double>(draws) / frames;
  state.counters["binds_per_frame"] = static_cast<double>(binds) / frames;
  if (!present) return;
  const double cpuMs = peer::Median(blocks.oursCpu), wallMs = peer::Median(blocks.oursWall);
  state.counters["cpu_ms_per_frame"] = cpuMs;
  state.counters["wall_ms_per_frame"] = wallMs;
  if (!plain || !plainDrew) {
    state.SetLabel(plain ? "the plain reference drew nothing" : "no plain reference");
    return;
  }
  const double refCpu = peer::Median(blocks.peerCpu), refWall = peer::Median(blocks.peerWall);
  state.counters["plain_cpu_ms_per_frame"] = refCpu;
  state.counters["plain_wall_ms_per_frame"] = refWall;
  if (refCpu > 0) state.counters["x_plain_cpu_ms_per_frame"] = cpuMs / refCpu;
  if (refWall > 0) state.counters["x_plain_wall_ms_per_frame"] = wallMs / refWall;
}

// The plain reference alone (its figures, for profiling it on its own).
void BM_BatchSprites_PlainGL(benchmark::State& state) {
  if (!StartDevice()) {  // the same video set-up and renderer as the engine's case
    state.SkipWithError("no OpenGL device");
    return;
  }
  plaingl::Reference& ref = Plain();
  if (!ref.Start(1024, 768, 8, 8)) {
    state.SkipWithError("no plain reference");
    return;
  }
  const int sprites = static_cast<int>(state.range(0));
  const std::vector<plaingl::Sprite> list = PlainSprites(sprites, static_cast<int>(state.range(1)));
  ref.Begin();
  const double cpuStart = peer::ProcessCpuMs();
  for (auto _ : state) ref.Frame(list.data(), sprites);
  const double frames = static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.counters["cpu_ms_per_frame"] = (peer::ProcessCpuMs() - cpuStart) / frames;
  const uint32_t pixel = ref.ReadPixel();
  ref.End();
  if (pixel != 0xFFFFFFFFu && state.range(1) == 0) state.SkipWithError("the sprites did not reach the frame");
  state.SetItemsProcessed(state.iterations() * sprites);
}

void BM_BatchSprites_Device(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  state.SetLabel(g_GR.device->RendererName());
  RunFrames(state, true);
  uint32_t pixel = 0;  // the last frame finished before the clock stops
  g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &pixel);
  if (pixel != 0xFFFFFFFFu && state.range(1) == 0) state.SkipWithError("the sprites did not reach the frame");
  benchmark::DoNotOptimize(pixel);
}

// The batch alone: reservations, merging and flush bookkeeping without a
// device (nothing is copied or drawn).
void BM_BatchSprites_NoDevice(benchmark::State& state) {
  GPUContext* context = g_GR.context;
  g_GR.context = nullptr;
  RunFrames(state, false);
  g_GR.context = context;
}

// Sprite frames through the textured-quad routine: a trimmed 16 x 16 frame of
// a 64 x 64 page, scaled 1.5, turned by a different angle each, tinted, at
// alpha 0.8. range(0): quads per frame.
void RunSpriteExtFrames(benchmark::State& state) {
  const int quads = static_cast<int>(state.range(0));
  std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  const int slot = GR_Texture_CreateFromPixels(64, 64, reinterpret_cast<const uint8_t*>(pixels.data()),
                                               static_cast<uint32_t>(pixels.size() * 4));
  TPageEntry entry{16, 16, 14, 15, 1, 0, 14, 15, 16, 16, static_cast<int16_t>(slot)};
  int64_t draws = 0;
  for (auto _ : state) {
    const int before = g_GRDrawCalls;
    for (int i = 0; i < quads; ++i)
      GR_TPE_Draw(&entry, 8, 8, static_cast<float>(i % 1000), static_cast<float>((i / 1000) % 760), 1.5f, 1.5f,
                  0.25f + static_cast<float>(i & 15) * 0.1f, 0x80C0FF, 0.8f);
    GR_FlushBatch();
    GR_EndFrameStats();
    draws += g_GRDrawCalls - before;
  }
  GR_Texture_Free(slot);
  state.SetItemsProcessed(state.iterations() * quads);
  state.counters["ns_per_quad"] = benchmark::Counter(
      static_cast<double>(quads) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["draws_per_frame"] =
      static_cast<double>(draws) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}

void BM_SpriteExtQuads_Device(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  state.SetLabel(g_GR.device->RendererName());
  RunSpriteExtFrames(state);
  uint32_t pixel = 0;
  g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

// The quads into the batch alone (nothing copied to a device or drawn).
void BM_SpriteExtQuads_NoDevice(benchmark::State& state) {
  GPUContext* context = g_GR.context;
  g_GR.context = nullptr;
  RunSpriteExtFrames(state);
  g_GR.context = context;
}

}  // namespace

// Sprites per frame x sprites per texture run (0: all one texture, 1: a new
// texture every sprite, 100: every hundred sprites).
BENCHMARK(BM_BatchSprites_Device)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 100, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSprites_PlainGL)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 100, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSprites_NoDevice)
    ->ArgsProduct({{10000, 100000}, {0, 100, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteExtQuads_Device)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteExtQuads_NoDevice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
