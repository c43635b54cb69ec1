// "Hello" in DejaVu Sans at 16 points drawn on the device and read back:
// white ink inside the text's box only, the two stems of the H apart, and
// nothing left of the pen.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Text.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/IO/FileAccess.h"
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
    Draw_InitState();
    File_SetFolders("", "", "");
    BatchDevice::TearDown();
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
