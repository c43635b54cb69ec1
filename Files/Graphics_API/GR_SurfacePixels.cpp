// Reading and writing the pixels of render targets, copying one texture's
// rectangle into the current target, and the screen reads built on them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_TexturedQuads.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics/Textures.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The largest block a read-back makes (what a 16384 x 16384 target holds).
constexpr int64_t kMaxPixels = int64_t{GR_TEXTURE_SIDE_LIMIT} * GR_TEXTURE_SIDE_LIMIT;

// A rectangle clipped to a texture: where it starts on the texture, how much
// of the caller's block it skips, and the size that lies on the texture.
struct Clip {
  int x = 0, y = 0;        // on the texture
  int skipX = 0, skipY = 0;  // into the caller's block
  int w = 0, h = 0;
};

// Intersects the rectangle with the texture. With x = -3, width = 10 and a texture 5 wide, skipX
// is 3, left is 0 and w is min(10 - 3, 5 - 0) = 5. On false, *c is left as it was.
bool ClipTo(const GR_D3DTexture* t, int x, int y, int width, int height, Clip* c) {
  if (!t || width <= 0 || height <= 0) return false;
  // Widened before negating, because -x overflows an int when x is INT_MIN.
  const int64_t skipX = x < 0 ? -int64_t{x} : 0, skipY = y < 0 ? -int64_t{y} : 0;
  const int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  const int64_t w = std::min<int64_t>(width - skipX, t->width - left);
  const int64_t h = std::min<int64_t>(height - skipY, t->height - top);
  // A rectangle wholly beyond an edge gives a size of zero or less here, such as x = 8 on a
  // texture 5 wide: 5 - 8 = -3.
  if (w <= 0 || h <= 0) return false;
  *c = Clip{static_cast<int>(left), static_cast<int>(top), static_cast<int>(skipX), static_cast<int>(skipY),
            static_cast<int>(w), static_cast<int>(h)};
  return true;
}

// A new 32-bit bitmap holding a block of width x height pixels.
TBitmap* BitmapFromBlock(const uint8_t* block, int width, int height) {
  TBitmap* bitmap = TBitmap_New();
  bitmap->SetPixelFormat(BPF_32BIT);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  for (int r = 0; r < height; ++r) {
    uint8_t* row = nullptr;
    // Rows are fetched one at a time, so nothing is assumed about how the bitmap lays them out. A
    // row without memory is skipped.
    bitmap->ScanLine(r, &row, nullptr);
    if (row) std::memcpy(row, block + static_cast<size_t>(r) * width * 4, static_cast<size_t>(width) * 4);
  }
  return bitmap;
}

}  // namespace

// Returns a block of the full requested size even when only part of it lies on the texture. The
// caller owns the block and releases it with MEM_FREE; null means that nothing overlapped or that
// the read failed.
uint8_t* GR_D3D_ReadbackRenderTarget(GR_D3DTexture* texture, int x, int y, int width, int height) {
  // Quads still waiting in the vertex batch must reach the target first, or the read would miss
  // them.
  GR_FlushBatch();
  Clip c;
  if (!g_GR.context || !ClipTo(texture, x, y, width, height, &c)) return nullptr;
  // The limit applies to the requested size, not the clipped one, since the block is allocated at
  // the requested size.
  if (int64_t{width} * height > kMaxPixels) return nullptr;
  GR_D3DTexture_EnsureDevice(texture, true, -1);
  if (!texture->device || !texture->device->texture) return nullptr;
  std::vector<uint8_t> rows(static_cast<size_t>(c.w) * c.h * 4);
  if (!g_GR.context->ReadPixels(texture->device->texture, c.x, c.y, c.w, c.h, rows.data())) return nullptr;
  // Cleared memory makes pixels outside the texture read as zero.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(width) * height * 4));
  // Spreads the tightly packed clipped rows over the wider block: for a request 4 wide at x = -1,
  // row 0 starts at byte (0 * 4 + 1) * 4 = 4.
  for (int r = 0; r < c.h; ++r)
    std::memcpy(block + (static_cast<size_t>(c.skipY + r) * width + c.skipX) * 4,
                rows.data() + static_cast<size_t>(r) * c.w * 4, static_cast<size_t>(c.w) * 4);
  return block;
}

// Ownership is as for the read-back: Surface_CopyToBuffer frees the result with MEM_FREE.
uint8_t* GR_ReadTextureRect(GR_D3DTexture* texture, int x, int y, int width, int height) {
  return GR_D3D_ReadbackRenderTarget(texture, x, y, width, height);
}

TBitmap* Surface_GrabToBitmap(int32_t id, int x, int y, int width, int height) {
  if (!g_GR.device) return nullptr;
  GR_FlushBatch();
  const GR_Surface* s = Surface_Get(id);
  GR_D3DTexture* t = s ? GR_Texture_Get(s->texture) : nullptr;
  if (!t || width <= 0 || height <= 0) return nullptr;
  // Leaving the bounds is only reported. The grab goes on, and the bitmap keeps the requested size
  // with zero pixels outside the surface.
  if (x < 0 || y < 0 || int64_t{x} + width > t->width || int64_t{y} + height > t->height)
    g_ReleaseConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                             width, height);
  uint8_t* block = GR_D3D_ReadbackRenderTarget(t, x, y, width, height);
  if (!block) return nullptr;
  TBitmap* bitmap = BitmapFromBlock(block, width, height);
  MEM_FREE(block);
  return bitmap;
}

// The pixels must hold width * height * 4 bytes without gaps between rows, even if part of the
// rectangle misses the texture.
void GR_WriteTextureRect(const uint8_t* pixels, GR_D3DTexture* texture, int x, int y, int width, int height) {
  GR_FlushBatch();
  Clip c;
  if (!pixels || !g_GR.context || !ClipTo(texture, x, y, width, height, &c)) return;
  GR_D3DTexture_EnsureDevice(texture, true, -1);
  if (!texture->device || !texture->device->texture) return;
  // The pitch is that of the caller's block, so it stays the same when the rectangle is clipped.
  const uint32_t pitch = static_cast<uint32_t>(width) * 4;
  if (c.skipX == 0 && c.skipY == 0 && c.w == width && c.h == height) {
    const GPURect box{x, y, x + width, y + height};
    g_GR.context->UpdateTexture(texture->device->texture, 0, &box, pixels, pitch);
    return;
  }
  // A clipped block goes up one row at a time, each from its first visible pixel. With width 4 and
  // x = -2, skipX is 2 and row 1 starts at byte (1 * 4 + 2) * 4 = 24.
  for (int r = 0; r < c.h; ++r) {
    const GPURect box{c.x, c.y + r, c.x + c.w, c.y + r + 1};
    g_GR.context->UpdateTexture(texture->device->texture, 0, &box,
                                pixels + (static_cast<size_t>(c.skipY + r) * width + c.skipX) * 4, pitch);
  }
}

// Copies by drawing a textured quad, so the pixels land in the target that is bound at the time.
// The destination supplies just the size of the projection.
void GR_CopyTextureRect(GR_D3DTexture* destination, int x, int y, GR_D3DTexture* source, int sourceX, int sourceY,
                        int width, int height) {
  if (!destination || !source || !g_GR.device) return;
  // Geometry queued earlier has to be drawn before the matrices change beneath it.
  GR_FlushBatch();
  Matrix saved[5];
  for (int i = 0; i < 5; ++i) GR_GetMatrix(i, &saved[i]);
  const bool ortho2D = g_GRView.ortho2D;
  GR_SetProjectionOrtho(0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height), 0);
  // A size of zero would divide by zero in the texture coordinates below.
  const float sw = source->width > 0 ? static_cast<float>(source->width) : 1.0f;
  const float sh = source->height > 0 ? static_cast<float>(source->height) : 1.0f;
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = static_cast<float>(x + width), y1 = static_cast<float>(y + height);
  GR_EmitQuad(source, x0, y0, x1, y0, x1, y1, x0, y1, static_cast<float>(sourceX) / sw,
              static_cast<float>(sourceY) / sh, static_cast<float>(sourceX + width) / sw,
              static_cast<float>(sourceY + height) / sh, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  // The quad is only queued until this flush, so it must come before the matrices are put back;
  // otherwise the quad would be drawn with the caller's projection.
  GR_FlushBatch();
  GR_SetMatrices(&saved[GR_MATRIX_WORLD], &saved[GR_MATRIX_VIEW], &saved[GR_MATRIX_PROJECTION]);
  g_GRView.ortho2D = ortho2D;
  int vx = 0, vy = 0, vw = 0, vh = 0;
  GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
  GR_D3D_SetViewport(vx, vy, vw, vh);
}

// ---------------------------------------------------------------------------
uint32_t GR_GetPixel(int x, int y) {
  int w = 0, h = 0;
  GR_GetDefaultViewSize(&w, &h);
  // Outside the view the result is 0, the same as for a failed read or a pixel whose four bytes
  // are zero.
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  uint8_t* block = GR_D3D_ReadbackRenderTarget(GR_D3DTexture_Screen(), x, y, 1, 1);
  if (!block) return 0;
  uint32_t pixel = 0;
  std::memcpy(&pixel, block, 4);
  MEM_FREE(block);
  return pixel;
}

// The bitmap can be smaller than requested, unlike that of Surface_GrabToBitmap, which pads with
// zeros.
TBitmap* GR_GrabScreenToBitmap(int x, int y, int width, int height) {
  // Only the part of the area inside the picture: what lies left of or above
  // it is cut off as well as what passes its right or bottom edge.
  if (x < 0) {
    // Moving the left edge to 0 shortens the width by the same amount: x = -10 with width 50
    // becomes x = 0 with width 40.
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  const int* cull = g_GRView.cullRect;
  // With a cull rectangle from 0 to 640, x = 600 and width 100 leave 40 columns. An x past the
  // right edge gives a negative width, which the test below turns into null.
  width = static_cast<int>(std::min<int64_t>(width, int64_t{cull[2]} - cull[0] - x));
  height = static_cast<int>(std::min<int64_t>(height, int64_t{cull[3]} - cull[1] - y));
  if (width < 1 || height < 1) return nullptr;
  uint8_t* block = GR_D3D_ReadbackRenderTarget(GR_D3DTexture_Screen(), x, y, width, height);
  if (!block) return nullptr;
  TBitmap* bitmap = BitmapFromBlock(block, width, height);
  MEM_FREE(block);
  return bitmap;
}
