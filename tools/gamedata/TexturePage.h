// TexturePage: packs pictures onto one page (shelves, tallest first) with a
// clear border round each, and writes the page as a PNG file image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gamedata {

struct PagePicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha
};

struct PagePlace {
  int x = 0, y = 0;
};

class TexturePage {
 public:
  // Gives the picture's handle; places are known after Pack().
  int Add(PagePicture picture);
  // Lays the pictures out on a page `width` wide; the height is the next
  // power of two that holds them. Throws when a picture is wider than the page.
  void Pack(int width, int border);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  PagePlace Place(int handle) const { return m_places[static_cast<size_t>(handle)]; }
  std::vector<uint8_t> Rgba() const;
  std::vector<uint8_t> Png() const;

 private:
  std::vector<PagePicture> m_pictures;
  std::vector<PagePlace> m_places;
  int m_width = 0, m_height = 0;
};

// A PNG file image of RGBA rows.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace gamedata
