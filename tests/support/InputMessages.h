// Drives input the way the window does: typed window events through the main
// window's handler, then the per-frame update.
#pragma once

#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Linux/Window/WindowMessages.h"

namespace input_messages {

inline void Send(const WindowEvent& e) { MainWindow_HandleEvent(e); }
inline void Send(WindowEventKind kind) { Send(WindowEvent::Of(kind)); }
inline void KeyDown(int vk, bool repeat = false, bool right = false) { Send(WindowEvent::Key(true, vk, repeat, right)); }
inline void KeyUp(int vk, bool right = false) { Send(WindowEvent::Key(false, vk, false, right)); }
inline void Char(int c) { Send(WindowEvent::Char(c)); }
inline void Move(int x, int y) { Send(WindowEvent::Mouse(WindowEventKind::MouseMove, x, y)); }
inline void ButtonDown(int button, int x = 0, int y = 0) {
  Send(WindowEvent::Mouse(WindowEventKind::ButtonDown, x, y, button));
}
inline void ButtonUp(int button, int x = 0, int y = 0) {
  Send(WindowEvent::Mouse(WindowEventKind::ButtonUp, x, y, button));
}
inline void Wheel(int steps) { Send(WindowEvent::Wheel(steps)); }
inline void Frame() { IO_Update(); }

}  // namespace input_messages
