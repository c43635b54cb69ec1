/*
 * Writes the font list, where each font record is followed by its own offset list of glyphs. Glyph
 * records vary in length with their kerning pairs, so they are reached through offsets, and the
 * texture is named by a label resolved at layout.
 */
#include "tools/datafile/FontChunk.h"

#include <cstring>

#include "tools/datafile/TextureChunks.h"

namespace datafile {

// Gives the bit pattern of the negated size: 12.5 becomes -12.5, or 0xC1480000. A positive size
// thus sets the top bit.
uint32_t FontRecord::FractionalSize(float size) {
  const float negated = -size;
  uint32_t bits = 0;
  std::memcpy(&bits, &negated, 4);
  return bits;
}

void FontChunkWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  out.U32(static_cast<uint32_t>(slots.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < slots.size(); ++i) offsets.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const FontRecord& f = *slots[i];
    out.SetChunkOffsetRef(offsets[i], out.Size());
    out.NullOrTextRef(f.name ? f.name->c_str() : nullptr);
    out.NullOrTextRef(f.fontName ? f.fontName->c_str() : nullptr);
    out.U32(f.sizeWord);
    out.U32(f.bold);
    out.U32(f.italic);
    out.U32(f.firstWord);
    out.I32(f.last);
    if (f.entry < 0) out.U32(0);
    else out.LabelRef(TexturePageEntriesWriter::EntryLabel(f.entry));
    out.F32(f.xScale);
    out.F32(f.yScale);
    // Present only from version 17, so in older files the glyph count moves up by four bytes.
    if (ctx.bytecodeVersion >= 17) out.I32(f.ascenderOffset);
    out.I32(static_cast<int32_t>(f.glyphs.size()));
    std::vector<size_t> glyphSlots;
    for (size_t g = 0; g < f.glyphs.size(); ++g) glyphSlots.push_back(out.ChunkOffsetPlaceholder());
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const FontGlyphRecord& r = f.glyphs[g];
      out.SetChunkOffsetRef(glyphSlots[g], out.Size());
      out.U16(r.character);
      for (int16_t v : {r.x, r.y, r.width, r.height, r.advance, r.xOffset}) out.U16(static_cast<uint16_t>(v));
      out.U16(static_cast<uint16_t>(r.kerning.size()));
      for (const auto& k : r.kerning) {
        out.U16(k.first);
        out.U16(static_cast<uint16_t>(k.second));
      }
      // A glyph takes 16 bytes plus 4 per kerning pair, so two pairs make 24.
      out.Align(4);
    }
  }
}

}  // namespace datafile
