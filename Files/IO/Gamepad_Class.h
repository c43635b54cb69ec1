// Gamepads and gestures as the window, the main loop and the start-up call
// them.
#pragma once

// Device set-up when the window is made, and the device checks of the
// device-change messages.
void Gamepad_CreateDirectInputSlots();
void Gamepad_InitDirectInput();
void Gamepad_PollXInputConnections();
void Gamepad_EnumerateDevices();
// Posts "gamepad discovered" again for every connected device (a restart).
void Gamepad_PostDiscovered();

// Gestures: the per-frame recogniser and its reset.
void Gesture_ProcessFrame();
void Gesture_Reset();
