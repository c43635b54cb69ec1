#include "Files/Stubs/InputStub.h"

std::vector<InputStubCall>& InputStub_Calls() {
  static std::vector<InputStubCall> calls;
  return calls;
}

namespace {
void Note(InputStubKind kind, int a, int b, int c) { InputStub_Calls().push_back({kind, a, b, c}); }
}

void IO_OnKeyDown(int key, int modifiers, bool repeat) { Note(INPUT_KEY_DOWN, key, modifiers, repeat ? 1 : 0); }
void IO_OnKeyUp(int key, int modifiers) { Note(INPUT_KEY_UP, key, modifiers, 0); }
void IO_OnChar(int character) { Note(INPUT_CHAR, character, 0, 0); }
void IO_OnMouseDown(int button, int x, int y) { Note(INPUT_MOUSE_DOWN, button, x, y); }
void IO_OnMouseUp(int button, int x, int y) { Note(INPUT_MOUSE_UP, button, x, y); }
void IO_OnMouseWheelUp(int mask, int x, int y, bool* handled) {
  Note(INPUT_WHEEL_UP, mask, x, y);
  if (handled) *handled = true;
}
void IO_OnMouseWheelDown(int mask, int x, int y, bool* handled) {
  Note(INPUT_WHEEL_DOWN, mask, x, y);
  if (handled) *handled = true;
}
void IO_ClearKeyboard() { Note(INPUT_CLEAR_KEYBOARD, 0, 0, 0); }
void IO_ClearMouseDevice(int device) { Note(INPUT_CLEAR_MOUSE, device, 0, 0); }
void IO_Shutdown() {}
void IO_SetPointerRecords(const int32_t*) {}
void Gamepad_CreateDirectInputSlots() {}
void Gamepad_InitDirectInput() {}
void Gamepad_PollXInputConnections() {}
void Gamepad_EnumerateDevices() {}
