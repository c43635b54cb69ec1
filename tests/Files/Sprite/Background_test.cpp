// Backgrounds at run time: images from files and addresses, the texture
// size limit, the table's lookups and operations, and drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/IO/Http.h"
#include "support/HttpWait.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

using spritetest::SpriteTest;

namespace {

class Backgrounds : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    // The limit is shared by the whole program. It is kept here and put back in TearDown, so a
    // test that changes it cannot alter the images of later tests.
    savedLimit = GR_GetMaxTextureSize();
    save.WriteFile("bg.png", spritetest::Bytes(spritetest::Png(spritetest::Strip(1, 6, 3), 6, 3)));
    // A file that exists but cannot be decoded, which gives another result than a missing one.
    save.WriteFile("notes.txt", "no pixels here");
  }
  void TearDown() override {
    GR_SetMaxTextureSize(savedLimit);
    SpriteTest::TearDown();
  }
  // Compares whole lines, so the expected text must include its final newline.
  bool Logged(const std::string& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }
  int savedLimit = 0;
};

}  // namespace

TEST_F(Backgrounds, AnImagePastTheTextureLimitBecomesAFilledImageOfTheLimit) {
  BATCH_DEVICE_OR_SKIP();
  GR_SetMaxTextureSize(8192);
  TBitmap image;
  image.SetPixelFormat(BPF_32BIT);
  // Twice the limit in width only: the width is cut to 8192 while the height of 10 is kept.
  image.SetWidth(16384);
  image.SetHeight(10);
  CBackground b;
  b.CreateFromSurface(&image, false, false, true, false);
  EXPECT_EQ(b.GetWidth(), 8192);
  EXPECT_EQ(b.GetHeight(), 10);
  ASSERT_NE(b.m_bitmap, nullptr);
  EXPECT_EQ(b.m_bitmap->GetWidth(), 8192);
  const uint32_t* px = b.m_bitmap->GetPixels();
  // All 81920 pixels are opaque with only the lowest colour byte set, so nothing of the source
  // image is left.
  EXPECT_TRUE(std::all_of(px, px + 8192 * 10, [](uint32_t p) { return p == 0xFF0000FFu; }));
  EXPECT_TRUE(Logged("Error creating background: image width or height exceeds maximum texture size of 8192\n"));
  EXPECT_GE(b.m_textureSlot, 0);
  ASSERT_NE(b.m_entry, nullptr);
  EXPECT_EQ(b.m_entry->fullWidth, 8192);
}

TEST_F(Backgrounds, AddFromFilesAndAddresses) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t a = Background_Add("bg.png", false, false, true);
  ASSERT_EQ(a, 0);
  EXPECT_EQ(Background_GetWidth(a), 6);
  EXPECT_EQ(Background_GetHeight(a), 3);
  EXPECT_STREQ(Background_GetName(a), "__newbackground0");
  const CBackground* bg = Background_Data(a);
  // The texture handle given to scripts is the address of the page entry, and the entry's tp holds
  // the texture slot.
  EXPECT_EQ(bg->GetTexture(), reinterpret_cast<intptr_t>(bg->m_entry));
  EXPECT_EQ(bg->m_entry->tp, bg->m_textureSlot);

  // A missing file takes no slot: the count stays 1 and the next background gets index 1.
  EXPECT_EQ(Background_Add("missing.png", false, false, true), -1);
  EXPECT_EQ(Background_Count(), 1);
  // A file that is not an image still gives a background, an empty one.
  const int32_t empty = Background_Add("notes.txt", false, false, true);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(Background_GetWidth(empty), 0);
  EXPECT_TRUE(Logged("Failed to decode background data in notes.txt\n"));

  const int32_t alpha = Background_AddAlpha("bg.png", true);
  EXPECT_EQ(alpha, 2);
  EXPECT_TRUE(Background_Data(alpha)->GetTransparent());

  // An address gets its index at once and its image later, so the index says nothing yet about
  // success.
  const int32_t url = Background_Add("https://example.invalid/bg.png", false, false, true);
  EXPECT_EQ(url, 3);
  // False although the request was queued, as the count of 2 below shows: one for the add, one for
  // this replacement.
  EXPECT_FALSE(Background_Replace(a, "http://example.invalid/other.png", false, false, true));
  EXPECT_EQ(Async_RequestCount(), 2);
  ASSERT_TRUE(RunHttpRequestsUntilDone());  // an address that cannot resolve: both fail
  EXPECT_EQ(Background_GetWidth(url), 0);
  EXPECT_EQ(Background_GetWidth(a), 6);  // the failed request leaves it as it was

  // An arrived image is decoded into its background.
  const std::vector<uint8_t> png = spritetest::Png(spritetest::Strip(1, 5, 2), 5, 2);
  // Calls the handler directly with a finished request made by hand, so decoding is tested without
  // a network. The background is the one whose own download failed.
  BackgroundImageRequest request{url, 0};
  int32_t map = -1;
  // The result is the event subtype to raise, 60 for a loaded image, and the map for that event
  // comes back through the last argument.
  EXPECT_EQ(Background_OnImageLoaded(spritetest::FinishedRequest("u", 200, png), &request, &map), 60);
  const spritetest::ImageEvent event = spritetest::ReadImageEvent(map);
  EXPECT_EQ(event.status, 0);
  EXPECT_EQ(event.id, url);
  EXPECT_EQ(event.filename, "u");
  EXPECT_EQ(Background_GetWidth(url), 5);
}

TEST_F(Backgrounds, TableOperations) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t a = Background_Add("bg.png", false, false, true);
  EXPECT_EQ(Background_FindByName("__newbackground0"), a);
  EXPECT_EQ(Background_FindByName("__NEWBACKGROUND0"), -1);  // exact text only

  const int32_t copy = Background_Duplicate(a);
  ASSERT_EQ(copy, 1);
  EXPECT_EQ(Background_GetWidth(copy), 6);
  // The copy has a texture of its own and does not share the source's slot.
  EXPECT_NE(Background_Data(copy)->m_textureSlot, Background_Data(a)->m_textureSlot);

  const int32_t gone = Background_AddEmpty();
  EXPECT_TRUE(Background_Delete(gone));
  // The slot is already empty, so a second delete has nothing to do and says so.
  EXPECT_FALSE(Background_Delete(gone));
  EXPECT_STREQ(Background_GetName(gone), "<undefined>");
  EXPECT_FALSE(Background_Assign(a, gone));  // an emptied source
  EXPECT_FALSE(Background_Assign(a, 50));
  EXPECT_FALSE(Background_Assign(50, a));  // no slot to take it
  EXPECT_EQ(Background_GetWidth(a), 6);
  // An emptied slot is refused as a source but accepted as a target. Filling it again gives it the
  // name made from its index, 2.
  EXPECT_TRUE(Background_Assign(gone, a));
  EXPECT_EQ(Background_GetWidth(gone), 6);
  EXPECT_STREQ(Background_GetName(gone), "__newbackground2");
  EXPECT_EQ(Background_Duplicate(40), -1);

  CBackground colour;
  colour.CreateColour(3, 2, 0xFF0000, false);  // script blue
  ASSERT_NE(colour.m_bitmap, nullptr);
  // Pixel 5 is the last of the 3 x 2 image (row 1, column 2), so the fill reached the end; its
  // alpha is full.
  EXPECT_EQ(colour.m_bitmap->GetPixels()[5], 0xFFFF0000u);
  // The sizes differ, 6 x 3 against 3 x 2, but the source has one colour throughout, so the
  // expected alpha does not depend on which of its pixels is read.
  Background_Data(a)->SetAlphaFromBackground(&colour);
  EXPECT_EQ(Background_Data(a)->m_bitmap->GetPixels()[1] >> 24, 255u / 3);  // the brightness of blue
  // Drops earlier output so that the line looked for can only come from the call below.
  console.lines.clear();
  // Has no bitmap at all: the call must log its message and return.
  CBackground none;
  none.SetAlphaFromBackground(&colour);
  EXPECT_TRUE(Logged("Both bitmaps need to be duplicated first\n"));
}

TEST_F(Backgrounds, DrawingHasNoOriginAndStopsAtAnEmptySize) {
  BATCH_DEVICE_OR_SKIP();
  CBackground* b = Background_Data(Background_Add("bg.png", false, false, true));
  b->DrawExt(10, 20, 2, 1, 0, 0xFFFFFF, 1);
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  // Start values beyond any coordinate drawn here, so the first vertex replaces them.
  float left = 1e9f, right = -1e9f, top = 1e9f;
  for (int i = 0; i < d[0].count; ++i) {
    left = std::min(left, d[0].V24(i).x);
    right = std::max(right, d[0].V24(i).x);
    top = std::min(top, d[0].V24(i).y);
  }
  // The left edge is the x passed in, with no origin taken off, and the 6 pixels of width doubled
  // end at 10 + 12 = 22.
  EXPECT_EQ(left, 10.0f);
  EXPECT_EQ(right, 22.0f);
  EXPECT_EQ(top, 20.0f);

  // One side of 0 is enough to draw nothing, whichever side it is.
  b->DrawStretched(0, 0, 30, 0, 0xFFFFFF, 1);
  b->DrawStretched(0, 0, 0, 30, 0xFFFFFF, 1);
  EXPECT_TRUE(Drawn().empty());
  b->DrawStretched(0, 0, 30, 30, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().size(), 1u);
  // The true result has to go with one real draw, which the next line counts.
  EXPECT_TRUE(b->DrawGeneral(0, 0, 3, 3, 5, 5, 1, 1, 90, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
  EXPECT_EQ(Drawn().size(), 1u);
}
