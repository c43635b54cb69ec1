// The sprite table: loading from the data file, the device textures of the
// sprites, and what the rest of the engine reads of a sprite.
#pragma once

#include <cstdint>

struct CollisionSprite;

// Empties the table before the data file is read.
void Sprite_Clear();
// The "SPRT" chunk handler (false fails the load).
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Creates the textures of every sprite once the device is up.
void Sprite_InitTextures();

// True when the index is in range and its slot holds a sprite.
bool Sprite_Exists(int32_t index);
// The number of frames (0 for a missing sprite or one without frames).
int32_t Sprite_GetFrameCount(int32_t index);
// Size and origin in pixels (0 for a missing sprite).
int32_t Sprite_GetWidth(int32_t index);
int32_t Sprite_GetHeight(int32_t index);
int32_t Sprite_GetXOrigin(int32_t index);
int32_t Sprite_GetYOrigin(int32_t index);
// The number of used sprite slots.
int32_t Sprite_CountUsed();
// What the collision code reads of a sprite; null when the index names none.
const CollisionSprite* Sprite_CollisionData(int32_t index);
