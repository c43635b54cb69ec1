// The keyboard, mouse, joystick and io built-ins: checks of the frame state,
// the device mouse, the legacy joysticks, the key map, clearing and waiting.
#include "Files/IO/IO_Functions.h"

#include <chrono>
#include <thread>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Platform/RunState.h"
#include "Platform/Timing.h"
#include "Linux/Input/LegacyJoystick.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/EngineSettings.h"

namespace {

bool s_numLock = false;
bool s_doubleClick = false;  // device_mouse_dbclick_enable: nothing reads it

void Real(RValue* result, double d) { RValue_SetReal(result, d); }
void Flag(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// The key check: 0 asks for no key, 1 for any key, 2..255 for that key.
using KeyFlag = bool (*)(int32_t);
// Keys 0 and 1 scan the 256 flags and stop at the first one set, so with only key 65 down, key 1
// gives true and key 0 false. Other keys must lie in 2..255: -1 and 256 give false.
bool KeyCheck(KeyFlag flag, int32_t key) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < 256 && !any; k++) any = flag(k);
    return key == 0 ? !any : any;
  }
  return key >= 2 && key <= 255 && flag(key);
}

// The button check: mb_any (-1), mb_none (0) or one of buttons 1..3.
using ButtonFlag = bool (*)(int32_t, int32_t);
// Writes 0 first, so a button outside -1..3, such as 4, leaves a definite false. Both -1 and 0 ask
// for the three buttons of the same device and differ only in the sense of the answer.
void ButtonCheck(RValue* result, ButtonFlag flag, int32_t button, int32_t device) {
  Real(result, 0.0);
  if (button == -1 || button == 0) {
    const bool any = flag(1, device) || flag(2, device) || flag(3, device);
    Flag(result, button == -1 ? any : !any);
  } else if (button >= 1 && button <= 3) {
    Flag(result, flag(button, device));
  }
}

// The wait loops test this after every pump; without it, a wait for a stroke that never comes
// would not return once the window is gone.
bool StillWaiting() { return g_Running == 1 && !g_WindowClosed && PlatformWindow_Exists(); }

// Joystick id 2 is the second joystick; every other id the first.
int JoystickSlot(int32_t id) { return id == 2 ? 1 : 0; }

// Scales a raw axis around 32767: 0 gives -1, 32767 gives 0 and 65534 gives 1. A joystick that
// does not answer gives 0, the same as a centred axis.
double JoystickAxis(const RValue* args, int axis) {
  LegacyJoystickState state;
  if (!LegacyJoystick_GetState(JoystickSlot(Arg_GetInt32(args, 0)), &state)) return 0.0;
  return double(float(state.axes[axis]) / 32767.0f - 1.0f);
}

}  // namespace

// Sorts each axis into low, middle or high and looks the pair up in a 3x3 table. With x 50000 and
// y 10000 the column is 2 and the row 0, which gives 105, the 9 of the keypad.
int32_t Joystick_GetDirection(int32_t id) {
  LegacyJoystickState state;
  if (!LegacyJoystick_GetState(JoystickSlot(id), &state)) return 101;
  const uint32_t x = state.axes[0], y = state.axes[1];
  // The middle band includes both limits: 20000 and 44000 still count as centred.
  const int row = y < 20000 ? 0 : (y > 44000 ? 2 : 1);
  const int column = x < 20000 ? 0 : (x > 44000 ? 2 : 1);
  // Laid out like the keypad itself, top row first, so a low y gives 7, 8 or 9 (103..105).
  static constexpr int32_t kKeypad[3][3] = {{103, 104, 105}, {100, 101, 102}, {97, 98, 99}};
  return kKeypad[row][column];
}

// Takes the slot itself, 0 or 1, not a script's joystick id, and hands out raw, unscaled values. A
// null output pointer is skipped; on false no output is written.
bool Joystick_GetPos(int32_t joystick, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  LegacyJoystickState state;
  if (joystick < 0 || joystick > 1 || !LegacyJoystick_GetState(joystick, &state)) return false;
  if (x) *x = state.axes[0];
  if (y) *y = state.axes[1];
  if (buttons) *buttons = state.buttons;
  return true;
}

// ---- keyboard ----

TESSARO_BUILTIN(F_keyboard_check) { Flag(result, KeyCheck(IO_KeyHeld, Arg_GetInt32(args, 0))); }
// A press shows for one frame, because the next IO_Update clears the flags before it folds in new
// ones.
TESSARO_BUILTIN(F_keyboard_check_pressed) { Flag(result, KeyCheck(IO_KeyPressed, Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_keyboard_check_released) { Flag(result, KeyCheck(IO_KeyReleased, Arg_GetInt32(args, 0))); }

// The physical state as the game's own window saw it, and nothing while the
// window does not have the focus.
TESSARO_BUILTIN(F_keyboard_check_direct) {
  const int32_t key = Arg_GetInt32(args, 0);
  // Asks the window rather than the frame picture, so neither the key map nor keyboard_clear
  // changes the answer. The focus and window tests come first and stop the query when either
  // fails.
  Flag(result, g_WindowHasFocus && PlatformWindow_Exists() && PlatformWindow_KeyDown(key));
}

// The map is applied as key events arrive, so it changes later strokes, not flags already set.
TESSARO_BUILTIN(F_keyboard_set_map) { IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
TESSARO_BUILTIN(F_keyboard_get_map) { Real(result, IO_GetKeyMap(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_keyboard_unset_map) { IO_InitKeyMap(); }

TESSARO_BUILTIN(F_keyboard_clear) {
  const int32_t key = Arg_GetInt32(args, 0);
  // The pump comes before the clear: events still queued for the key are delivered first and wiped
  // with the rest. In the other order they could set the key again right after it was cleared.
  Timing_RunMessagePump();
  IO_ClearKey(key);
}

// NumLock is the engine's own flag: the system's keyboard is not touched.
TESSARO_BUILTIN(F_keyboard_get_numlock) { Flag(result, s_numLock); }
TESSARO_BUILTIN(F_keyboard_set_numlock) { s_numLock = Arg_GetBool(args, 0); }

// Synthetic strokes go to the engine's own input, never to the system.
TESSARO_BUILTIN(F_keyboard_key_press) { IO_OnKeyDown(Arg_GetInt32(args, 0), false); }
// Synthetic strokes go through the key map like real ones and show in the checks no earlier than
// the next IO_Update.
TESSARO_BUILTIN(F_keyboard_key_release) { IO_OnKeyUp(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_keyboard_virtual_show) {}
TESSARO_BUILTIN(F_keyboard_virtual_hide) {}
TESSARO_BUILTIN(F_keyboard_virtual_status) {}
TESSARO_BUILTIN(F_keyboard_virtual_height) {}

// Waits for a key-down; also gives up when the window closes or the game ends.
TESSARO_BUILTIN(F_keyboard_wait) {
  // Forgets earlier keys in both copies, so a key from before the call cannot end the wait at
  // once.
  IO_SetLastKey(0);
  for (;;) {
    Timing_RunMessagePump();
    // Looks at the pending copy, which the key events write directly; the frame picture is of no
    // use here, because this loop does not call IO_Update.
    if (IO_PendingLastKey() != 0 || !StillWaiting()) return;
    // Leaves the processor free between polls; a key is noticed up to about 50 ms late.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---- mouse ----

TESSARO_BUILTIN(F_mouse_check_button) {
  ButtonCheck(result, IO_MouseCheckButton, Arg_GetInt32(args, 0), 0);
}
TESSARO_BUILTIN(F_mouse_check_button_pressed) {
  ButtonCheck(result, IO_MouseCheckButtonPressed, Arg_GetInt32(args, 0), 0);
}
TESSARO_BUILTIN(F_mouse_check_button_released) {
  ButtonCheck(result, IO_MouseCheckButtonReleased, Arg_GetInt32(args, 0), 0);
}
TESSARO_BUILTIN(F_device_mouse_check_button) {
  // Scripts pass the device first and the button second, the reverse of ButtonCheck's order.
  ButtonCheck(result, IO_MouseCheckButton, Arg_GetInt32(args, 1), Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_device_mouse_check_button_pressed) {
  ButtonCheck(result, IO_MouseCheckButtonPressed, Arg_GetInt32(args, 1), Arg_GetInt32(args, 0));
}
TESSARO_BUILTIN(F_device_mouse_check_button_released) {
  ButtonCheck(result, IO_MouseCheckButtonReleased, Arg_GetInt32(args, 1), Arg_GetInt32(args, 0));
}
// Room coordinates, through the screen mapping; the raw pair below stays in window coordinates. A
// device outside 0..9 gives 0.
TESSARO_BUILTIN(F_device_mouse_x) { Real(result, IO_GetMouseX(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_device_mouse_y) { Real(result, IO_GetMouseY(Arg_GetInt32(args, 0))); }

TESSARO_BUILTIN(F_device_mouse_raw_x) { Real(result, IO_GetWindowMouseX(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_device_mouse_raw_y) { Real(result, IO_GetWindowMouseY(Arg_GetInt32(args, 0))); }

TESSARO_BUILTIN(F_mouse_wheel_up) { Flag(result, IO_MouseWheelUp(0)); }
TESSARO_BUILTIN(F_mouse_wheel_down) { Flag(result, IO_MouseWheelDown(0)); }

TESSARO_BUILTIN(F_mouse_clear) {
  const int32_t button = Arg_GetInt32(args, 0);
  // Delivers queued clicks first, so that they are cleared too instead of showing up in a later
  // frame.
  Timing_RunMessagePump();
  if (button == -1) {
    for (int32_t b = 1; b <= 3; b++) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(button, 0);
  }
}

// Waits for a button-down; also gives up when the window closes or the game ends.
TESSARO_BUILTIN(F_mouse_wait) {
  // Without this a click made before the call would end the wait on its first pass.
  IO_ClearLastButton();
  for (;;) {
    Timing_RunMessagePump();
    if (IO_PendingLastButton() != 0 || !StillWaiting()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TESSARO_BUILTIN(F_device_mouse_dbclick_enable) {
  if (argc > 0) s_doubleClick = Arg_GetBool(args, 0);
}

// ---- io ----

TESSARO_BUILTIN(F_io_clear) {
  Timing_RunMessagePump();
  IO_Clear();
}
// Delivered events change the pending copy; the key and button checks follow at the next
// IO_Update.
TESSARO_BUILTIN(F_io_handle) { Timing_RunMessagePump(); }
TESSARO_BUILTIN(F_browser_input_capture) {}
// No general-purpose pins here: the result stays as it was.
TESSARO_BUILTIN(F_gpio_set) {}
TESSARO_BUILTIN(F_gpio_clear) {}
TESSARO_BUILTIN(F_gpio_get) {}
TESSARO_BUILTIN(F_gpio_set_mode) {}
TESSARO_BUILTIN(F_GPIO_Set_Function) {}

// ---- joysticks ----

TESSARO_BUILTIN(F_joystick_exists) {
  LegacyJoystickState state;
  Flag(result, LegacyJoystick_GetState(JoystickSlot(Arg_GetInt32(args, 0)), &state));
}
TESSARO_BUILTIN(F_joystick_name) {
  LegacyJoystickInfo info;
  const bool ok = LegacyJoystick_GetInfo(JoystickSlot(Arg_GetInt32(args, 0)), &info);
  // No answer gives an empty name; the axis and button counts below give 0 in that case.
  RValue_SetString(result, ok ? info.name : "");
}
TESSARO_BUILTIN(F_joystick_axes) {
  LegacyJoystickInfo info;
  Real(result, LegacyJoystick_GetInfo(JoystickSlot(Arg_GetInt32(args, 0)), &info) ? info.axes : 0);
}
TESSARO_BUILTIN(F_joystick_buttons) {
  LegacyJoystickInfo info;
  Real(result, LegacyJoystick_GetInfo(JoystickSlot(Arg_GetInt32(args, 0)), &info) ? info.buttons : 0);
}
TESSARO_BUILTIN(F_joystick_has_pov) {
  LegacyJoystickInfo info;
  Flag(result, LegacyJoystick_GetInfo(JoystickSlot(Arg_GetInt32(args, 0)), &info) && info.caps != 0);
}
TESSARO_BUILTIN(F_joystick_direction) { Real(result, Joystick_GetDirection(Arg_GetInt32(args, 0))); }
TESSARO_BUILTIN(F_joystick_check_button) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t n = Arg_GetInt32(args, 1);
  LegacyJoystickState state;
  // The range test keeps the shift below at 0..31, as a shift by 32 or more is undefined for a
  // 32-bit value. With buttons at 5 (binary 101), n 1 and 3 are down and 2 is not.
  const bool ok = n >= 1 && n <= 32 && LegacyJoystick_GetState(JoystickSlot(id), &state);
  Flag(result, ok && ((state.buttons >> (n - 1)) & 1u));
}
TESSARO_BUILTIN(F_joystick_xpos) { Real(result, JoystickAxis(args, 0)); }
TESSARO_BUILTIN(F_joystick_ypos) { Real(result, JoystickAxis(args, 1)); }
TESSARO_BUILTIN(F_joystick_zpos) { Real(result, JoystickAxis(args, 2)); }
TESSARO_BUILTIN(F_joystick_rpos) { Real(result, JoystickAxis(args, 3)); }
TESSARO_BUILTIN(F_joystick_upos) { Real(result, JoystickAxis(args, 4)); }
TESSARO_BUILTIN(F_joystick_vpos) { Real(result, JoystickAxis(args, 5)); }
TESSARO_BUILTIN(F_joystick_pov) {
  LegacyJoystickState state;
  // Positions above 36000 count as no direction and give -1, like a missing joystick; otherwise
  // hundredths of a degree become degrees, so 9000 gives 90.
  if (!LegacyJoystick_GetState(JoystickSlot(Arg_GetInt32(args, 0)), &state) || state.pov > 36000) {
    Real(result, -1.0);
    return;
  }
  Real(result, double(float(state.pov) / 100.0f));
}

namespace {

constexpr BuiltinRow kKeyboardRows[] = {
    {"keyboard_get_numlock", F_keyboard_get_numlock, 0},
    {"keyboard_set_numlock", F_keyboard_set_numlock, 1},
    {"keyboard_key_press", F_keyboard_key_press, 1},
    {"keyboard_key_release", F_keyboard_key_release, 1},
    {"keyboard_set_map", F_keyboard_set_map, 2},
    {"keyboard_get_map", F_keyboard_get_map, 1},
    {"keyboard_unset_map", F_keyboard_unset_map, 0},
    {"keyboard_check", F_keyboard_check, 1},
    {"keyboard_check_pressed", F_keyboard_check_pressed, 1},
    {"keyboard_check_released", F_keyboard_check_released, 1},
    {"keyboard_check_direct", F_keyboard_check_direct, 1},
    {"mouse_check_button", F_mouse_check_button, 1},
    {"mouse_check_button_pressed", F_mouse_check_button_pressed, 1},
    {"mouse_check_button_released", F_mouse_check_button_released, 1},
    {"mouse_wheel_up", F_mouse_wheel_up, 0},
    {"mouse_wheel_down", F_mouse_wheel_down, 0},
};

constexpr BuiltinRow kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", F_keyboard_virtual_show, 4},
    {"keyboard_virtual_hide", F_keyboard_virtual_hide, 0},
    {"keyboard_virtual_status", F_keyboard_virtual_status, 0},
    {"keyboard_virtual_height", F_keyboard_virtual_height, 0},
};

constexpr BuiltinRow kJoystickRows[] = {
    {"joystick_exists", F_joystick_exists, 1},
    {"joystick_direction", F_joystick_direction, 1},
    {"joystick_name", F_joystick_name, 1},
    {"joystick_axes", F_joystick_axes, 1},
    {"joystick_buttons", F_joystick_buttons, 1},
    {"joystick_has_pov", F_joystick_has_pov, 1},
    {"joystick_check_button", F_joystick_check_button, 2},
    {"joystick_xpos", F_joystick_xpos, 1},
    {"joystick_ypos", F_joystick_ypos, 1},
    {"joystick_zpos", F_joystick_zpos, 1},
    {"joystick_rpos", F_joystick_rpos, 1},
    {"joystick_upos", F_joystick_upos, 1},
    {"joystick_vpos", F_joystick_vpos, 1},
    {"joystick_pov", F_joystick_pov, 1},
};

constexpr BuiltinRow kIoRows[] = {
    {"keyboard_clear", F_keyboard_clear, 1},
    {"mouse_clear", F_mouse_clear, 1},
    {"io_clear", F_io_clear, 0},
    {"io_handle", F_io_handle, 0},
    {"device_mouse_dbclick_enable", F_device_mouse_dbclick_enable, 0},
    {"keyboard_wait", F_keyboard_wait, 0},
    {"mouse_wait", F_mouse_wait, 0},
    {"browser_input_capture", F_browser_input_capture, 1},
    {"gpio_set", F_gpio_set, 2},
    {"gpio_clear", F_gpio_clear, 1},
    {"gpio_get", F_gpio_get, 1},
    {"gpio_set_mode", F_gpio_set_mode, 2},
    {"F_GPIO_Set_Function", F_GPIO_Set_Function, 2},
};

}  // namespace

// The mode is read once, here: g_LayerMode must be settled before this call, since a later change
// neither adds nor removes rows.
void IO_RegisterFunctions() {
  Function_AddRows(kKeyboardRows);
  if (g_LayerMode) Function_AddRows(kVirtualKeyboardRows);
  else Function_AddRows(kJoystickRows);
  Function_AddRows(kIoRows);
}
