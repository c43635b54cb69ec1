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
#include "support/TestBuffers.h"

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

// The instances on a list, walked forward; the walk back must agree, and so
// must the packed places: the same instances in the same order, each word
// marked live exactly while its instance is, each named by the instance's own
// record of the list, and holes never more than half of a long list.
std::vector<CInstance*> OnList(const ObjectInstanceList& list) {
  std::vector<CInstance*> forward, back, packed;
  for (ObjectInstanceNode* n = list.head; n; n = n->next) forward.push_back(n->instance);
  for (ObjectInstanceNode* n = list.tail; n; n = n->prev) back.insert(back.begin(), n->instance);
  EXPECT_EQ(forward, back);
  EXPECT_EQ(int32_t(forward.size()), list.count);
  int32_t holes = 0;
  for (int32_t at = 0; at < list.packedUsed; at++) {
    const uintptr_t word = list.packed[at];
    if (!word) {
      holes++;
      continue;
    }
    auto* inst = reinterpret_cast<CInstance*>(word & ~OBJECT_LIST_LIVE);
    packed.push_back(inst);
    EXPECT_EQ((word & OBJECT_LIST_LIVE) != 0, inst->IsLive()) << "place " << at;
    int32_t named = 0;
    for (uint32_t i = 0; i < inst->m_objectNodes.size(); i++)
      named += inst->m_objectNodes[i].list == &list && inst->m_objectNodes[i].packedAt == at;
    EXPECT_EQ(named, 1) << "place " << at;
  }
  EXPECT_EQ(packed, forward);
  EXPECT_EQ(holes, list.packedHoles);
  if (list.packedUsed > 64) {
    EXPECT_LE(holes * 2, list.packedUsed);
  }
  return forward;
}

// A long list loses instances in many patterns (the front, the back taken
// from the end, every third, all but a few, a scattered half): what is left
// keeps its order, and deactivating, destroying and making instances
// afterwards reach the right places.
TEST_F(InstanceTest, PackedPlacesFollowRemovalsInAnyPattern) {
  AddObject(1, "child", 0);
  Link();
  struct Case {
    const char* name;
    bool (*takeOut)(int i);
    bool fromTheEnd;
  };
  const Case cases[] = {
      {"the first half", [](int i) { return i < 150; }, false},
      {"the last half, from the end", [](int i) { return i >= 150; }, true},
      {"every third", [](int i) { return i % 3 == 0; }, false},
      {"all but every seventh", [](int i) { return i % 7 != 0; }, false},
      {"a scattered half, from the end", [](int i) { return (i * 37) % 11 < 6; }, true},
  };
  auto check = [](const std::vector<CInstance*>& all, const std::vector<CInstance*>& own0,
                  const std::vector<CInstance*>& own1, const char* name, const char* step) {
    EXPECT_EQ(OnList(Object_Get(0)->m_instancesAll), all) << name << ", " << step;
    EXPECT_EQ(OnList(Object_Get(0)->m_instances), own0) << name << ", " << step;
    EXPECT_EQ(OnList(Object_Get(1)->m_instancesAll), own1) << name << ", " << step;
  };
  for (const Case& c : cases) {
    std::vector<CInstance*> made;
    for (int i = 0; i < 300; i++) made.push_back(Command_InstanceCreate(i % 4 == 1 ? 1 : 0, 0, 0));
    std::vector<int> order;
    for (int i = 0; i < 300; i++)
      if (c.takeOut(i)) order.push_back(i);
    if (c.fromTheEnd) std::reverse(order.begin(), order.end());
    for (int i : order) Command_InstanceDestroy(made[size_t(i)]);
    Instance_ProcessDeferred();
    m_room->RemoveDeletedInstances();

    std::vector<CInstance*> all, own0, own1;
    for (int i = 0; i < 300; i++) {
      if (c.takeOut(i)) continue;
      all.push_back(made[size_t(i)]);
      (i % 4 == 1 ? own1 : own0).push_back(made[size_t(i)]);
    }
    check(all, own0, own1, c.name, "taken out");

    // Some deactivated (still on the lists until the list update), one destroyed, one made.
    for (size_t k = 0; k < all.size(); k += 5) all[k]->SetDeactivated(true);
    check(all, own0, own1, c.name, "deactivated");
    for (size_t k = 0; k < all.size(); k += 5) all[k]->SetDeactivated(false);
    CInstance* last = all.back();
    Command_InstanceDestroy(last);
    check(all, own0, own1, c.name, "one destroyed");
    CInstance* fresh = Command_InstanceCreate(1, 0, 0);
    Instance_ProcessDeferred();
    m_room->RemoveDeletedInstances();
    all.pop_back();
    for (auto* list : {&own0, &own1})
      if (!list->empty() && list->back() == last) list->pop_back();
    all.push_back(fresh);
    own1.push_back(fresh);
    check(all, own0, own1, c.name, "one destroyed and one made");

    for (CInstance* inst : all) Command_InstanceDestroy(inst);
    Instance_ProcessDeferred();
    m_room->RemoveDeletedInstances();
    check({}, {}, {}, c.name, "all destroyed");
    EXPECT_EQ(Object_Get(0)->m_instancesAll.packedUsed, 0) << c.name;
  }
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

// A saved record read back into an instance, and a copy of an instance, take
// whether it is deactivated from the record or the source (a deactivated
// record leaves the object's lists, a live one joins them); the packed places
// of the lists follow.
TEST_F(InstanceTest, SavedRecordsAndCopiesCarryWhetherTheInstanceIsLive) {
  CInstance* a = Make();
  CInstance* b = Make();
  GrowBuffer awake, asleep;
  a->Serialise(&awake);
  b->SetDeactivated(true);
  b->Serialise(&asleep);
  Command_InstanceDestroy(b);
  Instance_ProcessDeferred();
  m_room->RemoveDeletedInstances();
  const std::vector<uint8_t> asleepBytes = asleep.Bytes(), awakeBytes = awake.Bytes();

  ReadBuffer in(asleepBytes.data(), asleepBytes.size());
  ASSERT_TRUE(a->Deserialise(&in, true));
  EXPECT_FALSE(a->IsLive());
  EXPECT_EQ(OnList(Object_Get(0)->m_instancesAll), std::vector<CInstance*>{});
  CInstance* copy = Instance_Find(Instance_Copy(a, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsLive());
  EXPECT_EQ(OnList(Object_Get(0)->m_instancesAll), std::vector<CInstance*>{copy});

  ReadBuffer back(awakeBytes.data(), awakeBytes.size());
  ASSERT_TRUE(a->Deserialise(&back, true));
  EXPECT_TRUE(a->IsLive());
  EXPECT_EQ(OnList(Object_Get(0)->m_instancesAll), (std::vector<CInstance*>{copy, a}));
  EXPECT_EQ(OnList(Object_Get(0)->m_instances), (std::vector<CInstance*>{copy, a}));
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
