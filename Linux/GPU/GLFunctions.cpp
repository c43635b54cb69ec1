/*
 * Gives each listed GL entry point its storage, null until Load looks it up by name in the context
 * that is current at the call.
 */
#include "Linux/GPU/GLFunctions.h"

#include <SDL2/SDL.h>

namespace gl {
#define TESSARO_GL_DEFINE(type, name) type name = nullptr;
TESSARO_GL_FUNCTIONS(TESSARO_GL_DEFINE)
#undef TESSARO_GL_DEFINE
PFNGLCLIPCONTROLPROC ClipControl = nullptr;

bool Load(const char** missing) {
// The first failed lookup returns at once: pointers of earlier rows stay set, while later rows and
// ClipControl keep their former values. missing may be null.
#define TESSARO_GL_LOAD(type, name)                                            \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));            \
  if (!name) {                                                                 \
    if (missing) *missing = "gl" #name;                                        \
    return false;                                                              \
  }
  TESSARO_GL_FUNCTIONS(TESSARO_GL_LOAD)
#undef TESSARO_GL_LOAD
  ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
  return true;
}
}  // namespace gl
