// The FONT writer and reader: a written file loads back with every field,
// glyph and kerning pair in both record versions, and malformed records fail
// the load.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "support/SeedCorpus.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/FuzzSeeds.h"
#include "tools/datafile/FontChunk.h"
#include "tools/datafile/TextureChunks.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// Writes FONT chunks, loads the files through the shared game data fixture and compares the fonts
// in memory with the records they came from. Sample() gives one record with three glyphs, which
// the tests alter before LoadFonts() wraps it in a file with the texture chunks it refers to. The
// failure tests patch built bytes instead, and run SetUp() again before each further load in the
// same test.
FontRecord Sample() {
  FontRecord f;
  f.name = "fnt_title";
  f.fontName = "Body Face";
  f.sizeWord = FontRecord::FractionalSize(12.5f);
  f.bold = 1;
  // Three values share this word: the first character 32 in the low 16 bits, charset 1 in the next
  // byte and antialias in the top byte, where a stored 3 loads as 2 and a stored 0 as 0.
  f.firstWord = 32u | 1u << 16 | 3u << 24;
  f.last = 127;
  f.entry = 0;
  f.xScale = 2.0f;
  f.yScale = 0.5f;
  f.ascenderOffset = 3;
  f.glyphs.push_back({32, 0, 0, 0, 14, 5, 0, {}});
  // The kerning pairs give a character and an amount: -2 for 86 ('V') and -1 for 89 ('Y').
  f.glyphs.push_back({65, 1, 2, 9, 18, 10, -1, {{86, -2}, {89, -1}}});
  f.glyphs.push_back({9647, 20, 2, 8, 16, 9, 1, {}});
  return f;
}

class FontChunkLoad : public GameDataTest {
 protected:
  // The font table is reset before the textures, since a loaded font with a texture entry holds a
  // sheet that depends on them.
  void TearDown() override {
    Font_Init();
    GameDataTest::TearDown();
    Texture_ResetChunks();
    GR_Texture_FreeAll();
  }
  // Gives the result of loading the fonts in order from index 0. With emptySlot a slot without a
  // record follows them, so two fonts make a table of three.
  bool LoadFonts(uint8_t version, const std::vector<FontRecord>& fonts, bool emptySlot = false) {
    DataFileWriter w;
    HeaderInfo h;
    h.bytecodeVersion = version;
    w.Header(h);
    auto& chunk = w.AddChunk(std::make_unique<FontChunkWriter>());
    for (const FontRecord& f : fonts) chunk.Add(f);
    if (emptySlot) chunk.AddEmpty();
    auto& entries = w.AddChunk(std::make_unique<TexturePageEntriesWriter>());
    // Entry 0, the one Sample() names: a 30 by 20 area at the corner of the 32 by 32 page. The
    // loaded font reports these as its sheet size.
    entries.Add({0, 0, 30, 20, 0, 0, 30, 20, 30, 20, 0});
    std::vector<uint8_t> px(32 * 32 * 4, 0xFF);
    w.AddChunk(std::make_unique<TexturePagesWriter>()).Add({0, 0, RawImageBlock(32, 32, 0, px)});
    // The mode is set before Load(), as the load runs under it.
    g_LayerMode = true;
    return Load(w.Build());
  }
};

}  // namespace

TEST_F(FontChunkLoad, RoundTripKeepsEveryField) {
  FontRecord whole = Sample();
  whole.name = "fnt_plain";
  whole.sizeWord = 12;
  whole.firstWord = 65;  // no charset, no antialias
  whole.entry = -1;
  ASSERT_TRUE(LoadFonts(17, {Sample(), whole}, true)) << loader.text;
  ASSERT_EQ(Font_Count(), 3);
  // The empty slot counts towards the table's size but not towards the fonts in use.
  EXPECT_EQ(Font_CountUsed(), 2);
  EXPECT_FALSE(Font_Exists(2));
  EXPECT_STREQ(Font_GetName(2), "<undefined>");
  EXPECT_EQ(Font_FindByName("fnt_plain"), 1);
  CFontTQ* f = Font_Data(0);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(Font_GetName(0), "fnt_title");
  EXPECT_STREQ(f->m_fontName, "Body Face");
  EXPECT_EQ(f->m_size, 12.5f);
  EXPECT_TRUE(f->m_bold);
  EXPECT_FALSE(f->m_italic);
  EXPECT_EQ(f->m_first, 32);
  EXPECT_EQ(f->m_charset, 1);
  EXPECT_EQ(f->m_antialias, 2);
  EXPECT_EQ(f->m_last, 127);
  EXPECT_EQ(f->m_xScale, 2.0f);
  EXPECT_EQ(f->m_yScale, 0.5f);
  EXPECT_EQ(f->m_ascenderOffset, 3);
  ASSERT_NE(f->m_sheet, nullptr);
  EXPECT_EQ(f->m_sheetWidth, 30);
  EXPECT_EQ(f->m_sheetHeight, 20);
  EXPECT_EQ(f->m_glyphCount, 3);
  // The tallest of the three glyph heights 14, 18 and 16; scaled by 0.5 it gives the 9 below.
  EXPECT_EQ(f->m_lineHeight, 18);
  EXPECT_EQ(f->GetLineHeight(), 9);  // times the y scale
  const FontGlyph* a = f->GetGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(a->y, 2);
  EXPECT_EQ(a->width, 9);
  EXPECT_EQ(a->advance, 10);
  EXPECT_EQ(a->xOffset, -1);
  ASSERT_EQ(a->kerningCount, 2);
  int16_t pairs[4];
  // The pairs lie in memory directly behind the glyph, as 16-bit character and amount in turn, so
  // two pairs fill the four values.
  std::memcpy(pairs, reinterpret_cast<const uint8_t*>(a) + sizeof(FontGlyph), sizeof pairs);
  EXPECT_EQ(pairs[0], 86);
  EXPECT_EQ(pairs[1], -2);
  EXPECT_EQ(pairs[3], -1);
  // A missing character falls back to 9647.
  EXPECT_EQ(f->GetGlyph('Z')->character, 9647);
  EXPECT_EQ(f->GetAdvance('Z'), 9);

  CFontTQ* plain = Font_Data(1);
  EXPECT_EQ(plain->m_size, 12.0f);
  EXPECT_EQ(plain->m_first, 65);
  EXPECT_EQ(plain->m_charset, 0);
  EXPECT_EQ(plain->m_antialias, 0);
  EXPECT_EQ(plain->m_sheet, nullptr);
}

TEST_F(FontChunkLoad, RecordsWithoutNamesLoad) {
  FontRecord nameless = Sample();
  nameless.name = std::nullopt;
  nameless.fontName = std::nullopt;
  ASSERT_TRUE(LoadFonts(17, {nameless})) << loader.text;
  ASSERT_TRUE(Font_Exists(0));
  EXPECT_STREQ(Font_GetName(0), "<undefined>");
  EXPECT_EQ(Font_Data(0)->m_fontName, nullptr);
  // The placeholder shown for a font without a name is no name itself, so a lookup must not find
  // it.
  EXPECT_EQ(Font_FindByName("<undefined>"), -1);
}

TEST_F(FontChunkLoad, OlderRecordsHaveNoAscenderAndWholeSizes) {
  FontRecord f = Sample();
  f.sizeWord = 0xFFFFFFF4u;  // -12 as a whole number
  ASSERT_TRUE(LoadFonts(16, {f})) << loader.text;
  CFontTQ* font = Font_Data(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->m_size, -12.0f);
  // The sample's offset of 3 is not carried by version 16. The glyph checks below show that the
  // glyph list is still found without that field.
  EXPECT_EQ(font->m_ascenderOffset, 0);
  EXPECT_EQ(font->m_glyphCount, 3);
  EXPECT_EQ(font->GetGlyph('A')->advance, 10);
}

TEST_F(FontChunkLoad, MalformedRecordsFailTheLoad) {
  // Glyphs out of character order would break the lookup.
  FontRecord unordered = Sample();
  std::swap(unordered.glyphs[0], unordered.glyphs[1]);
  EXPECT_FALSE(LoadFonts(17, {unordered}));
  EXPECT_NE(release.text.find("not in character order"), std::string::npos) << release.text;

  // A glyph count far past the file, and a kerning count past its end.
  DataFileWriter w;
  w.Header(HeaderInfo{});
  FontRecord sample = Sample();
  // This file has no texture chunks, so the font must not name an entry in them.
  sample.entry = -1;
  w.AddChunk(std::make_unique<FontChunkWriter>()).Add(sample);
  std::vector<uint8_t> bytes = w.Build();
  const size_t font = ChunkData(bytes, "FONT");
  // The word after the font count is the offset of the first record. In that record the glyph
  // count is at 44 and the glyph offsets start at 48.
  const uint32_t record = ReadU32(bytes, font + 4);
  std::vector<uint8_t> big = bytes;
  WriteU32(big, record + 44, 0x10000000u);
  GameDataTest::SetUp();
  EXPECT_FALSE(Load(big));
  std::vector<uint8_t> bad = bytes;
  // A glyph's kerning count sits at bytes 14 and 15, so a glyph that starts 8 bytes before the end
  // cannot fit.
  WriteU32(bad, record + 48, static_cast<uint32_t>(bytes.size()) - 8);  // a glyph cut by the file's end
  GameDataTest::SetUp();
  EXPECT_FALSE(Load(bad));
  // The last glyph's kerning pairs would run off the end of the file.
  const uint32_t lastGlyph = ReadU32(bytes, record + 56);
  std::vector<uint8_t> kern = bytes;
  GameDataTest::SetUp();
  // The low byte comes first, so the count becomes 0x7FFF, 32767 pairs of 4 bytes each.
  kern[lastGlyph + 14] = 0xFF;
  kern[lastGlyph + 15] = 0x7F;
  EXPECT_FALSE(Load(kern));
}

// The seeds of the FONT fuzz target load as they are.
TEST_F(FontChunkLoad, SeedCorpus) {
  const SeedList seeds = FontSeeds();
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    GameDataTest::SetUp();
    // A seed starts with one byte of its own, whose top bit selects layer mode; the file follows
    // from the second byte.
    g_LayerMode = (bytes[0] & 0x80) != 0;
    ASSERT_TRUE(Load(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()))) << loader.text;
    EXPECT_EQ(Font_Count(), 3);
    EXPECT_EQ(Font_CountUsed(), 2);
    EXPECT_EQ(Font_Data(0)->GetGlyph('V')->kerningCount, 1);
  }
  CheckSeedCorpus("fuzz_font", seeds);
}
