// The ROOM writer against the room reader: every field of entries and records
// comes back; the version-dependent words sit where the reader looks; bad
// counts and offsets fail the load cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "support/AssetFixture.h"
#include "support/RoomTestFile.h"
#include "tools/datafile/RoomChunk.h"

using datafile::RoomDef;

namespace {

// Writes rooms with the ROOM writer through RoomTestFile and reads them back with the room reader
// alone, without a full game load. Build() lays out the file, Load() fills the global room table,
// and the tests then look at that table or at Room_LoadError(). The failure tests cut or patch
// copies of a good file. Rooms and code entries are global state, so the fixture resets both
// around each test, and tests that load repeatedly call Room_Clear() between loads.
class RoomChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Legacy mode is what makes the physics world take the room speed of 60 as its update speed in
    // the first test.
    g_LayerMode = false;
    Room_Init();
    Code_Free();
  }
  void TearDown() override {
    Room_Clear();
    Code_Free();
    BackgroundFixture_Clear();
  }
  RoomTestFile file;
};

// A room that uses every kind of list. Neighbouring numbers differ, such as 320 by 240 for the
// view and 800 by 600 for its port, so a reader that swaps two fields is caught.
RoomDef Full() {
  RoomDef r;
  r.name = "rm_full";
  r.caption = "The caption";
  r.width = 1024;
  r.height = 768;
  r.speed = 60;
  r.persistent = true;
  r.colour = 0x112233;
  r.showColour = false;
  r.creationCode = 7;
  r.viewsEnabled = true;
  r.clearBeforeViews = true;
  r.physics = true;
  // Gravity has a fraction on purpose of the check: the loaded room keeps whole numbers cut
  // towards zero, so 2.5 becomes 2 and -3.75 becomes -3, not -4.
  r.gravityX = 2.5f;
  r.gravityY = -3.75f;
  r.pixelsToMetres = 0.05f;
  datafile::RoomBackgroundDef b;
  b.visible = true;
  b.foreground = true;
  b.index = 3;
  b.x = -5;
  b.y = 6;
  b.tileX = false;
  b.tileY = true;
  b.hspeed = 2;
  b.vspeed = -1;
  // A default background fills slot 0, so the one with values must arrive in slot 1.
  r.backgrounds = {datafile::RoomBackgroundDef{}, b};
  datafile::RoomViewDef v;
  v.visible = true;
  v.viewX = 10;
  v.viewY = 20;
  v.viewW = 320;
  v.viewH = 240;
  v.portX = 1;
  v.portY = 2;
  v.portW = 800;
  v.portH = 600;
  v.hborder = 64;
  v.vborder = 48;
  v.hspeed = 4;
  v.vspeed = 5;
  v.followObject = 9;
  r.views = {v};
  datafile::RoomInstanceDef i;
  i.x = 100;
  i.y = -200;
  i.objectIndex = 4;
  i.id = 100001;
  i.creationCode = 12;
  i.xscale = 2.0f;
  i.yscale = -1.0f;
  i.imageSpeed = 0.5f;
  i.imageIndex = 3;
  i.colour = 0x80FF0000u;
  i.angle = 45.0f;
  // -1 stands for no code, unlike the creation code 12 above.
  i.preCreateCode = -1;
  r.instances = {i};
  datafile::RoomTileDef t;
  t.x = 32;
  t.y = 64;
  t.background = 2;
  t.srcLeft = 16;
  t.srcTop = 8;
  t.width = 24;
  t.height = 12;
  t.depth = 1000;
  t.id = 10000005;
  t.xscale = 1.5f;
  t.yscale = 0.5f;
  t.colour = 0x40123456u;
  // The tile is listed twice so that the test can read the second record, which is right only if
  // its own offset is followed correctly.
  r.tiles = {t, t};
  return r;
}

TEST_F(RoomChunkTest, EveryFieldOfTheEntryAndItsRecordsComesBack) {
  file.Build({Full()}, 17);
  ASSERT_TRUE(file.Load()) << Room_LoadError();
  CRoom* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(Room_Name(0), "rm_full");
  EXPECT_STREQ(r->m_pName, "rm_full");
  EXPECT_STREQ(r->m_caption, "The caption");
  EXPECT_EQ(r->m_width, 1024);
  EXPECT_EQ(r->m_height, 768);
  EXPECT_EQ(r->m_speed, 60);
  EXPECT_TRUE(r->m_persistent);
  EXPECT_EQ(r->m_colour, 0x112233);
  EXPECT_FALSE(r->m_showColour);
  ASSERT_NE(r->m_creationCode, nullptr);
  EXPECT_EQ(r->m_creationCode->m_index, 7);
  EXPECT_STREQ(r->m_creationCodeText, "");
  EXPECT_TRUE(r->m_viewsEnabled);
  EXPECT_TRUE(r->m_clearBeforeViews);
  EXPECT_TRUE(r->m_clearDisplayBuffer);
  EXPECT_TRUE(r->m_physicsWorld);
  EXPECT_EQ(r->m_gravityX, 2);
  EXPECT_EQ(r->m_gravityY, -3);
  EXPECT_FLOAT_EQ(r->m_pixelsToMetres, 0.05f);
  ASSERT_NE(r->m_pPhysicsWorld, nullptr);
  EXPECT_EQ(r->m_pPhysicsWorld->m_updateSpeed, 60);  // the room speed in legacy mode
  // The physics world gets the already cut value, not the -3.75 from the file.
  EXPECT_EQ(r->m_pPhysicsWorld->m_world->GetGravity().y, -3.0f);

  const RoomBackground& b = *r->m_backgrounds[1];
  EXPECT_TRUE(b.visible);
  EXPECT_TRUE(b.foreground);
  EXPECT_EQ(b.index, 3);
  EXPECT_EQ(b.x, -5.0f);
  EXPECT_EQ(b.y, 6.0f);
  EXPECT_FALSE(b.tileX);
  EXPECT_TRUE(b.tileY);
  EXPECT_EQ(b.hspeed, 2.0f);
  EXPECT_EQ(b.vspeed, -1.0f);
  EXPECT_EQ(b.xscale, 1.0f);
  EXPECT_EQ(r->m_backgrounds[2]->index, -1);  // not listed: reset values

  const RoomView& v = *r->m_views[0];
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(v.viewX, 10.0f);
  EXPECT_EQ(v.viewY, 20.0f);
  EXPECT_EQ(v.viewW, 320.0f);
  EXPECT_EQ(v.viewH, 240.0f);
  EXPECT_EQ(v.portX, 1);
  EXPECT_EQ(v.portY, 2);
  EXPECT_EQ(v.portW, 800);
  EXPECT_EQ(v.portH, 600);
  EXPECT_EQ(v.hborder, 64);
  EXPECT_EQ(v.vborder, 48);
  EXPECT_EQ(v.hspeed, 4);
  EXPECT_EQ(v.vspeed, 5);
  EXPECT_EQ(v.followObject, 9);
  EXPECT_EQ(v.angle, 0.0f);
  // The file lists one view, so view 1 keeps its reset width.
  EXPECT_EQ(r->m_views[1]->viewW, 640.0f);

  // The record list is held by pointer, so its presence is checked before its size.
  ASSERT_TRUE(r->m_instanceRecords);
  ASSERT_EQ(r->m_instanceRecords->size(), 1u);
  const RoomInstanceRecord& i = (*r->m_instanceRecords)[0];
  EXPECT_EQ(i.x, 100);
  EXPECT_EQ(i.y, -200);
  EXPECT_EQ(i.objectIndex, 4);
  EXPECT_EQ(i.id, 100001);
  EXPECT_EQ(i.xscale, 2.0f);
  EXPECT_EQ(i.yscale, -1.0f);
  EXPECT_EQ(i.imageSpeed, 0.5f);
  EXPECT_EQ(i.imageIndex, 3);
  EXPECT_EQ(i.colour, 0x80FF0000u);
  EXPECT_EQ(i.angle, 45.0f);
  // The code fields now name code-table entries registered for them.
  ASSERT_NE(Code_Get(i.creationCode), nullptr);
  EXPECT_EQ(Code_Get(i.creationCode)->m_index, 12);
  EXPECT_EQ(Code_Get(i.preCreateCode), nullptr);
  // A code field of -1 still takes the next index in the code table, but Code_Get() finds nothing
  // there.
  EXPECT_EQ(i.preCreateCode, i.creationCode + 1);

  ASSERT_TRUE(r->m_tileRecords);
  ASSERT_EQ(r->m_tileRecords->size(), 2u);
  const RoomTileRecord& t = (*r->m_tileRecords)[1];
  EXPECT_EQ(t.x, 32);
  EXPECT_EQ(t.y, 64);
  EXPECT_EQ(t.background, 2);
  EXPECT_EQ(t.srcLeft, 16);
  EXPECT_EQ(t.srcTop, 8);
  EXPECT_EQ(t.width, 24);
  EXPECT_EQ(t.height, 12);
  EXPECT_EQ(t.depth, 1000);
  EXPECT_EQ(t.id, 10000005);
  EXPECT_EQ(t.xscale, 1.5f);
  EXPECT_EQ(t.yscale, 0.5f);
  EXPECT_EQ(t.colour, 0x40123456u);
}

// The cases show what adds to an entry: 56 bytes at version 5, 32 more at version 6, then 4 more
// for format 2 and another 4 for format 3. Format 3 brings the full 96 bytes even at version 5.
TEST_F(RoomChunkTest, EntrySizeFollowsDataVersionAndRoomFormat) {
  struct Case {
    int v;
    int16_t format;
    uint32_t firstRecordGap;  // bytes from the entry to its first list's count
  } cases[] = {{5, 0, 56}, {6, 0, 88}, {17, 0, 88}, {17, 2, 92}, {17, 3, 96}, {5, 3, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "V " << c.v << " R " << c.format);
    RoomDef r;
    r.name = "rm";
    r.format = c.format;
    r.layerList = 0;
    file.Build({r}, c.v);
    const uint32_t entry = file.EntryOffset(0);
    // The word at 40 is the file offset of the background list. That list directly follows the
    // entry, so the distance between them is the entry's size.
    EXPECT_EQ(file.U32(entry + 40), entry + c.firstRecordGap);
    ASSERT_TRUE(file.Load()) << Room_LoadError();
    EXPECT_EQ(Room_Data(0)->m_formatVersion, c.format);
    Room_Clear();
  }
}

TEST_F(RoomChunkTest, EmptySlotsAndMissingNamesRoundTrip) {
  RoomDef unnamed;
  unnamed.name = std::nullopt;
  unnamed.caption = std::nullopt;
  // An empty slot is written as offset 0 and keeps its index, so the unnamed room is room 1.
  file.Build({std::nullopt, unnamed}, 17);
  ASSERT_TRUE(file.Load()) << Room_LoadError();
  EXPECT_EQ(file.EntryOffset(0), 0u);
  EXPECT_FALSE(Room_Exists(0));
  ASSERT_TRUE(Room_Exists(1));
  // A missing caption stays null, while a missing name reads as a placeholder text.
  EXPECT_EQ(Room_Data(1)->m_caption, nullptr);
  EXPECT_STREQ(Room_Name(1), "<undefined>");
}

TEST_F(RoomChunkTest, NoTileListLeavesTheRoomWithoutTileRecords) {
  RoomDef r = Full();
  r.noTileList = true;
  file.Build({r}, 17);
  ASSERT_TRUE(file.Load()) << Room_LoadError();
  // Without a tile list the pointer stays null, which differs from a list with no tiles; the
  // instance list is not affected.
  EXPECT_FALSE(Room_Data(0)->m_tileRecords);
  EXPECT_TRUE(Room_Data(0)->m_instanceRecords);
}

// Every prefix of the file either loads or fails with a message; none reads past it.
TEST_F(RoomChunkTest, TruncatedFilesFailCleanly) {
  file.Build({Full(), Full()}, 17);
  uint32_t lastEntryEnd = 0;
  // Starting at the chunk's data keeps size - file.chunkAt from wrapping below zero; the first
  // pass has a chunk length of 0.
  for (uint64_t size = file.chunkAt; size <= file.bytes.size(); ++size) {
    // A copy of exactly `size` bytes so that ASan sees any read past it.
    RoomTestFile cut = file;
    cut.bytes.resize(size);
    // Shrinking matters because resize() alone keeps the old allocation, and a read past the new
    // size would still land inside it.
    cut.bytes.shrink_to_fit();
    // The chunk dispatcher hands over only chunks that lie inside the file.
    cut.chunkLength = static_cast<uint32_t>(std::min<uint64_t>(file.chunkLength, size - file.chunkAt));
    if (cut.Load()) lastEntryEnd = static_cast<uint32_t>(size);
    else EXPECT_STRNE(Room_LoadError(), "");
    Room_Clear();
  }
  // Holds the largest size that loaded, so this demands that the uncut file loads. Shorter
  // prefixes may load too.
  EXPECT_EQ(lastEntryEnd, file.bytes.size());
}

TEST_F(RoomChunkTest, BadCountsAndOffsetsAreRefused) {
  file.Build({Full()}, 17);
  const uint32_t entry = file.EntryOffset(0);
  const uint32_t size = static_cast<uint32_t>(file.bytes.size());
  // Each case replaces one word at file offset `at`. The entry's words at 40, 44, 48 and 52 lead
  // to the background, view, instance and tile lists. A list is a count followed by record
  // offsets, so + 4 is the first record and + 8 the second. An instance record has twelve 4-byte
  // fields, 48 bytes, so one placed at size - 47 is a single byte short.
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"room count", file.chunkAt, 0x40000000u},
      {"entry offset", file.chunkAt + 4, size - 8},
      {"name offset", entry + 0, size},
      {"caption offset", entry + 4, 0xFFFFFFF0u},
      {"background list", entry + 40, size},
      {"background count", file.U32(entry + 40), 9},
      {"view count", file.U32(entry + 44), 9},
      {"instance count", file.U32(entry + 48), 0x3FFFFFFFu},
      {"instance record", file.U32(entry + 48) + 4, size - 47},
      {"tile record", file.U32(entry + 52) + 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case patches a fresh copy, so a failure comes from that one word and not from an
    // earlier case.
    RoomTestFile bad = file;
    bad.Patch(c.at, c.value);
    EXPECT_FALSE(bad.Load());
    EXPECT_STRNE(Room_LoadError(), "");
    Room_Clear();
  }
}

}  // namespace
