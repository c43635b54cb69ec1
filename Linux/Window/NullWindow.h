// The null window: a main window that shows nothing, sends no events and
// answers from its own state. Tests of logic that draws use it with the null
// graphics device; a headless run falls back to it when no display exists.
#pragma once

#include <string>

#include "Linux/Window/WindowBackend.h"

class NullWindowBackend final : public WindowBackend {
 public:
  NullWindowBackend();
  ~NullWindowBackend() override;
  NullWindowBackend(const NullWindowBackend&) = delete;
  NullWindowBackend& operator=(const NullWindowBackend&) = delete;

  bool InitVideo() override { return true; }
  void ShutdownVideo() override { Destroy(); }
  void GetScreenSize(int* width, int* height) override;

  bool Create(const char* caption, int x, int y, int width, int height, uint32_t options) override;
  void Destroy() override;
  PlatformWindowHandle* Handle() override { return exists ? m_handle : nullptr; }

  void SetCaption(const char* text) override { caption = text ? text : ""; }
  void GetClientSize(int* width, int* height) override;
  void SetClientSize(int width, int height) override;
  bool SetFullscreen(bool on) override {
    fullscreen = on;
    return true;
  }
  void SetResizable(bool on) override { resizable = on; }
  void SetMinMaxSize(int minW, int minH, int maxW, int maxH) override {
    minWidth = minW, minHeight = minH, maxWidth = maxW, maxHeight = maxH;
  }
  void GetPosition(int* px, int* py) override {
    if (px) *px = x;
    if (py) *py = y;
  }
  void SetPosition(int px, int py) override { x = px, y = py; }
  void GetBordersSize(int* top, int* left, int* bottom, int* right) override {
    if (top) *top = 0;
    if (left) *left = 0;
    if (bottom) *bottom = 0;
    if (right) *right = 0;
  }
  void Show() override { shown = true; }
  void FrameReady() override {}
  void Raise() override {}
  void Minimise() override { minimised = true; }
  void Restore() override { minimised = false; }
  void Centre() override {}
  bool HasFocus() override { return exists && focused; }

  void LoadCursors() override {}
  bool SetCursor(int slot) override {
    cursor = slot;
    return true;
  }
  bool CursorIsNative(int) override { return false; }
  void FreeCursors() override {}
  void SetCapture(bool) override {}

  void PollEvents(bool) override {}
  void DiscardEvents() override {}
  void ClearModifiers() override {}

  int DisplayIndex() override { return 0; }
  int DisplayCount() override { return 1; }
  bool GetDisplayMode(int display, bool desktop, PlatformDisplayMode* out) override;
  bool GetDisplayBounds(int display, int* x, int* y, int* width, int* height) override;
  // Nobody to show a box to: the caller logs the text.
  bool ShowMessageBox(const char*, const char*) override { return false; }

  bool HasClipboardText() override { return !clipboard.empty(); }
  std::string GetClipboardText() override { return clipboard; }
  void SetClipboardText(const char* text) override { clipboard = text ? text : ""; }

  void WarpMouse(int px, int py) override {
    mouseX = x + px;
    mouseY = y + py;
  }
  void WarpMouseGlobal(int px, int py) override {
    mouseX = px;
    mouseY = py;
  }
  bool GetGlobalMouse(int* px, int* py) override {
    if (px) *px = mouseX;
    if (py) *py = mouseY;
    return true;
  }

  // The window's state, as the calls left it.
  bool exists = false;
  std::string caption;
  int width = 0, height = 0;
  uint32_t options = 0;
  bool fullscreen = false, resizable = false, shown = false, minimised = false;
  bool focused = true;
  int cursor = 0;
  int x = 0, y = 0;  // the client area's screen position
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  int mouseX = 0, mouseY = 0;  // the cursor on the screen
  std::string clipboard;       // this window's own clipboard
  // The one display: its size and mode.
  int screenWidth = 1024, screenHeight = 768;
  int bitsPerPixel = 32, refreshRate = 60;

 private:
  PlatformWindowHandle* m_handle;  // holds no SDL window
};

// The process's null window, for a run that falls back to it.
NullWindowBackend* NullWindow_Backend();

// Installs a null window for a scope and puts the previous back end back.
class NullWindowScope {
 public:
  NullWindowScope() : m_saved(PlatformWindow_Backend()) { PlatformWindow_SetBackend(&backend); }
  ~NullWindowScope() { PlatformWindow_SetBackend(m_saved); }
  NullWindowScope(const NullWindowScope&) = delete;
  NullWindowScope& operator=(const NullWindowScope&) = delete;

  NullWindowBackend backend;

 private:
  WindowBackend* m_saved;
};
