#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Files/Instance/Instance.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "support/AssetFixture.h"
#include "support/InstanceFixture.h"

namespace {

class InstanceTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "o");
    Link();
  }
  CInstance* Make() { return Command_InstanceCreate(0, 10, 20); }
};

TEST_F(InstanceTest, DirectionIsReducedIntoZeroTo360) {
  struct Case {
    float in, want;
  };
  const Case cases[] = {{-90, 270}, {720, 0}, {450, 90}, {-450, 270}, {359.5f, 359.5f}, {-360, 0}};
  CInstance* inst = Make();
  for (const Case& c : cases) {
    inst->SetDirection(c.in);
    EXPECT_EQ(inst->m_direction, c.want) << c.in;
  }
}

TEST_F(InstanceTest, SpeedAndDirectionKeepTheComponentsInStep) {
  CInstance* inst = Make();
  inst->SetSpeed(2);
  inst->SetDirection(90);
  EXPECT_EQ(inst->m_hspeed, 0.0f);  // cos(90 degrees) snaps to 0
  EXPECT_EQ(inst->m_vspeed, -2.0f);  // up is negative y
  inst->SetHSpeed(-3);
  inst->SetVSpeed(0);
  EXPECT_EQ(inst->m_direction, 180.0f);
  EXPECT_EQ(inst->m_speed, 3.0f);
  inst->SetVSpeed(4);
  EXPECT_EQ(inst->m_speed, 5.0f);
}

TEST_F(InstanceTest, AlarmsOutsideTheTwelveAreIgnored) {
  CInstance* inst = Make();
  inst->SetAlarm(12, 5);
  inst->SetAlarm(-1, 5);
  inst->SetAlarm(11, 7);
  EXPECT_EQ(inst->GetAlarm(12), -1);
  EXPECT_EQ(inst->GetAlarm(-1), -1);
  EXPECT_EQ(inst->GetAlarm(11), 7);
  for (int i = 0; i < 11; i++) EXPECT_EQ(inst->GetAlarm(i), -1);
}

TEST_F(InstanceTest, ScaleSettersMarkTheBoxOnlyOnChangeAndTrackPlainDraw) {
  CInstance* inst = Make();
  inst->m_instFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  inst->SetImageXScale(1.0f);
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
  inst->SetImageXScale(2.0f);
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  inst->SetImageXScale(1.0f);
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  inst->SetImageAngle(45);
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_PLAIN_DRAW);
  inst->m_instFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  inst->SetPosition(10, 20);
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
  inst->SetPosition(11, 20);
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY);
}

TEST_F(InstanceTest, SpriteWithFewerFramesResetsImageIndex) {
  SpriteFixture_Set(1, 10);
  SpriteFixture_Set(2, 3);
  CInstance* inst = Make();
  inst->SetSpriteIndex(1);
  inst->SetImageIndex(5.5f);
  inst->SetSpriteIndex(2);
  EXPECT_EQ(inst->m_imageIndex, 0.0f);
  inst->SetImageIndex(2.9f);
  inst->SetSpriteIndex(1);
  EXPECT_EQ(inst->m_imageIndex, 2.9f);
  EXPECT_EQ(inst->GetImageNumber(), 10);
}

TEST_F(InstanceTest, RoomListIsDepthSortedWithInsertionOrderForTies) {
  const int depths[] = {5, 0, 5, -3, 5, 0};
  std::vector<int32_t> ids;
  for (int d : depths) ids.push_back(Command_InstanceCreateDepth(0, 0, 0, d, nullptr)->m_id);
  std::vector<int32_t> order;
  for (CInstance* i = m_room->m_Active.first; i; i = i->m_pNext) order.push_back(i->m_id);
  const std::vector<int32_t> want = {ids[3], ids[1], ids[5], ids[0], ids[2], ids[4]};
  EXPECT_EQ(order, want);
  // The back links agree.
  std::vector<int32_t> back;
  for (CInstance* i = m_room->m_Active.last; i; i = i->m_pPrev) back.insert(back.begin(), i->m_id);
  EXPECT_EQ(back, want);
  EXPECT_EQ(m_room->m_Active.count, 6);
}

// Large lists insert through an index of depth runs: the order must stay the
// one a walk from the last instance gives, through inserts and removals.
TEST_F(InstanceTest, LargeRoomListKeepsTheWalkOrder) {
  std::vector<std::unique_ptr<CInstance>> pool;
  RoomInstanceList list;
  std::vector<CInstance*> model;
  auto modelInsert = [&](CInstance* inst) {
    size_t at = model.size();
    while (at > 0 && inst->m_depth < model[at - 1]->m_depth) at--;
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), inst);
  };
  uint32_t seed = 12345;
  auto next = [&]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int step = 0; step < 3000; step++) {
    if (model.size() > 40 && next() % 3 == 0) {
      CInstance* victim = model[next() % model.size()];
      InstanceList_Remove(&list, victim);
      model.erase(std::find(model.begin(), model.end(), victim));
      continue;
    }
    pool.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 900000 + step, 77, false));
    CInstance* inst = pool.back().get();
    inst->m_depth = static_cast<float>(static_cast<int>(next() % 9) - 4);
    if (step == 1500) inst->m_depth = -0.0f;
    InstanceList_InsertSorted(&list, inst);
    modelInsert(inst);
  }
  std::vector<CInstance*> order;
  for (CInstance* i = list.first; i; i = i->m_pNext) order.push_back(i);
  EXPECT_EQ(order, model);
  EXPECT_EQ(list.count, static_cast<int32_t>(model.size()));
  EXPECT_NE(list.runs, nullptr);
  // Unlink before the instances go.
  while (list.first) InstanceList_Remove(&list, list.first);
}

// Shutdown frees the object types before the last instances go.
TEST_F(InstanceTest, InstancesMayOutliveTheirObjectTypes) {
  AddObject(1, "child", 0);
  Link();
  Make();
  Command_InstanceCreate(1, 0, 0);
  ObjectRegistry_Free();
  g_RunRoom = nullptr;
  delete m_room;  // under the sanitizers: no use of a freed object type
  m_room = nullptr;
  ObjectRegistry_Init();
}

TEST_F(InstanceTest, IdTableAndCreationStamp) {
  g_EventStepCounter = 41;
  CInstance* a = Make();
  g_EventStepCounter = 42;
  CInstance* b = Make();
  EXPECT_EQ(a->m_id, 100000);
  EXPECT_EQ(b->m_id, 100001);
  EXPECT_EQ(a->m_creationStamp, 41u);
  EXPECT_EQ(b->m_creationStamp, 42u);
  EXPECT_EQ(Instance_Find(100001), b);
  EXPECT_EQ(Instance_Find(-1), nullptr);
  EXPECT_EQ(Instance_Find(123), nullptr);
  Command_InstanceDestroy(b);
  EXPECT_EQ(Instance_Find(100001), b);  // destroyed instances wait for the room's compaction
  m_room->RemoveDeletedInstances();
  EXPECT_EQ(Instance_Find(100001), nullptr);
  EXPECT_EQ(g_DeletedCount, 0);
  EXPECT_EQ(Object_Get(0)->m_instances.count, 1);
}

// The instances on a list, walked forward; the walk back must agree.
std::vector<CInstance*> OnList(const ObjectInstanceList& list) {
  std::vector<CInstance*> forward, back;
  for (ObjectInstanceNode* n = list.head; n; n = n->next) forward.push_back(n->instance);
  for (ObjectInstanceNode* n = list.tail; n; n = n->prev) back.insert(back.begin(), n->instance);
  EXPECT_EQ(forward, back);
  EXPECT_EQ(int32_t(forward.size()), list.count);
  return forward;
}

// An instance stands on its object's own list and on the all-instances lists
// of the object and each ancestor (the nodes of its own object's lists are
// part of its record): changing object, changing back, being destroyed and
// a new instance taking a freed record keep every list whole and in order.
TEST_F(InstanceTest, ObjectListsFollowObjectChangesAndDestruction) {
  AddObject(1, "child", 0);
  AddObject(2, "grandchild", 1);
  AddObject(3, "apart");
  Link();
  using L = std::vector<CInstance*>;
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  CInstance* b = Command_InstanceCreate(2, 0, 0);
  CInstance* c = Command_InstanceCreate(1, 0, 0);
  CInstance* d = Command_InstanceCreate(2, 0, 0);
  struct Lists {
    L own[4], all[4];
  };
  auto expect = [&](const Lists& want, const char* step) {
    for (int o = 0; o < 4; o++) {
      EXPECT_EQ(OnList(Object_Get(o)->m_instances), want.own[o]) << step << ": own list of " << o;
      EXPECT_EQ(OnList(Object_Get(o)->m_instancesAll), want.all[o]) << step << ": all-list of " << o;
    }
  };
  expect({{L{a}, L{c}, L{b, d}, L{}}, {L{a, b, c, d}, L{b, c, d}, L{b, d}, L{}}}, "made");

  Command_InstanceChange(b, 3, false);
  Instance_ProcessDeferred();
  expect({{L{a}, L{c}, L{d}, L{b}}, {L{a, c, d}, L{c, d}, L{d}, L{b}}}, "b changed away");
  Command_InstanceChange(b, 2, false);
  Instance_ProcessDeferred();
  expect({{L{a}, L{c}, L{d, b}, L{}}, {L{a, c, d, b}, L{c, d, b}, L{d, b}, L{}}}, "b changed back");

  Command_InstanceDestroy(d);
  Command_InstanceDestroy(a);
  Instance_ProcessDeferred();
  m_room->RemoveDeletedInstances();
  expect({{L{}, L{c}, L{b}, L{}}, {L{c, b}, L{c, b}, L{b}, L{}}}, "a and d destroyed");
  CInstance* e = Command_InstanceCreate(2, 0, 0);
  CInstance* f = Command_InstanceCreate(0, 0, 0);
  expect({{L{f}, L{c}, L{b, e}, L{}}, {L{c, b, e, f}, L{c, b, e}, L{b, e}, L{}}}, "e and f made");
}

TEST_F(InstanceTest, CopyKeepsItsOwnPathStartPoint) {
  CInstance* src = Make();
  src->SetPathIndex(3);
  src->SetPathSpeed(2.5f);
  src->SetPathPosition(0.25f);
  src->SetPathStartX(100);
  src->SetPathStartY(200);
  CInstance copy(0, 0, 999999, 0, false);
  copy.SetPathStartX(7);
  copy.CopyFrom(src, false);
  ASSERT_NE(copy.m_pathState, nullptr);
  EXPECT_EQ(copy.m_pathState->pathIndex, 3);
  EXPECT_EQ(copy.m_pathState->pathSpeed, 2.5f);
  EXPECT_EQ(copy.m_pathState->pathPosition, 0.25f);
  EXPECT_EQ(copy.m_pathState->pathStartX, 7.0f);
  EXPECT_EQ(copy.m_pathState->pathStartY, 0.0f);
  EXPECT_EQ(copy.m_x, 10.0f);
  EXPECT_EQ(copy.m_id, src->m_id);
}

TEST_F(InstanceTest, PathPositionsAreClamped) {
  CInstance* inst = Make();
  inst->SetPathPosition(1.5f);
  inst->SetPathPositionPrevious(-0.5f);
  EXPECT_EQ(inst->m_pathState->pathPosition, 1.0f);
  EXPECT_EQ(inst->m_pathState->pathPositionPrevious, 0.0f);
}

TEST_F(InstanceTest, ObjectTakesSettingsAndUnknownObjectKeepsTheIndex) {
  CObject* o = AddObject(1, "solid");
  o->m_flags = OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT;
  o->m_depth = -7;
  o->m_maskIndex = 4;
  CInstance a(0, 0, 999990, 1, true);
  EXPECT_TRUE(a.m_instFlags & INSTANCE_FLAG_SOLID);
  EXPECT_TRUE(a.m_instFlags & INSTANCE_FLAG_PERSISTENT);
  EXPECT_FALSE(a.m_instFlags & INSTANCE_FLAG_VISIBLE);
  EXPECT_EQ(a.m_depth, -7.0f);
  EXPECT_EQ(a.m_maskIndex, 4);
  EXPECT_EQ(o->m_instances.count, 1);
  CInstance b(0, 0, 999991, 55, true);
  EXPECT_EQ(b.m_objectIndex, 55);
  EXPECT_EQ(b.m_pObject, nullptr);
  CInstance c(0, 0, 999992, -1, true);
  EXPECT_EQ(c.m_objectIndex, 0);
}

}  // namespace
