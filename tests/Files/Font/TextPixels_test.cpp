// Text drawn on the device and read back: "Hello" in DejaVu Sans at 16
// points, and text drawn with no font set (the default font: the built-in
// font with layers, the debug font without): white ink inside the text's box
// only, the two stems of the H apart, and nothing left of the pen.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Files/Font/Font_Builtin.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Text.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/IO/FileAccess.h"
#include "Platform/EngineSettings.h"
#include "support/TempFolder.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

class TextPixels : public batchtest::BatchDevice {
 protected:
  void SetUp() override {
    BatchDevice::SetUp();
    File_SetFolders(program.Text(), program.Text(), program.Text());
    Font_Init();
    Draw_InitState();
  }
  void TearDown() override {
    Font_FreeAll();
    Font_Shutdown();
    g_LayerMode = false;
    Draw_InitState();
    File_SetFolders("", "", "");
    BatchDevice::TearDown();
  }
  // Draws the text at (4, 4) in white on black; the count of lit pixels,
  // and of those outside the text's box.
  void DrawWhite(const char* text, int* ink, int* outside) {
    GR_SetViewArea(0, 0, kSize, kSize, 0);
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    Draw_SetColour(0xFFFFFF);
    const int32_t width = Text_Width(text, -1), height = Text_Height(text, -1, -1);
    Text_Draw(4, 4, text, -1, -1);
    GR_FlushBatch();
    *ink = *outside = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (!Lit(x, y)) continue;
        ++*ink;
        if (x < 4 || x > 4 + width || y < 4 || y > 4 + height) ++*outside;
      }
  }
  bool Lit(int x, int y) { return (Pixel(x, y) & 0xFF) > 128; }
  // The runs of lit pixels along a row, from x = 4 for `length` pixels.
  int Runs(int row, int length) {
    int runs = 0;
    bool in = false;
    for (int x = 4; x < 4 + length; ++x) {
      const bool l = Lit(x, row);
      if (l && !in) ++runs;
      in = l;
    }
    return runs;
  }
  TempFolder program;
};

}  // namespace

TEST_F(TextPixels, HelloInDejaVuAt16Points) {
  BATCH_DEVICE_OR_SKIP();
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!in) GTEST_SKIP() << "no DejaVu Sans";
  program.WriteFile("sans.ttf", std::string(std::istreambuf_iterator<char>(in), {}));
  const int32_t font = Font_AddTrueType("sans.ttf", 16, false, false, 32, 127);
  ASSERT_EQ(font, 0);
  GR_SetViewArea(0, 0, kSize, kSize, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  Draw_SetFont(font);
  Draw_SetColour(0xFFFFFF);
  const int32_t width = Text_Width("Hello", -1), height = Text_Height("Hello", -1, -1);
  ASSERT_GT(width, 30);
  ASSERT_LT(width, kSize - 4);
  Text_Draw(4, 4, "Hello", -1, -1);
  GR_FlushBatch();

  auto lit = [&](int x, int y) { return (Pixel(x, y) & 0xFF) > 128; };
  int ink = 0, outside = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (!lit(x, y)) continue;
      ++ink;
      if (x < 4 || x > 4 + width || y < 4 || y > 4 + height) ++outside;
    }
  EXPECT_GT(ink, 60);
  EXPECT_EQ(outside, 0);
  // Half way down the capital H: its left stem, a gap, its right stem.
  const FontGlyph* h = Font_Data(font)->GetGlyph('H');
  const int row = 4 + h->height - 6;
  int runs = 0;
  bool inStem = false;
  for (int x = 4; x < 4 + h->advance; ++x) {
    const bool l = lit(x, row);
    if (l && !inStem) ++runs;
    inStem = l;
  }
  EXPECT_EQ(runs, 2) << "row " << row;
}

TEST_F(TextPixels, NoFontSetDrawsWithTheDefaultFont) {
  BATCH_DEVICE_OR_SKIP();
  BuiltinImages_Init(BuiltinImages_Blob());
  struct Case {
    bool layers;
    const char* fontName;
    int32_t glyphs;
  };
  for (const Case& c : {Case{false, "debug", 105}, Case{true, "builtin", 96}}) {
    SCOPED_TRACE(c.fontName);
    g_LayerMode = c.layers;
    Text_SetFont(-1);
    CFontTQ* f = Font_DefaultFont();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->m_fontName, c.fontName);
    EXPECT_EQ(f->m_glyphCount, c.glyphs);
    EXPECT_EQ(f->GetLineHeight(), 14);
    EXPECT_EQ(Text_Height("H", -1, -1), 14);
    int ink = 0, outside = 0;
    DrawWhite("HI", &ink, &outside);
    EXPECT_GT(ink, 40);
    EXPECT_EQ(outside, 0);
    // Two pixels down the H: its two stems apart.
    EXPECT_EQ(Runs(4 + 2, f->GetGlyph('H')->advance), 2);
    // An index that names no font falls back to the default font too.
    Draw_SetFont(0);
    DrawWhite("H", &ink, &outside);
    EXPECT_GT(ink, 20);
  }
  // The built-in font is bold: its stems are wider than the debug font's.
  EXPECT_TRUE(Font_DefaultFont()->m_bold);
  EXPECT_EQ(Font_DefaultFont()->m_antialias, 2);
  Font_Shutdown();
  EXPECT_EQ(Font_DefaultFont(), nullptr);
  EXPECT_EQ(Text_GetFont(), -1);
  BuiltinImages_Init(nullptr);
}
