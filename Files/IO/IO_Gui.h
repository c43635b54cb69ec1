// The window-to-GUI mapping and the screen resolution that the virtual keys
// and the gestures measure with.
#pragma once

// Maps a window position to GUI coordinates through the screen mapping the
// run loop hands input (IO_ScreenMapping.h).
void IO_TransformToGUI(float x, float y, float* guiX, float* guiY);
// The screen's dots per inch on each axis.
float Display_GetDpiX();
float Display_GetDpiY();
// The window position of a pointer device 0..9 (0 beyond).
int IO_GetDeviceRawX(int device);
int IO_GetDeviceRawY(int device);
