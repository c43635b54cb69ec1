// The default font: drawn with whenever no font is set or the current font no
// longer exists. Games with layers get the built-in font (characters 32 to
// 127, size 11, bold), the others the legacy debug font (characters 32 to
// 136 on the built-in 256 x 128 glyph sheet). Main thread only.
#pragma once

#include <cstdint>

class CFontTQ;

// A font carried by the program: the fields of a "FONT" entry, its glyph
// records and a PNG glyph sheet.
struct BuiltinFontDescriptor {
  const char* name;
  const char* fontName;
  int32_t size;
  bool bold, italic;
  uint32_t firstWord;  // bits 0-15 first, 16-23 charset, 24-31 antialias level + 1
  int32_t last;
  float xScale, yScale;
  int32_t glyphCount;
  // glyphCount records of eight 16-bit values, as FontGlyph: character, x, y,
  // width, height, advance, x offset, kerning count.
  const int16_t* glyphs;
  // The kerning pairs of all glyphs in glyph order, {other, amount} each.
  const int16_t* kerning;
  int32_t kerningTotal;
  uint32_t imageSize;
  const uint8_t* image;  // PNG
};

// The descriptor of the built-in font (its sheet is drawn on first use).
const BuiltinFontDescriptor& Font_BuiltinDescriptor();

// The default font, made when missing. Without a graphics device its sheet
// has no texture and it measures but draws nothing.
CFontTQ* Font_EnsureDefault();
// The default font when it has been made, else null.
CFontTQ* Font_DefaultFont();
// At exit: deletes the default font, forgets the debug glyph sheet's texture
// and resets the draw state as at game end.
void Font_Shutdown();
