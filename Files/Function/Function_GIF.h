// GIF writing: the built-ins that record animated GIF files from surfaces,
// which the miscellaneous family registers.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;

TESSARO_BUILTIN(F_gif_open);
TESSARO_BUILTIN(F_gif_add_surface);
TESSARO_BUILTIN(F_gif_save);
TESSARO_BUILTIN(F_gif_save_buffer);

// The engine side of the built-ins. Gif_Open gives the GIF's index, or -1;
// backgroundColour is an engine colour value (red in the low byte), -1 for
// index 0.
int32_t Gif_Open(int32_t width, int32_t height, int32_t backgroundColour);
// Adds a frame from w x h pixels of four bytes (red, green, blue, alpha),
// taken from (xOffset, yOffset) on; -1 when the GIF is not open, else 0.
int32_t Gif_AddFrame(int32_t gif, const uint8_t* rgba, int32_t w, int32_t h, int32_t delay, int32_t xOffset,
                     int32_t yOffset, int32_t quality);
// Writes the GIF into a file (0) or hands its buffer over (the buffer's
// index); -1 when the GIF is not open or giflib could not write it (the GIF
// is closed then as well).
int32_t Gif_Save(int32_t gif, const char* fileName);
int32_t Gif_SaveBuffer(int32_t gif);
// Closes every open GIF and deletes its buffer (engine shutdown).
void Gif_FreeAll();
