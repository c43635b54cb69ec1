// CFontTQ, the font asset: glyph records with their metrics on a glyph sheet
// (a texture-page entry of the data file) or, for fonts added from TrueType
// files, in a glyph cache texture that FreeType fills on first use.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct TPageEntry;
struct FT_FaceRec_;
struct BuiltinFontDescriptor;

// One glyph: 16 bytes, then its kerning pairs. Data-file fonts point at the
// records inside the loaded file.
struct __attribute__((packed)) FontGlyph {
  uint16_t character;
  int16_t x, y;        // box on the sheet; -1, -1 while a cached glyph has no cell
  int16_t width;       // sprite fonts: the frame index
  int16_t height;
  int16_t advance;     // pen movement to the next glyph
  int16_t xOffset;     // pen to box left
  uint16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16);

// The cache of a TrueType font: cells of one texture, reused oldest-filled
// first.
struct GlyphCell {
  GlyphCell* next = nullptr;
  GlyphCell* previous = nullptr;
  FontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;
  uint64_t frameStamp = 0;
};

class CFontTQ;

struct GlyphCache {
  GlyphCell* head = nullptr;  // most recently filled
  GlyphCell* tail = nullptr;  // least recently filled
  int32_t slot = -1;          // the cache texture
  int32_t cellCount = 0;
  FT_FaceRec_* face = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t xGap = 2, yGap = 2;
  int32_t flushes = 0;  // batch flushes made to recycle a cell used this frame

  void Init(int32_t width, int32_t height, int32_t cells, int32_t cellWidth, int32_t cellHeight);
  // Puts the glyph into the least recently filled cell (see the source).
  void RenderGlyph(CFontTQ* font, FontGlyph* glyph);
  // The cell holding a glyph, or null.
  GlyphCell* CellOf(const FontGlyph* glyph) const;
  void Free();
};

class CFontTQ {
 public:
  CFontTQ();
  virtual ~CFontTQ();
  CFontTQ(const CFontTQ&) = delete;
  CFontTQ& operator=(const CFontTQ&) = delete;

  // The "FONT" entry at `recordOffset` of the loaded file; false (after
  // GameData_Fail) when it does not fit the file.
  bool LoadFromChunk(uint32_t recordOffset, uint32_t index);
  // A TrueType font from the file's bytes; invalid (m_valid off) on failure.
  void CreateFromFile(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
  // A font whose glyphs are the frames of sprite `sprite`, in the order of
  // the UTF-8 `map` text.
  void CreateFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation);
  // The built-in font of games with layers: the descriptor's PNG becomes a
  // texture slot of the font's own with a sheet entry over all of it.
  void CreateBuiltinFont(const BuiltinFontDescriptor& descriptor);
  // The legacy debug font on the built-in glyph sheet (built-in image 15).
  void CreateDebugFont();

  // The glyph of a character; the glyph of 9647 when the font lacks it; null
  // when it lacks both. A cached glyph is rendered first.
  FontGlyph* GetGlyph(uint32_t character);
  int32_t GetAdvance(uint32_t character);
  // The line height times the y scale, truncated (a product outside the
  // 32-bit range, or NaN, gives the most negative integer).
  int32_t GetLineHeight() const;
  void FreeTexture();
  void Clear();

  // The fields.
  char* m_fontName = nullptr;
  TPageEntry* m_sheet = nullptr;
  FontGlyph** m_glyphs = nullptr;
  uint8_t* m_fileData = nullptr;
  size_t m_fileSize = 0;
  GlyphCache m_cache;
  float m_size = 12.0f;
  int32_t m_ascenderOffset = 0;
  int32_t m_charset = 0;
  int32_t m_antialias = 0;
  int32_t m_first = 32, m_last = 128;
  int32_t m_sprite = -1;
  int32_t m_sheetWidth = 0, m_sheetHeight = 0;
  int32_t m_lineHeight = 0;
  int32_t m_texture = -1;
  int32_t m_glyphCount = 0;
  float m_xScale = 1.0f, m_yScale = 1.0f;
  float m_border = 0.0f;
  bool m_bold = false, m_italic = false;
  bool m_valid = true;
  // Owned glyph records (TrueType and sprite fonts); data-file fonts point
  // into the file.
  bool m_ownsGlyphs = false;
  // The sheet entry was made for this font (the built-in fonts).
  bool m_ownsSheet = false;
  int32_t m_ascender = 0;  // TrueType: the size's ascender, 26.6 units
};

// Whether fonts added from files are antialiased (font_add_enable_aa).
extern bool g_FontAntialias;
// The current frame number that cache cells are stamped with.
uint64_t Font_FrameNumber();
