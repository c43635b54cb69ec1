/*
 * Loads a font face with FreeType and turns characters into coverage bitmaps with whole-pixel
 * metrics. TextWidth and Draw both go through Render and add up the same advances, so measured and
 * drawn widths agree.
 */
#include "tools/gamedata/Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace gamedata {

struct Face::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

Face::Face(const std::string& path, int pixelSize) : m(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&m->library) != 0) throw std::runtime_error("FreeType cannot start");
  if (FT_New_Face(m->library, path.c_str(), 0, &m->face) != 0) {
    // The destructor does not run when a constructor throws, so the library is released here.
    FT_Done_FreeType(m->library);
    m->library = nullptr;
    throw std::runtime_error("cannot read the font " + path);
  }
  FT_Set_Pixel_Sizes(m->face, 0, static_cast<FT_UInt>(pixelSize));
  const FT_Size_Metrics& sm = m->face->size->metrics;
  // Metrics are in 1/64 pixel and rounded up: 700 gives (700 + 63) >> 6 = 11. FreeType's descender
  // is negative below the baseline, hence the sign change.
  m_ascender = static_cast<int>((sm.ascender + 63) >> 6);
  m_descender = static_cast<int>((-sm.descender + 63) >> 6);
}

Face::~Face() {
  // The face goes first, because closing the library also destroys its faces.
  if (m->face) FT_Done_Face(m->face);
  if (m->library) FT_Done_FreeType(m->library);
}

GlyphImage Face::Render(uint32_t character) const {
  GlyphImage g;
  g.character = character;
  // On failure the glyph stays empty with no advance, so text continues without a gap.
  if (FT_Load_Char(m->face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return g;
  const FT_GlyphSlot slot = m->face->glyph;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(slot->bitmap.width);
  g.height = static_cast<int>(slot->bitmap.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  // FreeType reuses the slot on the next load and its rows may be padded, so the pixels are copied
  // out tightly packed.
  for (int r = 0; r < g.height; ++r)
    for (int c = 0; c < g.width; ++c) g.coverage[size_t(r) * g.width + c] = slot->bitmap.buffer[r * slot->bitmap.pitch + c];
  return g;
}

int Face::TextWidth(const std::string& text) const {
  int w = 0;
  for (unsigned char ch : text) w += Render(ch).advance;
  return w;
}

void Face::Draw(Canvas& canvas, int x, int baseline, const std::string& text, Colour colour) const {
  for (unsigned char ch : text) {
    const GlyphImage g = Render(ch);
    canvas.Blend(x + g.left, baseline - g.top, g.width, g.height, g.coverage.data(), g.width, colour);
    x += g.advance;
  }
}

void Face::DrawCentred(Canvas& canvas, float cx, int baseline, const std::string& text, Colour colour) const {
  Draw(canvas, static_cast<int>(std::lround(cx - TextWidth(text) / 2.0f)), baseline, text, colour);
}

}  // namespace gamedata
