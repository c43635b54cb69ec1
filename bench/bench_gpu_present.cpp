// Present and frame copy of an empty frame at 1366 x 768 and 800 x 600
// (software renderer when that is what the machine has, e.g. llvmpipe under
// SDL_VIDEODRIVER=offscreen). Each frame is what an empty room costs the
// device layer: begin scene, a clear of the frame target, end frame and
// present. cpu_ms_per_frame is the CPU time of the whole process (the
// renderer's own threads included) per frame.
//
// The reference is a plain program on the same video driver, renderer and
// thread setting, in the same process: its own window and OpenGL 3.3 core
// context, and per frame glClearColor, glClear and SDL_GL_SwapWindow, nothing
// else (plain_cpu_ms). The two run in alternating blocks of frames so that
// the machine's load falls on both alike; x_plain_ratio is our median block
// cost over the plain program's median block cost.
//
// An off-screen window's swap hands nothing to the renderer, so there neither
// program has its clear carried out until the final read-back. The "flushed"
// rows (third argument 1) add a glFlush after each frame of both programs, as
// a window system's swap does: there every frame is really drawn, and the
// renderer's own cost of drawing it (its worker threads) is in both figures.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_FramePacing.h"
#include "Linux/Window/WindowHandle.h"
#include "bench/PeerReference.h"

namespace {

// The plain program: a window, a GL 3.3 core context, clear and swap.
class PlainProgram {
 public:
  bool Open(int w, int h) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("plain", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) return false;
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context || SDL_GL_MakeCurrent(m_window, m_context) != 0) return false;
    m_clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    m_clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    m_readPixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
    m_flush = reinterpret_cast<FlushFn>(SDL_GL_GetProcAddress("glFlush"));
    SDL_GL_SetSwapInterval(0);
    return m_clearColor && m_clear && m_readPixels && m_flush;
  }
  void Flush() { m_flush(); }
  void Frame() {
    m_clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_clear(0x00004000u);  // GL_COLOR_BUFFER_BIT
    SDL_GL_SwapWindow(m_window);
  }
  // Waits until every frame drawn so far is finished.
  void Finish() {
    uint32_t pixel = 0;
    m_readPixels(0, 0, 1, 1, 0x1908u, 0x1401u, &pixel);  // GL_RGBA, GL_UNSIGNED_BYTE
    benchmark::DoNotOptimize(pixel);
  }
  void MakeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }
  ~PlainProgram() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
  }

 private:
  using ClearColorFn = void (*)(float, float, float, float);
  using ClearFn = void (*)(unsigned);
  using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  ClearColorFn m_clearColor = nullptr;
  ClearFn m_clear = nullptr;
  ReadPixelsFn m_readPixels = nullptr;
  using FlushFn = void (*)();
  FlushFn m_flush = nullptr;
};

void OurFrame() {
  GR_BeginScene();
  GR_D3D_ClearTargets(0xFF000000u, 1.0f, 0);
  GR_EndFrame(true);
}

void OurFinish() {
  uint32_t pixel = 0;
  g_GR.context->ReadPixels(g_GR.backBuffer, 0, 0, 1, 1, &pixel);
  benchmark::DoNotOptimize(pixel);
}

void BM_PresentEmptyFrame(benchmark::State& state) {
  constexpr int kBlock = 50;  // frames per block of each program
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool flushed = state.range(2) != 0;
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
  {
    PlainProgram plain;
    const bool plainOpen = plain.Open(w, h);
    g_GR.device->MakeCurrent();
    std::vector<double> ours, theirs;
    const double cpuStart = peer::ProcessCpuMs();
    double blockStart = cpuStart, plainMs = 0;
    int64_t frame = 0;
    for (auto _ : state) {
      OurFrame();
      if (flushed) g_GR.context->Flush();
      if (++frame % kBlock != 0) continue;
      // A block of ours ends: its frames finished, then a block of the plain
      // program's, timed alike, outside the figure of this benchmark.
      OurFinish();
      const double oursEnd = peer::ProcessCpuMs();
      ours.push_back((oursEnd - blockStart) / kBlock);
      if (plainOpen) {
        state.PauseTiming();
        plain.MakeCurrent();
        const double plainStart = peer::ProcessCpuMs();
        for (int i = 0; i < kBlock; ++i) {
          plain.Frame();
          if (flushed) plain.Flush();
        }
        plain.Finish();
        const double plainEnd = peer::ProcessCpuMs();
        theirs.push_back((plainEnd - plainStart) / kBlock);
        plainMs += plainEnd - oursEnd;
        g_GR.device->MakeCurrent();
        state.ResumeTiming();
      }
      blockStart = peer::ProcessCpuMs();
    }
    // Make sure the last frame really finished before the clock stops.
    OurFinish();
    state.counters["cpu_ms_per_frame"] = (peer::ProcessCpuMs() - cpuStart - plainMs) / static_cast<double>(state.iterations());
    if (!theirs.empty()) {
      const double mine = peer::Median(ours), ref = peer::Median(theirs);
      state.counters["block_cpu_ms"] = mine;
      state.counters["plain_cpu_ms"] = ref;
      if (ref > 0) state.counters["x_plain_ratio"] = mine / ref;
    }
  }
  g_GR.device->MakeCurrent();
  GR_Shutdown();
  g_GR = GR_DeviceState{};
  SDL_DestroyWindow(window.sdl);
}

}  // namespace

BENCHMARK(BM_PresentEmptyFrame)
    ->ArgNames({"w", "h", "flushed"})
    ->Args({1366, 768, 0})
    ->Args({800, 600, 0})
    ->Args({1366, 768, 1})
    ->Args({800, 600, 1})
    ->Unit(benchmark::kMicrosecond);
