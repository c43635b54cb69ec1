// A window back end for tests of what the display answers: it stands over the
// back end in use (SDL or the null window) and passes every call on to it,
// except that the message boxes shown are kept in `boxes` (and count as
// shown), and the desktop's colour depth is `colourDepth` when that is set.
// Installed for the life of the object; the back end under it comes back after.
#pragma once

#include <string>
#include <vector>

#include "Linux/Window/WindowBackend.h"

class ScriptedDisplay final : public WindowBackend {
 public:
  ScriptedDisplay() : m_under(PlatformWindow_Backend()) { PlatformWindow_SetBackend(this); }
  ~ScriptedDisplay() override { PlatformWindow_SetBackend(m_under); }
  ScriptedDisplay(const ScriptedDisplay&) = delete;
  ScriptedDisplay& operator=(const ScriptedDisplay&) = delete;

  std::vector<std::string> boxes;  // the texts of the message boxes, in order
  int colourDepth = 0;             // 0: the desktop's own

  // All box texts joined.
  std::string Text() const {
    std::string all;
    for (const std::string& b : boxes) all += b;
    return all;
  }

  bool ShowMessageBox(const char* text, const char*) override {
    boxes.emplace_back(text ? text : "");
    return true;
  }
  bool GetDisplayMode(int display, bool desktop, PlatformDisplayMode* out) override {
    if (!m_under->GetDisplayMode(display, desktop, out)) {
      if (!colourDepth || !out) return false;
      *out = PlatformDisplayMode{};
    }
    if (colourDepth) out->bitsPerPixel = colourDepth;
    return true;
  }

  bool InitVideo() override { return m_under->InitVideo(); }
  void ShutdownVideo() override { m_under->ShutdownVideo(); }
  void GetScreenSize(int* width, int* height) override { m_under->GetScreenSize(width, height); }
  bool Create(const char* caption, int x, int y, int width, int height, uint32_t options) override {
    return m_under->Create(caption, x, y, width, height, options);
  }
  void Destroy() override { m_under->Destroy(); }
  PlatformWindowHandle* Handle() override { return m_under->Handle(); }
  void SetCaption(const char* caption) override { m_under->SetCaption(caption); }
  void GetClientSize(int* width, int* height) override { m_under->GetClientSize(width, height); }
  void SetClientSize(int width, int height) override { m_under->SetClientSize(width, height); }
  bool SetFullscreen(bool on) override { return m_under->SetFullscreen(on); }
  void SetResizable(bool on) override { m_under->SetResizable(on); }
  void SetMinMaxSize(int minWidth, int minHeight, int maxWidth, int maxHeight) override {
    m_under->SetMinMaxSize(minWidth, minHeight, maxWidth, maxHeight);
  }
  void GetPosition(int* x, int* y) override { m_under->GetPosition(x, y); }
  void SetPosition(int x, int y) override { m_under->SetPosition(x, y); }
  void GetBordersSize(int* top, int* left, int* bottom, int* right) override {
    m_under->GetBordersSize(top, left, bottom, right);
  }
  void Show() override { m_under->Show(); }
  void FrameReady() override { m_under->FrameReady(); }
  void Raise() override { m_under->Raise(); }
  void Minimise() override { m_under->Minimise(); }
  void Restore() override { m_under->Restore(); }
  void Centre() override { m_under->Centre(); }
  bool HasFocus() override { return m_under->HasFocus(); }
  void LoadCursors() override { m_under->LoadCursors(); }
  bool SetCursor(int slot) override { return m_under->SetCursor(slot); }
  bool CursorIsNative(int slot) override { return m_under->CursorIsNative(slot); }
  void FreeCursors() override { m_under->FreeCursors(); }
  void SetCapture(bool on) override { m_under->SetCapture(on); }
  void PollEvents(bool all) override { m_under->PollEvents(all); }
  void DiscardEvents() override { m_under->DiscardEvents(); }
  void ClearModifiers() override { m_under->ClearModifiers(); }
  int DisplayIndex() override { return m_under->DisplayIndex(); }
  int DisplayCount() override { return m_under->DisplayCount(); }
  bool GetDisplayBounds(int display, int* x, int* y, int* width, int* height) override {
    return m_under->GetDisplayBounds(display, x, y, width, height);
  }
  bool HasClipboardText() override { return m_under->HasClipboardText(); }
  std::string GetClipboardText() override { return m_under->GetClipboardText(); }
  void SetClipboardText(const char* text) override { m_under->SetClipboardText(text); }
  void WarpMouse(int x, int y) override { m_under->WarpMouse(x, y); }
  void WarpMouseGlobal(int x, int y) override { m_under->WarpMouseGlobal(x, y); }
  bool GetGlobalMouse(int* x, int* y) override { return m_under->GetGlobalMouse(x, y); }

 private:
  WindowBackend* m_under;
};
