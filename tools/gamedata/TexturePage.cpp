/*
 * Pictures are collected, then placed, then copied out: Pack must follow the last Add, because
 * Rgba and Place read one position per picture from m_places. Png hands the composed page to
 * EncodePng, which also works alone on an RGBA buffer and gathers libpng's output in memory
 * through Append.
 */
#include "tools/gamedata/TexturePage.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace gamedata {

int TexturePage::Add(PagePicture picture) {
  m_pictures.push_back(std::move(picture));
  return static_cast<int>(m_pictures.size()) - 1;
}

// With width 64 and border 2, pictures of 30x20, 30x10 and 20x10 go to (2,2), (2,24) and (34,24):
// the second would need 34 + 30 + 2 = 66 columns, so it opens a new shelf. That uses 36 rows,
// which makes the height 64.
void TexturePage::Pack(int width, int border) {
  m_width = width;
  m_places.assign(m_pictures.size(), {});
  // Sorting indices leaves m_pictures untouched, so handles from Add stay valid; the stable sort
  // keeps pictures of equal height in the order they were added.
  std::vector<size_t> order(m_pictures.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return m_pictures[a].height > m_pictures[b].height; });
  int x = border, y = border, shelf = 0;
  for (size_t i : order) {
    const PagePicture& p = m_pictures[i];
    if (p.width + 2 * border > width) throw std::runtime_error("a picture is wider than the texture page");
    if (x + p.width + border > width) {
      x = border;
      y += shelf + border;
      shelf = 0;
    }
    m_places[i] = {x, y};
    x += p.width + border;
    shelf = std::max(shelf, p.height);
  }
  const int used = y + shelf + border;
  m_height = 1;
  while (m_height < used) m_height *= 2;
}

std::vector<uint8_t> TexturePage::Rgba() const {
  std::vector<uint8_t> page(size_t(m_width) * m_height * 4, 0);
  for (size_t i = 0; i < m_pictures.size(); ++i) {
    const PagePicture& p = m_pictures[i];
    for (int r = 0; r < p.height; ++r)
      std::memcpy(&page[(size_t(m_places[i].y + r) * m_width + m_places[i].x) * 4], &p.rgba[size_t(r) * p.width * 4],
                  size_t(p.width) * 4);
  }
  return page;
}

std::vector<uint8_t> TexturePage::Png() const { return EncodePng(m_width, m_height, Rgba()); }

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) throw std::runtime_error("libpng cannot start");
  // libpng reports an error by jumping back here, which skips destructors, so objects that own
  // memory must be declared above this line.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG image could not be written");
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r)
    png_write_row(png, const_cast<png_bytep>(&rgba[size_t(r) * width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace gamedata
