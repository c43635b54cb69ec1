// A hidden SDL window with a GL 3.3 core context for GPU tests.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "Linux/Window/WindowHandle.h"
#include "support/DeviceSkip.h"

// Creates a hidden window (SDL video initialised here), with OpenGL unless
// asked not to. Returns null and fills *why when this environment offers no
// such window; tests then skip. The SDL window is handle->sdl.
PlatformWindowHandle* GPUTest_CreateWindow(int width, int height, std::string* why, bool opengl = true);
void GPUTest_DestroyWindow(PlatformWindowHandle* window);

#define GPU_TEST_SKIP_IF_NULL(ptr, why) \
  if (!(ptr)) SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 window here: " << (why)
