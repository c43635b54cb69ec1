// Surfaces: render-target textures that scripts address by id, and the
// read-back and write of a texture's pixels.
#pragma once

#include <cstdint>

struct GR_D3DTexture;

// True when a surface record has the id.
bool Surface_Exists(int id);
// The surface's texture slot, -1 when none.
int Surface_GetTexture(int id);
// The surface's size, -1 when there is no such surface.
int Surface_GetWidth(int id);
int Surface_GetHeight(int id);

// A new memory-manager block of width x height 32-bit pixels holding that
// rectangle of the texture (the caller frees it); null when the rectangle
// misses the texture.
void* GR_ReadTextureRect(GR_D3DTexture* texture, int x, int y, int width, int height);
// Writes width x height 32-bit pixels into the texture at x, y.
void GR_WriteTextureRect(const void* pixels, GR_D3DTexture* texture, int x, int y, int width, int height);
