// The collision phase: pairs recorded once per pass, both events run, solid
// pairs moved back, precise multi-mask instances tested again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Files/Object/Event.h"
#include "CollisionFixture.h"
#include "support/ProfilerSections.h"

namespace {

class CollisionEventsTest : public CollisionFixture {
 protected:
  // Object 0 "a" and 1 "b", both taking part in collisions.
  void TwoObjects(bool aHasEvent, bool bHasEvent, int32_t aFlags = 0, int32_t bFlags = 0) {
    Obj(0, "a", OBJECT_FLAG_COLLISIONS | aFlags);
    Obj(1, "b", OBJECT_FLAG_COLLISIONS | bFlags);
    if (aHasEvent) On(0, EVENT_COLLISION, 1, "a:b");
    if (bHasEvent) On(1, EVENT_COLLISION, 0, "b:a");
    Link();
  }
};

TEST_F(CollisionEventsTest, MutualPairFiresBothEventsOncePerFrame) {
  TwoObjects(true, true);
  Make(0, 100, 100);
  Make(1, 120, 100);
  Collision_ProcessEvents();
  EXPECT_EQ(g_CollisionPairs.count, 1);
  // The most recently queued instance (b) is searched first.
  EXPECT_EQ(Log(), "b:a a:b");
  // The found side (a) is queued for the next phase: the pair keeps firing
  // while they overlap, the two taking turns at being searched.
  ClearLog();
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "a:b b:a");
  ClearLog();
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "b:a a:b");
  EXPECT_EQ(g_CollisionPass, 3);
}

// The phase, the pair test and the box it refreshes each time themselves.
TEST_F(CollisionEventsTest, ThePhaseAndItsTestsAreProfilerSections) {
  TwoObjects(true, true);
  CInstance* a = Make(0, 100, 100);
  CInstance* b = Make(1, 120, 100);
  EXPECT_EQ(ProfilerSectionsEntered([] { Collision_ProcessEvents(); }),
            (std::set<std::string>{"HandleCollision", "Collision_Instance", "Compute_BoundingBox"}));
  a->SetPosition(104, 100);
  EXPECT_EQ(ProfilerSectionsEntered([&] { a->CollisionInstance(b, true, true); }),
            (std::set<std::string>{"Collision_Instance", "Compute_BoundingBox"}));
}

TEST_F(CollisionEventsTest, SeparateInstancesFireNothing) {
  TwoObjects(true, true);
  CInstance* a = Make(0, 100, 100);
  Make(1, 132, 100);  // box 116..147 against 84..115
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(g_CollisionPairs.count, 0);
  EXPECT_EQ(InstanceQueue_Count(g_CollisionQueue), 0);
  a->SetPosition(101, 100);
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "a:b b:a");
}

// A pair where only one side has the event still makes both calls; the
// side without one does nothing. Either side may be the queued one.
TEST_F(CollisionEventsTest, OneSidedEvent) {
  TwoObjects(true, false);
  CInstance* a = Make(0, 100, 100);
  CInstance* b = Make(1, 500, 100);
  Collision_ProcessEvents();
  ASSERT_EQ(g_CollisionPairs.count, 0);
  // a stays; only b moves into it.
  (void)a;
  b->SetPosition(110, 100);
  ClearLog();
  Collision_ProcessEvents();
  ASSERT_EQ(g_CollisionPairs.count, 1);
  EXPECT_EQ(g_CollisionPairs.items[0].first, b);
  EXPECT_EQ(Log(), "a:b");
}

// A parent's collision event covers the parent's descendants.
TEST_F(CollisionEventsTest, ParentEventCoversChildren) {
  Obj(0, "a", OBJECT_FLAG_COLLISIONS);
  Obj(1, "parent", OBJECT_FLAG_COLLISIONS);
  Obj(2, "child", OBJECT_FLAG_COLLISIONS, kSquare, 1);
  On(0, EVENT_COLLISION, 1, "a:parent");
  Link();
  Make(0, 100, 100);
  Make(2, 110, 100);
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "a:parent");
}

TEST_F(CollisionEventsTest, SolidPairEndsAtPreviousPositionsWhenStillBlocked) {
  TwoObjects(true, true, OBJECT_FLAG_SOLID);
  CInstance* a = Make(0, 100, 100);
  CInstance* b = Make(1, 130, 100);
  a->m_xprevious = 90;
  a->m_hspeed = 10;  // moving again from 90 lands on b once more
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "b:a a:b");
  EXPECT_EQ(a->m_x, 90.0f);
  EXPECT_EQ(b->m_x, 130.0f);
}

TEST_F(CollisionEventsTest, SolidPairKeepsTheStepThatNoLongerCollides) {
  TwoObjects(true, true, OBJECT_FLAG_SOLID);
  CInstance* a = Make(0, 100, 100);
  CInstance* b = Make(1, 130, 100);
  a->m_xprevious = 90;
  a->m_hspeed = 2;  // 92: box 76..107, clear of b's 114..145
  Collision_ProcessEvents();
  EXPECT_EQ(a->m_x, 92.0f);
  EXPECT_EQ(b->m_x, 130.0f);
}

// The events see the positions after the move back.
TEST_F(CollisionEventsTest, SolidPairIsMovedBackBeforeTheEvents) {
  Obj(0, "a", OBJECT_FLAG_COLLISIONS | OBJECT_FLAG_SOLID);
  Obj(1, "b", OBJECT_FLAG_COLLISIONS);
  float seen = 0;
  On(0, EVENT_COLLISION, 1, "a:b", [&](CInstance* self, CInstance*) { seen = self->m_x; });
  Link();
  CInstance* a = Make(0, 100, 100);
  Make(1, 130, 100);
  a->m_xprevious = 50;
  Collision_ProcessEvents();
  EXPECT_EQ(seen, 50.0f);
}

TEST_F(CollisionEventsTest, DeactivatedByTheFirstEventStillGetsItsOwn) {
  Obj(0, "a", OBJECT_FLAG_COLLISIONS);
  Obj(1, "b", OBJECT_FLAG_COLLISIONS);
  On(1, EVENT_COLLISION, 0, "b:a", [](CInstance*, CInstance* other) { other->SetDeactivated(true); });
  On(0, EVENT_COLLISION, 1, "a:b");
  Link();
  Make(0, 100, 100);
  Make(1, 110, 100);
  Collision_ProcessEvents();
  EXPECT_EQ(Log(), "b:a a:b");
}

TEST_F(CollisionEventsTest, EventsMayDestroyAndMoveInstances) {
  Obj(0, "a", OBJECT_FLAG_COLLISIONS);
  Obj(1, "b", OBJECT_FLAG_COLLISIONS);
  Obj(2, "c", OBJECT_FLAG_COLLISIONS);
  // Every b is gone after the first a:b.
  On(0, EVENT_COLLISION, 1, "a:b", [](CInstance*, CInstance*) {
    for (ObjectInstanceNode* n = Object_Get(1)->m_instances.head; n; n = n->next)
      n->instance->m_instFlags |= INSTANCE_FLAG_DELETED;
  });
  On(0, EVENT_COLLISION, 2, "a:c", [](CInstance*, CInstance* other) { other->SetPosition(1000, 1000); });
  Link();
  Make(0, 100, 100);
  Make(1, 110, 100);
  Make(1, 90, 100);
  CInstance* c = Make(2, 100, 110);
  Collision_ProcessEvents();
  // The second b's pair was recorded but is skipped once b is deleted.
  EXPECT_EQ(g_CollisionPairs.count, 3);
  EXPECT_EQ(Log(), "a:c a:b");
  EXPECT_TRUE(InstanceQueue_Contains(g_TreeUpdateQueue, c));
}

// A still instance with a precise sprite of several masks is tested again
// every frame; one with a single mask only after it changes.
TEST_F(CollisionEventsTest, PreciseMultiMaskInstancesStayQueued) {
  Obj(0, "anim", OBJECT_FLAG_COLLISIONS, kPrecise2);
  Obj(1, "still", OBJECT_FLAG_COLLISIONS, kPrecise1);
  Obj(2, "plain", OBJECT_FLAG_COLLISIONS);
  CInstance* anim = Make(0, 0, 0);
  CInstance* still = Make(1, 200, 0);
  CInstance* plain = Make(2, 400, 0);
  Collision_ProcessEvents();
  EXPECT_TRUE(InstanceQueue_Contains(g_CollisionQueue, anim));
  EXPECT_FALSE(InstanceQueue_Contains(g_CollisionQueue, still));
  EXPECT_FALSE(InstanceQueue_Contains(g_CollisionQueue, plain));
  Collision_ProcessEvents();
  EXPECT_TRUE(InstanceQueue_Contains(g_CollisionQueue, anim));
}

TEST_F(CollisionEventsTest, PairListGrowsToSixtyFourFirst) {
  Obj(0, "a", OBJECT_FLAG_COLLISIONS);
  On(0, EVENT_COLLISION, 0, "");
  Link();
  for (int i = 0; i < 12; i++) Make(0, 100, 100);  // 66 pairs among 12
  Collision_ProcessEvents();
  EXPECT_EQ(g_CollisionPairs.count, 66);
  EXPECT_EQ(g_CollisionPairs.capacity, 128);
}

}  // namespace

namespace {

// Many instances moving every frame: the events fired are exactly the
// overlapping pairs a brute-force scan finds, each direction once.
TEST_F(CollisionEventsTest, MovingCrowdMatchesBruteForce) {
  Obj(0, "ball", OBJECT_FLAG_COLLISIONS);
  std::set<std::pair<int32_t, int32_t>> fired;
  On(0, EVENT_COLLISION, 0, "", [&](CInstance* self, CInstance* other) {
    EXPECT_TRUE(fired.insert({self->m_id, other->m_id}).second);
  });
  Link();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(0, 600), step(-6, 6);
  std::vector<CInstance*> all;
  for (int i = 0; i < 150; i++) all.push_back(Make(0, pos(rng), pos(rng)));
  for (int frame = 0; frame < 20; frame++) {
    for (CInstance* inst : all) inst->SetPosition(inst->m_x + step(rng), inst->m_y + step(rng));
    fired.clear();
    Collision_ProcessEvents();
    std::set<std::pair<int32_t, int32_t>> want;
    for (CInstance* a : all)
      for (CInstance* b : all)
        if (a != b && a->CollisionInstance(b, true, true)) want.insert({a->m_id, b->m_id});
    ASSERT_EQ(fired, want) << "frame " << frame;
  }
}

// The pairs of a pass are recorded in queue order (head first), each queued
// instance's in the order a tree search with its box finds them, skipping
// itself and instances queued before it; a crowd large enough to be searched
// in another order, or through a grid, still yields exactly that list. The
// crowd grows between the rows: half of 400 moving, then all of 1,500 with
// some boxes spanning many others.
TEST_F(CollisionEventsTest, PairsFollowQueueOrderInLargeCrowds) {
  Obj(0, "ball", OBJECT_FLAG_COLLISIONS);
  Obj(1, "wall", OBJECT_FLAG_COLLISIONS);
  On(0, EVENT_COLLISION, 0, "");
  On(0, EVENT_COLLISION, 1, "");
  Link();
  struct Row {
    int instances;  // the crowd's size from this row on
    size_t movingEighths;
    int largeEvery;  // every n-th new instance is scaled up (0: none)
  };
  const Row rows[] = {{400, 4, 0}, {1500, 8, 37}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(0, 800), step(-8, 8);
  std::vector<CInstance*> all;
  for (const Row& row : rows) {
    while (int(all.size()) < row.instances) {
      const int i = int(all.size());
      CInstance* inst = Make(i % 10 == 0 ? 1 : 0, pos(rng) * float(row.instances) / 400.0f, pos(rng));
      if (row.largeEvery && i % row.largeEvery == 0) inst->SetImageXScale(14.0f);
      all.push_back(inst);
    }
    for (int frame = 0; frame < 6; frame++) {
      // A share of them moves, in a random order.
      std::shuffle(all.begin(), all.end(), rng);
      for (size_t i = 0; i < all.size() * row.movingEighths / 8; i++)
        all[i]->SetPosition(all[i]->m_x + step(rng), all[i]->m_y + step(rng));
      CollisionTree_Flush();
      std::vector<CInstance*> queue;
      for (CInstance* q = InstanceQueue_Head(g_CollisionQueue); q; q = InstanceQueue_Next(g_CollisionQueue, q))
        queue.push_back(q);
      ASSERT_EQ(queue.size(), static_cast<size_t>(InstanceQueue_Count(g_CollisionQueue)));
      std::vector<std::pair<CInstance*, CInstance*>> want;
      std::set<CInstance*> tested;
      for (CInstance* q : queue) {
        const CCollisionTree::Rect r{std::min(q->m_bboxLeft, q->m_bboxRight), std::min(q->m_bboxTop, q->m_bboxBottom),
                                     std::max(q->m_bboxLeft, q->m_bboxRight), std::max(q->m_bboxTop, q->m_bboxBottom)};
        for (CInstance* f : InTree(r.minX, r.minY, r.maxX, r.maxY)) {
          if (f == q || tested.count(f)) continue;
          // Balls have events with balls and walls; walls have none.
          if (q->m_objectIndex == 0 || f->m_objectIndex == 0) want.push_back({q, f});
        }
        tested.insert(q);
      }
      ASSERT_GT(want.size(), 100u);
      Collision_ProcessEvents();
      std::vector<std::pair<CInstance*, CInstance*>> got;
      for (int32_t i = 0; i < g_CollisionPairs.count; i++)
        got.push_back({g_CollisionPairs.items[i].first, g_CollisionPairs.items[i].second});
      ASSERT_EQ(got, want) << row.instances << " instances, frame " << frame;
    }
  }
}

}  // namespace
