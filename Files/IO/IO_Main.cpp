// Input: the frame picture of the keyboard and the mouse devices, the pending
// copy the window events write between frames, and the once-per-frame
// update that folds one into the other.
#include "Files/IO/IO_Main.h"

#include <cstring>
#include <string>

#include "Files/Code/Error.h"
#include "Files/Base/UTF8.h"
#include "Files/Base/Options.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_ScreenMapping.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Platform/RunState.h"
#include "Linux/Input/LegacyJoystick.h"
#include "Linux/Window/PlatformWindow.h"

bool g_WindowHasFocus = false;

namespace {

constexpr int kKeys = 256;
constexpr int kDevices = 10;
constexpr int kStringChars = 1025;  // 1024 characters and the terminator
constexpr int kMaxLength = 1024;

// What scripts see for the length of a frame. keyMap sits here too, although it is a setting and
// not part of a recorded frame. The button flags hold three entries per device, found with Slot;
// device 0 is the mouse that the window events drive.
struct FrameState {
  uint8_t keyHeld[kKeys];
  uint8_t keyReleased[kKeys];
  uint8_t keyPressed[kKeys];
  int32_t currentKey;
  int32_t lastKey;
  int32_t lastChar;
  uint32_t text[kStringChars];
  int32_t lastButton[kDevices];
  int32_t currentButton[kDevices];
  uint8_t buttonHeld[kDevices * 3];
  uint8_t buttonReleased[kDevices * 3];
  uint8_t buttonPressed[kDevices * 3];
  uint8_t wheelUp[kDevices];
  uint8_t wheelDown[kDevices];
  int32_t screenX, screenY;
  int32_t windowX, windowY;
  int32_t deviceX[kDevices], deviceY[kDevices];
  int32_t keyMap[kKeys];
};

// What the window events write between updates, for device 0 only. Pressed and released flags
// collect here until ApplyWindowInput folds them into the frame, so a short key tap between two
// frames is not lost.
struct PendingState {
  uint8_t keyHeld[kKeys];
  uint8_t keyReleased[kKeys];
  uint8_t keyPressed[kKeys];
  int32_t currentKey;
  int32_t previousKey;
  int32_t lastKey;
  int32_t lastChar;
  uint32_t text[kStringChars];
  int32_t lastButton;
  int32_t currentButton;
  uint8_t buttonHeld[3];
  uint8_t buttonReleased[3];
  uint8_t buttonPressed[3];
  uint8_t wheelUp, wheelDown;
  int32_t cursorX, cursorY;
};

FrameState s_frame;
PendingState s_pending;
// Every writer of the text must keep this in step, since IO_OnChar writes at this index without
// looking for the terminator.
int32_t s_length = 0;  // characters in both copies of keyboard_string
bool s_seeded = false;
int32_t s_pointerSnapshot[POINTER_RECORD_COUNT][5];
std::string s_textUtf8;

bool KeyOk(int32_t key) { return key >= 0 && key < kKeys; }
bool DeviceOk(int32_t device) { return device >= 0 && device < kDevices; }
bool ButtonOk(int32_t button) { return button >= 1 && button <= 3; }
// Device 0 uses 0..2, device 1 uses 3..5: button 2 of device 1 is 1 * 3 + 2 - 1 = 4. Both
// arguments must have passed ButtonOk and DeviceOk.
int Slot(int32_t button, int32_t device) { return device * 3 + button - 1; }

// Leaves cursorX and cursorY alone, so the mouse keeps its position through a clear.
void ClearDevice0Pending() {
  s_pending.lastButton = s_pending.currentButton = 0;
  std::memset(s_pending.buttonHeld, 0, 3);
  std::memset(s_pending.buttonReleased, 0, 3);
  std::memset(s_pending.buttonPressed, 0, 3);
  s_pending.wheelUp = s_pending.wheelDown = 0;
}

void ClearDeviceFrame(int32_t device) {
  s_frame.lastButton[device] = s_frame.currentButton[device] = 0;
  std::memset(&s_frame.buttonHeld[device * 3], 0, 3);
  std::memset(&s_frame.buttonReleased[device * 3], 0, 3);
  std::memset(&s_frame.buttonPressed[device * 3], 0, 3);
  s_frame.wheelUp[device] = s_frame.wheelDown[device] = 0;
}

// The first update seeds the pending copy from the frame state, so values
// scripts set before the first frame survive it.
void SeedPending() {
  s_pending.lastChar = s_frame.lastChar;
  std::memcpy(s_pending.text, s_frame.text, sizeof s_pending.text);
  s_pending.lastKey = s_frame.lastKey;
  s_pending.currentKey = s_frame.currentKey;
  s_pending.lastButton = s_frame.lastButton[0];
  s_pending.currentButton = s_frame.currentButton[0];
  std::memcpy(s_pending.buttonHeld, s_frame.buttonHeld, 3);
  std::memcpy(s_pending.buttonReleased, s_frame.buttonReleased, 3);
  std::memcpy(s_pending.buttonPressed, s_frame.buttonPressed, 3);
  std::memcpy(s_pending.keyHeld, s_frame.keyHeld, kKeys);
  std::memcpy(s_pending.keyReleased, s_frame.keyReleased, kKeys);
  std::memcpy(s_pending.keyPressed, s_frame.keyPressed, kKeys);
  s_pending.wheelUp = s_frame.wheelUp[0];
  s_pending.wheelDown = s_frame.wheelDown[0];
}

// The left and right shift keys are polled: the key events report only VK_SHIFT.
void PollShift(int key) {
  // The edge is found against the frame's held flag, which at this point still belongs to the
  // previous update. Up before and down now gives pressed; held before and up now gives released.
  if (PlatformWindow_KeyDown(key)) {
    if (!s_frame.keyHeld[key]) s_pending.keyPressed[key] = 1;
    s_pending.keyHeld[key] = 1;
    s_pending.keyReleased[key] = 0;
  } else {
    if (s_frame.keyHeld[key]) s_pending.keyReleased[key] = 1;
    s_pending.keyHeld[key] = 0;
    s_pending.keyPressed[key] = 0;
  }
}

void ApplyWindowInput() {
  if (!s_seeded) {
    s_seeded = true;
    SeedPending();
  }
  int sx = 0, sy = 0;
  if (PlatformWindow_GetGlobalMouse(&sx, &sy)) {
    s_frame.screenX = sx;
    s_frame.screenY = sy;
  }
  s_frame.windowX = s_frame.deviceX[0] = g_PointerRecords[0][1] = s_pending.cursorX;
  s_frame.windowY = s_frame.deviceY[0] = g_PointerRecords[0][2] = s_pending.cursorY;
  // Polled before the held flags are copied below; afterwards the frame would already match the
  // new state and PollShift would find no edge.
  PollShift(VK_LSHIFT);
  PollShift(VK_RSHIFT);

  s_frame.lastChar = s_pending.lastChar;
  std::memcpy(s_frame.text, s_pending.text, sizeof s_frame.text);
  s_frame.lastKey = s_pending.lastKey;
  s_frame.currentKey = s_pending.currentKey;
  // Held flags are replaced, not merged, so one that IO_OrKeyFlags added to the previous frame
  // drops out unless it is added again.
  std::memcpy(s_frame.keyHeld, s_pending.keyHeld, kKeys);
  for (int k = 0; k < kKeys; k++) {
    s_frame.keyPressed[k] |= s_pending.keyPressed[k];
    s_frame.keyReleased[k] |= s_pending.keyReleased[k];
  }
  s_frame.lastButton[0] = s_pending.lastButton;
  s_frame.currentButton[0] = s_pending.currentButton;
  std::memcpy(s_frame.buttonHeld, s_pending.buttonHeld, 3);
  s_frame.wheelUp[0] = s_pending.wheelUp;
  s_frame.wheelDown[0] = s_pending.wheelDown;
  for (int b = 0; b < 3; b++) {
    s_frame.buttonPressed[b] |= s_pending.buttonPressed[b];
    s_frame.buttonReleased[b] |= s_pending.buttonReleased[b];
  }
  // Each press and release is handed over once: without this reset a single tap would show as
  // pressed in every later frame. The held flags stay, as they describe a lasting state.
  std::memset(s_pending.keyPressed, 0, kKeys);
  std::memset(s_pending.keyReleased, 0, kKeys);
  std::memset(s_pending.buttonPressed, 0, 3);
  std::memset(s_pending.buttonReleased, 0, 3);
  s_pending.wheelUp = s_pending.wheelDown = 0;
}

// Written byte by byte, so a record does not depend on the processor's byte order: 0x01020304 is
// stored as 04 03 02 01.
void WriteLittle32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
int32_t ReadLittle32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

// ---- frame operations ----

void IO_Init() {
  std::memset(s_pointerSnapshot, 0, sizeof s_pointerSnapshot);
  IO_Clear();
  g_ErrorServices.clearInput = &IO_Clear;  // an error dialog's keys and clicks are not kept
  // The map starts zeroed; until this runs, every key event in 0..255 would be taken for key 0.
  IO_InitKeyMap();
  IO_RecordOpen();
  IO_VirtualKey_CreateTable();
  IO_LoadVirtualButtons(g_OptionsIni);
}

void IO_Update() {
  // The one-frame flags of all devices go first; held flags, positions and the text stay until a
  // source replaces them.
  std::memset(s_frame.keyPressed, 0, kKeys);
  std::memset(s_frame.keyReleased, 0, kKeys);
  std::memset(s_frame.buttonPressed, 0, sizeof s_frame.buttonPressed);
  std::memset(s_frame.buttonReleased, 0, sizeof s_frame.buttonReleased);
  std::memset(s_frame.wheelUp, 0, kDevices);
  std::memset(s_frame.wheelDown, 0, kDevices);
  if (IO_PlaybackActive()) {
    // Playback takes the place of the window, the gamepad and the virtual keys; the pending copy
    // is not folded in and goes on collecting.
    IO_PlaybackRead();
  } else {
    ApplyWindowInput();
    // Follows the window input, since ApplyWindowInput would overwrite any key's held flag set
    // before it.
    Gamepad_Update();
    IO_UpdateVirtualKeys();
  }
  // Runs last, on the finished frame, whichever source filled it.
  IO_RecordWrite();
}

// Empties the text in both copies together with s_length, then the keys and the mouse buttons. The
// cursor position, the key map and devices 1 to 9 are kept.
void IO_Clear() {
  std::memset(s_frame.text, 0, sizeof s_frame.text);
  s_length = 0;
  std::memcpy(s_pending.text, s_frame.text, sizeof s_pending.text);
  IO_ClearKeyboard();
  ClearDeviceFrame(0);
  ClearDevice0Pending();
}

// Clears both copies: if only the frame were cleared, the next update would bring held keys back
// from the pending copy.
void IO_ClearKeyboard() {
  s_frame.lastKey = s_frame.currentKey = s_frame.lastChar = 0;
  s_pending.lastKey = s_pending.currentKey = s_pending.previousKey = s_pending.lastChar = 0;
  std::memset(s_frame.keyHeld, 0, kKeys);
  std::memset(s_frame.keyPressed, 0, kKeys);
  std::memset(s_frame.keyReleased, 0, kKeys);
  std::memset(s_pending.keyHeld, 0, kKeys);
  std::memset(s_pending.keyPressed, 0, kKeys);
  std::memset(s_pending.keyReleased, 0, kKeys);
}

void IO_ClearMouseDevice(int device) {
  if (!DeviceOk(device)) return;
  ClearDeviceFrame(device);
  if (device == 0) ClearDevice0Pending();
}

void IO_Shutdown() {
  Gamepad_Shutdown();
  IO_RecordClose();
  IO_VirtualKey_FreeTable();
  LegacyJoystick_Shutdown();
}

// The block must hold POINTER_RECORD_COUNT rows of five int32_t; null leaves the snapshot as it
// was.
void IO_SetPointerRecords(const int32_t* block) {
  if (block) std::memcpy(s_pointerSnapshot, block, sizeof s_pointerSnapshot);
}

int32_t (*IO_PointerSnapshot())[5] { return s_pointerSnapshot; }

// Adds to the frame picture and never takes a flag away. It bypasses the key map and the pending
// copy, so for a key to stay held it has to run after ApplyWindowInput, and again in each frame.
void IO_OrKeyFlags(int32_t key, bool pressed, bool held, bool released) {
  if (!KeyOk(key)) return;
  if (pressed) s_frame.keyPressed[key] = 1;
  if (held) s_frame.keyHeld[key] = 1;
  if (released) s_frame.keyReleased[key] = 1;
}

void IO_OrButtonFlags(int32_t button, bool pressed, bool held, bool released) {
  if (!ButtonOk(button)) return;
  const int i = Slot(button, 0);
  if (pressed) s_frame.buttonPressed[i] = 1;
  if (held) s_frame.buttonHeld[i] = 1;
  if (released) s_frame.buttonReleased[i] = 1;
}

// ---- window events ----

void IO_OnKeyDown(int key, bool repeat) {
  // Mapping comes first, so all flags belong to the mapped key. A key mapped outside 0..255, to -1
  // for instance, is dropped.
  const int32_t k = IO_GetKeyMap(key);
  if (!KeyOk(k)) return;
  s_pending.lastKey = k;
  s_pending.previousKey = s_pending.currentKey;
  s_pending.currentKey = k;
  // Auto-repeat does not set pressed, nor does a second down without an up in between.
  if (!s_pending.keyHeld[k] && !repeat) s_pending.keyPressed[k] = 1;
  s_pending.keyHeld[k] = 1;
}

void IO_OnKeyUp(int key) {
  const int32_t k = IO_GetKeyMap(key);
  if (!KeyOk(k)) return;
  if (s_pending.currentKey == k) {
    const int32_t prev = s_pending.previousKey;
    // With 65 held and 66 pressed on top, releasing 66 makes 65 current again. Auto-repeat sets
    // previousKey to the key itself, hence the test prev != k: that key's held flag is still set
    // at this point.
    s_pending.currentKey = (KeyOk(prev) && prev != k && s_pending.keyHeld[prev]) ? prev : 0;
  }
  s_pending.keyHeld[k] = 0;
  // The pressed flag is left standing, so a key tapped between two updates shows as both pressed
  // and released in the same frame.
  s_pending.keyReleased[k] = 1;
}

void IO_OnChar(int character) {
  s_pending.lastChar = character;
  // At 1023 characters the text starts over with its last character: that one moves to index 0 and
  // a new printable character follows as the second. This also covers the 1024 characters
  // IO_SetKeyboardString may leave, and keeps the terminator within the array.
  if (s_length >= kMaxLength - 1) {
    s_pending.text[0] = s_length > 0 ? s_pending.text[s_length - 1] : 0;
    s_length = 1;
  }
  if (character == 8 && s_length > 0) {
    --s_length;
    s_pending.text[s_length] = 0;
    return;
  }
  // Control characters such as 13, and a backspace on an empty text, change lastChar but add
  // nothing.
  if (character >= 32) s_pending.text[s_length++] = uint32_t(character);
  s_pending.text[s_length] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
  if (!ButtonOk(button)) return;
  s_pending.lastButton = s_pending.currentButton = button;
  if (!s_pending.buttonHeld[button - 1]) s_pending.buttonPressed[button - 1] = 1;
  s_pending.buttonHeld[button - 1] = 1;
  if (button == 1) {
    g_PointerRecords[0][0] = int32_t(0x80000000u);
    g_PointerRecords[0][1] = x;
    g_PointerRecords[0][2] = y;
  }
}

void IO_OnMouseUp(int button, int x, int y) {
  if (!ButtonOk(button)) return;
  s_pending.currentButton = 0;
  s_pending.buttonHeld[button - 1] = 0;
  s_pending.buttonPressed[button - 1] = 0;
  s_pending.buttonReleased[button - 1] = 1;
  if (button == 1) {
    g_PointerRecords[0][0] = 0;
    g_PointerRecords[0][1] = x;
    g_PointerRecords[0][2] = y;
  }
}

// A flag, not a count: several notches between two updates show as one.
void IO_OnMouseWheelUp() { s_pending.wheelUp = 1; }
void IO_OnMouseWheelDown() { s_pending.wheelDown = 1; }

// Only the last position before an update reaches the frame, so scripts see the mouse stand still
// within a frame.
void IO_OnMouseMove(int x, int y) {
  s_pending.cursorX = x;
  s_pending.cursorY = y;
}

// ---- keys ----

bool IO_KeyHeld(int32_t key) { return KeyOk(key) && s_frame.keyHeld[key]; }
bool IO_KeyPressed(int32_t key) { return KeyOk(key) && s_frame.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return KeyOk(key) && s_frame.keyReleased[key]; }

bool IO_AnyKeyHeld() {
  for (uint8_t f : s_frame.keyHeld)
    if (f) return true;
  return false;
}
bool IO_AnyKeyPressed() {
  for (uint8_t f : s_frame.keyPressed)
    if (f) return true;
  return false;
}

// Clears both copies, or the next update would copy the held flag back into the frame.
void IO_ClearKey(int32_t key) {
  if (!KeyOk(key)) return;
  s_frame.keyHeld[key] = s_frame.keyPressed[key] = s_frame.keyReleased[key] = 0;
  s_pending.keyHeld[key] = s_pending.keyPressed[key] = s_pending.keyReleased[key] = 0;
}

int32_t IO_GetKeyMap(int32_t key) { return KeyOk(key) ? s_frame.keyMap[key] : key; }
void IO_SetKeyMap(int32_t key, int32_t mapped) {
  if (KeyOk(key)) s_frame.keyMap[key] = mapped;
}
void IO_InitKeyMap() {
  for (int k = 0; k < kKeys; k++) s_frame.keyMap[k] = k;
}

// ---- mouse ----

bool IO_MouseCheckButton(int32_t button, int32_t device) {
  return ButtonOk(button) && DeviceOk(device) && s_frame.buttonHeld[Slot(button, device)];
}
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
  return ButtonOk(button) && DeviceOk(device) && s_frame.buttonPressed[Slot(button, device)];
}
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
  return ButtonOk(button) && DeviceOk(device) && s_frame.buttonReleased[Slot(button, device)];
}
bool IO_MouseWheelUp(int32_t device) { return DeviceOk(device) && s_frame.wheelUp[device]; }
bool IO_MouseWheelDown(int32_t device) { return DeviceOk(device) && s_frame.wheelDown[device]; }

void IO_ClearMouseButton(int32_t button, int32_t device) {
  if (!ButtonOk(button) || !DeviceOk(device)) return;
  const int i = Slot(button, device);
  s_frame.buttonHeld[i] = s_frame.buttonPressed[i] = s_frame.buttonReleased[i] = 0;
  // For device 0, i is button - 1, so it fits the pending arrays of three.
  if (device == 0)
    s_pending.buttonHeld[i] = s_pending.buttonPressed[i] = s_pending.buttonReleased[i] = 0;
}

int32_t IO_GetWindowMouseX(int32_t device) { return DeviceOk(device) ? s_frame.deviceX[device] : 0; }
int32_t IO_GetWindowMouseY(int32_t device) { return DeviceOk(device) ? s_frame.deviceY[device] : 0; }

int32_t IO_GetMouseX(int32_t device) {
  if (!DeviceOk(device)) return 0;
  int x = 0, y = 0;
  // A mapping may mix the axes, in a rotated view for instance, so both go in although one comes
  // back.
  IO_GetScreenMapping().WindowToRoom(s_frame.deviceX[device], s_frame.deviceY[device], &x, &y);
  return x;
}
int32_t IO_GetMouseY(int32_t device) {
  if (!DeviceOk(device)) return 0;
  int x = 0, y = 0;
  IO_GetScreenMapping().WindowToRoom(s_frame.deviceX[device], s_frame.deviceY[device], &x, &y);
  return y;
}

bool IO_WindowVisible() { return PlatformWindow_Exists(); }

int32_t IO_GetMouseButton(int32_t device) { return DeviceOk(device) ? s_frame.currentButton[device] : 0; }
void IO_SetMouseButton(int32_t button, int32_t device) {
  // Takes buttons 1 to 3 only, so 0 is ignored. For device 0 the next ApplyWindowInput replaces
  // the value with the pending one.
  if (ButtonOk(button) && DeviceOk(device)) s_frame.currentButton[device] = button;
}
int32_t IO_GetLastButton(int32_t device) { return DeviceOk(device) ? s_frame.lastButton[device] : 0; }
void IO_SetLastButton(int32_t button, int32_t device) {
  if (ButtonOk(button) && DeviceOk(device)) s_frame.lastButton[device] = button;
}

// ---- keyboard variables ----

int32_t IO_GetCurrentKey() { return s_frame.currentKey; }
void IO_SetCurrentKey(int32_t key) {
  if (KeyOk(key)) s_frame.currentKey = key;
}
int32_t IO_GetLastKey() { return s_frame.lastKey; }
// Writes the key to both copies, so it survives the next update and keyboard_wait can watch the
// pending one from 0.
void IO_SetLastKey(int32_t key) {
  s_frame.lastKey = s_pending.lastKey = key;
  s_pending.currentKey = 0;
}
int32_t IO_GetLastChar() { return s_frame.lastChar; }
void IO_SetLastChar(int32_t character) {
  // Keeps the low byte as a signed value: 65 stays 65, 200 becomes -56.
  s_frame.lastChar = s_pending.lastChar = int32_t(int8_t(uint8_t(character)));
}

// The result points into s_textUtf8 and stays valid only until the next call.
const char* IO_GetKeyboardString() {
  s_textUtf8.clear();
  for (int i = 0; i < kMaxLength && s_frame.text[i]; i++) {
    uint32_t c = s_frame.text[i];
    // Surrogates and values above 0x10FFFF have no UTF-8 form; U+FFFD stands in for them.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    UTF8_Append(&s_textUtf8, c);
  }
  return s_textUtf8.c_str();
}

// Null counts as empty, and text past 1024 characters is dropped, which leaves index 1024 as the
// terminator.
void IO_SetKeyboardString(const char* text) {
  std::memset(s_frame.text, 0, sizeof s_frame.text);
  int32_t n = 0;
  const char* p = text ? text : "";
  while (*p && n < kMaxLength) s_frame.text[n++] = UTF8_DecodeChar(&p);
  s_length = n;
  std::memcpy(s_pending.text, s_frame.text, sizeof s_pending.text);
}

// Lets a loop that only pumps messages see a new key or click before any update.
int32_t IO_PendingLastKey() { return s_pending.lastKey; }
int32_t IO_PendingLastButton() { return s_pending.lastButton; }

void IO_ClearLastButton() { s_frame.lastButton[0] = s_pending.lastButton = 0; }

// ---- the record of a frame ----

void IO_EncodeRecord(uint8_t* out) {
  // The buffer needs 5086 bytes: 4 for lastChar, 4100 for the text, 8 for the two keys, 768 key
  // flags, 80 for the button numbers, 90 button flags, 20 wheel flags and 16 for the positions.
  // The order must match IO_ApplyRecord; the key map is not stored.
  uint8_t* p = out;
  WriteLittle32(p, s_frame.lastChar), p += 4;
  for (uint32_t c : s_frame.text) WriteLittle32(p, int32_t(c)), p += 4;
  WriteLittle32(p, s_frame.lastKey), p += 4;
  WriteLittle32(p, s_frame.currentKey), p += 4;
  std::memcpy(p, s_frame.keyHeld, kKeys), p += kKeys;
  std::memcpy(p, s_frame.keyReleased, kKeys), p += kKeys;
  std::memcpy(p, s_frame.keyPressed, kKeys), p += kKeys;
  for (int32_t v : s_frame.lastButton) WriteLittle32(p, v), p += 4;
  for (int32_t v : s_frame.currentButton) WriteLittle32(p, v), p += 4;
  std::memcpy(p, s_frame.buttonHeld, 30), p += 30;
  std::memcpy(p, s_frame.buttonReleased, 30), p += 30;
  std::memcpy(p, s_frame.buttonPressed, 30), p += 30;
  std::memcpy(p, s_frame.wheelUp, kDevices), p += kDevices;
  std::memcpy(p, s_frame.wheelDown, kDevices), p += kDevices;
  WriteLittle32(p, s_frame.screenX), p += 4;
  WriteLittle32(p, s_frame.screenY), p += 4;
  WriteLittle32(p, s_frame.windowX), p += 4;
  WriteLittle32(p, s_frame.windowY);
}

void IO_ApplyRecord(const uint8_t* record) {
  // The record must hold the full 5086 bytes that IO_EncodeRecord writes. Only the frame picture
  // and s_length change; the pending copy does not.
  const uint8_t* p = record;
  s_frame.lastChar = ReadLittle32(p), p += 4;
  for (uint32_t& c : s_frame.text) c = uint32_t(ReadLittle32(p)), p += 4;
  // The text is read from outside: end it within its room and count it again.
  s_frame.text[kMaxLength] = 0;
  s_length = 0;
  while (s_length < kMaxLength && s_frame.text[s_length]) ++s_length;
  s_frame.lastKey = ReadLittle32(p), p += 4;
  s_frame.currentKey = ReadLittle32(p), p += 4;
  std::memcpy(s_frame.keyHeld, p, kKeys), p += kKeys;
  std::memcpy(s_frame.keyReleased, p, kKeys), p += kKeys;
  std::memcpy(s_frame.keyPressed, p, kKeys), p += kKeys;
  for (int32_t& v : s_frame.lastButton) v = ReadLittle32(p), p += 4;
  for (int32_t& v : s_frame.currentButton) v = ReadLittle32(p), p += 4;
  std::memcpy(s_frame.buttonHeld, p, 30), p += 30;
  std::memcpy(s_frame.buttonReleased, p, 30), p += 30;
  std::memcpy(s_frame.buttonPressed, p, 30), p += 30;
  std::memcpy(s_frame.wheelUp, p, kDevices), p += kDevices;
  std::memcpy(s_frame.wheelDown, p, kDevices), p += kDevices;
  s_frame.screenX = ReadLittle32(p), p += 4;
  s_frame.screenY = ReadLittle32(p), p += 4;
  s_frame.windowX = ReadLittle32(p), p += 4;
  s_frame.windowY = ReadLittle32(p);
  // The mouse device follows the recorded cursor, so that positions of clicks
  // play back too.
  s_frame.deviceX[0] = s_frame.windowX;
  s_frame.deviceY[0] = s_frame.windowY;
}
