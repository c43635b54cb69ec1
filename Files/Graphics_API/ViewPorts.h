// The view-port slots that map window positions to room positions: the views
// the room drawing placed on the window in the frame drawn last.
#pragma once

// Engine start: all 32 slots inactive, the application surface enabled.
void View_InitPorts();
