/*
 * Drives the instance commands directly and checks which events they run, in what order, and which
 * changes wait for the deferred step. Event handlers append their labels to a log that the tests
 * read back, while flags, room lists and object lists show the state. The recurring pattern is
 * that a command changes the instance at once, queries already answer by the new state, and
 * Instance_ProcessDeferred later moves the instance between lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Error.h"
#include "Files/Collision/CollisionGeometry.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/EventDispatch.h"
#include "Platform/Console.h"
#include "support/AssetFixture.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"

namespace {

// Objects: 0 "a" (all events logged), 1 "b" (all events logged), 2 "c" child of "a".
class RunCommandTest : public InstanceFixture {
 protected:
  // Object 2 gets no handlers of its own, so its events run those of its parent: destroying a "c"
  // logs "a.cleanup". Link comes after all objects and events are added.
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "a");
    AddObject(1, "b");
    AddObject(2, "c", 0);
    for (int obj : {0, 1}) {
      const std::string n = obj ? "b" : "a";
      On(obj, EVENT_PRE_CREATE, 0, n + ".precreate");
      On(obj, EVENT_CREATE, 0, n + ".create");
      On(obj, EVENT_DESTROY, 0, n + ".destroy");
      On(obj, EVENT_CLEANUP, 0, n + ".cleanup");
    }
    Link();
  }
};

// The created flag is set only after the create event has returned, so code inside the event still
// sees it clear. Nobody else takes part in the call, hence self and other are the same instance.
TEST_F(RunCommandTest, CreateRunsPreCreateAndCreateInsideTheCall) {
  bool createdFlagDuringCreate = true;
  // Setting a handler for the same event again replaces the fixture's one, which is why "b.create"
  // is logged once.
  On(1, EVENT_CREATE, 0, "b.create", [&](CInstance* self, CInstance* other) {
    createdFlagDuringCreate = (self->m_instFlags & INSTANCE_FLAG_CREATED) != 0;
    EXPECT_EQ(self, other);
  });
  CInstance* inst = Command_InstanceCreateDepth(1, 3, 4, 9, nullptr);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(Log(), "b.precreate b.create");
  EXPECT_FALSE(createdFlagDuringCreate);
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_CREATED);
  EXPECT_EQ(inst->m_depth, 9.0f);
  EXPECT_EQ(inst->m_x, 3.0f);
  EXPECT_EQ(g_LastInstanceId, inst->m_id);
}

// A missing object is an error that throws, or gives null while errors are suppressed. Having no
// current room gives null without an error, even for an object that exists.
TEST_F(RunCommandTest, CreatingAMissingObjectReportsOrGivesNull) {
  EXPECT_THROW(Command_InstanceCreate(7, 0, 0), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Creating instance for non-existing object: 7");
  g_ErrorSuppress = true;
  EXPECT_EQ(Command_InstanceCreate(7, 0, 0), nullptr);
  EXPECT_EQ(Command_InstanceCreateDepth(-1, 0, 0, 0, nullptr), nullptr);
  g_ErrorSuppress = false;
  g_RunRoom = nullptr;
  EXPECT_EQ(Command_InstanceCreate(0, 0, 0), nullptr);
  // The room is put back before the check that none of the failed calls left an instance behind.
  g_RunRoom = m_room;
  EXPECT_EQ(m_room->m_Active.count, 0);
}

// The given sequence is stored on the instance by address, and both bits of the mask 0x30000 must
// be set, so the masked value is compared instead of tested for nonzero.
TEST_F(RunCommandTest, SequenceCreationMarksTheInstance) {
  QBObjectBase sequence(0, VALUE_UNSET);
  CInstance* inst = Command_InstanceCreateDepth(0, 0, 0, 0, &sequence);
  EXPECT_EQ(inst->m_sequenceInstance, &sequence);
  EXPECT_EQ(inst->m_instFlags & 0x30000u, 0x30000u);
}

// The two lookups fail differently: an unknown layer id writes to the release console and gives
// null, an unknown name throws. In the first case no event has run.
TEST_F(RunCommandTest, LayerCreation) {
  {
    CaptureConsole capture(&g_ReleaseConsole);
    EXPECT_EQ(Command_InstanceCreateLayer(0, 0, 0, 12, nullptr), nullptr);
    EXPECT_EQ(capture.text, "Specified layer does not exist\n");
  }
  EXPECT_EQ(Log(), "");

  EXPECT_THROW(Command_InstanceCreateLayerByName(0, 0, 0, "Missing", nullptr), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "instance_create_layer :: specified layer \"Missing\" does not exist");

  m_room->AddLayer(12, 300, "Instances");
  CInstance* byId = Command_InstanceCreateLayer(0, 0, 0, 12, nullptr);
  // The name matches regardless of case: "instances" finds the layer added as "Instances". Both
  // instances take their depth, 300, from the layer.
  CInstance* byName = Command_InstanceCreateLayerByName(1, 0, 0, "instances", nullptr);
  ASSERT_NE(byId, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byId->m_depth, 300.0f);
  EXPECT_EQ(byName->m_layerId, 12);
  EXPECT_TRUE(byName->m_instFlags & INSTANCE_FLAG_ON_LAYER);
}

// A second destroy of the same instance must neither run events nor count it again, so
// g_DeletedCount stays 1. The instance is only marked here and its pointer can still be read.
TEST_F(RunCommandTest, DestroyRunsItsEventsOnce) {
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  ClearLog();
  Command_InstanceDestroy(inst);
  Command_InstanceDestroy(inst);
  EXPECT_EQ(Log(), "a.destroy a.cleanup");
  EXPECT_EQ(inst->m_instFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DESTROYING),
            INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DESTROYING);
  EXPECT_EQ(g_DeletedCount, 1);
  EXPECT_TRUE(g_ActiveListDirty);
}

// A plain object is told apart from an instance before anything is done to it.
TEST_F(RunCommandTest, DestroyOfANonInstanceReports) {
  QBObjectBase plain(0, VALUE_UNSET);
  EXPECT_THROW(Command_InstanceDestroy(&plain), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "not an instance");
}

// Targeting object 0 also reaches its child "c", whose clean-up is inherited, so the log holds
// "a.cleanup" twice. With the last argument false the destroying flag stays clear as well.
TEST_F(RunCommandTest, DestroyTargetsWithoutTheDestroyEventRunsOnlyCleanUp) {
  CInstance* a1 = Command_InstanceCreate(0, 0, 0);
  CInstance* c1 = Command_InstanceCreate(2, 0, 0);  // a child of "a"
  CInstance* b1 = Command_InstanceCreate(1, 0, 0);
  ClearLog();
  Instance_DestroyTargets(b1, b1, 0, false);
  EXPECT_EQ(Log(), "a.cleanup a.cleanup");
  EXPECT_TRUE(a1->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_TRUE(c1->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_FALSE(a1->m_instFlags & INSTANCE_FLAG_DESTROYING);
  EXPECT_EQ(g_DeletedCount, 2);
  ClearLog();
  // Target -2 resolves to the second argument, b1. The following call adds nothing to the log
  // because a1 and c1 are already marked deleted.
  Instance_DestroyTargets(a1, b1, -2, true);  // other
  Instance_DestroyTargets(a1, b1, 0, true);   // already deleted: skipped
  EXPECT_EQ(Log(), "b.destroy b.cleanup");
}

// Changing into the current object runs no events, even with events requested, and queues nothing
// for the deferred step.
TEST_F(RunCommandTest, ChangeIntoOwnObjectDoesNothing) {
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  ClearLog();
  Command_InstanceChange(inst, 0, true);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(g_ObjectChanges.count, 0);
  EXPECT_THROW(Command_InstanceChange(inst, 9, true), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Asking to change into non-existing object: 9");
}

// The old object's destroy and clean-up come before the new object's pre-create and create, all
// inside the call. The object index switches at once, but the instance stays in the list of "a"
// until the deferred step.
TEST_F(RunCommandTest, ChangeRunsEventsAndRelinksAtTheDeferredStep) {
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  ClearLog();
  Command_InstanceChange(inst, 1, true);
  EXPECT_EQ(Log(), "a.destroy a.cleanup b.precreate b.create");
  EXPECT_EQ(inst->m_objectIndex, 1);
  EXPECT_TRUE(inst->m_instFlags & INSTANCE_FLAG_OBJECT_CHANGED);
  EXPECT_EQ(Object_Get(0)->m_instances.count, 1);  // still listed under "a" until the deferred step
  // Counting has to allow for the pending change: the instance counts for "b" although it is still
  // listed under "a", and no longer counts for "a".
  EXPECT_EQ(Command_InstanceNumber(1), 1);
  EXPECT_EQ(Command_InstanceNumber(0), 0);
  Instance_ProcessDeferred();
  EXPECT_EQ(Object_Get(0)->m_instances.count, 0);
  EXPECT_EQ(Object_Get(1)->m_instances.count, 1);
  EXPECT_FALSE(inst->m_instFlags & INSTANCE_FLAG_OBJECT_CHANGED);
  EXPECT_EQ(Command_InstanceNumber(1), 1);
}

// The room list runs from low depth to high, so -5 belongs before 0. The new depth is on the
// instance immediately; its place in the list changes only when the deferred step empties
// g_DepthChanges.
TEST_F(RunCommandTest, ChangedObjectDepthReordersTheRoomAtTheDeferredStep) {
  Object_Get(1)->m_depth = -5;
  CInstance* first = Command_InstanceCreate(0, 0, 0);
  CInstance* second = Command_InstanceCreate(0, 0, 0);
  Command_InstanceChange(second, 1, false);
  EXPECT_EQ(second->m_depth, -5.0f);
  EXPECT_EQ(m_room->m_Active.first, first);
  Instance_ProcessDeferred();
  EXPECT_EQ(m_room->m_Active.first, second);
  EXPECT_EQ(m_room->m_Active.last, first);
  EXPECT_EQ(g_DepthChanges.count, 0);
}

// The change happens inside the destroy event. Destroy is not started a second time, and the outer
// destroy then finishes with the clean-up of the object the instance has become, giving
// "b.cleanup" and no "a.cleanup".
TEST_F(RunCommandTest, ChangeWhileBeingDestroyedSkipsDestroyButRunsCreate) {
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  On(0, EVENT_DESTROY, 0, "a.destroy", [](CInstance* self, CInstance*) { Command_InstanceChange(self, 1, true); });
  ClearLog();
  Command_InstanceDestroy(inst);
  EXPECT_EQ(Log(), "a.destroy b.precreate b.create b.cleanup");
}

// Position and alarms are carried over, while the on-layer flag is dropped. The copy takes the
// next free id, which here is the source's plus one, and enters both the room's and the object's
// list.
TEST_F(RunCommandTest, CopyMakesANewInstanceOffTheLayer) {
  CInstance* src = Command_InstanceCreate(0, 5, 6);
  src->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
  src->SetAlarm(2, 30);
  ClearLog();
  const int32_t id = Instance_Copy(src, true);
  EXPECT_EQ(id, src->m_id + 1);
  CInstance* copy = Instance_Find(id);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, src);
  EXPECT_EQ(copy->m_x, 5.0f);
  EXPECT_EQ(copy->GetAlarm(2), 30);
  EXPECT_FALSE(copy->m_instFlags & INSTANCE_FLAG_ON_LAYER);
  EXPECT_EQ(Log(), "a.precreate a.create");
  EXPECT_EQ(m_room->m_Active.count, 2);
  EXPECT_EQ(Object_Get(0)->m_instances.count, 2);
  g_RunRoom = nullptr;
  // Without a current room there is nowhere to put a copy, so the result is -1 instead of an id.
  EXPECT_EQ(Instance_Copy(src, false), -1);
  g_RunRoom = m_room;
}

// p and q are both 10 away from the origin, so the order of the walked list decides. The room list
// goes by rising depth (0, 1, 5), the object list by creation; r, at distance 3, is the nearest.
TEST_F(RunCommandTest, NearestAndFurthestPreferTheFirstOfEqualDistances) {
  CInstance* p = Command_InstanceCreateDepth(1, 10, 0, 5, nullptr);
  CInstance* q = Command_InstanceCreateDepth(1, -10, 0, 1, nullptr);  // earlier in the room list
  CInstance* r = Command_InstanceCreateDepth(1, 0, 3, 0, nullptr);
  EXPECT_EQ(Command_InstanceNearest(0, 0, 1), r);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), q);  // room order: r, q, p
  EXPECT_EQ(Command_InstanceFurthest(0, 0, 1), p);   // object order: p, q, r
  // An instance id is no valid target here: the answer is null although r exists.
  EXPECT_EQ(Command_InstanceNearest(0, 0, r->m_id), nullptr);
  r->SetDeactivated(true);
  EXPECT_EQ(Command_InstanceNearest(0, 0, -3), q);
  EXPECT_EQ(Command_InstanceNearest(0, 0, 0), nullptr);
}

// An object's own instances come before those of its children, so with "a" alive index 1 is c;
// once "a" is destroyed, c moves up to index 0.
TEST_F(RunCommandTest, QueriesSkipDeletedAndDeactivated) {
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  CInstance* c = Command_InstanceCreate(2, 0, 0);
  CInstance* b = Command_InstanceCreate(1, 0, 0);
  EXPECT_EQ(Command_InstanceNumber(0), 2);  // descendants included
  EXPECT_EQ(Command_InstanceNumber(-3), 3);
  EXPECT_EQ(Command_InstanceNumber(b->m_id), 1);
  EXPECT_EQ(Instance_FindNth(a, a, 0, 1), c);
  EXPECT_EQ(Instance_FindNth(a, a, 0, 2), nullptr);
  Command_InstanceDestroy(a);
  EXPECT_EQ(Command_InstanceNumber(0), 1);
  EXPECT_EQ(Instance_FindNth(b, b, 0, 0), c);
  EXPECT_FALSE(Instance_Exists(b, b, a->m_id));
  EXPECT_TRUE(Instance_Exists(b, b, 0));
  // Target -1 is the first argument, b, which lives; -2 is the second, a, which was destroyed.
  EXPECT_TRUE(Instance_Exists(b, a, -1));
  EXPECT_FALSE(Instance_Exists(b, a, -2));
  EXPECT_FALSE(Instance_Exists(b, b, 2000000));
}

// Deactivating takes an instance out of the count at once, activating brings it back at once, and
// the lists follow at the deferred step. In between, an instance may be awaiting a move and must
// still count once.
TEST_F(RunCommandTest, ActivatedInstanceCountsOnceInTheSameFrame) {
  CInstance* x = Command_InstanceCreate(1, 0, 0);
  Command_InstanceCreate(1, 0, 0);
  Instance_DeactivateObject(x, x, x->m_id);
  EXPECT_EQ(Command_InstanceNumber(1), 1);
  Instance_ProcessDeferred();
  EXPECT_EQ(m_room->m_Deactive.count, 1);
  EXPECT_EQ(Command_InstanceNumber(1), 1);
  Instance_ActivateTarget(nullptr, nullptr, 1);
  EXPECT_EQ(Command_InstanceNumber(1), 2);
  // Deactivated and activated again before the deferred step: still once.
  Instance_DeactivateObject(nullptr, nullptr, 1);
  Instance_ActivateTarget(nullptr, nullptr, -3);
  EXPECT_EQ(Command_InstanceNumber(1), 2);
  Instance_ProcessDeferred();
  EXPECT_EQ(m_room->m_Active.count, 2);
  EXPECT_EQ(m_room->m_Deactive.count, 0);
  EXPECT_EQ(Object_Get(1)->m_instances.count, 2);
  EXPECT_EQ(Command_InstanceNumber(1), 2);
}

// Only the other instance is deactivated. Activation is immediate on the instance, yet the room's
// two lists agree again only after each deferred step.
TEST_F(RunCommandTest, DeactivateAllNotMeKeepsSelf) {
  CInstance* self = Command_InstanceCreate(0, 0, 0);
  CInstance* other = Command_InstanceCreate(1, 0, 0);
  Instance_DeactivateAll(self, true);
  EXPECT_TRUE(self->IsLive());
  EXPECT_FALSE(other->IsLive());
  Instance_ProcessDeferred();
  EXPECT_EQ(m_room->m_Active.count, 1);
  EXPECT_EQ(m_room->m_Deactive.count, 1);
  EXPECT_EQ(InstanceList_Inactive()->count, 1);
  Instance_ActivateAll();
  Instance_ProcessDeferred();
  EXPECT_EQ(m_room->m_Active.count, 2);
  EXPECT_TRUE(other->IsLive());
}

TEST_F(RunCommandTest, RegionDeactivationAndSelf) {
  CInstance* self = Command_InstanceCreate(0, 0, 0);
  CInstance* near = Command_InstanceCreate(1, 0, 0);
  CInstance* far = Command_InstanceCreate(1, 0, 0);
  // The boxes are written by hand because these objects have no sprites to derive them from.
  auto box = [](CInstance* i, int l, int t, int r, int b) {
    i->m_bboxLeft = l;
    i->m_bboxTop = t;
    i->m_bboxRight = r;
    i->m_bboxBottom = b;
  };
  auto boxes = [&] {
    box(self, 0, 0, 10, 10);
    box(near, 5, 5, 15, 15);
    box(far, 100, 100, 110, 110);
  };
  boxes();
  // Nothing lies outside a huge region: nothing is deactivated ...
  Instance_DeactivateRegion(self, -1000, -1000, 5000, 5000, false, false);
  EXPECT_TRUE(near->IsLive() && far->IsLive() && self->IsLive());
  // ... and deactivating everything afterwards in the same frame still works.
  Instance_DeactivateAll(nullptr, false);
  EXPECT_FALSE(near->IsLive() || far->IsLive() || self->IsLive());
  Instance_ProcessDeferred();
  Instance_ActivateAll();
  Instance_ProcessDeferred();
  // Activation recomputes the boxes from the (absent) sprites: set them again.
  boxes();

  // Inside: deactivates what touches (edges inclusive) the region; self comes back with notme.
  Instance_DeactivateRegion(self, 15, 15, 50, 50, true, true);
  EXPECT_TRUE(self->IsLive());
  EXPECT_FALSE(near->IsLive());
  // far starts at 100, clear of the region. near ends at 15, exactly where the region starts, and
  // that shared edge is enough to deactivate it.
  EXPECT_TRUE(far->IsLive());
  Instance_ProcessDeferred();
  // Activate by region: the box of far is clear of the region, near touches it.
  Instance_ActivateRegion(0, 0, 5, 5, true);
  // near starts at 5 and the region reaches to 5, so again a shared edge counts.
  EXPECT_TRUE(near->IsLive());
}

// An unchanged room returns the same list; creating, deactivating and destroying instances each
// show up in the next call without a deferred step.
TEST_F(RunCommandTest, SnapshotsAreRebuiltOnlyWhenDirty) {
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  InstancePtrList* s1 = InstanceList_Active();
  EXPECT_EQ(s1->count, 1);
  EXPECT_EQ(InstanceList_Active(), s1);
  Command_InstanceCreate(1, 0, 0);  // a new instance is in the next snapshot
  EXPECT_EQ(InstanceList_Active()->count, 2);
  Instance_DeactivateAll(nullptr, false);
  EXPECT_EQ(InstanceList_Inactive()->count, 2);
  Instance_ActivateAll();
  Command_InstanceDestroy(a);
  EXPECT_EQ(InstanceList_Active()->count, 1);  // rebuilt: the new one, not the destroyed
  EXPECT_EQ(InstanceList_Active()->items[0]->m_objectIndex, 1);
  g_RunRoom = nullptr;
  // The flag is set by hand to force a rebuild, which without a room gives an empty list.
  g_ActiveListDirty = true;
  EXPECT_EQ(InstanceList_Active()->count, 0);
  g_RunRoom = m_room;
}

TEST_F(RunCommandTest, PositionCommandsTouchOnlyInstancesHoldingThePoint) {
  CInstance* hit = Command_InstanceCreate(0, 0, 0);
  CInstance* miss = Command_InstanceCreate(0, 0, 0);
  // The test points lie on edges: (10, 10) is the corner of the first box, (25, 20) is on the top
  // edge of the second.
  hit->m_bboxRight = hit->m_bboxBottom = 10;
  miss->m_bboxLeft = miss->m_bboxTop = 20;
  miss->m_bboxRight = miss->m_bboxBottom = 30;
  // The point test needs a mask sprite with frames; the boxes above stand.
  CollisionSprite mask;
  mask.frameCount = 1;
  SpriteFixture_SetCollision(5, mask);
  hit->m_maskIndex = miss->m_maskIndex = 5;
  ClearLog();
  Command_PositionChange(10, 10, 1, false);
  EXPECT_EQ(hit->m_objectIndex, 1);
  EXPECT_EQ(miss->m_objectIndex, 0);
  EXPECT_THROW(Command_PositionChange(10, 10, 42, false), QBTSLException);
  Command_PositionDestroy(25, 20);
  // The change was asked to run no events, so the log holds only those of the destroyed instance.
  EXPECT_EQ(Log(), "a.destroy a.cleanup");
  EXPECT_TRUE(miss->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_FALSE(hit->m_instFlags & INSTANCE_FLAG_DELETED);
  SpriteFixture_Clear();
}

// The number is appended to the text, sign included, as in the error messages checked by the other
// tests.
TEST_F(RunCommandTest, FormatErrorAndSetSprite) {
  EXPECT_STREQ(Command_FormatError("x: ", -12), "x: -12");
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  EXPECT_THROW(Command_SetSprite(a, 4), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Setting instance to non-existing sprite: 4");
}

}  // namespace
