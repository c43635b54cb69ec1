/*
 * Plays a window by keeping its state in fields: creating, sizing or destroying only writes them,
 * and the getters answer from them. The exists flag decides whether a size is reported and can be
 * changed. Destroy leaves the other fields as they were, and the next Create overwrites those it
 * sets.
 */
#include "Linux/Window/NullWindow.h"

#include "Linux/Window/WindowHandle.h"

NullWindowBackend::NullWindowBackend() : m_handle(new PlatformWindowHandle) {}
NullWindowBackend::~NullWindowBackend() { delete m_handle; }

NullWindowBackend* NullWindow_Backend() {
  static NullWindowBackend backend;
  return &backend;
}

void NullWindowBackend::GetScreenSize(int* w, int* h) {
  if (w) *w = screenWidth;
  if (h) *h = screenHeight;
}

// The position is ignored, so one set earlier stays; a size below 1 becomes 1.
bool NullWindowBackend::Create(const char* text, int, int, int w, int h, uint32_t opts) {
  Destroy();
  exists = true;
  caption = text ? text : "";
  width = w < 1 ? 1 : w;
  height = h < 1 ? 1 : h;
  options = opts;
  fullscreen = (opts & PLATFORM_WINDOW_FULLSCREEN) != 0;
  resizable = (opts & PLATFORM_WINDOW_RESIZABLE) != 0;
  shown = true;
  minimised = false;
  return true;
}

void NullWindowBackend::Destroy() {
  exists = false;
  shown = false;
}

void NullWindowBackend::GetClientSize(int* w, int* h) {
  // Full screen reports the display's size while width and height keep the windowed one: 640x480
  // reads as 1024x768 by default, then as 640x480 again afterwards.
  if (w) *w = exists ? (fullscreen ? screenWidth : width) : 0;
  if (h) *h = exists ? (fullscreen ? screenHeight : height) : 0;
}

void NullWindowBackend::SetClientSize(int w, int h) {
  if (!exists || w <= 0 || h <= 0) return;
  width = w;
  height = h;
}

bool NullWindowBackend::GetDisplayMode(int display, bool, PlatformDisplayMode* out) {
  if (display != 0 || !out) return false;
  out->width = screenWidth;
  out->height = screenHeight;
  out->bitsPerPixel = bitsPerPixel;
  out->refreshRate = refreshRate;
  return true;
}

bool NullWindowBackend::GetDisplayBounds(int display, int* x, int* y, int* w, int* h) {
  if (display != 0) return false;
  if (x) *x = 0;
  if (y) *y = 0;
  if (w) *w = screenWidth;
  if (h) *h = screenHeight;
  return true;
}
