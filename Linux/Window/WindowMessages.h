// What the main window hands the engine: typed events, decoded once from the
// system's, and the virtual-key codes that key events carry (the scripts'
// vk_* constants).
#pragma once

#include <cstdint>

enum class WindowEventKind : uint8_t {
  None,
  KeyDown,         // key, repeat, right, system
  KeyUp,           // key, right, system
  Character,       // character: typed text, and the control characters keys type
  MouseMove,       // x, y
  ButtonDown,      // button, x, y
  ButtonUp,        // button, x, y (under the capture also outside the window)
  Wheel,           // steps
  FocusGained,     // the window became the active one and has the keyboard
  FocusLost,
  Resized,         // width, height: the client size
  DisplayChanged,  // a display was added, removed or turned
  DevicesChanged,  // a joystick or game controller came or went
  Close,           // the user asks to close the window
  Quit,            // posted by the engine: ends the pump
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::None;
  int key = 0;          // virtual-key code
  bool repeat = false;  // key down: the key was down already
  bool right = false;   // Shift, Ctrl and Alt: the right-hand key
  bool system = false;  // Alt held without Ctrl (Alt+F4 closes, Alt+Enter toggles full screen)
  int character = 0;    // Unicode code point
  int button = 0;       // 1 left, 2 right, 3 middle
  int x = 0, y = 0;     // mouse position in client coordinates (outside the window: negative or past the size)
  int steps = 0;        // wheel turns: positive away from the user
  int width = 0, height = 0;

  static WindowEvent Of(WindowEventKind kind) {
    WindowEvent e;
    e.kind = kind;
    return e;
  }
  static WindowEvent Key(bool down, int key, bool repeat = false, bool right = false, bool system = false) {
    WindowEvent e = Of(down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp);
    e.key = key;
    e.repeat = down && repeat;
    e.right = right;
    e.system = system;
    return e;
  }
  static WindowEvent Char(int character) {
    WindowEvent e = Of(WindowEventKind::Character);
    e.character = character;
    return e;
  }
  static WindowEvent Mouse(WindowEventKind kind, int x, int y, int button = 0) {
    WindowEvent e = Of(kind);
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
  }
  static WindowEvent Wheel(int steps) {
    WindowEvent e = Of(WindowEventKind::Wheel);
    e.steps = steps;
    return e;
  }
  static WindowEvent Resized(int width, int height) {
    WindowEvent e = Of(WindowEventKind::Resized);
    e.width = width;
    e.height = height;
    return e;
  }
};

// Virtual-key codes.
enum : int {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_SLEEP = 0x5F,
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F4 = 0x73, VK_F24 = 0x87,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4, VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
  VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2,
};
