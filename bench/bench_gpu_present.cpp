// Present and frame copy of an empty 1366 x 768 frame (software renderer when
// that is what the machine has, e.g. llvmpipe under SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Linux/Window/WindowHandle.h"

static void BM_PresentEmptyFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  PlatformWindowHandle window{SDL_CreateWindow("bench", 0, 0, 1366, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)};
  g_GR.backBufferWidth = 1366;  // as the window creation leaves it
  g_GR.backBufferHeight = 768;
  if (!window.sdl || !GR_D3D_Init(&window, 1366, 768, 0) || g_GR.device->IsNull()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  g_Pacing.timingMethodSleep = true;  // present with interval 0, no own wait
  if (g_GR.swapChain->Width() != 1366 || g_GR.frameTarget->Desc().height != 768) {
    state.SkipWithError("unexpected frame size");
    return;
  }
  state.SetLabel(g_GR.device->RendererName());
  for (auto _ : state) {
    GR_BeginScene();
    GR_EndFrame(true);
  }
  // Make sure the last frame really finished before the clock stops.
  uint32_t pixel = 0;
  g_GR.context->ReadPixels(g_GR.backBuffer, 0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
  GR_Shutdown();
  g_GR = GR_DeviceState{};
  SDL_DestroyWindow(window.sdl);
}
BENCHMARK(BM_PresentEmptyFrame)->Unit(benchmark::kMicrosecond);
