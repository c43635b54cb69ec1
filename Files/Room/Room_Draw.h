// The room drawing frame.
#pragma once

#include <cstdint>

// Draws one whole frame of the current room through its views (the draw,
// pre/post-draw and GUI events) onto the window.
void Room_DrawFrame();
// The index of the view being drawn (the built-in variable view_current).
int32_t Room_ViewCurrent();
