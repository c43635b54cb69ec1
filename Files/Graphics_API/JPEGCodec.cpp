// JPEG decoding from memory over libjpeg: a memory source whose buffer is the
// whole data, and an error manager that fails the decode instead of ending the
// program.
#include <cstdio>
// (jpeglib.h needs <cstdio> first)
#include <jpeglib.h>

#include <csetjmp>

#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/MemoryManager.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void QuietMessage(j_common_ptr) {}

// The source: all the data is in the buffer from the start. When libjpeg asks
// for more, the data has ended early: it gets an end-of-image marker rather
// than a wait for data that never comes.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
void InitSource(j_decompress_ptr) {}
boolean FillInputBuffer(j_decompress_ptr info) {
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    FillInputBuffer(info);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}
void TermSource(j_decompress_ptr) {}

// Everything the decode allocates, freed whether it ends well or not.
struct Decoder {
  jpeg_decompress_struct info;
  ErrorManager error;
  jpeg_source_mgr source;
  uint8_t* row = nullptr;
  uint8_t* pixels = nullptr;
};

void ConvertRow(const uint8_t* in, uint8_t* out, int width, int components) {
  for (int x = 0; x < width; ++x, out += 4) {
    if (components == 1) {
      out[0] = out[1] = out[2] = in[x];
      out[3] = 255;
    } else if (components == 3) {
      out[0] = in[3 * x];
      out[1] = in[3 * x + 1];
      out[2] = in[3 * x + 2];
      out[3] = 255;
    } else {
      for (int c = 0; c < 4; ++c) out[c] = in[4 * x + c];
    }
  }
}

}  // namespace

uint8_t* ReadJPEG(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0) return nullptr;
  auto* d = new Decoder;
  d->info.err = jpeg_std_error(&d->error.base);
  d->error.base.error_exit = ErrorExit;
  d->error.base.output_message = QuietMessage;
  if (setjmp(d->error.jump)) {
    jpeg_destroy_decompress(&d->info);
    if (d->row) MEM_FREE(d->row);
    if (d->pixels) MEM_FREE(d->pixels);
    delete d;
    return nullptr;
  }
  jpeg_create_decompress(&d->info);
  d->source.next_input_byte = data;
  d->source.bytes_in_buffer = size;
  d->source.init_source = InitSource;
  d->source.fill_input_buffer = FillInputBuffer;
  d->source.skip_input_data = SkipInputData;
  d->source.resync_to_restart = jpeg_resync_to_restart;
  d->source.term_source = TermSource;
  d->info.src = &d->source;

  int header = jpeg_read_header(&d->info, TRUE);
  while (header == JPEG_HEADER_TABLES_ONLY) header = jpeg_read_header(&d->info, TRUE);
  if (header != JPEG_HEADER_OK) std::longjmp(d->error.jump, 1);
  if (d->info.image_width > IMAGE_MAX_SIDE || d->info.image_height > IMAGE_MAX_SIDE ||
      uint64_t{d->info.image_width} * d->info.image_height > IMAGE_MAX_PIXELS)
    std::longjmp(d->error.jump, 1);
  jpeg_start_decompress(&d->info);
  const int w = static_cast<int>(d->info.output_width);
  const int h = static_cast<int>(d->info.output_height);
  const int components = d->info.output_components;
  if (w <= 0 || h <= 0 || (components != 1 && components != 3 && components != 4)) std::longjmp(d->error.jump, 1);
  d->row = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(w) * static_cast<size_t>(components)));
  d->pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
  while (d->info.output_scanline < d->info.output_height) {
    const size_t y = d->info.output_scanline;
    JSAMPROW rows[1] = {d->row};
    if (jpeg_read_scanlines(&d->info, rows, 1) != 1) std::longjmp(d->error.jump, 1);
    ConvertRow(d->row, d->pixels + y * static_cast<size_t>(w) * 4, w, components);
  }
  jpeg_finish_decompress(&d->info);
  jpeg_destroy_decompress(&d->info);
  MEM_FREE(d->row);
  uint8_t* pixels = d->pixels;
  delete d;
  *width = w;
  *height = h;
  return pixels;
}
