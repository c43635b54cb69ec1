// Surfaces as the device layer and the clear see them: the colour targets of
// the current level of the render-target stack, and the device textures of
// all surfaces.
#pragma once

#include <cstdint>

#include "Linux/GPU/GPUDevice.h"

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
