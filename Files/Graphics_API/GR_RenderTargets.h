// The device render-target stack as far as device textures need it: levels
// 0..8, each with four colour slots and a depth slot holding texture objects.
#pragma once

struct GR_D3DTexture;

// Removes the texture object from every colour and depth slot of levels 0 to
// the current one (nothing for null).
void GR_UnbindRenderTarget(GR_D3DTexture* texture);
// The current level (0 when no surface is a target).
int GR_RenderTargets_Level();
// Colour slot 0..3 of a level, or (slot 4) its depth slot; null when empty.
GR_D3DTexture* GR_RenderTargets_Slot(int level, int slot);
