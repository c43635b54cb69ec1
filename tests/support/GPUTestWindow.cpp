#include "support/GPUTestWindow.h"

#include <cstdlib>

#include "Linux/GPU/GPUDevice.h"

PlatformWindowHandle* GPUTest_CreateWindow(int width, int height, std::string* why, bool opengl) {
  // Once per run: no worker threads in the software driver (no shader-cache
  // writer, rasterising on the calling thread), so the sanitizers' leak check
  // at exit never meets a driver thread; the GL library loaded until the end,
  // and SDL shut down at exit.
  static bool prepared = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    std::atexit(SDL_Quit);
    return true;
  }();
  (void)prepared;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = SDL_GetError();
    return nullptr;
  }
  static bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)loaded;
  GPUDevice::PrepareWindowPixelFormat();
  SDL_Window* w = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   (opengl ? SDL_WINDOW_OPENGL : 0) | SDL_WINDOW_HIDDEN);
  if (!w) {
    if (why) *why = SDL_GetError();
    return nullptr;
  }
  return new PlatformWindowHandle{w};
}

void GPUTest_DestroyWindow(PlatformWindowHandle* window) {
  if (!window) return;
  if (window->sdl) SDL_DestroyWindow(window->sdl);
  delete window;
}

// The leak check in GPU test programs. Thread-local blocks are not scanned:
// the GL driver's loaders leave stale dynamic-TLS records that the checker
// would walk into. What that leaves unreferenced is the dynamic loader's own
// bookkeeping, and SDL's record of the GL library kept loaded to the end.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2-2.0.so\n"
         "leak:add_to_global_resize\n"
         "leak:_dl_map_object_deps\n"
         "leak:_dl_new_object\n"
         "leak:_dl_allocate_tls\n"
         "leak:_dlerror_run\n"
         "leak:_dl_exception_create\n";
}
