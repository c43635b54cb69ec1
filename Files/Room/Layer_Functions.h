// Program-wide state kept by the layer built-ins that the room drawing reads:
// the forced draw depth and the global tile mask.
#pragma once

#include <cstdint>

// While set, every layer is drawn at g_LayerForcedDepth instead of its own depth.
extern bool g_LayerForceDrawDepth;
extern float g_LayerForcedDepth;
// ANDed with each tilemap's own mask before a cell word is drawn or range-checked.
extern uint32_t g_TilemapGlobalMask;

// The largest number of cells a tilemap made or resized by script may have.
constexpr int64_t TILEMAP_MAX_CELLS = int64_t{1} << 24;

// Start values of the state above and of the target room (program start, tests).
void LayerFunctions_Reset();
