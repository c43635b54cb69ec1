/*
 * Recognises JPEG, GIF and PNG data by its leading bytes and decodes it to RGBA pixels. The JPEG
 * and GIF calls pass straight through to their readers. PNG pixels belong to the decoder, so they
 * are copied into a block of the caller's own before the decoder is cleaned up.
 */
#include "Files/Graphics/ImageDecode.h"

#include <cstring>

#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/MemoryManager.h"

bool Image_IsJPEG(const uint8_t* data, size_t size) {
  return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool Image_IsGIF(const uint8_t* data, size_t size) { return data && size >= 4 && std::memcmp(data, "GIF8", 4) == 0; }

bool Image_IsPNG(const uint8_t* data, size_t size) {
  return data && size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0;
}

uint8_t* Image_DecodeJPEG(const uint8_t* data, size_t size, int* width, int* height) {
  return ReadJPEG(data, size, width, height);
}

uint8_t* Image_DecodeGIF(const uint8_t* data, size_t size, int* width, int* height) {
  return ReadGIF(data, size, width, height);
}

uint8_t* Image_DecodePNG(const uint8_t* data, size_t size, int* width, int* height) {
  ReadPNG_Cleanup();  // the decoder hands back pixels it still holds
  int w = -1, h = -1;
  const uint8_t* pixels = ReadPNG_Decode(data, size, &w, &h, false);
  // Stays null when decoding fails or a dimension is not positive; *width and *height are then
  // left unwritten.
  uint8_t* copy = nullptr;
  if (pixels && w > 0 && h > 0) {
    // Multiplied as size_t so that a large image does not overflow int; 100 x 50 pixels give 20000
    // bytes.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    copy = static_cast<uint8_t*>(MEM_ALLOC(bytes));
    std::memcpy(copy, pixels, bytes);
    *width = w;
    *height = h;
  }
  ReadPNG_Cleanup();
  return copy;
}
