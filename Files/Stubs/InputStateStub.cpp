// Stand-in for the input subsystem's per-frame state (see InputStateStub.h).
#include "Files/Stubs/InputStateStub.h"

#include <cstring>

// Starts all zero, so the window reads as hidden until InputStub_Reset is called or a test sets
// windowVisible.
InputStubState g_InputStub = {};

namespace {
// Guards the 256-entry key arrays; the readers test it first, so a bad key reads as up instead of
// indexing out of range.
bool KeyOk(int32_t key) { return key >= 0 && key < 256; }
// Slot 0 of the four-entry button arrays is never read, and any device but 0 fails here.
bool ButtonOk(int32_t button, int32_t device) { return device == 0 && button >= 1 && button <= 3; }
}  // namespace

void InputStub_Reset() {
  std::memset(&g_InputStub, 0, sizeof g_InputStub);
  std::memset(g_JoystickStub, 0, sizeof g_JoystickStub);
  // Must follow the memset, which would otherwise leave the window hidden.
  g_InputStub.windowVisible = true;
}

// Held flags, the mouse position, window visibility and the joysticks carry over to the next
// frame; only what lasts a single frame is cleared.
void InputStub_EndFrame() {
  std::memset(g_InputStub.keyPressed, 0, sizeof g_InputStub.keyPressed);
  std::memset(g_InputStub.keyReleased, 0, sizeof g_InputStub.keyReleased);
  std::memset(g_InputStub.buttonPressed, 0, sizeof g_InputStub.buttonPressed);
  std::memset(g_InputStub.buttonReleased, 0, sizeof g_InputStub.buttonReleased);
  g_InputStub.anyKeyPressed = false;
  g_InputStub.wheelUp = g_InputStub.wheelDown = false;
}

bool IO_KeyHeld(int32_t key) { return KeyOk(key) && g_InputStub.keyHeld[key]; }
bool IO_KeyPressed(int32_t key) { return KeyOk(key) && g_InputStub.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return KeyOk(key) && g_InputStub.keyReleased[key]; }
// The two any-key flags are stored on their own: setting an entry of keyHeld or keyPressed does
// not raise them.
bool IO_AnyKeyHeld() { return g_InputStub.anyKeyHeld; }
bool IO_AnyKeyPressed() { return g_InputStub.anyKeyPressed; }

bool IO_MouseCheckButton(int32_t button, int32_t device) {
  return ButtonOk(button, device) && g_InputStub.buttonHeld[button];
}
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
  return ButtonOk(button, device) && g_InputStub.buttonPressed[button];
}
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
  return ButtonOk(button, device) && g_InputStub.buttonReleased[button];
}
bool IO_MouseWheelUp(int32_t device) { return device == 0 && g_InputStub.wheelUp; }
bool IO_MouseWheelDown(int32_t device) { return device == 0 && g_InputStub.wheelDown; }
int32_t IO_GetMouseX(int32_t device) { return device == 0 ? g_InputStub.mouseX : 0; }
int32_t IO_GetMouseY(int32_t device) { return device == 0 ? g_InputStub.mouseY : 0; }
bool IO_WindowVisible() { return g_InputStub.windowVisible; }

JoystickStubState g_JoystickStub[2] = {};

bool Joystick_GetPos(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  // On failure the three outputs are not written, so callers must check the result before using
  // them.
  if (joystick < 0 || joystick > 1 || !g_JoystickStub[joystick].connected) return false;
  *x = g_JoystickStub[joystick].x;
  *y = g_JoystickStub[joystick].y;
  *buttons = g_JoystickStub[joystick].buttons;
  return true;
}
