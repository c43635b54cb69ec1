#include "support/GPUTestWindow.h"

#include <cstdlib>

SDL_Window* GPUTest_CreateWindow(int width, int height, std::string* why) {
  // Once per run: no shader-cache writer thread in the driver (it can still be
  // busy when the sanitizers' leak check stops the process), the GL library
  // loaded until the end, and SDL shut down at exit.
  static bool prepared = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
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
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* w = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w && why) *why = SDL_GetError();
  return w;
}

void GPUTest_DestroyWindow(SDL_Window* window) {
  if (window) SDL_DestroyWindow(window);
}

// The GL library stays loaded to the end (see above): SDL's record of it is the
// one block left at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }
