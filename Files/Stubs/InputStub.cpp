// Stand-in for input: no device is read, so no key or button is ever held,
// the mouse stays at (0, 0) and no joystick answers; window messages are
// dropped (the last few are kept for tests). The values behind the input
// variables keep what scripts write. Tests set the state through InputStub.h.
#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/IO/IO_Main.h"
#include "Files/Stubs/InputStub.h"
#include "Files/Stubs/StandIn.h"

// Zeroed at start, so windowVisible is false until InputStub_Reset or a test sets it.
InputStubState g_InputStub = {};
JoystickStubState g_JoystickStub[2] = {};

namespace {

constinit StandIn s_standIn("Input");

// Tested before each key array is indexed, so a key outside 0 to 255 reads as up.
bool KeyOk(int32_t key) { return key >= 0 && key < 256; }
bool ButtonOk(int32_t button, int32_t device) { return device == 0 && button >= 1 && button <= 3; }

// The last messages, in a ring.
InputStubCall s_calls[kInputStubMessagesKept];
// Counts past the ring size; the remainder gives the slot, so with 64 slots the 65th message
// overwrites slot 0.
int s_callCount = 0;  // all messages since the last clear
void Note(InputStubKind kind, int a, int b, int c) {
  s_standIn.Missing();
  s_calls[s_callCount % kInputStubMessagesKept] = {kind, a, b, c};
  ++s_callCount;
}

// What scripts wrote to the input variables.
struct Written {
  // Kept apart from g_InputStub: writing these variables does not change what the held and pressed
  // reads return, and InputStub_Reset leaves them alone.
  int32_t mouseButton = 0, lastButton = 0, currentKey = 0, lastKey = 0, lastChar = 0;
  std::string keyboardString;
};
Written s_written;

}  // namespace

void IO_Init() { s_standIn.Missing(); }
void IO_Update() { s_standIn.Missing(); }
// Resets only the values scripts wrote; the key and button state and the recorded messages stay.
void IO_Clear() { s_written = Written{}; }
// Only records that the clear was asked for; the flags in g_InputStub are not touched, and the
// same goes for the mouse clear below.
void IO_ClearKeyboard() { Note(INPUT_CLEAR_KEYBOARD, 0, 0, 0); }
void IO_ClearMouseDevice(int device) { Note(INPUT_CLEAR_MOUSE, device, 0, 0); }
void IO_Shutdown() { s_standIn.Missing(); }
void IO_SetPointerRecords(const int32_t*) { s_standIn.Missing(); }
void IO_DrawVirtualKeys() { s_standIn.Missing(); }
void IO_VirtualKey_ClearAll() { s_standIn.Missing(); }

void IO_OnKeyDown(int key, int modifiers, bool repeat) { Note(INPUT_KEY_DOWN, key, modifiers, repeat ? 1 : 0); }
void IO_OnKeyUp(int key, int modifiers) { Note(INPUT_KEY_UP, key, modifiers, 0); }
void IO_OnChar(int character) { Note(INPUT_CHAR, character, 0, 0); }
void IO_OnMouseDown(int button, int x, int y) { Note(INPUT_MOUSE_DOWN, button, x, y); }
void IO_OnMouseUp(int button, int x, int y) { Note(INPUT_MOUSE_UP, button, x, y); }
// The bool pointer is ignored in both wheel handlers, so the caller's flag keeps its value.
void IO_OnMouseWheelUp(int mask, int x, int y, bool*) { Note(INPUT_WHEEL_UP, mask, x, y); }
void IO_OnMouseWheelDown(int mask, int x, int y, bool*) { Note(INPUT_WHEEL_DOWN, mask, x, y); }

bool IO_KeyHeld(int32_t key) { return KeyOk(key) && g_InputStub.keyHeld[key]; }
bool IO_KeyPressed(int32_t key) { return KeyOk(key) && g_InputStub.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return KeyOk(key) && g_InputStub.keyReleased[key]; }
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

int32_t IO_GetMouseButton(int32_t device) { return device == 0 ? s_written.mouseButton : 0; }
// Anything outside 1 to 3 is dropped and the old value stays, so 0 cannot be written back here;
// IO_Clear is what returns it to 0.
void IO_SetMouseButton(int32_t button, int32_t device) {
  if (device == 0 && button >= 1 && button <= 3) s_written.mouseButton = button;
}
int32_t IO_GetLastButton(int32_t device) { return device == 0 ? s_written.lastButton : 0; }
void IO_SetLastButton(int32_t button, int32_t device) {
  if (device == 0 && button >= 1 && button <= 3) s_written.lastButton = button;
}
int32_t IO_GetCurrentKey() { return s_written.currentKey; }
// Out-of-range keys are ignored, whereas IO_SetLastKey and IO_SetLastChar store any value.
void IO_SetCurrentKey(int32_t key) {
  if (key >= 0 && key <= 255) s_written.currentKey = key;
}
int32_t IO_GetLastKey() { return s_written.lastKey; }
void IO_SetLastKey(int32_t key) { s_written.lastKey = key; }
int32_t IO_GetLastChar() { return s_written.lastChar; }
void IO_SetLastChar(int32_t character) { s_written.lastChar = character; }
// The pointer belongs to the stored string, so it must not be kept across IO_SetKeyboardString or
// IO_Clear.
const char* IO_GetKeyboardString() { return s_written.keyboardString.c_str(); }
void IO_SetKeyboardString(const char* text) {
  // Keep at most 1024 characters (UTF-8 code points).
  std::string kept;
  int32_t n = 0;
  // A null text counts as empty and clears the string.
  for (const char* p = text ? text : ""; *p; ++p) {
    // Continuation bytes (10xxxxxx) are not counted: in the pair C3 A9, C3 raises n and A9 does
    // not. The loop stops at the first byte of character 1025, so the last kept character is never
    // cut in half.
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && ++n > 1024) break;
    kept.push_back(*p);
  }
  // Assigned only once the copy is complete, so text may point into the stored string itself, as
  // IO_GetKeyboardString returns it.
  s_written.keyboardString = kept;
}

bool Joystick_GetPos(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  // When this returns false, x, y and buttons are left unwritten.
  if (joystick < 0 || joystick > 1 || !g_JoystickStub[joystick].connected) return false;
  *x = g_JoystickStub[joystick].x;
  *y = g_JoystickStub[joystick].y;
  *buttons = g_JoystickStub[joystick].buttons;
  return true;
}

// Does not touch the recorded messages, which InputStub_ClearCalls drops, or the script-written
// values, which IO_Clear resets.
void InputStub_Reset() {
  std::memset(&g_InputStub, 0, sizeof g_InputStub);
  std::memset(g_JoystickStub, 0, sizeof g_JoystickStub);
  g_InputStub.windowVisible = true;
}

// Held flags, the mouse position and the joysticks survive the frame, so a key held down stays
// held until the test releases it.
void InputStub_EndFrame() {
  std::memset(g_InputStub.keyPressed, 0, sizeof g_InputStub.keyPressed);
  std::memset(g_InputStub.keyReleased, 0, sizeof g_InputStub.keyReleased);
  std::memset(g_InputStub.buttonPressed, 0, sizeof g_InputStub.buttonPressed);
  std::memset(g_InputStub.buttonReleased, 0, sizeof g_InputStub.buttonReleased);
  g_InputStub.anyKeyPressed = false;
  g_InputStub.wheelUp = g_InputStub.wheelDown = false;
}

std::vector<InputStubCall> InputStub_Calls() {
  std::vector<InputStubCall> calls;
  const int kept = s_callCount < kInputStubMessagesKept ? s_callCount : kInputStubMessagesKept;
  // Walks message numbers rather than slots to give oldest first: after 70 messages, kept is 64
  // and i runs from 6 to 69, reading slots 6 to 63 and then 0 to 5.
  for (int i = s_callCount - kept; i < s_callCount; ++i) calls.push_back(s_calls[i % kInputStubMessagesKept]);
  return calls;
}
// Resetting the count is enough: old entries stay in the ring but are not returned, and new
// messages overwrite them from slot 0.
void InputStub_ClearCalls() { s_callCount = 0; }

// The device mouse built-ins of the platform family.
#define STAND_IN(standIn, fn) \
  TESSARO_BUILTIN(fn) { standIn.MissingBuiltin(Function_RunningName()); }

// All five share one body; the name reported comes from Function_RunningName at the time of the
// call, not from the macro argument.
STAND_IN(s_standIn, F_device_mouse_check_button)
STAND_IN(s_standIn, F_device_mouse_check_button_pressed)
STAND_IN(s_standIn, F_device_mouse_check_button_released)
STAND_IN(s_standIn, F_device_mouse_x)
STAND_IN(s_standIn, F_device_mouse_y)

#undef STAND_IN
