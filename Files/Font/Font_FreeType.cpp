// TrueType fonts through FreeType: the face and glyph metrics at font_add
// time, and the glyph cache texture whose cells FreeType fills when a glyph
// is first drawn or measured.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/IO/FileAccess.h"
#include "Platform/RunState.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Opens TrueType fonts and draws their glyphs into a cache texture as they are needed.
// CreateFromFile reads the file, opens a face and records metrics for the characters of its
// Unicode map, with positions of -1, -1. GetGlyph sees that mark and calls RenderGlyph, which
// takes over the least recently filled cell, rasterises into it and marks the evicted glyph -1, -1
// again. All faces share one FreeType library, started by the first font that needs it.
bool g_FontAntialias = true;

namespace {

// Null until started, and null again after a failed start, so the next font tries anew.
FT_Library s_library = nullptr;

// ceil(v / 64) for 26.6 values, negative ones included.
int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// A glyph cell larger than this (in pixels, either side) cannot be measured in
// the glyph records' 16-bit fields.
constexpr int64_t kMaxCellSide = 32767;

// The colour stays white and coverage goes into alpha alone, so filtering at a glyph's edge does
// not mix in a dark colour.
constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

}  // namespace

uint64_t Font_FrameNumber() { return g_FrameCounter; }

bool Font_StartFreeType() {
  if (s_library) return true;
  const FT_Error e = FT_Init_FreeType(&s_library);
  if (e) {
    g_ReleaseConsole->Output("Error while initialising FreeType %d\n", e);
    s_library = nullptr;
    return false;
  }
  return true;
}

// FT_Done_FreeType also destroys faces that are still open, so fonts holding one must be cleared
// first; GlyphCache::Free would otherwise pass a dead face to FT_Done_Face.
void Font_StopFreeType() {
  if (s_library) FT_Done_FreeType(s_library);
  s_library = nullptr;
}

// ---------------------------------------------------------------------------
// The glyph cache.

void GlyphCache::Init(int32_t width, int32_t height, int32_t cells, int32_t cw, int32_t ch) {
  cellWidth = cw;
  cellHeight = ch;
  textureWidth = width;
  textureHeight = height;
  // Leaves a 2-texel margin around the sheet and a gap after each cell. A 256 x 256 texture with
  // 20 x 24 cells has 252 / 22 = 11 across and 252 / 26 = 9 down, at most 99 cells. At least one
  // cell is always made, so RenderGlyph finds a tail.
  const int32_t across = (width - 4) / (cw + xGap), down = (height - 4) / (ch + yGap);
  cellCount = std::max(1, std::min(cells, across * down));
  slot = GR_Texture_CreateRenderTarget(width, height, false, 4);
  if (GR_D3DTexture* t = GR_Texture_Get(slot); t && t->pixels) {
    auto* px = reinterpret_cast<uint32_t*>(t->pixels);
    std::fill(px, px + static_cast<size_t>(width) * static_cast<size_t>(height), kTransparentWhite);
  }
  int32_t x = 2, y = 2;
  GlyphCell* last = nullptr;
  for (int32_t i = 0; i < cellCount; ++i) {
    auto* c = new GlyphCell();
    c->x = x;
    c->y = y;
    c->previous = last;
    if (last) last->next = c;
    else head = c;
    last = c;
    x += cw + xGap;
    // Starts a new row when another cell would cross the right edge. With width 256 and cells 20
    // wide, x reaches 244 after 11 cells, which is past 236.
    if (x > width - cw) {
      x = 2;
      y += ch + yGap;
    }
  }
  tail = last;
}

GlyphCell* GlyphCache::CellOf(const FontGlyph* glyph) const {
  // The blank space glyph sits at 0, 0 and passes this test, but it owns no cell, so the walk ends
  // in null for it.
  if (glyph->x < 0 && glyph->y < 0) return nullptr;
  for (GlyphCell* c = head; c; c = c->next)
    if (c->glyph == glyph) return c;
  return nullptr;
}

void GlyphCache::RenderGlyph(CFontTQ* font, FontGlyph* glyph) {
  // The list is ordered by filling, not by use: a lookup only stamps a cell, so a glyph drawn
  // often can still be evicted.
  GlyphCell* cell = tail;
  if (!cell) return;
  // To the head of the list.
  if (cell != head) {
    // A cell that is not the head has a predecessor, so the new tail is never null. A cache of one
    // cell skips the relinking.
    tail = cell->previous;
    tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
  }
  if (cell->glyph) {
    // Quads queued this frame still read the old texels.
    if (cell->frameStamp == Font_FrameNumber()) {
      GR_FlushBatch();
      ++flushes;
    }
    // Makes the next GetGlyph of the evicted character render it again.
    cell->glyph->x = cell->glyph->y = -1;
  }
  // The position is assigned even if rendering fails below, so a glyph that cannot be rendered is
  // not tried again at each lookup.
  cell->glyph = glyph;
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);
  GR_D3DTexture* t = GR_Texture_Get(slot);
  uint32_t* px = t && t->pixels ? reinterpret_cast<uint32_t*>(t->pixels) : nullptr;
  // Limits the writes to the texture, since a single forced cell can be larger than the texture
  // itself.
  const int32_t w = std::min(cellWidth, textureWidth - cell->x), h = std::min(cellHeight, textureHeight - cell->y);
  // The new glyph may cover less than the old one, whose texels would otherwise show around it.
  if (px)
    for (int32_t r = 0; r < h; ++r)
      std::fill_n(px + static_cast<size_t>(cell->y + r) * textureWidth + cell->x, w, kTransparentWhite);
  const FT_UInt index = FT_Get_Char_Index(face, glyph->character);
  if (px && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face->glyph, font->m_antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
    const FT_Bitmap& b = face->glyph->bitmap;
    // Places the glyph so that all baselines share one row. An ascender of 960 and a bearing of
    // 700 leave 260 / 64, rounded up to 5 empty rows. A glyph rising above the ascender starts at
    // row 0.
    const int32_t top = std::max(0, Ceil64(font->m_ascender - face->glyph->metrics.horiBearingY));
    for (int32_t r = 0; r < static_cast<int32_t>(b.rows) && r + top < h; ++r) {
      const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
      uint32_t* dst = px + static_cast<size_t>(cell->y + r + top) * textureWidth + cell->x;
      for (int32_t c = 0; c < static_cast<int32_t>(b.width) && c < w; ++c) {
        // Mono bitmaps hold 8 pixels per byte, highest bit first: column 10 is bit 5 of byte 1.
        // Otherwise each byte is already the coverage.
        const uint32_t a = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[c >> 3] >> (7 - (c & 7))) & 1) * 255u : row[c];
        dst[c] = kTransparentWhite | (a << 24);
      }
    }
  }
  // Uploads the whole cell, so the cleared texels reach the texture too, even when no glyph was
  // drawn.
  if (t) GR_D3DTexture_UpdateRect(t, cell->x, cell->y, w, h);
}

void GlyphCache::Free() {
  // Deletes the cells but not the glyph records they point to. Clear has already freed those, so
  // they must not be read here.
  for (GlyphCell* c = head; c;) {
    GlyphCell* next = c->next;
    delete c;
    c = next;
  }
  head = tail = nullptr;
  cellCount = 0;
  if (slot >= 0) GR_Texture_Free(slot);
  slot = -1;
  if (face) FT_Done_Face(face);
  face = nullptr;
  flushes = 0;
}

// ---------------------------------------------------------------------------
// font_add.

void CFontTQ::CreateFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
  // Clear frees m_fontName, so fileName must not point at this font's own name.
  Clear();
  const size_t n = std::strlen(fileName) + 1;
  m_fontName = static_cast<char*>(MEM_ALLOC(n));
  std::memcpy(m_fontName, fileName, n);
  m_bold = bold;
  m_italic = italic;
  m_size = size;
  // The range is only recorded. The loop over the character map below adds glyphs without regard
  // to it.
  m_first = std::max(first, 0);
  m_last = std::min(last, 255);
  m_antialias = g_FontAntialias ? 3 : 0;
  // Stays off until the last line, so each early return leaves an invalid font.
  m_valid = false;

  size_t bytes = 0;
  // A file in the save area takes precedence over one of the same name in the bundle.
  char* data = File_SaveExists(fileName) ? File_ReadSaveFile(fileName, &bytes)
               : File_BundleExists(fileName) ? File_ReadBundleFile(fileName, &bytes)
                                             : nullptr;
  if (!data) {
    g_ReleaseConsole->Output("FreeType :: unable to find font file %s\n", fileName);
    return;
  }
  m_fileData = new uint8_t[bytes ? bytes : 1];
  std::memcpy(m_fileData, data, bytes);
  m_fileSize = bytes;
  MEM_FREE(data);
  if (!Font_StartFreeType()) return;

  FT_Face face = nullptr;
  // FreeType does not copy the bytes, so m_fileData must stay in place until the face is closed.
  FT_Error e = FT_New_Memory_Face(s_library, m_fileData, static_cast<FT_Long>(m_fileSize), 0, &face);
  if (e) {
    g_ReleaseConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, fileName);
    return;
  }
  // Stored at once so that Clear closes the face even when a later step fails.
  m_cache.face = face;
  // The size is in points at 96 dpi: 12 becomes 768 in 26.6 units and 12 * 96 / 72 = 16 pixels per
  // em. A width of 0 means the same as the height.
  e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 96, 96);
  if (e) {
    g_ReleaseConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
    return;
  }
  e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (e) {
    g_ReleaseConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
    return;
  }
  const FT_Size_Metrics& sm = face->size->metrics;
  // The glyph cache's cells are as wide as the widest advance and as high as
  // a line; a file whose metrics scale to no size at all has no cache.
  const int64_t cw = (int64_t{sm.max_advance} + 63) >> 6, ch = (int64_t{sm.height} + 63) >> 6;
  if (cw <= 0 || ch <= 0 || cw > kMaxCellSide || ch > kMaxCellSide) {
    g_ReleaseConsole->Output("FreeType :: font file %s has no usable glyph size (advance %lld, line height %lld)\n",
                             fileName, static_cast<long long>(cw), static_cast<long long>(ch));
    return;
  }
  m_ascender = static_cast<int32_t>(sm.ascender);

  std::vector<FontGlyph*> glyphs;
  auto add = [&](uint32_t character, int16_t x, int16_t y, const FT_Glyph_Metrics& m, bool blank) {
    auto* g = reinterpret_cast<FontGlyph*>(new uint8_t[sizeof(FontGlyph)]());
    g->character = static_cast<uint16_t>(character);
    g->x = x;
    g->y = y;
    g->advance = static_cast<int16_t>(Ceil64(m.horiAdvance));
    if (!blank) {
      g->width = static_cast<int16_t>(Ceil64(m.width));
      // Counts from the top of the line to the glyph's lower edge, to match the empty rows
      // RenderGlyph leaves above it.
      g->height = static_cast<int16_t>(Ceil64(m.height + sm.ascender - m.horiBearingY));
      g->xOffset = static_cast<int16_t>(Ceil64(m.horiBearingX));
    }
    glyphs.push_back(g);
  };
  // A position of 0, 0 instead of -1, -1 keeps the blank space from being rendered or taking up a
  // cell.
  if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) add(32, 0, 0, face->glyph->metrics, true);
  int32_t mapCount = 0;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    // Counts skipped characters as well, so the cell count and texture size derived from it are
    // upper estimates.
    ++mapCount;
    // Glyph records hold 16-bit characters.
    if (c >= 0x10000) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
    add(static_cast<uint32_t>(c), -1, -1, face->glyph->metrics, false);
  }
  // Needed for GetGlyph's binary search, since the space was added ahead of any lower characters.
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  m_glyphs = new FontGlyph*[glyphs.size() ? glyphs.size() : 1];
  std::copy(glyphs.begin(), glyphs.end(), m_glyphs);
  m_glyphCount = static_cast<int32_t>(glyphs.size());
  m_ownsGlyphs = true;
  m_lineHeight = Ceil64(sm.height);

  // Halves the side while the texture would hold over four times the cells needed. From 2048, with
  // 20 x 24 cells and 200 characters, the limit is 804: 6241 and 1560 exceed it, 390 does not, so
  // the side becomes 512.
  int64_t texture = Font_GetDynamicTextureSize();
  while (texture > 16 && texture * texture / ((cw + 4) * (ch + 4)) > 4 * (int64_t{mapCount} + 1)) texture /= 2;
  m_cache.Init(static_cast<int32_t>(texture), static_cast<int32_t>(texture), mapCount + 1, static_cast<int32_t>(cw),
               static_cast<int32_t>(ch));
  m_texture = m_cache.slot;
  m_border = 0;
  m_valid = true;
}
