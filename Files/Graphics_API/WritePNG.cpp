// PNG files through libpng.
#include "Files/Graphics_API/WritePNG.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "Files/IO/FileAccess.h"

bool write_png_file(const char* path, const uint8_t* rgba, int width, int height) {
  if (!path || !rgba || width <= 0 || height <= 0) return false;
  FILE* f = File_OpenUtf8(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Null is passed when the write struct itself could not be made, since there is then nothing
    // to destroy.
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    std::fclose(f);
    return false;
  }
  // Built before setjmp, so the vector is complete when an error jumps back and the early return
  // still frees it.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; y++)
    rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4);
  // With no error handlers given, libpng reports a failure in the calls below by jumping back here
  // with a non-zero result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a failure here also counts as a failed write.
  return std::fclose(f) == 0;
}
