// The keyboard, mouse, joystick and io built-ins.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;


// Registers the input rows of the interaction family (the joystick rows
// outside layer mode, the virtual-keyboard rows in it).
void IO_RegisterFunctions();
// The numeric-keypad key code (97..105) for the joystick's stick position;
// 101 (centred) when the joystick does not answer. Id 2 is the second
// joystick, any other the first.
int32_t Joystick_GetDirection(int32_t id);

// The device mouse built-ins, which the platform family registers too.
TESSARO_BUILTIN(F_device_mouse_check_button);
TESSARO_BUILTIN(F_device_mouse_check_button_pressed);
TESSARO_BUILTIN(F_device_mouse_check_button_released);
TESSARO_BUILTIN(F_device_mouse_x);
TESSARO_BUILTIN(F_device_mouse_y);
