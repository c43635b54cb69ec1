// Copies between byte buffers and surfaces, and their built-ins.
#include "Files/Code/Function.h"
#include "Files/Graphics_API/GR_SurfaceBuffer.h"

#include <climits>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Platform/MemoryManager.h"

void Surface_CopyToBuffer(IBuffer* buffer, int32_t surface) {
  if (!Surface_Exists(surface)) return;
  const int32_t w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
  if (w <= 0 || h <= 0 || int64_t{w} * 4 > INT32_MAX) return;
  uint8_t* pixels = GR_ReadTextureRect(GR_Texture_Get(Surface_GetTexture(surface)), 0, 0, w, h);
  if (!pixels) return;
  // Rows that no longer fit a buffer that cannot grow are dropped.
  for (int32_t row = 0; row < h; ++row)
    buffer->WriteRaw(BUFFER_U8, pixels + static_cast<size_t>(row) * static_cast<size_t>(w) * 4, w * 4);
  MEM_FREE(pixels);
}

void Surface_CopyFromBuffer(IBuffer* buffer, int32_t surface, int32_t offset) {
  if (!Surface_Exists(surface) || offset < 0 || !buffer->m_pData) return;
  const int32_t w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
  if (w <= 0 || h <= 0) return;
  if (int64_t{offset} + int64_t{w} * h * 4 > buffer->m_Size) return;
  GR_WriteTextureRect(buffer->m_pData + offset, GR_Texture_Get(Surface_GetTexture(surface)), 0, 0, w, h);
}

namespace {

// The buffer named by argument i, or null after "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args, int i) {
  const int32_t index = Arg_GetInt32(args, i);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) Error_Report("Illegal Buffer Index %d", index);
  return buffer;
}

// The surface named by argument i; false after "surface does not exist %d".
bool SurfaceArg(RValue* args, int i, int32_t* surface) {
  *surface = Arg_GetInt32(args, i);
  if (Surface_Exists(*surface)) return true;
  Error_Report("surface does not exist %d", *surface);
  return false;
}

}  // namespace

// buffer_get_surface(buffer, surface, mode, offset, modulo): the last three
// are read as numbers and have no effect.
TESSARO_BUILTIN(F_BufferGetSurface) {
  IBuffer* buffer = BufferArg(args, 0);
  int32_t surface;
  if (!buffer || !SurfaceArg(args, 1, &surface)) return;
  for (int i = 2; i <= 4; ++i) static_cast<void>(Arg_GetInt32(args, i));
  Surface_CopyToBuffer(buffer, surface);
}

// buffer_set_surface(buffer, surface, mode, offset, modulo): mode and modulo
// have no effect.
TESSARO_BUILTIN(F_BufferSetSurface) {
  IBuffer* buffer = BufferArg(args, 0);
  int32_t surface;
  if (!buffer || !SurfaceArg(args, 1, &surface)) return;
  const int32_t offset = Arg_GetInt32(args, 3);
  static_cast<void>(Arg_GetInt32(args, 2));
  Surface_CopyFromBuffer(buffer, surface, offset);
}
