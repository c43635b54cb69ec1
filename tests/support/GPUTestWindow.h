// A hidden SDL window with a GL 3.3 core context for GPU tests.
#pragma once

#include <SDL2/SDL.h>

#include <string>

// Creates a hidden OpenGL window (SDL video initialised here). Returns null and
// fills *why when this environment offers no GL window; tests then skip.
SDL_Window* GPUTest_CreateWindow(int width, int height, std::string* why);
void GPUTest_DestroyWindow(SDL_Window* window);

#define GPU_TEST_SKIP_IF_NULL(ptr, why) \
  if (!(ptr)) GTEST_SKIP() << "no OpenGL 3.3 window here: " << (why)
