// The saved-game record of an instance: its byte layout, a round trip with
// the path block and instance variables, the count mismatch warning and
// damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TestBuffers.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Instance/Instance_Command.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"

namespace {

int32_t S32At(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}
float F32At(const std::vector<uint8_t>& bytes, size_t offset) {
  float v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

class MotionSaveTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    AddObject(1, "b");
    Link();
  }
  void TearDown() override {
    InstanceFixture::TearDown();
    Code_Variable_ResetForTests();
  }
  // The game's instance variables: n names with the ids the loader gives the
  // variable chunk's names (100000 + i).
  static void GameVariables(int n) {
    Code_Variable_ResetForTests();
    for (int i = 0; i < n; ++i) Code_Variable_Add(("v" + std::to_string(i)).c_str(), VARIABLE_KIND_SELF, i);
  }
  // A loaded game replaces the room's instances; here the saved one moves
  // to a fresh id so that the loaded copy can take its id.
  void Retire(CInstance* inst) {
    Instance_Unregister(inst);
    inst->m_id = ++g_LastInstanceId;
    Instance_Register(inst);
  }
};

// 45 four-byte fields without a path block, and the variable count.
constexpr size_t kRecordWithoutPath = 46 * 4;
constexpr size_t kPathFlagOffset = 43 * 4;

TEST_F(MotionSaveTest, LayoutWithoutPathWritesASingleZero) {
  GameVariables(0);
  CInstance* inst = m_room->CreateInstance(12.5f, -3, 0);
  inst->m_layerId = 77;
  inst->SetAlarm(0, 5);
  inst->SetAlarm(11, 9);
  inst->m_depth = -20;
  inst->m_instFlags |= INSTANCE_FLAG_PERSISTENT;
  GrowBuffer b;
  inst->Serialise(&b);
  Retire(inst);
  const std::vector<uint8_t> bytes = b.Bytes();
  // The names the engine made itself (the instances' "toString") have ids
  // too: each id's value is written, here unset (its kind alone).
  const int32_t names = Code_Variable_IdCount();
  ASSERT_EQ(bytes.size(), kRecordWithoutPath + 4 * size_t(names));
  EXPECT_EQ(S32At(bytes, 0), INSTANCE_ID_FIRST);
  EXPECT_EQ(S32At(bytes, 8), 0);                     // object index
  EXPECT_EQ(F32At(bytes, 48), -20.0f);               // depth
  EXPECT_EQ(F32At(bytes, 52), 12.5f);                // x
  EXPECT_EQ(F32At(bytes, 56), -3.0f);                // y
  EXPECT_EQ(S32At(bytes, 120), 1);                   // persistent
  EXPECT_EQ(S32At(bytes, 124), 5);                   // alarm 0
  EXPECT_EQ(S32At(bytes, 124 + 11 * 4), 9);          // alarm 11
  EXPECT_EQ(S32At(bytes, kPathFlagOffset), 0);       // no path block
  EXPECT_EQ(S32At(bytes, kPathFlagOffset + 4), 77);  // layer id
  EXPECT_EQ(S32At(bytes, kPathFlagOffset + 8), names);  // the game's own names: none
  // The bounding box was brought up to date before writing.
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);

  // Reading it back makes no path record.
  CInstance* copy = m_room->CreateInstance(0, 0, 1);
  ReadBuffer in(bytes.data(), bytes.size());
  ASSERT_TRUE(copy->Deserialise(&in, false));
  EXPECT_EQ(copy->m_pathState, nullptr);
  EXPECT_EQ(copy->m_x, 12.5f);
  EXPECT_EQ(copy->m_layerId, 77);
  EXPECT_EQ(in.BytesLeft(), 0);
}

TEST_F(MotionSaveTest, RoundTripWithPathAndVariables) {
  GameVariables(2);
  CInstance* inst = m_room->CreateInstance(40, 50, 0);
  RValue_SetReal(inst->FindOrAllocSlot(100000), 7.25);
  RValue_SetString(inst->FindOrAllocSlot(100001), "hello");
  inst->m_hspeed = 1.5f;
  inst->m_vspeed = -2;
  inst->m_gravity = 0.25f;
  inst->m_imageBlend = 0xFF00FF;
  inst->m_instFlags |= INSTANCE_FLAG_SOLID;
  PathAndTimelineState* p = inst->GetPathState();
  p->pathIndex = 3;
  p->pathPosition = 0.5f;
  p->pathSpeed = -4;
  p->pathEndAction = 2;
  p->pathStartX = 11;
  p->timelineIndex = 6;
  p->timelineSpeed = 2;
  GrowBuffer b;
  inst->Serialise(&b);
  EXPECT_EQ(S32At(b.Bytes(), kPathFlagOffset), 1);
  EXPECT_EQ(S32At(b.Bytes(), kPathFlagOffset + 4), 3);              // path index
  EXPECT_EQ(S32At(b.Bytes(), kPathFlagOffset + 14 * 4), -1);        // layer id after 13 path fields
  // The variable count: the two, and the names the engine made itself.
  EXPECT_EQ(S32At(b.Bytes(), kPathFlagOffset + 15 * 4), Code_Variable_IdCount());
  const int32_t savedId = inst->m_id;
  Retire(inst);

  CInstance* copy = m_room->CreateInstance(0, 0, 1);
  copy->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
  ReadBuffer in(b.Bytes().data(), b.Bytes().size());
  ASSERT_TRUE(copy->Deserialise(&in, true));
  EXPECT_EQ(copy->m_id, savedId);
  EXPECT_EQ(Instance_Find(savedId), copy);
  EXPECT_EQ(copy->m_objectIndex, 0);
  EXPECT_EQ(copy->m_x, 40.0f);
  EXPECT_EQ(copy->m_hspeed, 1.5f);
  EXPECT_EQ(copy->m_vspeed, -2.0f);
  EXPECT_EQ(copy->m_gravity, 0.25f);
  EXPECT_EQ(copy->m_imageBlend, 0xFF00FFu);
  EXPECT_EQ(copy->m_bboxLeft, inst->m_bboxLeft);
  EXPECT_TRUE(copy->m_instFlags & INSTANCE_FLAG_SOLID);
  EXPECT_TRUE(copy->m_instFlags & INSTANCE_FLAG_ON_LAYER);  // kept, not taken from the record
  EXPECT_EQ(copy->m_knownFrameCount, -1.0f);
  ASSERT_NE(copy->m_pathState, nullptr);
  EXPECT_EQ(copy->m_pathState->pathIndex, 3);
  EXPECT_EQ(copy->m_pathState->pathPosition, 0.5f);
  EXPECT_EQ(copy->m_pathState->pathSpeed, -4.0f);
  EXPECT_EQ(copy->m_pathState->pathEndAction, 2);
  EXPECT_EQ(copy->m_pathState->pathStartX, 11.0f);
  EXPECT_EQ(copy->m_pathState->timelineIndex, 6);
  EXPECT_EQ(copy->m_pathState->timelineSpeed, 2.0f);
  EXPECT_EQ(copy->FindSlot(100000)->val, 7.25);
  EXPECT_STREQ(RValue_GetString(copy->FindSlot(100001)), "hello");
  EXPECT_EQ(in.BytesLeft(), 0);
}

TEST_F(MotionSaveTest, VariableCountMismatchWarnsAndStillReads) {
  GameVariables(1);
  CInstance* inst = m_room->CreateInstance(0, 0, 0);
  RValue_SetReal(inst->FindOrAllocSlot(100000), 3);
  GrowBuffer b;
  inst->Serialise(&b);
  Retire(inst);

  // More names than the save held (the engine's own made with the first
  // instance count in both).
  GameVariables(3);
  CInstance* copy = m_room->CreateInstance(0, 0, 0);
  CaptureConsole console(&g_ReleaseConsole);
  ReadBuffer in(b.Bytes().data(), b.Bytes().size());
  ASSERT_TRUE(copy->Deserialise(&in, false));
  EXPECT_NE(console.text.find("WARNING! game_load variable mismatch - unpredictable results!"), std::string::npos);
  EXPECT_EQ(copy->FindSlot(100000)->val, 3.0);

  // Matching counts say nothing.
  console.text.clear();
  GrowBuffer again;
  copy->Serialise(&again);
  ReadBuffer in2(again.Bytes().data(), again.Bytes().size());
  ASSERT_TRUE(copy->Deserialise(&in2, false));
  EXPECT_EQ(console.text, "");
}

TEST_F(MotionSaveTest, DamagedRecordsAreRefusedSafely) {
  GameVariables(1);
  CInstance* inst = m_room->CreateInstance(0, 0, 0);
  inst->GetPathState();
  RValue_SetReal(inst->FindOrAllocSlot(100000), 1);
  GrowBuffer b;
  inst->Serialise(&b);
  Retire(inst);
  const std::vector<uint8_t> whole = b.Bytes();
  // Every truncation of the fields up to the variable count fails without
  // reading past the end (a value cut short reads as the value reader's 0).
  CInstance* copy = m_room->CreateInstance(0, 0, 0);
  for (size_t n = 0; n + 12 < whole.size(); n += 4) {
    ReadBuffer in(whole.data(), n);
    EXPECT_FALSE(copy->Deserialise(&in, false)) << n;
  }
  // A variable count larger than the data left is refused.
  std::vector<uint8_t> bad = whole;
  const size_t countOffset = kPathFlagOffset + 15 * 4;  // after the path block and the layer id
  int32_t huge = 0x7FFFFFFF;
  ASSERT_EQ(S32At(bad, countOffset), Code_Variable_IdCount());
  std::memcpy(bad.data() + countOffset, &huge, 4);
  ReadBuffer in(bad.data(), bad.size());
  EXPECT_FALSE(copy->Deserialise(&in, false));
}

}  // namespace
