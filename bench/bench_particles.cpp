// Particle systems: one frame's update of range(0) particles (life, motion
// with gravity and wiggles, colour and alpha over life), the draw of them as
// built-in shapes into the vertex batch, and both together; the batch alone
// (no device) and on the device (llvmpipe under SDL_VIDEODRIVER=offscreen).
// Counter: ns per particle per frame.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Particle/Particle_Main.h"
#include "Platform/Random.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A system of `count` particles that live through the whole run: two types,
// one additive, in runs of 64 so that the blend changes now and then.
int32_t MakeSystem(int64_t count) {
  Particle_Init();
  Random_SetSeed(1);
  const int32_t ps = ParticleSystem_Create(-1, true);
  const int32_t types[2] = {ParticleType_Create(), ParticleType_Create()};
  for (int32_t t : types) {
    ParticleType_SetShape(t, t == types[0] ? PT_SHAPE_DISK : PT_SHAPE_SPARK);
    ParticleType_SetLife(t, 1000000000, 1000000000);
    ParticleType_SetSize(t, 0.1f, 0.3f, 0, 0.05f);
    ParticleType_SetSpeed(t, 0.5f, 2, 0, 0.2f);
    ParticleType_SetDirection(t, 0, 360, 0.5f, 5);
    ParticleType_SetOrientation(t, 0, 360, 2, 0, false);
    ParticleType_SetGravity(t, 0.01f, 270);
    ParticleType_SetColour2(t, 0x2080FF, 0xFF8020);
    ParticleType_SetAlpha3(t, 1, 0.8f, 0.2f);
  }
  ParticleType_SetBlend(types[1], true);
  for (int64_t i = 0; i < count; i += 64)
    ParticleSystem_CreateParticles(ps, static_cast<float>(i % kWidth), static_cast<float>((i / kWidth) % kHeight),
                                   types[(i / 64) & 1], static_cast<int32_t>(count - i < 64 ? count - i : 64));
  return ps;
}

void Finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_particle"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool StartDevice() {
  if (!BenchDevice_Start(kWidth, kHeight)) return false;
  GR_SetViewPort(0, 0, kWidth, kHeight);
  GR_SetViewArea(0, 0, kWidth, kHeight, 0);
  BuiltinImages_Init(BuiltinImages_Blob());
  Particle_InitShapes();
  return true;
}

void BM_ParticleUpdate(benchmark::State& state) {
  const int32_t ps = MakeSystem(state.range(0));
  for (auto _ : state) ParticleSystem_Update(ps);
  Finish(state);
}

// Update and draw of each frame; `device` false writes into the batch only.
void UpdateAndDraw(benchmark::State& state, bool device, bool update) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  state.SetLabel(device ? g_GR.device->RendererName() : "batch only");
  const int32_t ps = MakeSystem(state.range(0));
  GPUContext* context = g_GR.context;
  if (!device) g_GR.context = nullptr;
  for (auto _ : state) {
    if (update) ParticleSystem_Update(ps);
    ParticleSystem_Draw(ps);
    GR_FlushBatch();
    GR_EndFrameStats();
  }
  g_GR.context = context;
  if (device) {
    uint32_t pixel = 0;  // the last frame finished before the clock stops
    g_GR.context->ReadPixels(g_GR.frameTarget, 0, 0, 1, 1, &pixel);
    benchmark::DoNotOptimize(pixel);
  }
  Finish(state);
}

void BM_ParticleDraw_Batch(benchmark::State& state) { UpdateAndDraw(state, false, false); }
void BM_ParticleUpdateDraw_Batch(benchmark::State& state) { UpdateAndDraw(state, false, true); }
void BM_ParticleUpdateDraw_Device(benchmark::State& state) { UpdateAndDraw(state, true, true); }

}  // namespace

BENCHMARK(BM_ParticleUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleDraw_Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleUpdateDraw_Batch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleUpdateDraw_Device)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
