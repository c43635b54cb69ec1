// Fonts made at run time: TrueType files through FreeType (DejaVu Sans and
// small faces made in code), the glyph cache and its recycling, and fonts
// made from sprites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Run/Run_Main.h"
#include "support/SeedCorpus.h"
#include "support/TrueTypeFile.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Fonts : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Font_Init();
    saved = g_ReleaseConsole;
    g_ReleaseConsole = &release;
  }
  void TearDown() override {
    Font_FreeAll();
    g_ReleaseConsole = saved;
    SpriteTest::TearDown();
  }
  // DejaVu Sans copied into the program folder as "sans.ttf".
  bool CopyFont() {
    std::ifstream in(kDejaVu, std::ios::binary);
    if (!in) return false;
    program.WriteFile("sans.ttf", std::string(std::istreambuf_iterator<char>(in), {}));
    return true;
  }
  struct Capture final : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override {
      char buf[512];
      va_list a;
      va_start(a, format);
      std::vsnprintf(buf, sizeof buf, format, a);
      va_end(a);
      text += buf;
    }
  } release;
  tagIConsole* saved = nullptr;
};

// The smallest TrueType file FreeType opens: one empty glyph, a Unicode map of
// the space alone, and the horizontal metrics the caller gives (font units,
// 1000 to the em).
std::string TinyTrueType(int16_t maxAdvance, int16_t ascender, int16_t descender, int16_t lineGap) {
  auto be16 = [](std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
  };
  auto be32 = [&](std::string& s, uint32_t v) {
    be16(s, v >> 16);
    be16(s, v & 0xFFFF);
  };
  std::string head;
  be32(head, 0x00010000);  // version
  be32(head, 0x00010000);  // font revision
  be32(head, 0);           // checksum adjustment
  be32(head, 0x5F0F3CF5);  // magic
  be16(head, 0);           // flags
  be16(head, 1000);        // units per em
  for (int i = 0; i < 4; ++i) be32(head, 0);  // created, modified
  for (int i = 0; i < 4; ++i) be16(head, 0);  // bounding box
  be16(head, 0);                              // mac style
  be16(head, 8);                              // lowest size
  be16(head, 2);                              // direction hint
  be16(head, 0);                              // short loca offsets
  be16(head, 0);                              // glyph data format
  std::string hhea;
  be32(hhea, 0x00010000);
  be16(hhea, static_cast<uint16_t>(ascender));
  be16(hhea, static_cast<uint16_t>(descender));
  be16(hhea, static_cast<uint16_t>(lineGap));
  be16(hhea, static_cast<uint16_t>(maxAdvance));
  for (int i = 0; i < 11; ++i) be16(hhea, 0);  // bearings, extent, caret, reserved, metric format
  be16(hhea, 1);                               // horizontal metrics
  std::string maxp;
  be32(maxp, 0x00010000);
  be16(maxp, 1);                              // glyphs
  for (int i = 0; i < 13; ++i) be16(maxp, 0);
  std::string hmtx;
  be16(hmtx, 500);
  be16(hmtx, 0);
  std::string loca;
  be16(loca, 0);
  be16(loca, 0);
  std::string cmap;
  be16(cmap, 0);
  be16(cmap, 1);
  be16(cmap, 3);  // Windows
  be16(cmap, 1);  // Unicode BMP
  be32(cmap, 12);
  const uint16_t ends[] = {0x20, 0xFFFF}, starts[] = {0x20, 0xFFFF};
  const int16_t deltas[] = {-0x20, 1};
  be16(cmap, 4);
  be16(cmap, 16 + 8 * 2);
  be16(cmap, 0);
  be16(cmap, 4);  // segments x 2
  be16(cmap, 4);
  be16(cmap, 1);
  be16(cmap, 0);
  for (uint16_t v : ends) be16(cmap, v);
  be16(cmap, 0);
  for (uint16_t v : starts) be16(cmap, v);
  for (int16_t v : deltas) be16(cmap, static_cast<uint16_t>(v));
  be16(cmap, 0);
  be16(cmap, 0);
  std::string name;
  be16(name, 0);
  be16(name, 0);
  be16(name, 6);
  std::string post;
  be32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) be32(post, 0);
  const std::vector<std::pair<const char*, std::string*>> tables = {
      {"cmap", &cmap}, {"glyf", nullptr}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp},   {"name", &name}, {"post", &post}};
  std::string file;
  be32(file, 0x00010000);
  be16(file, static_cast<uint32_t>(tables.size()));
  be16(file, 128);
  be16(file, 3);
  be16(file, static_cast<uint32_t>(tables.size()) * 16 - 128);
  std::string body;
  const uint32_t bodyStart = 12 + 16 * static_cast<uint32_t>(tables.size());
  for (const auto& [tag, table] : tables) {
    const std::string bytes = table ? *table : std::string(4, '\0');
    file.append(tag, 4);
    be32(file, 0);
    be32(file, bodyStart + static_cast<uint32_t>(body.size()));
    be32(file, static_cast<uint32_t>(bytes.size()));
    body += bytes;
    body.resize((body.size() + 3) & ~size_t{3}, '\0');
  }
  return file + body;
}

}  // namespace

// A face whose widest advance or line scales to no pixels at all gives no
// glyph cache: the font is refused, and the slot goes again.
TEST_F(Fonts, TrueTypeMetricsOfNoSizeAreRefused) {
  struct Case {
    const char* what;
    int16_t maxAdvance, ascender, descender, lineGap;
    bool valid;
  } cases[] = {
      {"sound metrics", 500, 800, -200, 0, true},
      {"an advance of -4 pixels", -250, 800, -200, 0, false},
      {"an advance of 0", 0, 800, -200, 0, false},
      {"a line height of 0", 500, 100, 100, 0, false},
      {"a line gap that takes the line height to 0", 500, 100, -100, -200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    release.text.clear();
    program.WriteFile("tiny.ttf", TinyTrueType(c.maxAdvance, c.ascender, c.descender, c.lineGap));
    const int32_t index = Font_AddTrueType("tiny.ttf", 12, false, false, 32, 127);
    if (c.valid) {
      EXPECT_EQ(index, 0) << release.text;
      EXPECT_GT(Font_Data(0)->GetLineHeight(), 0);
      Font_Init();
    } else {
      EXPECT_EQ(index, -1);
      EXPECT_NE(release.text.find("tiny.ttf has no usable glyph size"), std::string::npos) << release.text;
    }
    EXPECT_EQ(Font_Count(), 0);
  }
}

TEST_F(Fonts, AMissingFileLeavesNoSlot) {
  EXPECT_EQ(Font_AddTrueType("nowhere.ttf", 12, false, false, 32, 127), -1);
  EXPECT_EQ(release.text, "FreeType :: unable to find font file nowhere.ttf\n");
  EXPECT_EQ(Font_Count(), 0);
  // Bytes that are no font at all.
  program.WriteFile("bad.ttf", "not a font");
  EXPECT_EQ(Font_AddTrueType("bad.ttf", 12, false, false, 32, 127), -1);
  EXPECT_NE(release.text.find("Unable to open font file bad.ttf"), std::string::npos) << release.text;
  EXPECT_EQ(Font_Count(), 0);
}

TEST_F(Fonts, TrueTypeGlyphsRenderIntoTheCacheOnFirstUse) {
  if (!CopyFont()) GTEST_SKIP() << "no " << kDejaVu;
  const int32_t index = Font_AddTrueType("sans.ttf", 16, false, false, -5, 1000);
  ASSERT_EQ(index, 0) << release.text;
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
  CFontTQ* f = Font_Data(0);
  EXPECT_EQ(f->m_first, 0);
  EXPECT_EQ(f->m_last, 255);
  EXPECT_EQ(f->m_antialias, 3);
  EXPECT_GT(f->GetLineHeight(), 16);  // 16 points at 96 dpi are over 21 pixels with the gap
  EXPECT_GT(f->m_glyphCount, 1000);
  // Glyphs start without a cell.
  EXPECT_EQ(f->GetAdvance(' '), f->GetGlyph(' ')->advance);
  FontGlyph* h = f->GetGlyph('H');
  ASSERT_NE(h, nullptr);
  EXPECT_GE(h->x, 2);
  EXPECT_GE(h->y, 2);
  EXPECT_GT(h->width, 5);
  EXPECT_GT(h->advance, h->width);
  // The cell holds white texels, some of them opaque.
  GR_D3DTexture* t = GR_Texture_Get(f->m_texture);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->pixels, nullptr);
  int opaque = 0;
  const auto* px = reinterpret_cast<const uint32_t*>(t->pixels);
  for (int y = h->y; y < h->y + h->height; ++y)
    for (int x = h->x; x < h->x + h->width; ++x) {
      EXPECT_EQ(px[y * t->width + x] & 0xFFFFFFu, 0xFFFFFFu);
      opaque += (px[y * t->width + x] >> 24) == 255;
    }
  EXPECT_GT(opaque, 20);
  // A character the face lacks falls back to U+25AF.
  const FontGlyph* missing = f->GetGlyph(0x4E00);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->character, 9647);
}

// A face of four glyphs, one a composite, whose map has a character above
// the basic plane (which font_add leaves out).
TEST_F(Fonts, ASmallFaceWithACompositeGlyphRenders) {
  const std::vector<uint8_t> bytes = ttf_test::Build(ttf_test::SmallFont(true));
  program.WriteFile("small.ttf", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(Font_AddTrueType("small.ttf", 20, false, false, 32, 127), 0) << release.text;
  CFontTQ* f = Font_Data(0);
  GR_D3DTexture* t = GR_Texture_Get(f->m_texture);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->pixels, nullptr);
  const auto* px = reinterpret_cast<const uint32_t*>(t->pixels);
  for (const char c : {'A', 'C'}) {
    SCOPED_TRACE(c);
    const FontGlyph* g = f->GetGlyph(static_cast<uint8_t>(c));
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->width, 8);
    int opaque = 0;
    for (int y = g->y; y < g->y + g->height; ++y)
      for (int x = g->x; x < g->x + g->width; ++x) opaque += (px[y * t->width + x] >> 24) == 255;
    EXPECT_GT(opaque, 40);
  }
  EXPECT_EQ(f->GetGlyph(' ')->advance, 7);  // 250 units of 1000 at 20 points, 96 dpi: 6.7 pixels
}

// The seeds of fuzz_truetype: byte 0 the options (antialiasing, bold, italic,
// cache page), byte 1 the size, then the font file.
TEST(TrueTypeFuzzSeeds, MatchTheCorpus) {
  auto seed = [](uint8_t options, uint8_t points, const ttf_test::Font& font) {
    std::vector<uint8_t> out = {options, points};
    const std::vector<uint8_t> file = ttf_test::Build(font);
    out.insert(out.end(), file.begin(), file.end());
    return out;
  };
  ttf_test::Font wide = ttf_test::SmallFont();
  wide.unitsPerEm = 256;
  wide.maxAdvance = 2000;
  wide.glyphs[0].advance = 2000;
  CheckSeedCorpus("fuzz_truetype", {{"small_antialiased", seed(0x01, 11, ttf_test::SmallFont())},
                                    {"small_mono_styled", seed(0x06 | 0x18, 39, ttf_test::SmallFont(true))},
                                    {"one_point", seed(0x01, 0, ttf_test::SmallFont())},
                                    {"wide_cells_small_page", seed(0x01, 63, wide)}});
}

TEST_F(Fonts, ACellUsedThisFrameIsRecycledOnlyAfterAFlush) {
  if (!CopyFont()) GTEST_SKIP() << "no " << kDejaVu;
  ASSERT_EQ(Font_AddTrueType("sans.ttf", 10, false, false, 32, 127), 0);
  CFontTQ* f = Font_Data(0);
  // The same face with a cache of 10 cells.
  GlyphCache& c = f->m_cache;
  FT_FaceRec_* face = c.face;
  c.face = nullptr;
  c.Free();
  c.face = face;
  c.Init(256, 256, 10, c.cellWidth ? c.cellWidth : 20, 20);
  f->m_texture = c.slot;
  ASSERT_EQ(c.cellCount, 10);
  g_FrameCounter = 100;
  const char* text = "ABCDEFGHIJK";
  for (const char* p = text; *p; ++p) ASSERT_NE(f->GetGlyph(static_cast<uint8_t>(*p)), nullptr);
  EXPECT_EQ(c.flushes, 1);
  // 'A' lost its cell to 'K', the cell filled first.
  EXPECT_EQ(f->GetGlyph('K')->x, 2);
  for (int32_t i = 0; i < f->m_glyphCount; ++i)
    if (f->m_glyphs[i]->character == 'A') {
      EXPECT_EQ(f->m_glyphs[i]->x, -1);
    }
  // In a later frame old cells are reused without a flush.
  g_FrameCounter = 101;
  f->GetGlyph('Z');
  EXPECT_EQ(c.flushes, 1);
  g_FrameCounter = 0;
}

TEST_F(Fonts, SpriteFontsMapFramesAndAddASpace) {
  int32_t sprite = -1;
  MakeSprite(4, 6, 5, &sprite);
  const int32_t index = Font_AddSpriteExt(sprite, "ABCDE", false, 2);
  ASSERT_GE(index, 0);
  CFontTQ* f = Font_Data(index);
  ASSERT_EQ(f->m_glyphCount, 5);
  EXPECT_EQ(f->m_first, 32);
  EXPECT_EQ(f->m_last, 37);
  EXPECT_EQ(f->GetGlyph('D')->width, 3);  // the frame
  EXPECT_EQ(f->GetGlyph('A')->advance, 8);
  EXPECT_EQ(f->GetGlyph(' ')->advance, 8);  // the widest of A to D
  EXPECT_EQ(f->GetGlyph('E'), nullptr);     // past the frames, and no fallback glyph
  EXPECT_EQ(f->m_lineHeight, 5);
  // font_add_sprite: characters from the first one up, one per frame.
  const int32_t numbers = Font_AddSprite(sprite, '0', true, 0);
  ASSERT_GE(numbers, 0);
  EXPECT_NE(Font_Data(numbers)->GetGlyph('3'), nullptr);
  EXPECT_EQ(Font_Data(numbers)->GetGlyph('4'), nullptr);
  EXPECT_EQ(Font_AddSpriteExt(9999, "A", false, 0), -1);
  EXPECT_TRUE(Font_Delete(index));
  EXPECT_FALSE(Font_Delete(index));
  EXPECT_FALSE(Font_Exists(index));
}

TEST_F(Fonts, ReplacingASpriteFontKeepsTheSlotAndItsName) {
  int32_t four = -1, two = -1;
  MakeSprite(4, 6, 5, &four);
  MakeSprite(2, 9, 7, &two);
  const int32_t index = Font_AddSpriteExt(four, "ABCD", false, 0);
  ASSERT_GE(index, 0);
  const std::string name = Font_GetName(index);

  // font_replace_sprite_ext: a new font in the same slot, the name unchanged.
  ASSERT_TRUE(Font_ReplaceSpriteExt(index, two, "xy", false, 1));
  CFontTQ* f = Font_Data(index);
  EXPECT_EQ(f->m_sprite, two);
  EXPECT_EQ(f->m_glyphCount, 3);  // x, y and an added space
  EXPECT_EQ(f->GetGlyph('y')->advance, 10);
  EXPECT_EQ(f->GetGlyph('A'), nullptr);
  EXPECT_EQ(f->m_lineHeight, 7);
  EXPECT_EQ(Font_GetName(index), name);
  EXPECT_EQ(Font_Count(), 1);

  // font_replace_sprite: characters from the first one up, one per frame.
  ASSERT_TRUE(Font_ReplaceSprite(index, four, 'a', false, 0));
  EXPECT_NE(Font_Data(index)->GetGlyph('d'), nullptr);
  EXPECT_EQ(Font_Data(index)->GetGlyph('e'), nullptr);

  // A sprite that does not exist leaves the font as it was; so does a slot
  // without a font.
  CFontTQ* before = Font_Data(index);
  EXPECT_FALSE(Font_ReplaceSpriteExt(index, 9999, "A", false, 0));
  EXPECT_EQ(Font_Data(index), before);
  EXPECT_FALSE(Font_ReplaceSprite(7, four, 'a', false, 0));
  EXPECT_FALSE(Font_ReplaceSprite(-1, four, 'a', false, 0));
  ASSERT_TRUE(Font_Delete(index));
  EXPECT_FALSE(Font_ReplaceSprite(index, four, 'a', false, 0));
  EXPECT_FALSE(Font_Exists(index));
  // A first character near the top of the range makes no overflow.
  EXPECT_GE(Font_AddSprite(four, 0x7FFFFFFE, false, 0), 0);
}
