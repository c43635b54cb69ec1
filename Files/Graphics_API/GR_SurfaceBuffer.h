// Copies between byte buffers and surfaces: a surface's pixels (RGBA bytes,
// rows top to bottom) written into a buffer, or a buffer's bytes uploaded
// into a surface; and the buffer_get_surface and buffer_set_surface built-ins.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CInstance;
class IBuffer;

// Writes the surface's pixels at the buffer's position (rows that no longer
// fit a buffer that cannot grow are dropped); nothing for a missing surface.
void Surface_CopyToBuffer(IBuffer* buffer, int32_t surface);
// Uploads w x h x 4 bytes from the offset into the surface; nothing when the
// surface is missing, the offset is negative or the bytes run past the buffer.
void Surface_CopyFromBuffer(IBuffer* buffer, int32_t surface, int32_t offset);

TESSARO_BUILTIN(F_BufferGetSurface);
TESSARO_BUILTIN(F_BufferSetSurface);
