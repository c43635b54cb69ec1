// Stand-in for the input system's window-message entry points and gamepad
// hooks, until the input subsystem lands. The calls are recorded so that the
// window procedure can be checked.
#pragma once

#include <cstdint>
#include <vector>

void IO_OnKeyDown(int key, int modifiers, bool repeat);
void IO_OnKeyUp(int key, int modifiers);
void IO_OnChar(int character);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(int mask, int x, int y, bool* handled);
void IO_OnMouseWheelDown(int mask, int x, int y, bool* handled);
void IO_ClearKeyboard();
void IO_ClearMouseDevice(int device);
void IO_Shutdown();
// Takes the pointer-record block (128 records of five 32-bit words) for the next update.
void IO_SetPointerRecords(const int32_t* block);

void Gamepad_CreateDirectInputSlots();
void Gamepad_InitDirectInput();
void Gamepad_PollXInputConnections();
void Gamepad_EnumerateDevices();

enum InputStubKind { INPUT_KEY_DOWN, INPUT_KEY_UP, INPUT_CHAR, INPUT_MOUSE_DOWN, INPUT_MOUSE_UP,
                     INPUT_WHEEL_UP, INPUT_WHEEL_DOWN, INPUT_CLEAR_KEYBOARD, INPUT_CLEAR_MOUSE };
struct InputStubCall {
  InputStubKind kind;
  int a, b, c;  // key/character/button/mask; modifiers/x; repeat/y
};
std::vector<InputStubCall>& InputStub_Calls();
