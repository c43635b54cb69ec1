// Room records read from ROOM entries: flags and room format, the physics
// words by data version, gravity truncation, stretched backgrounds, empty
// instance lists, layer-mode view cameras.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/RValue.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "support/AssetFixture.h"
#include "Files/Run/Run_Main.h"
#include "support/RoomTestFile.h"

using datafile::RoomDef;

namespace {

class RoomRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_LayerMode = false;
    Room_Init();
  }
  void TearDown() override {
    Room_Clear();
    Code_Free();
    BackgroundFixture_Clear();
    // The frame timer is global and some tests change its speeds, so both go back to 30 for the
    // next test.
    FrameTimer_SetGameSpeed(30);
    FrameTimer_SetFPS(30);
    g_LayerMode = false;
  }
  // Writes a file with one room, loads it and returns slot 0. A failed load is reported but does
  // not stop the caller, so tests that go on to use the pointer may need their own null check.
  CRoom* LoadOne(const RoomDef& r, int v = 17) {
    file.Build({r}, v);
    EXPECT_TRUE(file.Load()) << Room_LoadError();
    return Room_Data(0);
  }
  RoomTestFile file;
};

TEST_F(RoomRecordTest, FlagBitsAndFormatVersion) {
  // Bit 0 enables views and bit 1 clears before the views, while bit 2 works in reverse: set, it
  // turns clearing of the display buffer off. The high half is the format as a signed 16-bit
  // number. So 0x00020005 gives views on, no display clearing and format 2, and 0xFFFF in the high
  // half gives -1.
  struct Case {
    uint32_t flags;
    bool views, clearBefore, clearDisplay;
    int32_t format;
  } cases[] = {
      {0x00020005u, true, false, false, 2},
      {0x00000002u, false, true, true, 0},
      {0x00030000u, false, false, true, 3},
      {0xFFFF0001u, true, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    RoomDef r = NamedRoom("rm");
    r.format = static_cast<int16_t>(c.flags >> 16);
    file.Build({r}, 17);
    // The flags word sits 36 bytes into the entry. Overwriting it tests the exact bits, whatever
    // the writer made of the RoomDef.
    file.Patch(file.EntryOffset(0) + 36, c.flags);
    ASSERT_TRUE(file.Load()) << Room_LoadError();
    CRoom* room = Room_Data(0);
    EXPECT_EQ(room->m_viewsEnabled, c.views);
    EXPECT_EQ(room->m_clearBeforeViews, c.clearBefore);
    EXPECT_EQ(room->m_clearDisplayBuffer, c.clearDisplay);
    EXPECT_EQ(room->m_formatVersion, c.format);
    // The next case loads into an empty table.
    Room_Clear();
  }
}

TEST_F(RoomRecordTest, DataVersion5HasNoPhysicsWords) {
  RoomDef r = NamedRoom("rm");
  r.physics = true;
  // Physics is asked for in the definition, yet at version 5 the room must come out without a
  // world and with zero gravity. The tests below use version 6, where the words are read.
  CRoom* room = LoadOne(r, 5);
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(room->m_physicsWorld);
  EXPECT_EQ(room->m_pPhysicsWorld, nullptr);
  EXPECT_EQ(room->m_gravityY, 0);
}

TEST_F(RoomRecordTest, GravityIsTruncatedTowardZero) {
  RoomDef r = NamedRoom("rm");
  r.physics = true;
  r.gravityX = 9.8f;
  r.gravityY = -0.5f;
  r.pixelsToMetres = 0.25f;
  // 9.8 becomes 9 and -0.5 becomes 0, not -1. The world is built from the truncated numbers, so it
  // reports 9.0, while the scale of 0.25 stays a float.
  CRoom* room = LoadOne(r, 6);
  EXPECT_EQ(room->m_gravityX, 9);
  EXPECT_EQ(room->m_gravityY, 0);
  ASSERT_NE(room->m_pPhysicsWorld, nullptr);
  EXPECT_EQ(room->m_pPhysicsWorld->m_world->GetGravity().x, 9.0f);
  EXPECT_EQ(room->m_pPhysicsWorld->m_pixelsToMetres, 0.25f);
}

TEST_F(RoomRecordTest, GravityOutsideIntOrNaNGivesTheMostNegativeInt) {
  RoomDef r = NamedRoom("rm");
  // Neither value fits an int32: one is not a number and 3e9 is above 2147483647. Both give the
  // same result, without clamping to the nearest limit.
  r.gravityX = std::numeric_limits<float>::quiet_NaN();
  r.gravityY = 3e9f;
  CRoom* room = LoadOne(r, 6);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->m_gravityX, INT32_MIN);
  EXPECT_EQ(room->m_gravityY, INT32_MIN);
}

TEST_F(RoomRecordTest, PhysicsUpdateSpeedIsTheGameSpeedInLayerMode) {
  g_LayerMode = true;
  // The three speeds differ so that the result shows its source: 59.9 truncated is 59, while the
  // frame timer's FPS would give 60 and the room's own speed 30.
  FrameTimer_SetGameSpeed(59.9);
  FrameTimer_SetFPS(60);
  RoomDef r = NamedRoom("rm");
  r.speed = 30;
  r.physics = true;
  CRoom* room = LoadOne(r, 17);
  ASSERT_NE(room->m_pPhysicsWorld, nullptr);
  EXPECT_EQ(room->m_pPhysicsWorld->m_updateSpeed, 59);
}

// The header's game speed is any float of the file: the frame timer bounds it,
// and the room truncates what the timer holds with the check, so a huge
// negative speed never reaches an undefined conversion.
TEST_F(RoomRecordTest, AHugeGameSpeedGivesABoundedUpdateSpeed) {
  g_LayerMode = true;
  const double saved = FrameTimer_GetGameSpeed();
  FrameTimer_SetGameSpeed(-2.4e33);
  RoomDef r = NamedRoom("rm");
  r.physics = true;
  CRoom* room = LoadOne(r, 17);
  ASSERT_NE(room->m_pPhysicsWorld, nullptr);
  // The expected value comes from what the timer holds after the call, so this test does not fix
  // the timer's own bounds.
  EXPECT_EQ(room->m_pPhysicsWorld->m_updateSpeed, Real_TruncInt32(FrameTimer_GetGameSpeed()));
  FrameTimer_SetGameSpeed(saved);
}

TEST_F(RoomRecordTest, StretchedBackgroundsScaleToTheRoom) {
  BackgroundFixture_Set(1, 200, 100);
  BackgroundFixture_Set(2, 0, 50);
  RoomDef r = NamedRoom("rm");
  r.width = 640;
  r.height = 480;
  // In a 640 by 480 room the 200 by 100 image scales by 640/200 = 3.2 and 480/100 = 4.8. The image
  // of width 0 keeps an x scale of 1, which avoids a division by zero, but still gets 480/50 = 9.6
  // in y. Index 7 has no image and keeps 1, and so does the background that does not stretch.
  datafile::RoomBackgroundDef stretched, zeroWide, missing, plain;
  stretched.index = 1;
  stretched.stretch = true;
  zeroWide.index = 2;
  zeroWide.stretch = true;
  missing.index = 7;
  missing.stretch = true;
  plain.index = 1;
  r.backgrounds = {stretched, zeroWide, missing, plain};
  CRoom* room = LoadOne(r);
  EXPECT_FLOAT_EQ(room->m_backgrounds[0]->xscale, 3.2f);
  EXPECT_FLOAT_EQ(room->m_backgrounds[0]->yscale, 4.8f);
  EXPECT_EQ(room->m_backgrounds[1]->xscale, 1.0f);
  EXPECT_FLOAT_EQ(room->m_backgrounds[1]->yscale, 9.6f);
  EXPECT_EQ(room->m_backgrounds[2]->xscale, 1.0f);
  EXPECT_EQ(room->m_backgrounds[2]->index, 7);  // kept, skipped when drawn
  EXPECT_EQ(room->m_backgrounds[3]->xscale, 1.0f);
  EXPECT_EQ(room->m_backgrounds[0]->blend, 0xFFFFFF);
  EXPECT_EQ(room->m_backgrounds[0]->alpha, 1.0f);
}

TEST_F(RoomRecordTest, AnEmptyInstanceListLeavesNoRecordsAndAZeroListOffset) {
  RoomDef r = NamedRoom("rm");
  CRoom* room = LoadOne(r);
  EXPECT_FALSE(room->m_instanceRecords);
  // The word 48 bytes into the entry is the offset of the instance list. Zero there means no list
  // at all, so code that reads m_instanceRecords must allow for it being unset.
  EXPECT_EQ(file.U32(file.EntryOffset(0) + 48), 0u);
  ASSERT_TRUE(room->m_tileRecords);  // an empty tile list is still a list
  EXPECT_TRUE(room->m_tileRecords->empty());
}

TEST_F(RoomRecordTest, NoCreationCodeGivesNoEntry) {
  RoomDef r = NamedRoom("rm");
  // -1 stands for no code, since 0 is a valid entry index.
  r.creationCode = -1;
  EXPECT_EQ(LoadOne(r)->m_creationCode, nullptr);
}

TEST_F(RoomRecordTest, ClearResetsSettingsAndViews) {
  RoomDef r = NamedRoom("rm");
  r.width = 100;
  r.persistent = true;
  datafile::RoomViewDef v;
  v.visible = true;
  v.hborder = 5;
  r.views = {v};
  CRoom* room = LoadOne(r);
  // The surface id is the one view field checked here that must survive Clear. The border, by
  // contrast, goes from 5 back to its default of 32.
  room->m_views[0]->surfaceId = 4;
  room->Clear();
  EXPECT_EQ(room->m_width, 640);
  EXPECT_EQ(room->m_height, 480);
  EXPECT_EQ(room->m_speed, 30);
  EXPECT_FALSE(room->m_persistent);
  EXPECT_EQ(room->m_colour, 0xC0C0C0);
  EXPECT_TRUE(room->m_showColour);
  EXPECT_EQ(room->m_caption, nullptr);
  EXPECT_EQ(room->m_pEntry, nullptr);
  EXPECT_FALSE(room->m_views[0]->visible);
  EXPECT_EQ(room->m_views[0]->hborder, 32);
  EXPECT_EQ(room->m_views[0]->hspeed, -1);
  EXPECT_EQ(room->m_views[0]->surfaceId, 4);
  EXPECT_EQ(room->m_tileLookup, -1);
}

}  // namespace
