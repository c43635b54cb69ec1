// The debugger's instance record and paused-state block over a room with an
// instance: the path and timeline fields without their state, the flagged
// blocks with their flags clear, and the game structure reply.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Run/Run_Main.h"
#include "Platform/EngineSettings.h"
#include "support/InstanceFixture.h"

namespace {

class DebugWritersTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Debug_Shutdown();
    AddObject(0, "a");
    Link();
  }
  void TearDown() override {
    Debug_Shutdown();
    g_LayerMode = false;
    InstanceFixture::TearDown();
  }
  static std::vector<uint8_t> Send(uint32_t command, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> p;
    DebugWriter w(&p);
    w.U32(DEBUG_TAG);
    w.U32(44);
    w.U32(0);
    w.U32(command);
    for (uint32_t v : words) w.U32(v);
    w.Patch(8, uint32_t(p.size()));
    std::vector<uint8_t> reply;
    ProcessDebugPacket(p.data(), int32_t(p.size()), &reply);
    return reply;
  }
};

TEST_F(DebugWritersTest, AnInstanceWithoutPathOrTimelineState) {
  CInstance* inst = Command_InstanceCreateDepth(0, 3, 4, 9, nullptr);
  ASSERT_NE(inst, nullptr);
  const std::vector<uint8_t> reply = Send(7, {2, uint32_t(inst->m_id), 5});
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(12);
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.S32(), inst->m_id);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.S32(), inst->m_id);
  EXPECT_EQ(r.S32(), 0);  // object
  float f;
  uint32_t x = r.U32();
  std::memcpy(&f, &x, 4);
  EXPECT_EQ(f, 3.0f);
  r.Skip(10 * 4 + 4 + 4 * 4 + 4 + 4 * 3 + 12 * 4);  // to path_index (field 35)
  EXPECT_EQ(r.S32(), -1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.U32(), 0u) << k;  // path fields 36-41
  r.Skip(2 * 4 + 4 + 4 + 4 + 4 + 4 + 4 * 4 + 4 * 4 + 18 * 4);  // to timeline_index (field 75)
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.U32(), 0u);
  for (int k = 0; k < 2; ++k) {
    x = r.U32();
    std::memcpy(&f, &x, 4);
    EXPECT_EQ(f, -1.0f);
  }
  EXPECT_EQ(r.U32(), 0u);  // timeline_loop
  r.U32();                 // instance variables (none set)
  // The second id names no instance.
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Left(), 0);
  EXPECT_FALSE(r.Short());
}

TEST_F(DebugWritersTest, PausedStateWithEveryFlagClear) {
  Command_InstanceCreateDepth(0, 1, 1, 0, nullptr);
  // Running: the paused word, then globals, data-structure counts and the
  // instance list.
  std::vector<uint8_t> reply = Send(11, {0});
  ASSERT_EQ(reply.size(), 12u + 4 + 4 + 6 * 4 + 4);
  g_DebuggerPaused = 1;
  reply = Send(11, {0});
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(12);
  EXPECT_EQ(r.U32(), 1u);
  r.U32();                               // memory
  EXPECT_EQ(r.U64(), 0u);                // reserved
  EXPECT_EQ(r.U64(), ~uint64_t(0));      // no script runs
  EXPECT_EQ(r.U32(), 0u);                // globals
  EXPECT_EQ(r.CountString(), "");        // console text
  r.Skip(6 * 4);                         // data-structure counts
  EXPECT_EQ(r.U32(), 0u);                // instance list (flag 1 clear)
  EXPECT_EQ(r.U32(), 0u);                // draw state
  EXPECT_EQ(r.U32(), 0u);                // surfaces
  EXPECT_EQ(r.CountString(), "");        // no error published
  EXPECT_EQ(r.Left(), 0);
  // The draw-state block: 38, the render states, colour, alpha and 3D.
  EXPECT_EQ(Send(11, {2}).size(), reply.size() + 39 * 4 - 4);
  g_DebuggerPaused = 0;
  // With flag 1 the running instance list names it.
  reply = Send(11, {1});
  DebugReader list(reply.data(), int32_t(reply.size()));
  list.Skip(12 + 4 + 4 + 24);
  EXPECT_EQ(list.U32(), 1u);
}

TEST_F(DebugWritersTest, GameDataSectionsComeInOrder) {
  const std::vector<uint8_t> reply = Send(2, {});
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(4);
  EXPECT_EQ(r.U32(), reply.size());
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 0x5645525Fu);
  EXPECT_EQ(r.U32(), 12u);
  r.U32();
  EXPECT_EQ(r.U32(), 0x434F4445u);
  const uint32_t codes = r.U32();
  for (uint32_t i = 0; i < codes; ++i) {
    r.U32();
    r.CountString();
  }
  EXPECT_EQ(r.U32(), 0x4F424A5Fu);
  const uint32_t objects = r.U32();
  ASSERT_GE(objects, 1u);
  EXPECT_EQ(r.U32(), 0u);  // object index
  r.Skip(5 * 4);
  EXPECT_EQ(r.CountString(), "a");
  for (int type = 0; type < 15; ++type) EXPECT_EQ(r.U32(), 0u) << type;  // no events
  EXPECT_FALSE(r.Short());
}

}  // namespace
