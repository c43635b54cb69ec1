// "FONT": u32 N, N u32 record offsets (0: empty slot). A record (data version
// 17 and later): {name, font name, size word, bold, italic, first word (bits
// 0-15 first character, 16-23 charset, 24-31 antialias level + 1), last, TPAG
// entry offset, f32 x scale, f32 y scale, i32 ascender offset, glyph count,
// glyph offsets}; before version 17 no ascender offset. A glyph: {u16
// character, i16 x, y, width, height, advance, x offset, u16 kerning count,
// count x {u16 other character, i16 amount}}.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct FontGlyphRecord {
  uint16_t character = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, advance = 0, xOffset = 0;
  std::vector<std::pair<uint16_t, int16_t>> kerning;
};

struct FontRecord {
  std::optional<std::string> name;
  std::optional<std::string> fontName;
  uint32_t sizeWord = 12;  // a whole number, or the bits of the negated float size
  uint32_t bold = 0, italic = 0;
  uint32_t firstWord = 32;
  int32_t last = 127;
  int entry = -1;  // TPAG entry index, -1 none
  float xScale = 1.0f, yScale = 1.0f;
  int32_t ascenderOffset = 0;  // version 17 and later
  std::vector<FontGlyphRecord> glyphs;

  // The size word of a fractional size: the bits of -size.
  static uint32_t FractionalSize(float size);
};

class FontChunkWriter final : public ChunkWriter {
 public:
  int Add(const FontRecord& font) {
    slots.emplace_back(font);
    return static_cast<int>(slots.size()) - 1;
  }
  int AddEmpty() {
    slots.emplace_back(std::nullopt);
    return static_cast<int>(slots.size()) - 1;
  }
  std::vector<std::optional<FontRecord>> slots;
  std::string Tag() const override { return "FONT"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
