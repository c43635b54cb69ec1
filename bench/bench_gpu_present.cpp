// Present and frame copy of an empty frame at 1366 x 768 and 800 x 600
// (software renderer when that is what the machine has, e.g. llvmpipe under
// SDL_VIDEODRIVER=offscreen). Each frame is what an empty room costs the
// device layer: begin scene, a clear of the frame target, end frame and
// present. cpu_ms_per_frame is the CPU time of the whole process (the
// renderer's own threads included) per frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <cstdlib>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Linux/Window/WindowHandle.h"

namespace {

double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_PresentEmptyFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  GPUDevice::PrepareWindowPixelFormat();
  PlatformWindowHandle window{SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)};
  g_GR.backBufferWidth = w;  // as the window creation leaves it
  g_GR.backBufferHeight = h;
  if (!window.sdl || !GR_D3D_Init(&window, w, h, 0) || g_GR.device->IsNull()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  g_Pacing.timingMethodSleep = true;  // present with interval 0, no own wait
  if (g_GR.swapChain->Width() != static_cast<uint32_t>(w) || g_GR.frameTarget->Desc().height != static_cast<uint32_t>(h)) {
    state.SkipWithError("unexpected frame size");
    return;
  }
  state.SetLabel(g_GR.device->RendererName());
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    GR_BeginScene();
    GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
    GR_EndFrame(true);
  }
  // Make sure the last frame really finished before the clock stops.
  uint32_t pixel = 0;
  g_GR.context->ReadPixels(g_GR.backBuffer, 0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
  state.counters["cpu_ms_per_frame"] = (ProcessCpuMs() - cpuStart) / static_cast<double>(state.iterations());
  GR_Shutdown();
  g_GR = GR_DeviceState{};
  SDL_DestroyWindow(window.sdl);
}

}  // namespace

BENCHMARK(BM_PresentEmptyFrame)->Args({1366, 768})->Args({800, 600})->Unit(benchmark::kMicrosecond);
