// Device textures on the headless device: CPU copies with their edge repeats,
// device copies made on first use with the mip levels the stage asks for,
// 'RAW ' and PNG sources, render targets drawn into and read back, the white
// texture for missing ones, flushing, freeing and device loss.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/ByteRead.h"
#include "support/CaptureConsole.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

using batchtest::BatchDevice;

class DeviceTexture : public BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    GPUState_SetSamplerState(0, GPUSS_MIPENABLE, 0);
  }
  void TearDown() override {
    for (GR_D3DTexture* t : owned) GR_D3DTexture_Free(t);
    owned.clear();
    g_TextureGlobalScale = 1;
    g_TextureDebugMessages = 0;
    GPUState_SetSamplerState(0, GPUSS_MIPENABLE, 0);
    BatchDevice::TearDown();
  }

  GR_D3DTexture* Keep(GR_D3DTexture* t) {
    owned.push_back(t);
    return t;
  }

  // A textured quad over (x0, y0)-(x1, y1), flushed.
  void DrawQuad(GR_D3DTexture* t, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
    auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, t, 24, 6));
    Quad24(v, x0, y0, x1, y1, colour);
    GR_FlushBatch();
  }

  uint32_t TexturePixel(GR_D3DTexture* t, int x, int y) {
    uint32_t p = 0;
    EXPECT_TRUE(g_GR.context->ReadPixels(t->device->texture, x, y, 1, 1, &p));
    return p;
  }

  std::vector<GR_D3DTexture*> owned;
};

// 100 x 50 pixels whose value encodes their position.
std::vector<uint32_t> Gradient(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
  return px;
}

}  // namespace

TEST_F(DeviceTexture, PixelsGetPowerOfTwoSidesWithTheEdgesRepeated) {
  BATCH_DEVICE_OR_SKIP();
  const auto px = Gradient(100, 50);
  GR_ImageDesc desc;
  GR_D3DTexture* t = Keep(GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 100, 50, &desc));
  EXPECT_EQ(desc.width, 128);
  EXPECT_EQ(desc.height, 64);
  EXPECT_EQ(desc.bitsPerPixel, 32);
  auto cpu = [&](int x, int y) { return Bytes_U32(t->pixels + (static_cast<size_t>(y) * 128 + x) * 4); };
  EXPECT_EQ(cpu(99, 7), 0xFF000763u);
  EXPECT_EQ(cpu(100, 7), 0xFF000763u);  // the row's last pixel once more
  EXPECT_EQ(cpu(40, 50), 0xFF003128u);  // the last row once more
  EXPECT_EQ(cpu(100, 50), 0xFF003163u);  // the last pixel in the corner
  EXPECT_EQ(cpu(101, 7), 0u);            // the rest as allocated
  EXPECT_EQ(cpu(40, 51), 0u);
  EXPECT_EQ(t->device, nullptr);  // no device copy before the first use

  GR_SetTexture(0, t);
  ASSERT_NE(t->device, nullptr);
  EXPECT_EQ(t->device->desc.width, 128u);
  EXPECT_EQ(t->device->desc.height, 64u);
  EXPECT_EQ(TexturePixel(t, 100, 49), 0xFF003163u);

  // A changed rectangle of the CPU copy reaches the device copy.
  std::memset(t->pixels + (static_cast<size_t>(3) * 128 + 5) * 4, 0xAB, 4);
  EXPECT_TRUE(GR_D3DTexture_UpdateRect(t, 4, 2, 3, 3));
  EXPECT_EQ(TexturePixel(t, 5, 3), 0xABABABABu);
  EXPECT_TRUE(GR_D3DTexture_UpdateRect(t, 200, 200, 5, 5));  // clipped away
  GR_D3DTexture* target = Keep(GR_D3DTexture_Create(8, 8, 0, GR_TEXC_TARGET, GR_TF_RGBA8));
  EXPECT_FALSE(GR_D3DTexture_UpdateRect(target, 0, 0, 1, 1));  // no CPU copy
}

TEST_F(DeviceTexture, MipLevelsFollowTheStagesMipState) {
  BATCH_DEVICE_OR_SKIP();
  std::vector<uint32_t> px(256 * 64, 0xFF808080u);
  GR_D3DTexture* t = Keep(GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 256, 64, nullptr));
  GR_D3DTexture* limited = Keep(GR_D3DTexture_Create(256, 64, 1, 0, GR_TF_RGBA8));
  GR_D3DTexture_SetPixels(limited, 256, 64, reinterpret_cast<const uint8_t*>(px.data()));

  GR_SetTexture(0, t);
  EXPECT_EQ(t->device->desc.mipLevels, 1u);
  struct Step {
    uint32_t mode;
    GR_D3DTexture* texture;
    uint32_t levels;
  } steps[] = {{1, t, 9}, {0, t, 1}, {1, limited, 2}, {2, t, 1}};
  for (const Step& s : steps) {
    GPUState_SetSamplerState(0, GPUSS_MIPENABLE, s.mode);
    GR_SetTexture(0, nullptr);
    GR_SetTexture(0, s.texture);
    ASSERT_NE(s.texture->device, nullptr);
    EXPECT_EQ(s.texture->device->desc.mipLevels, s.levels) << "mode " << s.mode;
    EXPECT_EQ((s.texture->device->flags & GR_DEVF_HASMIPS) != 0, s.levels > 1);
  }
  t->flags |= GR_TEXF_WANTMIPS;  // per texture: this one wants them
  GR_SetTexture(0, nullptr);
  GR_SetTexture(0, t);
  EXPECT_EQ(t->device->desc.mipLevels, 9u);
}

TEST_F(DeviceTexture, TooLargeTargetsAreRefusedAndBindWhite) {
  BATCH_DEVICE_OR_SKIP();
  GR_D3DTexture* t = Keep(GR_D3DTexture_Create(16385, 16, 0, GR_TEXC_TARGET, GR_TF_RGBA8));
  EXPECT_EQ(t->width, 16385);
  GR_SetTexture(0, t);
  EXPECT_EQ(display->Text(),
            "Attempting to create a texture of size 16385 x 16 in SetupD3DTexture, this is bigger than the maximum "
            "allowable dimension (16384)\n");
  EXPECT_EQ(t->device, nullptr);
  EXPECT_EQ(GR_GetStageTexture(0), nullptr);  // the white texture stands in
  if (GR_GetMaxTextureSize() >= 16384) {
    display->boxes.clear();
    GR_D3DTexture* edge = Keep(GR_D3DTexture_Create(16384, 16, 0, GR_TEXC_TARGET, GR_TF_RGBA8));
    GR_SetTexture(0, edge);
    EXPECT_EQ(display->Text(), "");
    EXPECT_NE(edge->device, nullptr);
  }
}

TEST_F(DeviceTexture, MissingTexturesDrawWhite) {
  BATCH_DEVICE_OR_SKIP();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  DrawQuad(nullptr, 0, 0, 16, 16, 0xFF3366CCu);
  EXPECT_EQ(Pixel(8, 8), 0xFF3366CCu);
  // Freeing the batch's texture before the flush draws the pending quad white.
  const uint32_t red = 0xFF0000FFu;
  GR_D3DTexture* t = GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(&red), 1, 1, nullptr);
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLELIST, t, 24, 6));
  Quad24(v, 16, 0, 32, 16, 0xFFFFFFFFu);
  GR_D3DTexture_Free(t);
  GR_FlushBatch();
  EXPECT_EQ(Pixel(24, 8), 0xFFFFFFFFu);
}

TEST_F(DeviceTexture, RawAndPngSourcesDecodeWhenFirstUsed) {
  BATCH_DEVICE_OR_SKIP();
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  // 'RAW ' kind 1: 5:6:5 pixels, red then green.
  std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0xF8, 0xE0, 0x07};
  GR_ImageDesc desc;
  GR_D3DTexture* r = Keep(GR_D3DTexture_CreateFromImage(raw.data(), static_cast<uint32_t>(raw.size()), &desc, true));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(desc.bitsPerPixel, 16);
  EXPECT_EQ(r->format, GR_TF_B5G6R5);
  DrawQuad(r, 0, 0, 16, 8);
  EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(Pixel(12, 3), 0xFF00FF00u);

  // A PNG: its size is read from the header now, the pixels decoded (and
  // halved by the global scale) when the device copy is made.
  std::vector<uint32_t> px(8 * 4, 0xFFFF0000u);
  px[0] = 0xFF00FFFFu;
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(px.data()), 8, 4, &png));
  GR_D3DTexture* p = Keep(GR_D3DTexture_CreateFromImage(png.data(), static_cast<uint32_t>(png.size()), &desc, true));
  EXPECT_EQ(p->width, 8);
  EXPECT_EQ(p->height, 4);
  g_TextureGlobalScale = 2;
  GR_SetTexture(1, p);
  EXPECT_EQ(p->device->desc.width, 4u);
  EXPECT_EQ(p->width, 8);
  GR_D3DTexture* fixed = Keep(GR_D3DTexture_CreateFromImage(png.data(), static_cast<uint32_t>(png.size()), &desc, false));
  GR_SetTexture(1, fixed);
  EXPECT_EQ(fixed->device->desc.width, 8u);
  g_TextureGlobalScale = 1;
  DrawQuad(fixed, 0, 16, 32, 32);
  EXPECT_EQ(Pixel(1, 17), 0xFF00FFFFu);
  EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);

  // Not an image: no texture object at all.
  EXPECT_EQ(GR_D3DTexture_CreateFromImage(raw.data() + 1, 10, &desc, true), nullptr);
}

// A PNG cut short in its header: the texture keeps its 1 x 1 size and the
// load says so once, in the texture's words (the header-only read is quiet).
TEST(DeviceTextureSource, APngCutInItsHeaderIsReportedOnce) {
  std::vector<uint32_t> px(8 * 4, 0xFFFF0000u);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(px.data()), 8, 4, &png));
  for (const size_t cut : {size_t(4), size_t(8), size_t(20), size_t(30)}) {
    SCOPED_TRACE(cut);
    CaptureConsole release(&g_ReleaseConsole);
    GR_ImageDesc desc;
    GR_D3DTexture* t = GR_D3DTexture_CreateFromImage(png.data(), static_cast<uint32_t>(cut), &desc, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->height, 1);
    EXPECT_EQ(release.text, "an error occured\n");
    GR_D3DTexture_Free(t);
  }
}

// A PNG whose header reads but whose pixels are cut short: the first use
// says it once, and every later frame binds the white texture without
// decoding it again.
TEST_F(DeviceTexture, APngCutInItsPixelsIsReportedOnceForAllFrames) {
  BATCH_DEVICE_OR_SKIP();
  std::vector<uint32_t> px(64 * 64);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(px.data()), 64, 64, &png));
  png.resize(png.size() / 2);
  GR_ImageDesc desc;
  GR_D3DTexture* t = Keep(GR_D3DTexture_CreateFromImage(png.data(), static_cast<uint32_t>(png.size()), &desc, true));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, 64);
  CaptureConsole release(&g_ReleaseConsole);
  for (int frame = 0; frame < 5; ++frame) {
    GR_SetTexture(0, nullptr);
    GR_SetTexture(0, t);
    EXPECT_EQ(t->device, nullptr);
    EXPECT_EQ(GR_GetStageTexture(0), nullptr);  // the white texture stands in
  }
  EXPECT_EQ(release.text, "ReadPNG :: a PNG error occured\n");
}

TEST_F(DeviceTexture, RenderTargetsAreDrawnIntoAndReadBack) {
  BATCH_DEVICE_OR_SKIP();
  GR_D3DTexture* target = Keep(GR_D3DTexture_Create(kSize, kSize, 0, GR_TEXC_TARGET | GR_TEXC_DEPTH, GR_TF_RGBA8));
  EXPECT_EQ(target->pixels, nullptr);
  GPURenderTargetView* view = GR_D3DTexture_TargetView(target);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(target->device->depthView, nullptr);
  EXPECT_TRUE(target->device->desc.bindFlags & GPU_BIND_RENDER_TARGET);

  const float blue[4] = {0, 0, 1, 1};
  g_GR.context->ClearRenderTargetView(view, blue);
  g_GR.context->OMSetRenderTargets(1, &view, target->device->depthView);
  DrawQuad(nullptr, 8, 8, 24, 24, 0xFF00FF00u);
  g_GR.context->OMSetRenderTargets(1, &g_GR.frameTargetView, g_GR.frameDepthView);
  EXPECT_EQ(TexturePixel(target, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(TexturePixel(target, 16, 16), 0xFF00FF00u);

  // Drawn onto the frame as a texture: its picture, right side up.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  DrawQuad(target, 0, 0, kSize, kSize);
  EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel(16, 16), 0xFF00FF00u);
  EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);
}

TEST_F(DeviceTexture, FlushDropsOnlyTheDeviceCopy) {
  BATCH_DEVICE_OR_SKIP();
  CaptureConsole debug(&g_DebugConsole);
  g_TextureDebugMessages = 2;  // textures outside any group too
  const uint32_t px = 0xFF102030u;
  GR_D3DTexture* t = Keep(GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(&px), 1, 1, nullptr));
  t->id = 77;
  GR_SetTexture(0, t);
  EXPECT_TRUE(t->flags & GR_TEXF_UNPACKED);
  GR_D3DTexture_Flush(t);  // while bound to stage 0
  EXPECT_EQ(t->device, nullptr);
  EXPECT_FALSE(t->flags & GR_TEXF_UNPACKED);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  DrawQuad(t, 0, 0, 8, 8);  // binds it again: a new device copy
  ASSERT_NE(t->device, nullptr);
  EXPECT_EQ(Pixel(4, 4), px);
  const std::string lines =
      "Texture unpacked - Group: None, Texture ID: 77, Width: 1, Height 1\n"
      "Texture flushed - Group: None, Texture ID: 77, Width: 1, Height 1\n"
      "Texture unpacked - Group: None, Texture ID: 77, Width: 1, Height 1\n";
  EXPECT_NE(debug.text.find(lines), std::string::npos) << debug.text;

  // Flush-all keeps the textures marked to be kept unless told to flush all.
  GR_D3DTexture* kept = Keep(GR_D3DTexture_Create(4, 4, 0, GR_TEXC_KEEP, GR_TF_RGBA8));
  GR_D3DTexture_Prefetch(kept);
  GR_Texture_FlushAll(false);
  EXPECT_EQ(t->device, nullptr);
  EXPECT_NE(kept->device, nullptr);
  GR_Texture_FlushAll(true);
  EXPECT_EQ(kept->device, nullptr);
}

TEST_F(DeviceTexture, ALostDeviceRemakesCopiesOnNextUse) {
  BATCH_DEVICE_OR_SKIP();
  const uint32_t px = 0xFF4080C0u;
  GR_D3DTexture* t = Keep(GR_D3DTexture_CreateFromPixels(reinterpret_cast<const uint8_t*>(&px), 1, 1, nullptr));
  GR_SetTexture(0, t);
  const uint64_t generation = t->device->generation;
  GR_D3D_HandleDeviceLost();
  ASSERT_NE(g_GR.device, nullptr);
  EXPECT_EQ(t->device, nullptr);  // released with the old device
  ASSERT_NE(GR_D3DTexture_White(), nullptr);
  g_GR.context->OMSetRenderTargets(1, &g_GR.frameTargetView, g_GR.frameDepthView);  // as the next scene does
  GR_SetViewPort(0, 0, kSize, kSize);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  DrawQuad(t, 0, 0, 8, 8);
  ASSERT_NE(t->device, nullptr);
  EXPECT_GT(t->device->generation, generation);
  EXPECT_EQ(Pixel(4, 4), px);
}
