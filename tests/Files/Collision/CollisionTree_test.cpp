// The engine's use of the collision tree: which instances are in it, lazy
// updates, removal, query targets, rebuilds and solidity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CollisionFixture.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class CollisionTreeTest : public CollisionFixture {};

TEST_F(CollisionTreeTest, MembershipFollowsObjectAndInstanceFlags) {
  Obj(0, "plain");
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  Obj(2, "wall", OBJECT_FLAG_SOLID);
  CObject* off = Obj(3, "off", OBJECT_FLAG_COLLISIONS);
  off->m_flags &= ~OBJECT_FLAG_COLLISIONS_ENABLED;
  CInstance* plain = Make(0, 0, 0);
  CInstance* hit = Make(1, 100, 0);
  CInstance* wall = Make(2, 200, 0);
  CInstance* disabled = Make(3, 300, 0);
  EXPECT_FALSE(plain->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_TRUE(hit->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_TRUE(wall->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_FALSE(disabled->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_THAT(InTree(), UnorderedElementsAre(hit, wall));
  // The box was computed on creation.
  EXPECT_EQ(hit->m_bboxLeft, 84);
  EXPECT_EQ(hit->m_bboxRight, 115);
  // Only objects with collision events queue for the collision phase.
  EXPECT_TRUE(InstanceQueue_Contains(g_CollisionQueue, hit));
  EXPECT_FALSE(InstanceQueue_Contains(g_CollisionQueue, wall));
}

TEST_F(CollisionTreeTest, MovesReachTheTreeAtTheNextFlush) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  CInstance* a = Make(1, 100, 100);
  a->SetPosition(500, 100);
  EXPECT_TRUE(InstanceQueue_Contains(g_TreeUpdateQueue, a));
  EXPECT_THAT(InTree(84, 84, 115, 115), ElementsAre(a));
  CollisionTree_Flush();
  EXPECT_EQ(InstanceQueue_Count(g_TreeUpdateQueue), 0);
  EXPECT_TRUE(InTree(84, 84, 115, 115).empty());
  EXPECT_THAT(InTree(484, 84, 515, 115), ElementsAre(a));
  // Moving back and forth before a flush leaves one queue entry.
  a->SetPosition(600, 100);
  a->SetPosition(700, 100);
  EXPECT_EQ(InstanceQueue_Count(g_TreeUpdateQueue), 1);
}

// The tree holds the rectangle an instance was inserted with; a box
// recomputed since (without telling the tree) does not stop the removal.
TEST_F(CollisionTreeTest, RemovalAfterTheBoxChanged) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  std::vector<CInstance*> all;
  for (int i = 0; i < 40; i++) all.push_back(Make(1, static_cast<float>(i * 40), static_cast<float>((i % 5) * 40)));
  ASSERT_GE(g_CollisionTree->RootLevel(), 1);
  CInstance* moved = all[17];
  moved->SetPosition(5000, 5000);
  moved->ComputeBoundingBox(false);
  CollisionTree_RemoveInstance(moved);
  EXPECT_FALSE(moved->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_FALSE(InstanceQueue_Contains(g_TreeUpdateQueue, moved));
  EXPECT_FALSE(InstanceQueue_Contains(g_CollisionQueue, moved));
  std::vector<CInstance*> left = InTree();
  EXPECT_EQ(left.size(), 39u);
  for (CInstance* i : left) EXPECT_NE(i, moved);

  // A flush after a box recomputed behind the tree's back still moves the entry.
  CInstance* other = all[3];
  other->SetPosition(9000, 9000);
  other->ComputeBoundingBox(false);
  CollisionTree_Flush();
  EXPECT_THAT(InTree(8000, 8000, 10000, 10000), ElementsAre(other));
}

// The flush updates its queue head first, each live member once (as the
// instances handed on after their updates show), and leaves it empty: in a
// small tree straight from the queue, in a large one from a listing made
// walking from both ends and a batch at a time. Queues of every length
// around the batch, with an odd and an even middle, a destroyed member among
// them.
std::vector<CInstance*> s_updated;
void RecordUpdate(CInstance* inst) { s_updated.push_back(inst); }

TEST_F(CollisionTreeTest, FlushUpdatesTheQueueHeadFirst) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  Obj(2, "wall", OBJECT_FLAG_SOLID);
  std::mt19937 rng(9);
  for (int filler : {0, 4096}) {
    // Walls that stay put make the tree large.
    for (int i = 0; i < filler; i++) Make(2, float(i % 64) * 40, -40000.0f - float(i / 64) * 40);
    CollisionTree_Flush();
    ASSERT_EQ(Collision_BringInPays(), filler > 0);
    for (int count : {0, 1, 2, 3, 15, 16, 17, 40}) {
      std::vector<CInstance*> all;
      for (int i = 0; i < count; i++) all.push_back(Make(1, float(i * 50), 0));
      CollisionTree_Flush();
      std::shuffle(all.begin(), all.end(), rng);
      for (CInstance* inst : all) inst->SetPosition(inst->m_x, inst->m_y + 1000);
      if (count > 2) Command_InstanceDestroy(all[1]);
      std::vector<CInstance*> want;
      for (CInstance* q = InstanceQueue_Head(g_TreeUpdateQueue); q; q = InstanceQueue_Next(g_TreeUpdateQueue, q))
        if (q->IsLive()) want.push_back(q);
      ASSERT_EQ(want.size(), all.size() - (count > 2 ? 1 : 0));

      s_updated.clear();
      CollisionTree_Flush(RecordUpdate);
      EXPECT_EQ(s_updated, want) << count << " queued";
      EXPECT_EQ(InstanceQueue_Count(g_TreeUpdateQueue), 0);
      EXPECT_EQ(InTree(-1000, 900, 100000, 100000).size(), want.size()) << count << " queued";

      for (CInstance* inst : all) Command_InstanceDestroy(inst);
      m_room->RemoveDeletedInstances();
    }
  }
}

TEST_F(CollisionTreeTest, FreedInstancesLeaveTheTree) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  CInstance* a = Make(1, 0, 0);
  Make(1, 100, 0);
  Command_InstanceDestroy(a);
  m_room->RemoveDeletedInstances();
  EXPECT_EQ(InTree().size(), 1u);
}

TEST_F(CollisionTreeTest, EnsureTargetForObjectsIdsAndAll) {
  CObject* plain = Obj(0, "plain");
  CObject* child = Obj(1, "child", 0, kSquare, 0);
  Obj(2, "lonely");
  Obj(3, "hit", OBJECT_FLAG_COLLISIONS);
  Obj(4, "shapeless", 0, -1);
  Link();
  CInstance* p1 = Make(0, 0, 0);
  CInstance* p2 = Make(0, 100, 0);
  CInstance* c1 = Make(1, 200, 0);
  CInstance* h = Make(3, 300, 0);
  CInstance* s = Make(4, 400, 0);
  EXPECT_THAT(InTree(), ElementsAre(h));

  CObject* found = nullptr;
  EXPECT_EQ(CollisionTree_EnsureTarget(p1->m_id, &found), 2);
  EXPECT_EQ(CollisionTree_EnsureTarget(50, &found), -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(CollisionTree_EnsureTarget(2, &found), -1);  // no instances
  EXPECT_EQ(CollisionTree_EnsureTarget(-5, &found), -1);
  EXPECT_EQ(CollisionTree_EnsureTarget(3, &found), 1);   // takes part already

  EXPECT_EQ(CollisionTree_EnsureTarget(0, &found), 1);
  EXPECT_EQ(found, plain);
  EXPECT_TRUE(plain->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_TRUE(child->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_THAT(InTree(), UnorderedElementsAre(h, p1, p2, c1));
  EXPECT_FALSE(g_AllInCollisionTree);

  // All: every object is marked; instances without a collision sprite stay out.
  EXPECT_EQ(CollisionTree_EnsureTarget(-3, &found), 1);
  EXPECT_TRUE(g_AllInCollisionTree);
  EXPECT_TRUE(Object_Get(4)->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_FALSE(s->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  EXPECT_EQ(InTree().size(), 4u);
}

// An object with fewer instances than the tree is deep is walked.
TEST_F(CollisionTreeTest, SmallObjectsAreWalkedInADeepTree) {
  Obj(0, "few");
  Obj(1, "many", OBJECT_FLAG_COLLISIONS);
  Make(0, 0, 0);
  for (int i = 0; i < 60; i++) Make(1, static_cast<float>(i * 40), 0);
  ASSERT_GE(g_CollisionTree->RootLevel(), 2);
  EXPECT_EQ(CollisionTree_EnsureTarget(0, nullptr), 2);
  EXPECT_FALSE(Object_Get(0)->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
}

TEST_F(CollisionTreeTest, QueryAgainstAllMakesLaterMovesQueue) {
  Obj(0, "plain");
  CInstance* a = Make(0, 0, 0);
  a->SetPosition(10, 0);
  EXPECT_FALSE(InstanceQueue_Contains(g_TreeUpdateQueue, a));
  CollisionTree_EnsureTarget(-3, nullptr);
  EXPECT_TRUE(a->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  a->SetPosition(20, 0);
  EXPECT_TRUE(InstanceQueue_Contains(g_TreeUpdateQueue, a));
  // An object with no collision event never joins the collision queue.
  EXPECT_FALSE(InstanceQueue_Contains(g_CollisionQueue, a));
}

TEST_F(CollisionTreeTest, RebuildDropsQueryMarksOnRequest) {
  CObject* plain = Obj(0, "plain");
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  CInstance* p = Make(0, 0, 0);
  CInstance* h = Make(1, 100, 0);
  CollisionTree_EnsureTarget(0, nullptr);
  EXPECT_EQ(InTree().size(), 2u);

  CollisionTree_Rebuild(false);
  EXPECT_THAT(InTree(), UnorderedElementsAre(p, h));
  EXPECT_TRUE(InstanceQueue_Contains(g_TreeUpdateQueue, p));

  CollisionTree_Rebuild(true);
  EXPECT_FALSE(plain->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_THAT(InTree(), ElementsAre(h));
  EXPECT_FALSE(p->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);

  CollisionTree_Destroy();
  EXPECT_TRUE(InTree().empty());
  EXPECT_EQ(InstanceQueue_Count(g_TreeUpdateQueue), 0);
  EXPECT_EQ(InstanceQueue_Count(g_CollisionQueue), 0);
}

TEST_F(CollisionTreeTest, SolidInstancesJoinAndLeave) {
  Obj(0, "plain");
  CInstance* a = Make(0, 0, 0);
  Instance_SetSolid(a, true);
  EXPECT_TRUE(InstanceQueue_Contains(g_TreeUpdateQueue, a));
  CollisionTree_Flush();
  EXPECT_THAT(InTree(), ElementsAre(a));
  Instance_SetSolid(a, false);
  EXPECT_TRUE(InTree().empty());
  EXPECT_FALSE(a->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
}

TEST_F(CollisionTreeTest, ReactivationPutsAnInstanceBack) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  CInstance* a = Make(1, 0, 0);
  CollisionTree_RemoveInstance(a);
  a->SetDeactivated(true);
  a->SetPosition(300, 0);
  CollisionTree_Flush();
  EXPECT_TRUE(InTree().empty());
  a->SetDeactivated(false);
  EXPECT_THAT(InTree(284, 0, 315, 0), ElementsAre(a));
}

}  // namespace

namespace {

// 251 deletions or more before a compaction rebuild the tree instead of
// removing each entry; the survivors are found again after the flush.
TEST_F(CollisionTreeTest, MassDestructionRebuildsTheTree) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS);
  std::vector<CInstance*> all;
  for (int i = 0; i < 300; i++) all.push_back(Make(1, static_cast<float>(i * 40), 0));
  for (int i = 0; i < 260; i++) Command_InstanceDestroy(all[static_cast<size_t>(i)]);
  ASSERT_EQ(g_DeletedCount, 260);
  m_room->RemoveDeletedInstances();
  ASSERT_NE(g_CollisionTree, nullptr);
  EXPECT_EQ(InTree().size(), 40u);
  CollisionTree_Flush();
  EXPECT_EQ(InTree().size(), 40u);
  EXPECT_EQ(InTree(299 * 40 - 16, 0, 299 * 40 + 15, 0).size(), 1u);
}

}  // namespace

namespace {

TEST_F(CollisionTreeTest, CopiesEnterTheTreeOnTheirOwn) {
  Obj(1, "hit", OBJECT_FLAG_COLLISIONS, -1);  // no sprite: a point box
  CInstance* a = Make(1, 0, 0);
  ASSERT_TRUE(a->m_instFlags & INSTANCE_FLAG_IN_COLLISION_TREE);
  const int32_t id = Instance_Copy(a, false);
  CInstance* copy = Instance_Find(id);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(InTree().size(), 2u);
  CollisionTree_RemoveInstance(a);
  EXPECT_THAT(InTree(), ElementsAre(copy));
}

}  // namespace
