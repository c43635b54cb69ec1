// Test set-up of the input stand-in (InputStub.cpp): the state the event
// phases read, and the last window messages that reached input.
#pragma once

#include <cstdint>
#include <vector>

// The state behind the reads (device 0 only; other devices read as idle).
struct InputStubState {
  bool keyHeld[256];
  bool keyPressed[256];
  bool keyReleased[256];
  bool anyKeyHeld;
  bool anyKeyPressed;
  bool buttonHeld[4];  // index 1-3
  bool buttonPressed[4];
  bool buttonReleased[4];
  bool wheelUp, wheelDown;
  int32_t mouseX, mouseY;
  bool windowVisible;
};
extern InputStubState g_InputStub;
// Everything up, the mouse at (0, 0), the window visible, no joystick.
void InputStub_Reset();
// The frame's pressed and released flags and the wheel go back to clear.
void InputStub_EndFrame();

struct JoystickStubState {
  bool connected;
  uint32_t x, y, buttons;
};
extern JoystickStubState g_JoystickStub[2];

// The window messages that reached input, oldest first: the last
// kMessagesKept of them.
enum InputStubKind { INPUT_KEY_DOWN, INPUT_KEY_UP, INPUT_CHAR, INPUT_MOUSE_DOWN, INPUT_MOUSE_UP,
                     INPUT_WHEEL_UP, INPUT_WHEEL_DOWN, INPUT_CLEAR_KEYBOARD, INPUT_CLEAR_MOUSE };
struct InputStubCall {
  InputStubKind kind;
  int a, b, c;  // key/character/button/mask; modifiers/x; repeat/y
};
constexpr int kInputStubMessagesKept = 64;
std::vector<InputStubCall> InputStub_Calls();
void InputStub_ClearCalls();
