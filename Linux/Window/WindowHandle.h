// The window layer's private parts, for the window and GPU layers only: what a
// window handle holds (the SDL window, or none for the null window), the
// shared event queue and the default back end.
#pragma once

#include <cstdint>

struct SDL_Window;
struct WindowEvent;
class WindowBackend;

struct PlatformWindowHandle {
  SDL_Window* sdl = nullptr;
};

// Queues an event behind the waiting ones; whether none is waiting.
void WindowQueue_Push(const WindowEvent& event);
bool WindowQueue_Empty();

// The SDL back end (the default one).
WindowBackend* SdlWindow_Backend();
