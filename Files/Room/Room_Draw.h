// The room drawing frame.
#pragma once

#include <cstdint>

// Draws one whole frame of the current room through its views (the draw,
// pre/post-draw and GUI events) onto the window.
void Room_DrawFrame();
// The index of the view being drawn (the built-in variable view_current).
int32_t Room_ViewCurrent();
// Makes the default camera show that room rectangle and makes it the active
// camera (surfaces call it in layer mode when one becomes or stops being the
// target).
void Room_SetupViewForCamera(float x, float y, float width, float height, float angle);
// Sets the GUI viewport, projection and view and the visible area (the last
// surface popped during the GUI pass puts the GUI transform back).
void Draw_SetGUITransform();
