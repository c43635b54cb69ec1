// Read-back of the frame render target.
#include <algorithm>

#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/MemoryManager.h"

// Draws what the batch still holds, clips the asked rectangle to the frame target and copies that
// part out at four bytes a pixel. The caller owns the returned block and must take its real size
// from the two outputs, which stay 0 whenever null comes back.
uint8_t* GR_ReadPixels(int width, int height, int x, int y, int* outWidth, int* outHeight) {
  if (outWidth) *outWidth = 0;
  if (outHeight) *outHeight = 0;
  if (!g_GR.context || !g_GR.frameTarget) return nullptr;
  GR_FlushBatch();
  const int targetW = static_cast<int>(g_GR.frameTarget->Desc().width);
  const int targetH = static_cast<int>(g_GR.frameTarget->Desc().height);
  const int left = std::max(x, 0), top = std::max(y, 0);
  // The right edge counts from the unclipped x: x = -10 with width 50 gives columns 0..39, so w is
  // 40.
  const int right = std::min(x + std::max(width, 0), targetW);
  const int bottom = std::min(y + std::max(height, 0), targetH);
  if (right <= left || bottom <= top) return nullptr;
  const int w = right - left, h = bottom - top;
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * size_t(h) * 4));
  if (!g_GR.context->ReadPixels(g_GR.frameTarget, left, top, w, h, pixels)) {
    MEM_FREE(pixels);
    return nullptr;
  }
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
  return pixels;
}
