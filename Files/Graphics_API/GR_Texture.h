// Device textures as the device layer and the vertex batch see them: the
// binding of a texture to a pixel-shader stage, the 1 x 1 white default
// texture, and the texture chunks of the data file.
#pragma once

#include <cstdint>

struct GR_D3DTexture;

// Binds a texture (null: the white texture) to pixel-shader stage 0..7.
void GR_SetTexture(int stage, GR_D3DTexture* texture);
// Creates the 1 x 1 opaque white texture (g_GR.defaultTexture), and frees it.
void GR_Texture_CreateDefault();
void GR_Texture_FreeDefault();

// The "TXTR", "TGIN" and "EMBI" chunk handlers (false fails the load).
bool Texture_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
bool TextureGroup_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
bool EmbeddedImage_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* data);
