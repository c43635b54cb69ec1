// Stand-in for gamepads and gestures: no device is looked for, none is ever
// connected, and no gesture is recognised.
#include "Files/Function/Function_Families.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Gamepads and gestures");
}  // namespace

void Gamepad_CreateDirectInputSlots() { s_standIn.Missing(); }
void Gamepad_InitDirectInput() { s_standIn.Missing(); }
void Gamepad_PollXInputConnections() { s_standIn.Missing(); }
void Gamepad_EnumerateDevices() { s_standIn.Missing(); }
// No device was ever discovered, so there is nothing to post again.
void Gamepad_PostDiscovered() { s_standIn.Missing(); }
void Gamepad_Init() { s_standIn.Missing(); }

void Gesture_ProcessFrame() { s_standIn.Missing(); }
void Gesture_Reset() { s_standIn.Missing(); }
