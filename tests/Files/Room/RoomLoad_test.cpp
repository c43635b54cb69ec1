// The ROOM chunk and the room order through the loader's passes.
#include <gtest/gtest.h>

#include <memory>

#include "Files/Code/Code.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/DataFile_Support.h"
#include "tools/datafile/RoomChunk.h"

namespace {

using datafile::DataFileWriter;
using datafile::RoomDef;

class RoomLoadTest : public datafile_test::GameDataTest {
 protected:
  void TearDown() override {
    // Rooms point at code entries through their creation code, so the rooms are dropped before the
    // entries are freed.
    Room_Clear();
    Code_Free();
    GameDataTest::TearDown();
  }
  // Takes the room by value because it is renamed and added again: slot 0 is the caller's room,
  // slot 1 is empty and slot 2 is rm_second.
  std::vector<uint8_t> Build(int v, const std::vector<uint32_t>& order, RoomDef room) {
    DataFileWriter w;
    datafile::HeaderInfo h;
    h.bytecodeVersion = static_cast<uint8_t>(v);
    h.major = 1;
    h.roomOrder = order;
    h.lastInstanceId = 100005;
    w.Header(h);
    auto& rooms = w.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
    rooms.Add(room);
    rooms.AddEmpty();
    room.name = "rm_second";
    rooms.Add(room);
    return w.Build();
  }
};

TEST_F(RoomLoadTest, TheFullPassFillsTheTableAndTheOrder) {
  RoomDef r;
  r.name = "rm_first";
  r.width = 320;
  // The order starts at slot 2 and skips the empty slot 1. Room_Count includes that slot and gives
  // 3, while Room_CountUsed gives 2.
  ASSERT_TRUE(Load(Build(13, {2, 0}, r))) << loader.text;
  EXPECT_EQ(Room_Count(), 3);
  EXPECT_EQ(Room_CountUsed(), 2);
  EXPECT_EQ(Room_Find("rm_second"), 2);
  EXPECT_EQ(Room_Data(0)->m_width, 320);
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Next(2), 0);
  EXPECT_EQ(g_LastInstanceId, 100005);
}

TEST_F(RoomLoadTest, ABadRoomEntryFailsTheLoad) {
  RoomDef r;
  r.name = "rm_first";
  datafile::RoomViewDef v;
  // Nine views is one more than the limit of 8 that the message names.
  r.views.assign(9, v);
  EXPECT_FALSE(Load(Build(17, {0}, r)));
  // The three logs are joined so that the check holds whichever of them receives the message.
  const std::string logged = release.text + loader.text + debug.text;
  EXPECT_NE(logged.find("Error loading game data: ROOM: room rm_first lists 9 views (at most 8)"), std::string::npos)
      << logged;
}

}  // namespace
