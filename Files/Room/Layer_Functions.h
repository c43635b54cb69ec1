// The layer built-ins' program-wide limits and state reset. The forced draw
// depth and the global tile mask they set live with the room drawing
// (Room_Draw.h), which reads them.
#pragma once

#include <cstdint>

// The largest number of cells a tilemap made or resized by script may have.
constexpr int64_t TILEMAP_MAX_CELLS = int64_t{1} << 24;

// Start values of the state above and of the target room (program start, tests).
void LayerFunctions_Reset();

// Registers the layer built-ins (called in order by the built-in table).
void Layer_RegisterFunctions();
