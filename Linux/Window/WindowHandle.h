// The window layer's private parts, for the window and GPU layers only: what a
// window handle holds (the SDL window, or none for the null window), the
// shared message queue and the default back end.
#pragma once

#include <cstdint>

struct SDL_Window;
class WindowBackend;

struct PlatformWindowHandle {
  SDL_Window* sdl = nullptr;
};

// Queues a message behind the waiting ones; whether none is waiting.
void WindowQueue_Push(uint32_t message, uint64_t wParam, int64_t lParam);
bool WindowQueue_Empty();

// The SDL back end (the default one).
WindowBackend* SdlWindow_Backend();
