// PNG decoding from memory and PNG writing into the save area, over libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

int g_TextureGlobalScale = 1;

namespace {

// The decoder state: the decoded pixels stay here until ReadPNG_Cleanup.
struct PNGState {
  uint8_t* pixels = nullptr;
  // Size in bytes of the allocated block, which can exceed what the image needs after halving.
  size_t capacity = 0;
  // Set only once decoding and halving are done; a width of 0 marks the state as not filled.
  int width = 0, height = 0;
  std::vector<png_bytep> rows;  // kept here: a longjmp may leave locals indeterminate
};
PNGState* s_png = nullptr;

struct MemoryCursor {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* cursor = static_cast<MemoryCursor*>(png_get_io_ptr(png));
  // The invariant at <= size keeps this subtraction from wrapping. png_error does not return: it
  // jumps back to the setjmp of Decode.
  if (count > cursor->size - cursor->at) png_error(png, "read past the end of the data");
  std::memcpy(out, cursor->data + cursor->at, count);
  cursor->at += count;
}

// libpng reports through these; the engine reports once, in its own words.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// The size test comes first because png_sig_cmp reads 8 bytes.
bool HasSignature(const uint8_t* data, size_t size) { return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

// Reads the header (and with `pixels` the image) of the PNG into the state. A
// failure to decode the image is reported here; one to read only the header is
// left to the caller, which reports it in its own words.
bool Decode(const uint8_t* data, size_t size, bool pixels, int* width, int* height) {
  if (!HasSignature(data, size)) {
    if (pixels) g_ReleaseConsole->Output("Not a PNG\n");
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    if (pixels) g_ReleaseConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
  }
  // Starts behind the signature that HasSignature has checked. This must agree with the count
  // given to png_set_sig_bytes, or libpng would read the header from the wrong place.
  MemoryCursor cursor{data, size, 8};
  // Every libpng error below lands here. The sizes may already be written and the pixel block
  // allocated by then, so the callers reset the sizes and free the state themselves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (pixels) g_ReleaseConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
  }
  // Has to precede png_read_info, so that an oversized side already fails while the header is
  // read.
  png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
  png_set_read_fn(png, &cursor, ReadFromMemory);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // The limit per side is not enough: 32768 x 32768 passes it, yet has four times the allowed
  // pixels.
  if (uint64_t{w} * h > IMAGE_MAX_PIXELS) png_error(png, "image too large");
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  if (!pixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }

  // The transformations bring each colour type to four bytes per pixel. A 4-bit grey image without
  // transparency is widened to 8 bits, spread to RGB and given a filler alpha of 255. With a tRNS
  // chunk the alpha comes from that chunk, and the filler is left out.
  const int colourType = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!transparency &&
      (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_PALETTE))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Only after this call does png_get_rowbytes count the transformations requested above.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // The halving and the callers rely on tightly packed rows of four bytes per pixel.
  if (rowBytes != size_t{w} * 4) png_error(png, "unexpected row size");

  const size_t bytes = rowBytes * h;
  // The block is replaced only when it is too small.
  if (bytes > s_png->capacity) {
    if (s_png->pixels) MEM_FREE(s_png->pixels);
    s_png->pixels = static_cast<uint8_t*>(MEM_ALLOC(bytes));
    s_png->capacity = bytes;
  }
  s_png->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) s_png->rows[y] = s_png->pixels + size_t{y} * rowBytes;
  png_read_image(png, s_png->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// Working in place is possible because the write position never passes the read position: output
// pixel x of row y comes from columns 2x and 2x + 1 of rows 2y and 2y + 1. An odd last column or
// row is dropped, so 5 x 5 becomes 2 x 2.
void ReadPNG_Halve(uint8_t* pixels, int width, int height) {
  const int nw = width / 2, nh = height / 2;
  for (int y = 0; y < nh; ++y) {
    const uint8_t* r0 = pixels + static_cast<size_t>(2 * y) * static_cast<size_t>(width) * 4;
    const uint8_t* r1 = r0 + static_cast<size_t>(width) * 4;
    uint8_t* out = pixels + static_cast<size_t>(y) * static_cast<size_t>(nw) * 4;
    for (int x = 0; x < nw; ++x)
      for (int c = 0; c < 4; ++c) {
        // Two source pixels of four bytes go into each output pixel, and i + 4 is the same channel
        // of the right neighbour.
        const int i = 8 * x + c;
        out[4 * x + c] = static_cast<uint8_t>((r0[i] + r0[i + 4] + r1[i] + r1[i + 4]) >> 2);
      }
  }
}

// While the state holds pixels, the data and scaleAllowed are ignored and the earlier image is
// returned. ReadPNG_Cleanup must therefore run before a different PNG is decoded.
uint8_t* ReadPNG_Decode(const uint8_t* data, size_t size, int* width, int* height, bool scaleAllowed) {
  if (!s_png) s_png = new PNGState;
  if (!s_png->pixels || s_png->width <= 0) {
    int w = -1, h = -1;
    if (!Decode(data, size, true, &w, &h)) {
      ReadPNG_Cleanup();
      *width = *height = -1;
      return nullptr;
    }
    if (scaleAllowed)
      for (int s = g_TextureGlobalScale; s > 1 && w >= 2 && h >= 2; s >>= 1) {
        ReadPNG_Halve(s_png->pixels, w, h);
        w /= 2;
        h /= 2;
      }
    s_png->width = w;
    s_png->height = h;
  }
  *width = s_png->width;
  *height = s_png->height;
  return s_png->pixels;
}

// Ends the life of each pointer ReadPNG_Decode returned from this state; calling it again does
// nothing.
void ReadPNG_Cleanup() {
  if (!s_png) return;
  if (s_png->pixels) MEM_FREE(s_png->pixels);
  delete s_png;
  s_png = nullptr;
}

// The cleanup at the end also frees pixels from an earlier ReadPNG_Decode, so a caller must be
// done with them first.
void ReadPNG_ReadSize(const uint8_t* data, size_t size, int* width, int* height) {
  if (!s_png) s_png = new PNGState;
  int w = -1, h = -1;
  if (!Decode(data, size, false, &w, &h)) w = h = -1;
  *width = w;
  *height = h;
  ReadPNG_Cleanup();
}

namespace {
// libpng delivers the file in consecutive pieces, so appending them in order yields the complete
// PNG.
void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
// An explicit empty flush is needed: given null, libpng would fall back to its own, which treats
// the io pointer as a FILE.
void FlushNothing(png_structp) {}
}  // namespace

// ---------------------------------------------------------------------------
// The image is encoded in memory and written whole: a failed write leaves the
// old file as it was.
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height) {
  if (!name || !pixels || width <= 0 || height <= 0) return false;
  std::vector<uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (!png) {
    g_ReleaseConsole->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    g_ReleaseConsole->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Filled before the setjmp, so a jump back does not skip the construction or destruction of this
  // vector.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  // Each stage reports its own failure text.
  const char* volatile stage = "[write_png_file] Error during init_io\n";
  // The stage text changes after this point and is read after a jump back; without volatile its
  // value would be indeterminate there.
  if (setjmp(png_jmpbuf(png))) {
    g_ReleaseConsole->Output("%s", static_cast<const char*>(stage));
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoded, WriteToVector, FlushNothing);
  stage = "[write_png_file] Error during writing header\n";
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  stage = "[write_png_file] Error during writing bytes";
  png_write_image(png, rows.data());
  stage = "[write_png_file] Error during end of write";
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Reached only with a complete encoding, and the result of the file write becomes the result of
  // the function.
  return File_WriteSaveFile(name, encoded.data(), encoded.size());
}


bool PNG_EncodeToMemory(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out) {
  if (!pixels || !out || width <= 0 || height <= 0) return false;
  // Refused arguments leave the vector untouched, but a libpng failure later on can leave part of
  // a PNG in it, so its content counts only when the result is true.
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Covers both failures: without a write struct there is nothing to free, and without an info
    // struct only the write struct is.
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
