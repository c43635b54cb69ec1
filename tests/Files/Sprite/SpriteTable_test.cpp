// The sprite table at run time: adding sprites from image files and
// addresses, the name map, assign, duplicate, delete, and the frame
// operations that need frame images of the sprite's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Files/Code/Error.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/IO/Http.h"
#include "support/HttpWait.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

using spritetest::SpriteTest;

namespace {

class SpriteTable : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    strip = spritetest::Png(spritetest::Strip(1, 100, 10), 100, 10);
    save.WriteFile("strip.png", spritetest::Bytes(strip));
    save.WriteFile("notes.png", "these are not pixels");
  }
  // Red of pixel (x, y) of a frame image.
  static int Red(const CSprite* s, int frame, int x, int y) {
    const CBitmap32* b = s->FrameImage(frame);
    return static_cast<int>(b->GetPixels()[y * b->GetWidth() + x] & 0xFF);
  }
  std::vector<uint8_t> strip;
};

}  // namespace

TEST_F(SpriteTable, AddCutsAStripIntoFrames) {
  BATCH_DEVICE_OR_SKIP();
  // A strip 100 pixels wide, one colour per column band of the source.
  std::vector<uint8_t> px;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x) px.insert(px.end(), {static_cast<uint8_t>(x), 0, 0, 255});
  save.WriteFile("bands.png", spritetest::Bytes(spritetest::Png(px, 100, 10)));

  const int32_t a = Sprite_Add("bands.png", 3, false, false, false, true, 5, 6);
  ASSERT_EQ(a, 0);
  const CSprite* s = Sprite_Data(a);
  EXPECT_EQ(s->m_frameCount, 3);
  EXPECT_EQ(s->m_width, 33);
  EXPECT_EQ(s->m_height, 10);
  EXPECT_EQ(Red(s, 0, 0, 0), 0);  // frames taken at x = 0, 33 and 66
  EXPECT_EQ(Red(s, 1, 0, 0), 33);
  EXPECT_EQ(Red(s, 2, 0, 0), 66);
  EXPECT_EQ(Red(s, 2, 32, 9), 98);
  EXPECT_EQ(s->m_xOrigin, 5);
  EXPECT_EQ(s->m_yOrigin, 6);
  EXPECT_EQ(s->m_textures.size(), 3u);
  EXPECT_TRUE(s->m_ownsFrameList);
  EXPECT_EQ(s->m_frameList[1]->fullWidth, 33);
  EXPECT_EQ(s->m_frameList[1]->tp, s->m_textures[1]);
  EXPECT_STREQ(Sprite_GetName(a), "__newsprite0");
  EXPECT_EQ(Sprite_FindByName("__newsprite0"), 0);
  EXPECT_EQ(s->m_index, 0);

  // A frame count of 0 (or below) gives one frame of the whole image.
  const CSprite* one = Sprite_Data(Sprite_Add("bands.png", 0, false, false, false, true, 0, 0));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->m_frameCount, 1);
  EXPECT_EQ(one->m_width, 100);
  // A count past the width is cut to frames one pixel wide.
  const CSprite* thin = Sprite_Data(Sprite_Add("bands.png", 1000000, false, false, false, true, 0, 0));
  ASSERT_NE(thin, nullptr);
  EXPECT_EQ(thin->m_frameCount, 100);
  EXPECT_EQ(thin->m_width, 1);
}

TEST_F(SpriteTable, AddTakesTheSaveAreaThenTheProgramFolderOnly) {
  BATCH_DEVICE_OR_SKIP();
  program.WriteFile("only_here.png", spritetest::Bytes(strip));
  EXPECT_EQ(Sprite_Add("only_here.png", 1, false, false, false, true, 0, 0), 0);
  // Missing, or outside both places: -1 and the table as it was.
  const std::string outside = (program.Path().parent_path() / "sprite_outside.png").string();
  { std::ofstream(outside, std::ios::binary) << spritetest::Bytes(strip); }
  for (const std::string& name : {std::string("missing.png"), outside, std::string("../sprite_outside.png")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Sprite_Add(name.c_str(), 1, false, false, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 1);
  }
  std::filesystem::remove(outside);
  // A file that is not an image is taken back too.
  EXPECT_EQ(Sprite_Add("notes.png", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 1);
  EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, true, 0, 0), -1);
}

TEST_F(SpriteTable, AFailedAlphaAddLeavesNoNameBehind) {
  BATCH_DEVICE_OR_SKIP();
  ASSERT_EQ(Sprite_Add("strip.png", 1, false, false, false, true, 0, 0), 0);
  EXPECT_EQ(Sprite_AddAlpha("notes.png", 1, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 1);
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), -1);
  // The index is taken again, and its name finds the new sprite.
  EXPECT_EQ(Sprite_AddAlpha("strip.png", 1, false, true, 0, 0), 1);
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), 1);
  EXPECT_TRUE(Sprite_Data(1)->m_transparent);
  EXPECT_EQ(Sprite_AddAlpha("missing.png", 1, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 2);
}

TEST_F(SpriteTable, AnAddressGivesAnIndexAtOnceAndAnEventLater) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t index = Sprite_Add("http://example.invalid/a.png", 2, false, false, false, true, 0, 0);
  ASSERT_EQ(index, 0);
  EXPECT_TRUE(Sprite_Exists(index));
  EXPECT_EQ(Sprite_GetFrameCount(index), 0);
  EXPECT_EQ(Sprite_FindByName("__newsprite0"), 0);
  EXPECT_EQ(Async_RequestCount(), 1);
  EXPECT_FALSE(Sprite_Replace(index, "https://example.invalid/b.png", 1, false, false, false, true, 0, 0));
  EXPECT_EQ(Async_RequestCount(), 2);

  // An address that cannot resolve: each request fails with no bytes, and its
  // event goes out in the asynchronous phase (tests/Files/Sprite/
  // SpriteImageEvent_test.cpp reads the events a script sees).
  ASSERT_TRUE(RunHttpRequestsUntilDone());
  EXPECT_EQ(Sprite_GetFrameCount(index), 0);
}

TEST_F(SpriteTable, AnArrivedImageIsDecodedIntoItsSprite) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t index = Sprite_AddEmpty();
  SpriteImageRequest request{index, 4, 1, 2, 8};
  const spritetest::ImageEvent ok = spritetest::ReadImageEvent([&] {
    int32_t map = -1;
    EXPECT_EQ(Sprite_OnImageLoaded(spritetest::FinishedRequest("http://x/strip.png", 200, strip), &request, &map), 60);
    return map;
  }());
  EXPECT_EQ(ok.filename, "http://x/strip.png");
  EXPECT_EQ(ok.id, index);
  EXPECT_EQ(ok.httpStatus, 200);
  EXPECT_EQ(ok.status, 0);
  const CSprite* s = Sprite_Data(index);
  EXPECT_EQ(s->m_frameCount, 4);
  EXPECT_EQ(s->m_width, 25);
  EXPECT_EQ(s->m_yOrigin, 2);
  EXPECT_STREQ(s->m_name, "__newsprite0");

  // Bytes that decode as nothing: logged, the event still goes out.
  const std::string junk("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);  // a screen, no image
  console.lines.clear();
  int32_t map = -1;
  EXPECT_EQ(Sprite_OnImageLoaded(spritetest::FinishedRequest("http://x/junk", 200, {junk.begin(), junk.end()}),
                                 &request, &map),
            60);
  EXPECT_EQ(spritetest::ReadImageEvent(map).status, 0);
  EXPECT_NE(std::find(console.lines.begin(), console.lines.end(), "Failed to decode data in Sprite_Add http://x/junk\n"),
            console.lines.end());
  // Another status: nothing decoded, even into a slot that is gone.
  Sprite_Delete(index);
  EXPECT_EQ(Sprite_OnImageLoaded(spritetest::FinishedRequest("http://x/strip.png", 404, strip), &request, &map), 60);
  EXPECT_EQ(spritetest::ReadImageEvent(map).httpStatus, 404);
  EXPECT_FALSE(Sprite_Exists(index));
  // A 200 with no bytes: status -1, nothing decoded.
  const int32_t other = Sprite_AddEmpty();
  SpriteImageRequest empty{other, 1, 0, 0, 0};
  EXPECT_EQ(Sprite_OnImageLoaded(spritetest::FinishedRequest("http://x/none", 200, {}), &empty, &map), 60);
  EXPECT_EQ(spritetest::ReadImageEvent(map).status, -1);
  EXPECT_EQ(Sprite_GetFrameCount(other), 0);
}

TEST_F(SpriteTable, AssignNeedsARealSourceAndDestination) {
  BATCH_DEVICE_OR_SKIP();
  int32_t a = -1;
  MakeSprite(2, 4, 4, &a);
  const int32_t empty = Sprite_AddEmpty();
  ASSERT_TRUE(Sprite_Delete(empty));
  EXPECT_FALSE(Sprite_Assign(a, empty));  // an emptied source
  EXPECT_FALSE(Sprite_Assign(a, 99));     // a source out of range
  EXPECT_FALSE(Sprite_Assign(99, a));     // a destination out of range
  EXPECT_FALSE(Sprite_Assign(-1, a));
  EXPECT_EQ(Sprite_Count(), 2);
  EXPECT_EQ(Sprite_Data(a)->m_frameCount, 2);

  // Into the emptied slot: a copy with frames and textures of its own.
  ASSERT_TRUE(Sprite_Assign(empty, a));
  const CSprite* copy = Sprite_Data(empty);
  EXPECT_EQ(copy->m_frameCount, 2);
  ASSERT_EQ(copy->m_textures.size(), 2u);
  EXPECT_NE(copy->m_textures[0], Sprite_Data(a)->m_textures[0]);
  EXPECT_STREQ(copy->m_name, "__newsprite1");
  EXPECT_EQ(copy->m_index, empty);
}

TEST_F(SpriteTable, DeleteAndDuplicate) {
  BATCH_DEVICE_OR_SKIP();
  int32_t a = -1;
  MakeSprite(3, 4, 4, &a);
  const int32_t b = Sprite_Duplicate(a);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(Sprite_Data(b)->m_frameCount, 3);
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), 1);
  EXPECT_EQ(Sprite_Duplicate(7), -1);

  EXPECT_TRUE(Sprite_Delete(a));
  EXPECT_FALSE(Sprite_Exists(a));
  EXPECT_FALSE(Sprite_Delete(a));
  EXPECT_STREQ(Sprite_GetName(a), "<undefined>");
  EXPECT_EQ(Sprite_FindByName("__newsprite0"), -1);
  EXPECT_EQ(Sprite_Duplicate(a), -1);
  // Deleted indices stay unused.
  EXPECT_EQ(Sprite_AddEmpty(), 2);
  EXPECT_EQ(Sprite_CountUsed(), 2);
}

TEST_F(SpriteTable, FrameOperationsNeedFramesOfTheSpritesOwn) {
  BATCH_DEVICE_OR_SKIP();
  CSprite* a = MakeSprite(2, 4, 4);
  CSprite* b = MakeSprite(1, 8, 2);
  a->Merge(b);
  ASSERT_EQ(a->m_frameCount, 3);
  EXPECT_EQ(a->FrameImage(2)->GetWidth(), 4);  // resized to the sprite
  EXPECT_EQ(a->m_textures.size(), 3u);
  a->Merge(a);  // with itself: its own frames again
  EXPECT_EQ(a->m_frameCount, 6);

  // A sprite whose frames live on texture pages (as from the data file).
  CSprite paged;
  TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1};
  paged.m_frameList.assign(1, &entry);
  paged.m_frameCount = 1;
  EXPECT_THROW(paged.Merge(a), QBTSLException);
  EXPECT_THROW(a->Merge(&paged), QBTSLException);
  EXPECT_THROW(paged.SetAlphaFromSprite(a), QBTSLException);
  EXPECT_THROW(a->SetAlphaFromSprite(&paged), QBTSLException);
  paged.m_frameList.clear();

  // Alpha from another sprite's brightness, frame by frame (wrapping).
  b->SetAlphaFromSprite(a);
  EXPECT_EQ(b->FrameImage(0)->GetPixels()[1] >> 24, (40u + 0 + 0) / 3);
}
