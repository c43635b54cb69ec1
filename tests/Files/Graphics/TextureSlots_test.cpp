// The texture slot table: reuse of the lowest free slot, texel sizes, the
// creators and the built-in images. None of these needs a device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/ByteRead.h"

namespace {

class TextureSlots : public ::testing::Test {
 protected:
  void TearDown() override { GR_Texture_FreeAll(); }

  static int Pixels(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0x80);
    return GR_Texture_CreateFromPixels(w, h, px.data(), static_cast<uint32_t>(px.size()));
  }
};

}  // namespace

TEST_F(TextureSlots, TheLowestFreeSlotIsReusedFirst) {
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Pixels(2, 2), i);
  GR_Texture_Free(7);
  GR_Texture_Free(3);
  EXPECT_FALSE(GR_Texture_Exists(3));
  EXPECT_EQ(GR_Texture_GetEntry(3), nullptr);
  EXPECT_NE(GR_Texture_Prepare(3), nullptr);  // free records too
  EXPECT_EQ(Pixels(2, 2), 3);
  EXPECT_EQ(Pixels(2, 2), 7);
  EXPECT_EQ(Pixels(2, 2), 8);
  EXPECT_EQ(GR_Texture_Count(), 9);
  EXPECT_EQ(GR_Texture_Get(8)->id, 8);  // the slot is the device texture's id
  GR_Texture_Free(8);
  GR_Texture_Free(8);  // already free: nothing
  GR_Texture_Free(-1);
  GR_Texture_Free(100);
}

TEST_F(TextureSlots, TexelSizesCoverTheImagePartOfThePowerOfTwoTexture) {
  const int slot = Pixels(100, 50);
  EXPECT_EQ(GR_Texture_GetTexWidth(slot), 0.78125);
  EXPECT_EQ(GR_Texture_GetTexHeight(slot), 0.78125);
  const GR_Texture* e = GR_Texture_GetEntry(slot);
  EXPECT_EQ(e->width, 100);
  EXPECT_EQ(e->texelWidth, 1.0f / 128);
  EXPECT_EQ(e->texelHeight, 1.0f / 64);
  for (int bad : {-1, 99, slot + 1}) {
    EXPECT_EQ(GR_Texture_GetTexWidth(bad), 1.0);
    EXPECT_EQ(GR_Texture_GetTexHeight(bad), 1.0);
    EXPECT_EQ(GR_Texture_Get(bad), nullptr);
  }
  GR_Texture_Free(slot);
  EXPECT_EQ(GR_Texture_GetTexWidth(slot), 1.0);
}

TEST_F(TextureSlots, Creators) {
  // Alpha maps become white pixels with that alpha.
  const uint8_t alpha[6] = {0, 50, 100, 150, 200, 255};
  const int a = GR_Texture_CreateFromAlpha(3, 2, alpha);
  const GR_D3DTexture* t = GR_Texture_Get(a);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 4);
  EXPECT_EQ(Bytes_U32(t->pixels + 4 * 1), 0x32FFFFFFu);
  EXPECT_EQ(Bytes_U32(t->pixels + 4 * (4 + 2)), 0xFFFFFFFFu);

  // Encoded images: the size says which.
  std::vector<uint8_t> rgba(16 * 4, 0x40), png;
  ASSERT_TRUE(PNG_EncodeToMemory(rgba.data(), 4, 4, &png));
  const int p = GR_Texture_CreateFromPixels(4, 4, png.data(), static_cast<uint32_t>(png.size()));
  ASSERT_TRUE(GR_Texture_Exists(p));
  EXPECT_NE(GR_Texture_Get(p)->source, png.data());  // its own copy of the bytes
  EXPECT_EQ(GR_Texture_Get(p)->width, 4);
  EXPECT_EQ(GR_Texture_CreateFromPixels(4, 4, rgba.data(), 7), -1);  // neither pixels nor an image

  // Bitmaps; a null one gives -1.
  CBitmap32 bitmap(5, 3, 0x0000FF);
  const int b = GR_Texture_CreateFromBitmap(&bitmap);
  EXPECT_EQ(GR_Texture_GetEntry(b)->width, 5);
  EXPECT_EQ(Bytes_U32(GR_Texture_Get(b)->pixels), 0xFF0000FFu);
  EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);

  // Render targets keep their exact size; a plain texture gets a CPU copy.
  g_SurfaceDepthBuffers = true;
  const int rt = GR_Texture_CreateRenderTarget(100, 30, true, 0);
  EXPECT_EQ(GR_Texture_Get(rt)->width, 100);
  EXPECT_EQ(GR_Texture_Get(rt)->pixels, nullptr);
  EXPECT_TRUE(GR_Texture_Get(rt)->flags & GR_TEXF_DEPTH);
  EXPECT_NEAR(GR_Texture_GetTexWidth(rt), 1.0, 1e-6);
  EXPECT_EQ(GR_Texture_Get(GR_Texture_CreateRenderTarget(8, 8, true, 2))->format, 13);
  EXPECT_NE(GR_Texture_Get(GR_Texture_CreateRenderTarget(100, 30, false, 0))->pixels, nullptr);
}

TEST_F(TextureSlots, RawImagesMustHoldThePixelsTheirHeaderClaims) {
  std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  raw.resize(16 + 4 * 2 * 2);  // kind 1: two bytes per pixel
  EXPECT_GE(GR_Texture_CreateFromImage(raw.data(), static_cast<uint32_t>(raw.size()), true), 0);
  EXPECT_EQ(GR_Texture_CreateFromImage(raw.data(), static_cast<uint32_t>(raw.size() - 1), true), -1);
  raw[12] = 0;  // 32-bit pixels: twice the bytes
  EXPECT_EQ(GR_Texture_CreateFromImage(raw.data(), static_cast<uint32_t>(raw.size()), true), -1);
  raw[4] = raw[5] = raw[6] = raw[7] = 0xFF;  // a width that would overflow the product
  EXPECT_EQ(GR_Texture_CreateFromImage(raw.data(), static_cast<uint32_t>(raw.size()), true), -1);
  EXPECT_EQ(GR_Texture_CreateFromImage(raw.data(), 3, true), -1);
}

TEST_F(TextureSlots, BuiltinImages) {
  const uint8_t* blob = BuiltinImages_Blob();
  BuiltinImages_Init(blob);
  ASSERT_EQ(Bytes_U32(blob), static_cast<uint32_t>(BUILTIN_IMAGE_COUNT));
  struct Kind {
    int index, width, height;
    bool png;
  } kinds[] = {{0, 64, 64, false}, {1, 64, 64, false}, {14, 64, 64, false},
               {15, 256, 128, false}, {16, 64, 64, true}, {17, 256, 128, true}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.index);
    GR_D3DTexture* t = BuiltinImage_Texture(k.index);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, k.width);
    EXPECT_EQ(t->height, k.height);
    EXPECT_TRUE(BuiltinImage_Contains(t->source));
    EXPECT_FALSE(t->ownsSource);
    EXPECT_EQ(t->flags & GR_TEXF_NOSCALE, 0);  // scale allowed
    GR_D3DTexture_Free(t);
  }
  EXPECT_EQ(BuiltinImage_Texture(18), nullptr);
  EXPECT_EQ(BuiltinImage_Texture(-1), nullptr);
  EXPECT_FALSE(BuiltinImage_Contains(&blob));

  // Particle shapes are white with the picture in alpha: the disk is opaque
  // in the middle and clear in the corners; the cloud stays faint.
  auto alphaAt = [&](int image, int x, int y) {
    const uint32_t offset = Bytes_U32(blob + 8 + 8 * image);
    return blob[offset + 16 + (y * 64 + x) * 4 + 3];
  };
  EXPECT_EQ(alphaAt(2, 32, 32), 255);
  EXPECT_EQ(alphaAt(2, 0, 0), 0);
  EXPECT_EQ(alphaAt(1, 32, 32), 255);  // pixel: one opaque pixel at the centre
  EXPECT_EQ(alphaAt(1, 40, 32), 0);
  int cloudMax = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) cloudMax = std::max<int>(cloudMax, alphaAt(12, x, y));
  EXPECT_GT(cloudMax, 0);
  EXPECT_LE(cloudMax, 92);
}
