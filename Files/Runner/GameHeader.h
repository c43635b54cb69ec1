// The game header chunk ("GEN8", "GEN7", "GENL").
#pragma once

#include <cstdint>

// The header's part of the first pass: names, ids, window, flags, layer mode,
// then the built-in library is registered. False for a malformed header.
bool GameHeader_ReadPrepass(uint8_t* header, uint32_t length);
// The offset of the room order in the header data for bytecode version v.
uint32_t GameHeader_RoomOrderOffset(int v);
// The room order of a header: `count` u32 room indices at `list`. False when it
// does not lie inside the header.
bool GameHeader_RoomOrder(const uint8_t* header, uint32_t length, const uint8_t** list, uint32_t* count);
// The game speed after the room order (bytecode version 14 and up, layer mode).
bool GameHeader_GameSpeed(const uint8_t* header, uint32_t length, float* fps);
