// The graphics family of built-ins: drawing (draw state, shapes, sprites,
// backgrounds, surfaces, text, colours, texture queries of assets) and the
// surface, texture, display, window and screen-save built-ins. Each part
// registers its own table; Function_Graphics_Register (Function_Families.h)
// registers them all. Main thread only.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

struct TextBuffer;
struct TPageEntry;

// The two tables.
void Graphics_RegisterDrawFunctions();
void Graphics_RegisterDeviceFunctions();
void Graphics_RegisterSkeletonFunctions();  // Function_Skeleton.cpp

// The text form of any value (the draw_text* argument), appended to `out`.
void Graphics_ValueToText(const RValue* value, TextBuffer* out);

// A texture handle as a script value (pointer kind).
void Graphics_SetTextureHandle(RValue* result, intptr_t handle);
// The texture slot a script's texture handle names: a loaded page entry's
// slot, or a slot index (-1 included) below the slot table's size. False for
// anything else, which is never read through.
bool Graphics_HandleSlot(intptr_t handle, int32_t* slot);
// The 8 texture coordinates of a page entry, or [0, 0, 1, 1, 0, 0, 1, 1]
// without one (or when its slot is gone).
void Graphics_EntryUVs(const TPageEntry* entry, double out[8]);
// An array of count reals as the result.
void Graphics_ReturnDoubles(RValue* result, const double* values, int count);

// Pixel blocks of width x height 4-byte pixels.
void Pixels_SetOpaque(uint8_t* pixels, int width, int height);
void Pixels_SwapRedBlue(uint8_t* pixels, int width, int height);

// A file name a screen or surface save may write: relative, without a ".."
// part and not empty. Anything else is refused before a folder is made.
bool Graphics_SaveNameAllowed(const char* name);
