// STAND-IN for the input subsystem's per-frame state, kept only until the
// input issue lands and defines these functions beside its own state: the
// key and mouse-button flags the event phases read, the mouse position in
// room coordinates, the wheel and the window's visibility. Tests write the
// state through InputStub_*.
#pragma once

#include <cstdint>

// Keys 0-255: held, pressed this frame, released this frame.
bool IO_KeyHeld(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// The input system's own "any key" held and pressed flags.
bool IO_AnyKeyHeld();
bool IO_AnyKeyPressed();

// Mouse buttons 1-3 (left, right, middle) of a device 0-9.
bool IO_MouseCheckButton(int32_t button, int32_t device);
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device);
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
int32_t IO_GetMouseX(int32_t device);
int32_t IO_GetMouseY(int32_t device);
// The game window is shown (the mouse phase does nothing otherwise).
bool IO_WindowVisible();

// The stand-in's state (device 0 only; other devices read as idle).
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
// Everything up, the mouse at (0, 0), the window visible.
void InputStub_Reset();
// The frame's pressed and released flags and the wheel go back to clear.
void InputStub_EndFrame();

// Legacy joysticks 0 and 1: false when the joystick does not answer; axes
// 0-65535, buttons a bit mask (bit 0 is button 1).
bool Joystick_GetPos(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons);
struct JoystickStubState {
  bool connected;
  uint32_t x, y, buttons;
};
extern JoystickStubState g_JoystickStub[2];
