// PNG files through libpng.
#pragma once

#include <cstdint>

// Writes width x height RGBA pixels (top row first) as an 8-bit RGBA PNG file
// at `path` (a resolved file-system path). False when the file cannot be
// written.
bool write_png_file(const char* path, const uint8_t* rgba, int width, int height);
