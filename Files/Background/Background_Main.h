// The background table: loading from the data file, the device textures of
// the backgrounds, and their sizes.
#pragma once

#include <cstdint>

// Empties the table before the data file is read.
void Background_Clear();
// The "BGND" chunk handler (false fails the load).
bool Background_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Creates the textures of every background once the device is up.
void Background_InitTextures();

// True when the index is in range and its slot holds a background.
bool Background_Exists(int32_t index);
// Size in pixels (0 for a missing background).
int32_t Background_GetWidth(int32_t index);
int32_t Background_GetHeight(int32_t index);
