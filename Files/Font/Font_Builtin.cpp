// The default font and the two fonts the program carries: the built-in font
// of games with layers, whose glyph sheet is drawn here on first use (bold
// forms of the 5 x 7 glyphs of the built-in glyph sheet, one texel wider),
// and the legacy debug font, which draws straight from the built-in glyph
// sheet (built-in image 15: 16 x 8 cells of 16 x 16 texels, character 32
// in the first cell).
#include "Files/Font/Font_Builtin.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/ByteRead.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

constexpr int kCell = 16;              // cells of the built-in glyph sheet
constexpr int kSheetImage = 15;        // the built-in image of the glyph sheet
constexpr int kGlyphTop = 1;           // glyph rows inside a cell
constexpr int kGlyphHeight = 14;

// The legacy debug font: characters 32 to 136, one cell each.
constexpr int kDebugFirst = 32, kDebugLast = 136;
constexpr int kDebugCount = kDebugLast - kDebugFirst + 1;

// The built-in font: characters 32 to 127.
constexpr int kBuiltinFirst = 32, kBuiltinCount = 96;
constexpr int kBuiltinSheetWidth = 16 * kCell, kBuiltinSheetHeight = 6 * kCell;

CFontTQ* s_default = nullptr;
bool s_defaultLayers = false;
uint32_t s_defaultGeneration = 0;

FontGlyph* NewGlyph(int32_t kerningCount) {
  const size_t bytes = sizeof(FontGlyph) + 4 * static_cast<size_t>(std::max(kerningCount, 0));
  return reinterpret_cast<FontGlyph*>(new uint8_t[bytes]());
}

// The RGBA pixels of the built-in glyph sheet, or empty when the program's
// image is not a 256 x 128 'RAW ' block.
std::vector<uint8_t> SheetPixels() {
  const uint8_t* blob = BuiltinImages_Blob();
  if (!blob || Bytes_U32(blob) <= static_cast<uint32_t>(kSheetImage)) return {};
  const uint32_t size = Bytes_U32(blob + 4 + 8 * kSheetImage);
  const uint8_t* image = blob + Bytes_U32(blob + 8 + 8 * kSheetImage);
  const uint32_t w = 256, h = 128, bytes = w * h * 4;
  if (size < 16 + bytes || Bytes_U32(image) != GR_RAW_MAGIC || Bytes_U32(image + 4) != w || Bytes_U32(image + 8) != h)
    return {};
  return std::vector<uint8_t>(image + 16, image + 16 + bytes);
}

// The glyph sheet and records of the built-in font.
struct BuiltinFontData {
  std::vector<int16_t> glyphs;
  std::vector<uint8_t> png;
  BuiltinFontDescriptor descriptor{};
};

BuiltinFontData MakeBuiltinFont() {
  BuiltinFontData d;
  const std::vector<uint8_t> source = SheetPixels();
  std::vector<uint8_t> rgba(static_cast<size_t>(kBuiltinSheetWidth) * kBuiltinSheetHeight * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0xFF;
  auto sourceSolid = [&](int x, int y) {
    return !source.empty() && x >= 0 && x < 256 && y >= 0 && y < 128 &&
           source[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4 + 3] >= 128;
  };
  auto put = [&](int x, int y) { rgba[(static_cast<size_t>(y) * kBuiltinSheetWidth + static_cast<size_t>(x)) * 4 + 3] = 0xFF; };
  for (int i = 0; i < kBuiltinCount; ++i) {
    const int character = kBuiltinFirst + i;
    const int cx = (i % 16) * kCell, cy = (i / 16) * kCell;
    int left = kCell, right = -1;
    if (character == 127) {
      // A hollow box.
      left = 4;
      right = 10;
      for (int y = 2; y < 14; ++y)
        for (int x = left; x <= right; ++x)
          if (y == 2 || y == 13 || x == left || x == right) put(cx + x, cy + y);
    } else if (character != ' ') {
      // The source glyph, widened by one texel to the right (bold).
      for (int y = kGlyphTop; y < kGlyphTop + kGlyphHeight; ++y)
        for (int x = 1; x < kCell - 2; ++x)
          if (sourceSolid(cx + x, cy + y) || sourceSolid(cx + x - 1, cy + y)) {
            put(cx + x, cy + y);
            left = std::min(left, x);
            right = std::max(right, x);
          }
    }
    int16_t x = static_cast<int16_t>(cx + 2), width = 0, advance = 5;
    if (right >= left) {
      x = static_cast<int16_t>(cx + left);
      width = static_cast<int16_t>(right - left + 1);
      advance = static_cast<int16_t>(width + 2);
    }
    const int16_t record[8] = {static_cast<int16_t>(character), x, static_cast<int16_t>(cy + kGlyphTop), width,
                               kGlyphHeight, advance, 1, 0};
    d.glyphs.insert(d.glyphs.end(), record, record + 8);
  }
  PNG_EncodeToMemory(rgba.data(), kBuiltinSheetWidth, kBuiltinSheetHeight, &d.png);
  BuiltinFontDescriptor& b = d.descriptor;
  b.name = "builtin";
  b.fontName = "builtin";
  b.size = 11;
  b.bold = true;
  b.italic = false;
  b.firstWord = static_cast<uint32_t>(kBuiltinFirst) | (2u + 1u) << 24;
  b.last = kBuiltinFirst + kBuiltinCount - 1;
  b.xScale = b.yScale = 1.0f;
  b.glyphCount = kBuiltinCount;
  b.glyphs = d.glyphs.data();
  b.kerning = nullptr;
  b.kerningTotal = 0;
  b.imageSize = static_cast<uint32_t>(d.png.size());
  b.image = d.png.data();
  return d;
}

void DropDefault() {
  if (!s_default) return;
  // After the texture table was emptied the font's slot names nothing.
  if (GR_Texture_TableGeneration() != s_defaultGeneration) s_default->m_texture = -1;
  delete s_default;
  s_default = nullptr;
}

}  // namespace

const BuiltinFontDescriptor& Font_BuiltinDescriptor() {
  static const BuiltinFontData data = MakeBuiltinFont();
  return data.descriptor;
}

void CFontTQ::CreateBuiltinFont(const BuiltinFontDescriptor& d) {
  Clear();
  m_fontName = String_Duplicate(d.fontName ? d.fontName : "");
  m_size = static_cast<float>(d.size);
  m_bold = d.bold;
  m_italic = d.italic;
  m_first = static_cast<int32_t>(d.firstWord & 0xFFFF);
  if ((d.firstWord >> 16) & 0xFF) m_charset = static_cast<int32_t>((d.firstWord >> 16) & 0xFF);
  if (d.firstWord >> 24) m_antialias = static_cast<int32_t>(d.firstWord >> 24) - 1;
  m_last = d.last;
  m_xScale = d.xScale;
  m_yScale = d.yScale;
  // The sheet: a copy of the PNG in a slot of the font's own.
  int width = 0, height = 0;
  if (d.image && GR_D3DTexture_ReadImageSize(d.image, d.imageSize, &width, &height))
    m_texture = GR_Texture_CreateFromPixels(width, height, d.image, d.imageSize);
  if (m_texture >= 0) {
    m_sheet = new TPageEntry{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), 0, 0,
                             static_cast<int16_t>(width), static_cast<int16_t>(height), static_cast<int16_t>(width),
                             static_cast<int16_t>(height), static_cast<int16_t>(m_texture)};
    m_ownsSheet = true;
    m_sheetWidth = width;
    m_sheetHeight = height;
  }
  const int32_t count = std::max(d.glyphCount, 0);
  m_glyphs = new FontGlyph*[static_cast<size_t>(count)];
  m_glyphCount = count;
  m_ownsGlyphs = true;
  int32_t pair = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t* r = d.glyphs + 8 * static_cast<size_t>(i);
    int32_t kerning = static_cast<uint16_t>(r[7]);
    kerning = std::min(kerning, std::max(d.kerningTotal - pair, 0));
    FontGlyph* g = NewGlyph(kerning);
    g->character = static_cast<uint16_t>(r[0]);
    g->x = r[1];
    g->y = r[2];
    g->width = r[3];
    g->height = r[4];
    g->advance = r[5];
    g->xOffset = r[6];
    g->kerningCount = static_cast<uint16_t>(kerning);
    if (kerning > 0 && d.kerning)
      std::memcpy(reinterpret_cast<uint8_t*>(g) + sizeof(FontGlyph), d.kerning + 2 * static_cast<size_t>(pair),
                  4 * static_cast<size_t>(kerning));
    pair += kerning;
    m_glyphs[i] = g;
    m_lineHeight = std::max<int32_t>(m_lineHeight, g->height);
  }
}

void CFontTQ::CreateDebugFont() {
  Clear();
  m_fontName = String_Duplicate("debug");
  m_size = 10;
  m_first = kDebugFirst;
  m_last = kDebugLast;
  m_antialias = 3;
  m_border = 0.5f;
  if (GR_D3DTexture* sheet = BuiltinImage_Texture(kSheetImage)) {
    m_texture = GR_Texture_AddDevice(sheet, 256, 128);
    m_sheet = new TPageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(m_texture)};
    m_ownsSheet = true;
    m_sheetWidth = 256;
    m_sheetHeight = 128;
  }
  // {x, y, width, height} of each character: its cell less one texel of
  // margin at the sides, the glyph rows of the cell.
  m_glyphs = new FontGlyph*[kDebugCount];
  m_glyphCount = kDebugCount;
  m_ownsGlyphs = true;
  for (int32_t i = 0; i < kDebugCount; ++i) {
    FontGlyph* g = NewGlyph(0);
    g->character = static_cast<uint16_t>(kDebugFirst + i);
    g->x = static_cast<int16_t>((i % 16) * kCell + 2);
    g->y = static_cast<int16_t>((i / 16) * kCell + kGlyphTop);
    g->width = 12;
    g->height = kGlyphHeight;
    g->advance = g->width;
    g->xOffset = 0;
    m_glyphs[i] = g;
    m_lineHeight = std::max<int32_t>(m_lineHeight, g->height);
  }
}

CFontTQ* Font_EnsureDefault() {
  // A default font made over an emptied texture table, or for the other kind
  // of game, is made again.
  if (s_default && (GR_Texture_TableGeneration() != s_defaultGeneration || s_defaultLayers != g_LayerMode))
    DropDefault();
  if (!s_default) {
    s_default = new CFontTQ();
    if (g_LayerMode) s_default->CreateBuiltinFont(Font_BuiltinDescriptor());
    else s_default->CreateDebugFont();
    s_defaultLayers = g_LayerMode;
    s_defaultGeneration = GR_Texture_TableGeneration();
  }
  return s_default;
}

CFontTQ* Font_DefaultFont() { return s_default; }

void Font_Shutdown() {
  DropDefault();
  Draw_ResetState();
}
