// The device the drawing benchmarks run on: a hidden OpenGL 3.3 core window
// (llvmpipe under SDL_VIDEODRIVER=offscreen) and the engine's device on it,
// made once per program. False when no OpenGL context can be made (the null
// device would stand in, and its figures would mean nothing).
#pragma once

#include <SDL2/SDL.h>

#include <cstdlib>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Linux/Window/WindowHandle.h"

inline bool BenchDevice_Start(int width, int height) {
  static PlatformWindowHandle window;
  if (g_GR.device) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  GPUDevice::PrepareWindowPixelFormat();
  window.sdl = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  g_GR.backBufferWidth = width;  // as the window creation leaves it: the frame is the window's size
  g_GR.backBufferHeight = height;
  GR_Matrices_Init();
  return window.sdl && GR_D3D_Init(&window, width, height, 0) && !g_GR.device->IsNull();
}
