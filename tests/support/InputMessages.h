// Drives input the way the window does: window messages through the main
// window's procedure, then the per-frame update.
#pragma once

#include <cstdint>

#include "Files/IO/IO_Main.h"
#include "Files/Runner/MainWindow.h"
#include "Linux/Window/WindowMessages.h"

namespace input_messages {

inline void Send(uint32_t message, uint64_t wParam, int64_t lParam) {
  MainWindow_WndProc(WindowMessage{message, wParam, lParam});
}
inline void KeyDown(int vk, bool repeat = false, bool extended = false) {
  Send(WM_KEYDOWN, uint64_t(vk), (repeat ? KEY_PREVIOUS_DOWN : 0) | (extended ? KEY_EXTENDED : 0) | 1);
}
inline void KeyUp(int vk, bool extended = false) {
  Send(WM_KEYUP, uint64_t(vk), KEY_PREVIOUS_DOWN | KEY_TRANSITION_UP | (extended ? KEY_EXTENDED : 0) | 1);
}
inline void Char(int c) { Send(WM_CHAR, uint64_t(c), 1); }
inline void Move(int x, int y) { Send(WM_MOUSEMOVE, 0, MakeLParam(x, y)); }
inline void ButtonDown(int button, int x = 0, int y = 0) {
  const uint32_t m = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  Send(m, 0, MakeLParam(x, y));
}
inline void ButtonUp(int button, int x = 0, int y = 0) {
  const uint32_t m = button == 1 ? WM_LBUTTONUP : button == 2 ? WM_RBUTTONUP : WM_MBUTTONUP;
  Send(m, 0, MakeLParam(x, y));
}
inline void Wheel(int delta) { Send(WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(delta))) << 16, 0); }
inline void Frame() { IO_Update(); }

}  // namespace input_messages
