// Input: the keyboard, mouse and legacy joystick state that the event phases
// and the built-in variables read, the window-event entry points that feed
// it, and its start-up, per-frame update and shutdown.
#pragma once

#include <cstdint>

// Start-up, the per-frame update, clearing and shutdown.
void IO_Init();
void IO_Update();
// Clears the keyboard and mouse state, keyboard_string and the last key,
// character and button of every device.
void IO_Clear();
void IO_ClearKeyboard();
void IO_ClearMouseDevice(int device);
void IO_Shutdown();
// Takes the pointer-record block (128 records of five 32-bit words) for the next update.
void IO_SetPointerRecords(const int32_t* block);

// Virtual keys: their presses join each update and they are cleared when the
// room ends (the debug overlay draws them each frame).
void IO_UpdateVirtualKeys();
// The pointer snapshot: 128 records of five words (state, x, y, ...); a
// record is down while the top bit of its state is set.
int32_t (*IO_PointerSnapshot())[5];
// Sets (never clears) the frame flags of a key, or of a button of device 0.
void IO_OrKeyFlags(int32_t key, bool pressed, bool held, bool released);
void IO_OrButtonFlags(int32_t button, bool pressed, bool held, bool released);
void IO_VirtualKey_ClearAll();

// Window-event entry points: they write the pending copy, which the next
// IO_Update folds into the frame state. Keys pass through the key map.
void IO_OnKeyDown(int key, bool repeat);
void IO_OnKeyUp(int key);
void IO_OnChar(int character);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp();
void IO_OnMouseWheelDown();
// The cursor in client coordinates, from the last mouse-move event.
void IO_OnMouseMove(int x, int y);

// Keys 0-255: held, pressed this frame, released this frame; the "any key"
// held and pressed flags (any of the 256 key flags).
bool IO_KeyHeld(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
bool IO_AnyKeyHeld();
bool IO_AnyKeyPressed();

// Clears a key's three flags in the frame state and the pending copy.
void IO_ClearKey(int32_t key);
// The key map: a key above 255 maps to itself and cannot be set.
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t mapped);
void IO_InitKeyMap();

// Mouse buttons 1-3 (left, right, middle) of a device 0-9.
bool IO_MouseCheckButton(int32_t button, int32_t device);
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device);
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
// Clears a button's flags (device 0 also in the pending copy).
void IO_ClearMouseButton(int32_t button, int32_t device);
// The device's position in client (window) coordinates; 0 outside 0..9.
// True while the game's window has the focus (window_has_focus); the window's
// focus events set it.
extern bool g_WindowHasFocus;

int32_t IO_GetWindowMouseX(int32_t device);
int32_t IO_GetWindowMouseY(int32_t device);
// The mouse position of the device in room coordinates.
int32_t IO_GetMouseX(int32_t device);
int32_t IO_GetMouseY(int32_t device);
// The game window is shown (the mouse phase does nothing otherwise).
bool IO_WindowVisible();

// The values behind mouse_button, mouse_lastbutton, keyboard_key,
// keyboard_lastkey, keyboard_lastchar and keyboard_string.
int32_t IO_GetMouseButton(int32_t device);
// A button other than 1, 2 or 3 or a device outside 0..9 is ignored.
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetLastButton(int32_t device);
void IO_SetLastButton(int32_t button, int32_t device);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);  // ignored unless below 256
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t character);
const char* IO_GetKeyboardString();              // UTF-8
void IO_SetKeyboardString(const char* text);     // at most 1024 characters kept

// What keyboard_wait and mouse_wait watch: the pending last key and the
// pending last button of device 0.
int32_t IO_PendingLastKey();
int32_t IO_PendingLastButton();
// Device 0's last button := 0 in both copies (mouse_wait).
void IO_ClearLastButton();

// Recording and playback of the frame state: one record per frame.
constexpr int IO_RECORD_SIZE = 5086;
// Encodes the frame state as one record, and applies one (every field; the
// text is terminated and its length counted again; mouse device 0 takes the
// recorded window cursor).
void IO_EncodeRecord(uint8_t* out);
void IO_ApplyRecord(const uint8_t* record);

// Legacy joysticks 0 and 1: false when the joystick does not answer; axes
// 0-65535, buttons a bit mask (bit 0 is button 1).
bool Joystick_GetPos(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons);
