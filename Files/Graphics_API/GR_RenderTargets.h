// The device render-target stack: levels 0..8, each with four colour slots
// and a depth slot holding texture objects. Level 0 normally holds the frame
// render target in colour slot 0 (and its depth buffer); a level whose slots
// give no view draws to the back buffer. Surfaces push a level when one
// becomes a target, the clear reads the current level's targets, and device
// textures leave every slot when they are flushed or freed. Main thread only.
#pragma once

#include "Linux/GPU/GPUDevice.h"

struct GR_D3DTexture;

constexpr int GR_RENDER_TARGET_LEVELS = 9;
constexpr int GR_RENDER_TARGET_COLOUR_SLOTS = 4;
constexpr int GR_RENDER_TARGET_DEPTH_SLOT = 4;

// A new level that starts as a copy of the one below; false when the current
// level is already the last. Neither flushes nor applies.
bool GR_PushRenderTargets();
// Flushes the batch, goes one level down (level 0 stays) and applies it.
bool GR_PopRenderTargets();
// Flushes the batch and puts the texture (or null) in colour slot 0..3 of the
// current level; slot 0 also takes it as the depth target, so that a target's
// own depth buffer is used with it. Applies the level. False for another slot.
bool GR_SetRenderTarget(int slot, GR_D3DTexture* texture);
// Removes the texture from every colour and depth slot of levels 0 to the
// current one (nothing for null).
void GR_UnbindRenderTarget(GR_D3DTexture* texture);
// Binds the current level's views on the device (the back buffer when it
// gives none); the targets leave every texture stage that held them.
void GR_ApplyRenderTargets();

// The current level (0 when no surface is a target).
int GR_RenderTargets_Level();
// Colour slot 0..3 of a level, or (slot 4) its depth slot; null when empty or
// out of range.
GR_D3DTexture* GR_RenderTargets_Slot(int level, int slot);
// Level 0's colour slot 0 and depth slot: the frame render target (no apply).
void GR_RenderTargets_SetBase(GR_D3DTexture* frameTarget);
// Back to level 0 with every slot empty (device release and shutdown).
void GR_RenderTargets_Reset();
