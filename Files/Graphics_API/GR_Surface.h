// Surfaces as the device layer, the clear and buffers see them: the colour
// targets of the current level of the render-target stack, the device
// textures of all surfaces, and the read-back and write of a render target's
// pixels.
#pragma once

#include <cstdint>

#include "Linux/GPU/GPUDevice.h"

struct GR_D3DTexture;

// The colour targets of the current render-target stack level (up to 4), its
// depth view and the size of the first target; 0 when the level has no
// colour target (the frame target then stands for the back buffer).
int Surface_GetTargets(GPURenderTargetView* views[4], GPUDepthStencilView** depth, int* w, int* h);
// Makes one of those targets the only colour target (index -1: puts the level back).
void Surface_SelectTarget(int index);
// The number of live surfaces.
int32_t Surface_Count();
// Frees the device textures of every surface (their contents are lost).
void Surface_FreeAllTextures();

// The id of the application surface the room is drawn into; -17899859 (the
// bit pattern 0xFEEEDEAD) while there is none (the built-in variable
// application_surface).
extern int32_t g_ApplicationSurface;

// True when a surface record has the id.
bool Surface_Exists(int32_t id);
// The surface's texture slot, -1 when none.
int32_t Surface_GetTexture(int32_t id);
// The surface's size, -1 when there is no such surface.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);

// Pixels. Blocks are width x height 32-bit RGBA pixels, rows top first, from
// the memory manager (the caller frees them).
// That rectangle of the texture; null when nothing of it lies on the texture.
uint8_t* GR_ReadTextureRect(GR_D3DTexture* texture, int x, int y, int width, int height);
// Writes the block into the texture at x, y, clipped to it.
void GR_WriteTextureRect(const uint8_t* pixels, GR_D3DTexture* texture, int x, int y, int width, int height);
