// The back ends of the main window: what PlatformWindow_* asks of the system.
// The SDL one is the default; the null window (Linux/Window/NullWindow.h)
// stands in where there is no display. The event queue and the key state are
// shared by every back end.
#pragma once

#include <cstdint>
#include <string>

#include "Linux/Window/PlatformWindow.h"

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual bool InitVideo() = 0;
  virtual void ShutdownVideo() = 0;
  virtual void GetScreenSize(int* width, int* height) = 0;

  virtual bool Create(const char* caption, int x, int y, int width, int height, uint32_t options) = 0;
  virtual void Destroy() = 0;
  virtual PlatformWindowHandle* Handle() = 0;  // null while there is no window

  virtual void SetCaption(const char* caption) = 0;
  virtual void GetClientSize(int* width, int* height) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual bool SetFullscreen(bool on) = 0;  // false: the window system refused
  virtual void SetResizable(bool on) = 0;
  virtual void SetMinMaxSize(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
  virtual void GetPosition(int* x, int* y) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual void GetBordersSize(int* top, int* left, int* bottom, int* right) = 0;
  virtual void Show() = 0;
  virtual void FrameReady() = 0;  // a frame is about to be shown in the window
  virtual void Raise() = 0;
  virtual void Minimise() = 0;
  virtual void Restore() = 0;
  virtual void Centre() = 0;
  virtual bool HasFocus() = 0;

  virtual void LoadCursors() = 0;
  virtual bool SetCursor(int slot) = 0;  // slot already checked
  virtual bool CursorIsNative(int slot) = 0;
  virtual void FreeCursors() = 0;
  virtual void SetCapture(bool on) = 0;

  // Turns waiting system events into queued window events: all of them, or
  // only until the queue holds one.
  virtual void PollEvents(bool all) = 0;
  virtual void DiscardEvents() = 0;
  // Forgets the modifiers seen so far (the key state was cleared).
  virtual void ClearModifiers() = 0;

  virtual int DisplayIndex() = 0;
  virtual int DisplayCount() = 0;
  virtual bool GetDisplayMode(int display, bool desktop, PlatformDisplayMode* out) = 0;
  virtual bool GetDisplayBounds(int display, int* x, int* y, int* width, int* height) = 0;
  virtual bool ShowMessageBox(const char* text, const char* title) = 0;

  // The system clipboard's plain text.
  virtual bool HasClipboardText() = 0;
  virtual std::string GetClipboardText() = 0;
  virtual void SetClipboardText(const char* text) = 0;

  virtual void WarpMouse(int x, int y) = 0;
  virtual void WarpMouseGlobal(int x, int y) = 0;
  virtual bool GetGlobalMouse(int* x, int* y) = 0;
};

// The back end in use: the SDL one unless a test (or a run without a display)
// set another. Changing it destroys the old back end's window first.
WindowBackend* PlatformWindow_Backend();
void PlatformWindow_SetBackend(WindowBackend* backend);  // null: back to SDL
