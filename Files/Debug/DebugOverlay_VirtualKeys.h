// The shown virtual keys, drawn over the frame as white rectangles on the
// debug overlay (GUI coordinates scaled to the application surface).
#pragma once

// Draws every virtual key that is shown; nothing when none is.
void DebugOverlay_DrawVirtualKeys();
