// The room table and the room order: empty slots, lookups by index, name and
// order, rooms made at run time, the order record of the game header.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/GameLoader.h"
#include "support/RoomTestFile.h"

using datafile::RoomDef;

namespace {

class RoomTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_LayerMode = false;
    Room_Init();
  }
  void TearDown() override {
    Room_Clear();
    Code_Free();
  }
  // Loads the rooms, then reads the header separately if an order is given, since the order is
  // stored there. The word 4 bytes before the header's data is its length. The asserts end this
  // helper only, so a test carries on after a failed load.
  void LoadRooms(const std::vector<std::optional<RoomDef>>& rooms, const std::vector<uint32_t>& order = {}) {
    file.Build(rooms, 17, false, order);
    ASSERT_TRUE(file.Load()) << Room_LoadError();
    if (!order.empty()) {
      const uint32_t at = file.HeaderAt();
      ASSERT_TRUE(GameData_ReadGEN8(file.bytes.data() + at, file.U32(at - 4)));
    }
  }
  RoomTestFile file;
};

TEST_F(RoomTableTest, AZeroOffsetLeavesASlotThatDoesNotExist) {
  LoadRooms({NamedRoom("rm_a"), std::nullopt, NamedRoom("rm_c")});
  EXPECT_EQ(Room_Count(), 3);
  EXPECT_EQ(Room_CountUsed(), 2);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_EQ(Room_Data(1), nullptr);
  EXPECT_STREQ(Room_Name(1), "<undefined>");
  // The placeholder text is not the name of any room, so a lookup by it must not find the empty
  // slot.
  EXPECT_EQ(Room_Find("<undefined>"), -1);
  EXPECT_EQ(Room_Find("rm_c"), 2);
  for (int32_t bad : {-1, 3, 1000}) {
    EXPECT_FALSE(Room_Exists(bad));
    EXPECT_EQ(Room_Data(bad), nullptr);
    EXPECT_STREQ(Room_Name(bad), "<undefined>");
  }
}

TEST_F(RoomTableTest, FindIsExactAndAnswersTheLowestIndex) {
  LoadRooms({NamedRoom("rm_x"), NamedRoom("rm_dup"), NamedRoom("rm_dup")});
  // Two rooms have this name, and the lower index is returned.
  EXPECT_EQ(Room_Find("rm_dup"), 1);
  EXPECT_EQ(Room_Find("RM_DUP"), -1);
  EXPECT_EQ(Room_Find("rm_du"), -1);
  EXPECT_EQ(Room_Find(nullptr), -1);
}

TEST_F(RoomTableTest, RoomsAddedAtRunTimeContinueTheTableAndStayOutOfTheOrder) {
  LoadRooms({NamedRoom("r0"), NamedRoom("r1"), NamedRoom("r2"), NamedRoom("r3"), NamedRoom("r4")}, {0, 1, 2, 3, 4});
  EXPECT_EQ(Room_Add(), 5);
  const int32_t second = Room_Add();
  EXPECT_EQ(second, 6);
  // The name of a new room is made from its index in the table, here 6.
  EXPECT_STREQ(Room_Name(6), "__newroom6");
  EXPECT_EQ(Room_Find("__newroom6"), 6);
  EXPECT_EQ(Room_Count(), 7);
  EXPECT_EQ(Room_CountUsed(), 7);
  // Rooms added at run time are not in the order, which keeps its five entries, so they have no
  // neighbours and the last ordered room gains none.
  EXPECT_EQ(Room_Next(6), -1);
  EXPECT_EQ(Room_Previous(6), -1);
  EXPECT_EQ(Room_Order().size(), 5u);

  CRoom* r = Room_Data(6);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->m_pEntry, nullptr);
  int32_t speed;
  // The entry of a new room is made in the file's layout, with the speed 16 bytes in. It is copied
  // out because a byte pointer promises no alignment for an int32.
  std::memcpy(&speed, r->m_pEntry + 16, 4);
  EXPECT_EQ(speed, 30);
  ASSERT_TRUE(r->m_instanceRecords);
  EXPECT_TRUE(r->m_instanceRecords->empty());
  ASSERT_TRUE(r->m_tileRecords);
  EXPECT_TRUE(r->m_tileRecords->empty());
}

TEST_F(RoomTableTest, NextAndPreviousFollowTheOrder) {
  // The order leaves out room 1, so that room has no neighbours although its index lies between 0
  // and 2.
  LoadRooms({NamedRoom("a"), NamedRoom("b"), NamedRoom("c"), NamedRoom("d")}, {2, 0, 3});
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Last(), 3);
  struct Case {
    int32_t room, next, previous;
  } cases[] = {{2, 0, -1}, {0, 3, 2}, {3, -1, 0}, {1, -1, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(Room_Next(c.room), c.next);
    EXPECT_EQ(Room_Previous(c.room), c.previous);
  }
}

TEST_F(RoomTableTest, AnOrderOfOneRoomHasNoNextOrPrevious) {
  LoadRooms({NamedRoom("a")}, {0});
  EXPECT_EQ(Room_First(), 0);
  EXPECT_EQ(Room_Last(), 0);
  EXPECT_EQ(Room_Next(0), -1);
  EXPECT_EQ(Room_Previous(0), -1);
}

TEST_F(RoomTableTest, TheOrderIsReadAtTheOffsetOfTheHeaderVersion) {
  struct Case {
    int v;
    uint32_t at;
  } cases[] = {{7, 36}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128}, {17, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    RoomTestFile f;
    f.Build({NamedRoom("a"), NamedRoom("b"), NamedRoom("c")}, c.v, false, {1, 2, 0});
    const uint32_t header = f.HeaderAt();
    EXPECT_EQ(f.U32(header + c.at), 3u);
    ASSERT_TRUE(GameData_ReadGEN8(f.bytes.data() + header, f.U32(header - 4)));
    EXPECT_EQ(Room_Order(), (std::vector<int32_t>{1, 2, 0}));
  }
}

TEST_F(RoomTableTest, HeaderSetsTheIdCounters) {
  RoomTestFile f;
  f.Build({NamedRoom("a")}, 17, false, {0});
  const uint32_t header = f.HeaderAt();
  // The last instance id is 12 bytes into the header and the last tile id 16. New ids continue
  // from these counters.
  f.Patch(header + 12, 100005);
  f.Patch(header + 16, 10000042);
  ASSERT_TRUE(GameData_ReadGEN8(f.bytes.data() + header, f.U32(header - 4)));
  EXPECT_EQ(g_LastInstanceId, 100005);
  EXPECT_EQ(g_LastTileId, 10000042);
}

TEST_F(RoomTableTest, DuplicateCopiesTheRoomWithRecordsOfItsOwn) {
  RoomDef src = NamedRoom("rm_src");
  src.width = 800;
  src.speed = 45;
  src.caption = "cap";
  datafile::RoomInstanceDef inst;
  inst.objectIndex = 0;
  inst.id = 100001;
  src.instances = {inst};
  RoomDef noTiles = NamedRoom("rm_notiles");
  noTiles.noTileList = true;
  LoadRooms({src, noTiles});

  const int32_t dup = Room_Duplicate(0);
  EXPECT_EQ(dup, 2);
  EXPECT_STREQ(Room_Name(dup), "__newroom2");
  CRoom* d = Room_Data(dup);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->m_ownsData);
  EXPECT_EQ(d->m_width, 800);
  EXPECT_STREQ(d->m_caption, "cap");
  // The caption is equal text in storage of its own, so it does not depend on the source room.
  EXPECT_NE(d->m_caption, Room_Data(0)->m_caption);
  int32_t speed;
  std::memcpy(&speed, d->m_pEntry + 16, 4);
  EXPECT_EQ(speed, 45);
  ASSERT_TRUE(d->m_instanceRecords);
  EXPECT_NE(d->m_instanceRecords, Room_Data(0)->m_instanceRecords);
  EXPECT_EQ(d->m_instanceRecords->size(), 1u);
  // The records are copied but no instance is made from them.
  EXPECT_EQ(d->m_Active.count, 0);  // nothing built

  // The source has no tile list at all, and the copy must keep it absent and not turn it into an
  // empty one.
  const int32_t dup2 = Room_Duplicate(1);
  EXPECT_FALSE(Room_Data(dup2)->m_tileRecords);
  EXPECT_EQ(Room_Duplicate(-1), -1);
  EXPECT_EQ(Room_Duplicate(99), -1);
}

TEST_F(RoomTableTest, AssignReplacesTheTargetWithARoomBuiltFromTheSource) {
  RoomDef src = NamedRoom("rm_src");
  src.width = 333;
  LoadRooms({src, NamedRoom("rm_target"), std::nullopt});
  EXPECT_TRUE(Room_Assign(1, 0));
  EXPECT_EQ(Room_Data(1)->m_width, 333);
  // The name belongs to the slot, so it stays while the contents change.
  EXPECT_STREQ(Room_Name(1), "rm_target");
  // The target points at the source's entry without owning it, so clearing the target must not
  // free that memory.
  EXPECT_FALSE(Room_Data(1)->m_ownsData);
  EXPECT_EQ(Room_Data(1)->m_pEntry, Room_Data(0)->m_pEntry);
  // An empty slot as target or as source, or an index out of range, makes the call fail.
  EXPECT_FALSE(Room_Assign(2, 0));
  EXPECT_FALSE(Room_Assign(1, 2));
  EXPECT_FALSE(Room_Assign(-1, 0));
  // Assigning a room made at run time onto itself keeps its entry alive.
  const int32_t added = Room_Add();
  // This room owns its entry. Freeing the target's data before reading the source would destroy
  // the entry here, because both are the same room; the speed read below shows it is intact.
  EXPECT_TRUE(Room_Assign(added, added));
  int32_t speed;
  std::memcpy(&speed, Room_Data(added)->m_pEntry + 16, 4);
  EXPECT_EQ(speed, 30);
}

TEST_F(RoomTableTest, InitResetsTheDisplayDefaults) {
  // Changed first so that the checks prove a reset by Room_Init and not just the values SetUp
  // left.
  g_RoomDisplay.guiWidth = 100;
  g_RoomDisplay.portScaleX = 3;
  Room_Init();
  EXPECT_EQ(g_RoomDisplay.guiWidth, -1);
  EXPECT_EQ(g_RoomDisplay.guiHeight, -1);
  EXPECT_EQ(g_RoomDisplay.portScaleX, 1.0f);
  EXPECT_EQ(g_RoomDisplay.guiMaximiseOffsetX, 2147483648.0f);
  EXPECT_EQ(Room_Count(), 0);
}

}  // namespace
