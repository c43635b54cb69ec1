// Feeds arbitrary bytes to the image decoders through the engine's entry
// points: the low four bits of byte 0 pick the decoder (0 PNG, 1 JPEG, 2 GIF,
// 3 'RAW ' and PNG texture sources, 4 BMP) and its top two bits the PNG scale
// or the BMP edits; the rest is the image. Every pixel a decoder hands out is
// read, so a short buffer shows up under the sanitizers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

volatile uint32_t g_sink;

void Touch(const uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  uint32_t sum = 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  for (size_t i = 0; i < bytes; i += 61) sum += pixels[i];
  sum += pixels[bytes - 1];
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 1) return 0;
  // The image in a block of its own, so a read past its end is caught.
  std::vector<uint8_t> image(data + 1, data + size);
  const uint8_t* bytes = image.empty() ? nullptr : image.data();
  int w = 0, h = 0;
  switch ((data[0] & 0x0F) % 5) {
    case 0: {
      g_TextureGlobalScale = 1 << (data[0] >> 6);
      Touch(ReadPNG_Decode(bytes, image.size(), &w, &h, true), w, h);
      ReadPNG_Cleanup();
      ReadPNG_ReadSize(bytes, image.size(), &w, &h);
      g_TextureGlobalScale = 1;
      break;
    }
    case 1: {
      uint8_t* px = ReadJPEG(bytes, image.size(), &w, &h);
      Touch(px, w, h);
      if (px) MEM_FREE(px);
      break;
    }
    case 2: {
      const int frames = ReadGIF_FrameCount(bytes, image.size());
      for (int f = 0; f < frames && f < 3; ++f) {
        uint8_t* px = ReadGIF_Frame(bytes, image.size(), f, &w, &h);
        Touch(px, w, h);
        if (px) MEM_FREE(px);
      }
      break;
    }
    case 3: {
      // A texture over the source: a 'RAW ' block must hold every pixel its
      // header claims, which the device copy would read.
      GR_ImageDesc desc;
      GR_D3DTexture* t = GR_D3DTexture_CreateFromImage(bytes, static_cast<uint32_t>(image.size()), &desc, true);
      if (t && t->source && image.size() >= 4 && Bytes_U32(bytes) == GR_RAW_MAGIC) {
        const size_t claimed = static_cast<size_t>(desc.width) * static_cast<size_t>(desc.height) *
                               static_cast<size_t>(desc.bitsPerPixel / 8);
        uint32_t sum = 0;
        for (size_t i = 0; i < claimed; i += 61) sum += t->source[GR_RAW_HEADER_SIZE + i];
        if (claimed) sum += t->source[GR_RAW_HEADER_SIZE + claimed - 1];
        g_sink = sum;
      }
      GR_D3DTexture_Free(t);
      break;
    }
    case 4: {
      TBitmap bitmap;
      if (bitmap.LoadFromStream(bytes, image.size())) {
        CBitmap32* b = CBitmap32::CreateFromImage(&bitmap, (data[0] & 0x40) != 0, (data[0] & 0x80) != 0, true);
        Touch(reinterpret_cast<const uint8_t*>(b->GetPixels()), b->GetWidth(), b->GetHeight());
        delete b;
        CBitmap32* plain = CBitmap32::CreateFromBitmap(&bitmap, false, false);
        delete plain;
      }
      break;
    }
  }
  return 0;
}
