/*
 * Checks how linked objects behave: event lookup through parents, collision events that cover
 * another object's children, instance lists and deletion. A test describes objects with AddObject
 * and events with On, then calls Link, after which parent pointers and inherited events can be
 * checked. Events that run leave their label in a log, so comparing Log() shows which object's
 * event was chosen and in what order. The first test needs none of this and checks the key and
 * hash of the event map alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Instance/Instance_Command.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/EventMap.h"
#include "Files/Object/Object.h"
#include "support/InstanceFixture.h"

namespace {

// The type goes into the high 32 bits of the key and the subtype into the low ones, so (3, 2)
// gives 0x300000002. With (7, -1) the sign extension covers the type as well, and the 7 cannot be
// read back from the key.
TEST(EventMapKey, HashAndKeyLayout) {
  struct Case {
    int32_t type, subtype;
    uint64_t key;
    uint32_t hash;
  };
  const Case cases[] = {
      {0, 0, 0x0ull, 0x1u},
      {3, 2, 0x300000002ull, 0x3a4e6872u},
      {4, 7, 0x400000007ull, 0x50ae4567u},
      {7, -1, 0xFFFFFFFFFFFFFFFFull, 0x61c88647u},  // a negative subtype fills the high word
  };
  for (const Case& c : cases) {
    const int64_t key = EventMap_Key(c.type, c.subtype);
    EXPECT_EQ(static_cast<uint64_t>(key), c.key) << c.type << "," << c.subtype;
    EXPECT_EQ(EventMap_Hash(key), c.hash) << c.type << "," << c.subtype;
  }
}

class ObjectTest : public InstanceFixture {};

TEST_F(ObjectTest, ChildWithoutCreateRunsParentsCreateAsParent) {
  AddObject(0, "parent");
  AddObject(1, "child", 0);
  // Neither object has index -2, so the value would still be there if the event never ran.
  int32_t seenObject = -2;
  On(0, EVENT_CREATE, 0, "parent-create", [&](CInstance*, CInstance*) { seenObject = g_CurrentObjectIndex; });
  On(1, EVENT_STEP, 0, "child-step");
  Link();

  CInstance* c = Command_InstanceCreate(1, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Log(), "parent-create");
  // The instance belongs to object 1, but while inherited code runs the current object is the one
  // that defines the event.
  EXPECT_EQ(seenObject, 0);
  EXPECT_EQ(Object_Get(1)->GetOwnEvent(EVENT_CREATE, 0), nullptr);
  EXPECT_NE(Object_Get(1)->GetOwnEvent(EVENT_STEP, 0), nullptr);
  EXPECT_TRUE(Object_Get(1)->HasAncestor(0));
  EXPECT_FALSE(Object_Get(0)->HasAncestor(1));
}

TEST_F(ObjectTest, NearerAncestorHidesFurtherOne) {
  AddObject(0, "grand");
  AddObject(1, "parent", 0);
  AddObject(2, "child", 1);
  On(0, EVENT_STEP, 0, "grand-step");
  On(0, EVENT_DRAW, 0, "grand-draw");
  On(1, EVENT_STEP, 0, "parent-step");
  Link();
  CInstance* c = Command_InstanceCreate(2, 0, 0);
  // The parent's step event replaces the grandparent's instead of running along with it. The
  // parent has no draw event, so that one comes from two levels up.
  Perform_Event(c, c, EVENT_STEP, 0);
  Perform_Event(c, c, EVENT_DRAW, 0);
  EXPECT_EQ(Log(), "parent-step grand-draw");
  // Instances of the child are on the all-instances lists of every ancestor.
  EXPECT_EQ(Object_Get(0)->m_instancesAll.count, 1);
  EXPECT_EQ(Object_Get(0)->m_instances.count, 0);
  EXPECT_EQ(Object_Get(2)->m_instances.count, 1);
}

TEST_F(ObjectTest, CollisionEventWithParentCoversChildrenUnlessOwn) {
  AddObject(0, "a");
  AddObject(1, "p");
  AddObject(2, "c1", 1);
  AddObject(3, "c2", 1);
  AddObject(4, "gc", 2);  // grandchild through c1
  AddObject(5, "b", 0);   // a child of a: inherits a's collision events
  // The subtype of a collision event is the index of the other object. Naming 1 also covers its
  // child 2 and grandchild 4, while 3 has an event of its own that takes precedence.
  On(0, EVENT_COLLISION, 1, "a-with-p");
  On(0, EVENT_COLLISION, 3, "a-with-c2");
  Link();
  CObject* a = Object_Get(0);
  ASSERT_NE(a->GetEvent(EVENT_COLLISION, 2), nullptr);
  // The pointers are compared, not the contents: the covered entries share one event.
  EXPECT_EQ(a->GetEvent(EVENT_COLLISION, 2), a->GetEvent(EVENT_COLLISION, 1));
  EXPECT_EQ(a->GetEvent(EVENT_COLLISION, 4), a->GetEvent(EVENT_COLLISION, 1));
  EXPECT_NE(a->GetEvent(EVENT_COLLISION, 3), a->GetEvent(EVENT_COLLISION, 1));
  EXPECT_EQ(Object_Get(5)->GetEvent(EVENT_COLLISION, 4), a->GetEvent(EVENT_COLLISION, 1));
  EXPECT_TRUE(a->m_flags & OBJECT_FLAG_COLLISIONS_INHERITED);

  CInstance* ia = Command_InstanceCreate(0, 0, 0);
  CInstance* ic = Command_InstanceCreate(4, 0, 0);
  Perform_Event(ia, ic, EVENT_COLLISION, 4);
  // The other instance is still one of object 4; the subtype passed in picks the event, not that
  // instance's object.
  Perform_Event(ia, ic, EVENT_COLLISION, 3);
  EXPECT_EQ(Log(), "a-with-p a-with-c2");
}

// Freeing the registry meets a parent before its child when the parent has
// the higher index; the child's inherited entries must not outlive it.
TEST_F(ObjectTest, ParentWithAHigherIndexFreesCleanly) {
  AddObject(0, "child", 5);
  AddObject(5, "parent", 0);  // a cycle: this link is refused
  On(5, EVENT_STEP, 0, "parent-step");
  Link();
  // Of the two links that form the cycle, the one from 0 to 5 is kept.
  EXPECT_EQ(Object_Get(0)->m_pParent, Object_Get(5));
  EXPECT_EQ(Object_Get(5)->m_pParent, nullptr);
  EXPECT_NE(Object_Get(0)->GetEvent(EVENT_STEP, 0), nullptr);
  ObjectRegistry_Free();  // under the sanitizers: no use of a freed event
  // Sets the registry up again, so the test does not end with a freed one.
  ObjectRegistry_Init();
}

TEST_F(ObjectTest, NamesLookupsAndIgnoredParents) {
  AddObject(0, "thing");
  AddObject(1, "far", 100000);
  AddObject(2, "self", 2);
  Link();
  EXPECT_STREQ(Object_Name(0), "thing");
  // An index without an object, negative ones included, gives a placeholder text instead of null.
  EXPECT_STREQ(Object_Name(7), "<undefined>");
  EXPECT_STREQ(Object_Name(-1), "<undefined>");
  EXPECT_EQ(Object_FindByName("thing"), 0);
  EXPECT_EQ(Object_FindByName("Thing"), -1);
  EXPECT_EQ(Object_FindByName("nothing"), -1);
  // A parent index with no object behind it and an object that names itself both end without a
  // parent, and linking still goes on.
  EXPECT_EQ(Object_Get(1)->m_pParent, nullptr);
  EXPECT_EQ(Object_Get(2)->m_pParent, nullptr);
  EXPECT_FALSE(Object_Exists(7));
}

TEST_F(ObjectTest, DeletingAnObjectDropsItsEventsFromChildren) {
  AddObject(0, "parent");
  AddObject(1, "child", 0);
  On(0, EVENT_STEP, 0, "parent-step");
  Link();
  ASSERT_NE(Object_Get(1)->GetEvent(EVENT_STEP, 0), nullptr);
  CInstance* orphan = Command_InstanceCreate(0, 0, 0);
  EXPECT_TRUE(Object_Delete(0));
  EXPECT_FALSE(Object_Exists(0));
  // The instance outlives its object: the pointer is cleared, but the index stays and the search
  // below still finds it.
  EXPECT_EQ(orphan->m_pObject, nullptr);
  EXPECT_EQ(orphan->m_objectIndex, 0);
  EXPECT_EQ(Instance_FindNth(orphan, orphan, -3, 0), orphan);
  // The child must lose both the inherited event and the parent pointer, since both would refer to
  // the deleted object.
  EXPECT_EQ(Object_Get(1)->GetEvent(EVENT_STEP, 0), nullptr);
  EXPECT_EQ(Object_Get(1)->m_pParent, nullptr);
}

TEST_F(ObjectTest, ReplacingAnInheritedEventReachesTheChildren) {
  AddObject(0, "parent");
  AddObject(1, "child", 0);
  On(0, EVENT_STEP, 0, "old");
  Link();
  // Link has already given the child the old event, so this replacement must reach the child's
  // entry too.
  On(0, EVENT_STEP, 0, "new");
  CInstance* c = Command_InstanceCreate(1, 0, 0);
  Perform_Event(c, c, EVENT_STEP, 0);
  EXPECT_EQ(Log(), "new");
}

TEST_F(ObjectTest, ClearInheritedEventsKeepsOwn) {
  AddObject(0, "parent");
  AddObject(1, "child", 0);
  On(0, EVENT_STEP, 0, "parent-step");
  On(1, EVENT_DRAW, 0, "child-draw");
  Link();
  CObject* child = Object_Get(1);
  child->ClearInheritedEvents();
  // The parent still has its step event, yet the lookup finds nothing: GetEvent relies on the
  // entries held by the child and does not climb to the parent.
  EXPECT_EQ(child->GetEvent(EVENT_STEP, 0), nullptr);
  EXPECT_NE(child->GetEvent(EVENT_DRAW, 0), nullptr);
}

TEST_F(ObjectTest, MarkQueriedSpreadsToChildrenUnlessColliding) {
  AddObject(0, "p");
  AddObject(1, "c", 0);
  // The collisions flag is what makes MarkQueried leave this object unmarked.
  AddObject(2, "q")->m_flags |= OBJECT_FLAG_COLLISIONS;
  Link();
  Object_Get(0)->MarkQueried();
  Object_Get(2)->MarkQueried();
  EXPECT_TRUE(Object_Get(0)->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_TRUE(Object_Get(1)->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
  EXPECT_FALSE(Object_Get(2)->m_flags & OBJECT_FLAG_KEEP_IN_TREE);
}

}  // namespace
