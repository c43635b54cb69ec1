// Glyphs: a TrueType face at a pixel size through FreeType, for the game's
// fonts and for lettering drawn into sprites.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/gamedata/Canvas.h"

namespace gamedata {

struct GlyphImage {
  uint32_t character = 0;
  int width = 0, height = 0;  // the coverage bitmap
  int left = 0, top = 0;      // bitmap offset from the pen: right of it, above the baseline
  int advance = 0;            // whole pixels
  std::vector<uint8_t> coverage;
};

class Face {
 public:
  // Throws std::runtime_error when the file cannot be read as a face.
  Face(const std::string& path, int pixelSize);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  int Ascender() const { return m_ascender; }    // pixels above the baseline
  int Descender() const { return m_descender; }  // pixels below it (positive)
  int LineHeight() const { return m_ascender + m_descender; }
  GlyphImage Render(uint32_t character) const;
  int TextWidth(const std::string& text) const;
  // Draws ASCII text with its pen starting at (x, baseline).
  void Draw(Canvas& canvas, int x, int baseline, const std::string& text, Colour colour) const;
  void DrawCentred(Canvas& canvas, float cx, int baseline, const std::string& text, Colour colour) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
  int m_ascender = 0, m_descender = 0;
};

}  // namespace gamedata
