// The font asset: clearing, the data file's fonts, sprite fonts and glyph
// lookup. TrueType fonts and their glyph cache are in Font_FreeType.cpp.
#include "Files/Font/Font_Class.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Font/Font_Utf8.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Fills a font from a record of the loaded data file or from the frames of a sprite, and looks up
// glyphs for every kind of font. Both loaders start with Clear, which releases what the font held
// and restores the defaults they build on. When they succeed, m_glyphs is in ascending character
// order, which the binary search in GetGlyph depends on. The ownership flags tell Clear which
// glyph records and sheet entries it may delete, because a data-file font only points into the
// file.
constexpr uint32_t kFallbackCharacter = 9647;  // U+25AF

bool ByCharacter(const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; }

}  // namespace

CFontTQ::CFontTQ() = default;

CFontTQ::~CFontTQ() { Clear(); }

void CFontTQ::FreeTexture() {
  // A negative slot means no texture. Resetting it afterwards makes a second call harmless.
  if (m_texture >= 0) GR_Texture_Free(m_texture);
  m_texture = -1;
}

void CFontTQ::Clear() {
  // Owned records were allocated as byte arrays and must be deleted as such. Without the flag they
  // lie inside the loaded file, and only the pointer array belongs to the font.
  if (m_ownsGlyphs)
    for (int32_t i = 0; i < m_glyphCount; ++i) delete[] reinterpret_cast<uint8_t*>(m_glyphs[i]);
  delete[] m_glyphs;
  m_glyphs = nullptr;
  m_glyphCount = 0;
  m_ownsGlyphs = false;
  // A TrueType font keeps the same slot in m_texture and in its cache. This must be tested before
  // m_cache.Free, which frees the slot and sets it to -1; otherwise FreeTexture would free it a
  // second time.
  const bool cacheOwnsTexture = m_cache.slot >= 0 && m_cache.slot == m_texture;
  m_cache.Free();
  if (cacheOwnsTexture) m_texture = -1;
  // The FreeType face reads from these bytes for as long as it is open, so they go only after
  // m_cache.Free has closed it.
  delete[] m_fileData;
  m_fileData = nullptr;
  m_fileSize = 0;
  FreeTexture();
  MEM_FREE(m_fontName);
  m_fontName = nullptr;
  if (m_ownsSheet) delete m_sheet;
  m_ownsSheet = false;
  m_sheet = nullptr;
  m_size = 12.0f;
  m_ascenderOffset = 0;
  m_charset = 0;
  m_antialias = 0;
  m_first = 32;
  m_last = 128;
  m_xScale = m_yScale = 1.0f;
  m_border = 0.0f;
  m_bold = m_italic = false;
  m_valid = true;
  m_sprite = -1;
  m_sheetWidth = m_sheetHeight = 0;
  m_lineHeight = 0;
  m_ascender = 0;
}

bool CFontTQ::LoadFromChunk(uint32_t recordOffset, uint32_t index) {
  Clear();
  const uint8_t* file = g_GameData.data;
  const uint64_t size = g_GameData.size;
  // Compares by subtraction so that a huge length cannot wrap the sum: with size 100, offset 90
  // and 20 bytes, 20 <= 10 fails.
  auto has = [&](uint64_t at, uint64_t bytes) { return at <= size && bytes <= size - at; };
  const bool current = g_BytecodeVersion >= 17;
  // 40 bytes of common fields and the 4-byte glyph count, plus the 4-byte ascender offset from
  // bytecode 17 on.
  const uint64_t fixed = current ? 48 : 44;
  if (!has(recordOffset, fixed)) return GameData_Fail("font %u's record runs past the end of the file", index);
  const uint8_t* r = file + recordOffset;
  const char* fontName = nullptr;
  if (!GameData_Text(Bytes_U32(r + 4), &fontName)) return GameData_Fail("font %u has a bad font name offset", index);
  m_fontName = String_Duplicate(fontName);
  const int32_t sizeWord = Bytes_I32(r + 8);
  // A set sign bit marks a float stored negated, so the bits of -12.5f give size 12.5. A word that
  // is not negative is a plain integer size.
  if (current && sizeWord < 0) {
    float negated = 0;
    std::memcpy(&negated, r + 8, 4);
    m_size = -negated;
  } else {
    m_size = static_cast<float>(sizeWord);
  }
  m_bold = Bytes_U32(r + 12) != 0;
  m_italic = Bytes_U32(r + 16) != 0;
  const uint32_t firstWord = Bytes_U32(r + 20);
  m_first = static_cast<int32_t>(firstWord & 0xFFFF);
  // A zero charset or antialias byte keeps the default from Clear. The antialias byte is stored
  // plus one: 0x03000020 gives first character 32 and antialias level 2.
  if ((firstWord >> 16) & 0xFF) m_charset = static_cast<int32_t>((firstWord >> 16) & 0xFF);
  if (firstWord >> 24) m_antialias = static_cast<int32_t>(firstWord >> 24) - 1;
  m_last = Bytes_I32(r + 24);
  const uint32_t entry = Bytes_U32(r + 28);
  if (entry != 0) {
    if (!has(entry, sizeof(TPageEntry))) return GameData_Fail("font %u's sheet entry lies outside the file", index);
    // Points into the file and leaves m_ownsSheet off, so the file data has to outlive the font.
    m_sheet = reinterpret_cast<TPageEntry*>(g_GameData.data + entry);
    m_sheetWidth = m_sheet->w;
    m_sheetHeight = m_sheet->h;
  }
  m_xScale = Bytes_F32(r + 32);
  m_yScale = Bytes_F32(r + 36);
  uint64_t at = recordOffset + 40;
  if (current) {
    m_ascenderOffset = Bytes_I32(r + 40);
    at += 4;
  }
  const int32_t count = Bytes_I32(file + at);
  at += 4;
  if (count < 0 || !has(at, 4 * static_cast<uint64_t>(count)))
    return GameData_Fail("font %u's %d glyphs do not fit the file", index, count);
  // The entries start unset. If a check below fails, Clear still works, because m_ownsGlyphs is
  // off and it never follows them.
  m_glyphs = new FontGlyph*[static_cast<size_t>(count)];
  m_glyphCount = count;
  for (int32_t i = 0; i < count; ++i, at += 4) {
    const uint32_t g = Bytes_U32(file + at);
    // The fixed 16 bytes are checked first, since kerningCount is read from them to size the
    // second check.
    if (!has(g, sizeof(FontGlyph))) return GameData_Fail("font %u's glyph %d lies outside the file", index, i);
    auto* glyph = reinterpret_cast<FontGlyph*>(g_GameData.data + g);
    if (!has(g + sizeof(FontGlyph), 4 * static_cast<uint64_t>(glyph->kerningCount)))
      return GameData_Fail("font %u's glyph %d has kerning pairs past the end of the file", index, i);
    // The lookup is a binary search: the records must come in character order.
    if (i > 0 && glyph->character < m_glyphs[i - 1]->character)
      return GameData_Fail("font %u's glyphs are not in character order", index);
    m_glyphs[i] = glyph;
    m_lineHeight = std::max<int32_t>(m_lineHeight, glyph->height);
  }
  return true;
}

FontGlyph* CFontTQ::GetGlyph(uint32_t character) {
  // The first pass looks for the character itself, the second for the fallback character. A miss
  // on the fallback ends the search with null.
  for (int pass = 0; pass < 2; ++pass) {
    int32_t low = 0, high = m_glyphCount - 1;
    while (low <= high) {
      const int32_t middle = low + (high - low) / 2;
      FontGlyph* g = m_glyphs[middle];
      if (g->character == character) {
        // Only TrueType fonts have a face. A position of -1, -1 means the glyph has no cell yet or
        // lost it to another glyph. The stamp tells RenderGlyph that quads queued this frame may
        // still use the cell.
        if (m_cache.face) {
          if (g->x == -1 && g->y == -1) m_cache.RenderGlyph(this, g);
          if (GlyphCell* cell = m_cache.CellOf(g)) cell->frameStamp = Font_FrameNumber();
        }
        return g;
      }
      if (g->character < character) low = middle + 1;
      else high = middle - 1;
    }
    if (character == kFallbackCharacter) return nullptr;
    character = kFallbackCharacter;
  }
  return nullptr;
}

int32_t CFontTQ::GetLineHeight() const {
  return Real_TruncInt32(static_cast<double>(static_cast<float>(m_lineHeight) * m_yScale));
}

// Goes through GetGlyph, so measuring text with a TrueType font can render a glyph and push
// another out of the cache. The advance is returned without m_xScale.
int32_t CFontTQ::GetAdvance(uint32_t character) {
  const FontGlyph* g = GetGlyph(character);
  return g ? g->advance : 0;
}

namespace {

FontGlyph* NewGlyph(uint32_t character) {
  // Zeroed bytes give a kerning count of 0, so no room for pairs is needed after the record.
  auto* g = reinterpret_cast<FontGlyph*>(new uint8_t[sizeof(FontGlyph)]());
  g->character = static_cast<uint16_t>(character);
  return g;
}

}  // namespace

void CFontTQ::CreateFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  Clear();
  CSprite* s = Sprite_Data(sprite);
  if (!s || s->m_frameCount <= 0) {
    m_valid = false;
    return;
  }
  m_sprite = sprite;
  std::vector<uint32_t> chars = Font_Decode(map);
  // Characters and frames are paired by position and the surplus of either is dropped: 5 frames
  // with a 3-character map give 3 glyphs.
  int32_t n = std::min<int32_t>(s->m_frameCount, static_cast<int32_t>(chars.size()));
  chars.resize(static_cast<size_t>(n));
  // A map without a space gets one as its last glyph, so even an empty map leaves n at 1 and
  // m_glyphs[0] valid.
  const bool addSpace = std::find(chars.begin(), chars.end(), 32u) == chars.end();
  if (addSpace) {
    chars.push_back(32);
    ++n;
  }
  m_glyphs = new FontGlyph*[static_cast<size_t>(n)];
  m_glyphCount = n;
  m_ownsGlyphs = true;
  int32_t widest = 0;
  for (int32_t i = 0; i < n; ++i) {
    FontGlyph* g = NewGlyph(chars[static_cast<size_t>(i)]);
    m_glyphs[i] = g;
    // The frame index is stored in the record because the sort below breaks the link between array
    // position and frame.
    g->width = static_cast<int16_t>(i);
    g->height = static_cast<int16_t>(s->m_height);
    m_lineHeight = std::max(m_lineHeight, s->m_height);
    const bool added = addSpace && i == n - 1;
    if (proportional && !added && i < s->m_frameCount) {
      int32_t left = 0, right = 0;
      if (s->m_kind != SPRITE_KIND_VECTOR && i < static_cast<int32_t>(s->m_frameList.size()) &&
          s->m_frameList[static_cast<size_t>(i)]) {
        // The crop box of the page entry gives the visible extent without reading pixels. Other
        // frames fall back to GetFrameBounds, whose result is deleted here.
        const TPageEntry* e = s->m_frameList[static_cast<size_t>(i)];
        left = e->xOffset;
        right = e->xOffset + e->cropWidth;
      } else if (BitmapRect* b = s->GetFrameBounds(i)) {
        left = b->left;
        right = b->right;
        delete b;
      }
      // With separation 2 and a crop starting at 3 and 10 wide, right is 13, the advance 12 and
      // xOffset -3, which puts the visible part right at the pen.
      g->advance = static_cast<int16_t>(separation + right - left);
      g->xOffset = static_cast<int16_t>(-left);
    } else {
      g->advance = static_cast<int16_t>(separation + s->m_width);
    }
    if (!added) widest = std::max<int32_t>(widest, g->advance);
  }
  // The added space is as wide as the widest mapped glyph. This has to precede the sort, while the
  // space is still at n - 1.
  if (addSpace) m_glyphs[n - 1]->advance = static_cast<int16_t>(widest);
  std::stable_sort(m_glyphs, m_glyphs + n, ByCharacter);
  // m_last is derived from the glyph count, not from the highest character. GetGlyph consults
  // neither bound.
  m_first = m_glyphs[0]->character;
  m_last = m_first + n;
}
