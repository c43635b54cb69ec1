// The tile_* and tile_layer_* built-ins over the legacy tiles of the running
// room (the layer-mode tilemap family is Layer_TilemapFunctions.cpp).
#pragma once

void Room_RegisterTileFunctions();
