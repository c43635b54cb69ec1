#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Error.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Function/Function_Hooks.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_LanguageHooks.h"
#include "support/InstanceFixture.h"

namespace {

class EventDispatchTest : public InstanceFixture {};

TEST_F(EventDispatchTest, SelfPerformingEventStopsAtDepth33WithTheRecursionError) {
  AddObject(0, "looper");
  int runs = 0;
  int deepest = 0;
  On(0, EVENT_OTHER, 10, "", [&](CInstance* self, CInstance*) {
    runs++;
    if (g_EventDispatchDepth > deepest) deepest = g_EventDispatchDepth;
    Perform_Event(self, self, EVENT_OTHER, 10);
  });
  Link();
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  g_CurrentEventType = 3;
  g_CurrentEventNumber = 1;
  g_CurrentObjectIndex = 42;

  EXPECT_THROW(Perform_Event(inst, inst, EVENT_OTHER, 10), QBTSLException);
  EXPECT_EQ(runs, 32);
  EXPECT_EQ(deepest, 32);
  EXPECT_STREQ(Error_LastReportText(),
               "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
  // The unwinding put every level back.
  EXPECT_EQ(g_EventDispatchDepth, 0);
  EXPECT_EQ(g_CurrentEventType, 3);
  EXPECT_EQ(g_CurrentEventNumber, 1);
  EXPECT_EQ(g_CurrentObjectIndex, 42);
}

TEST_F(EventDispatchTest, SuppressedRecursionErrorRefusesOnlyTheDeepestDispatch) {
  AddObject(0, "looper");
  int runs = 0;
  int after = 0;
  On(0, EVENT_OTHER, 10, "", [&](CInstance* self, CInstance*) {
    runs++;
    Perform_Event(self, self, EVENT_OTHER, 10);
    after++;
  });
  Link();
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  g_ErrorSuppress = true;
  Perform_Event(inst, inst, EVENT_OTHER, 10);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_EQ(runs, 32);
  EXPECT_EQ(after, 32);  // every outer event went on
  EXPECT_EQ(g_EventDispatchDepth, 0);
}

TEST_F(EventDispatchTest, CurrentEventDuringAndAfterDispatch) {
  AddObject(0, "o");
  int32_t type = -9, number = -9, object = -9;
  On(0, EVENT_ALARM, 3, "alarm", [&](CInstance*, CInstance*) {
    type = g_CurrentEventType;
    number = g_CurrentEventNumber;
    object = g_CurrentObjectIndex;
  });
  Link();
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  g_CurrentEventType = -2;
  g_CurrentEventNumber = -1;
  g_CurrentObjectIndex = -1;
  Perform_Event(inst, inst, EVENT_ALARM, 3);
  EXPECT_EQ(type, EVENT_ALARM);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(object, 0);
  EXPECT_EQ(g_CurrentEventType, -2);
  EXPECT_EQ(g_CurrentEventNumber, -1);
  EXPECT_EQ(g_CurrentObjectIndex, -1);
}

TEST_F(EventDispatchTest, PendingRoomChangeHoldsBackEventsOfNonPersistentInstances) {
  AddObject(0, "plain");
  AddObject(1, "keeper")->m_flags |= OBJECT_FLAG_PERSISTENT;
  for (int obj : {0, 1}) {
    const std::string n = obj ? "keeper" : "plain";
    On(obj, EVENT_DESTROY, 0, n + "-destroy");
    On(obj, EVENT_STEP, 0, n + "-step");
    On(obj, EVENT_OTHER, 4, n + "-roomstart");
  }
  Link();
  CInstance* plain = Command_InstanceCreate(0, 0, 0);
  CInstance* keeper = Command_InstanceCreate(1, 0, 0);
  g_NewRoom = 3;
  for (CInstance* i : {plain, keeper}) {
    Perform_Event(i, i, EVENT_STEP, 0);
    Perform_Event(i, i, EVENT_OTHER, 4);
    Perform_Event(i, i, EVENT_DESTROY, 0);
  }
  EXPECT_EQ(Log(), "keeper-roomstart keeper-destroy");
  ClearLog();
  m_room->m_persistent = true;
  Perform_Event(plain, plain, EVENT_DESTROY, 0);
  Perform_Event(plain, plain, EVENT_STEP, 0);
  EXPECT_EQ(Log(), "plain-destroy");
  ClearLog();
  Perform_Event_All(EVENT_DESTROY, 0);  // nothing at all while a room change is pending
  EXPECT_EQ(Log(), "");
  g_NewRoom = -1;
}

TEST_F(EventDispatchTest, CleanUpWaitsWhileAnErrorIsRaisedAndNothingRunsWithoutARoom) {
  AddObject(0, "o");
  On(0, EVENT_CLEANUP, 0, "cleanup");
  On(0, EVENT_STEP, 0, "step");
  Link();
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  g_ErrorRaised = true;
  Perform_Event(inst, inst, EVENT_CLEANUP, 0);
  Perform_Event(inst, inst, EVENT_STEP, 0);
  g_ErrorRaised = false;
  g_RunRoom = nullptr;
  Perform_Event(inst, inst, EVENT_STEP, 0);
  g_RunRoom = m_room;
  Perform_Event(nullptr, inst, EVENT_STEP, 0);
  PerformEvent(inst, inst, 77, EVENT_STEP, 0);  // an object that does not exist
  EXPECT_EQ(Log(), "step");
}

TEST_F(EventDispatchTest, PerformEventAllSkipsDeletedAndDeactivatedAndSurvivesDestroyingTheNext) {
  AddObject(0, "o");
  CInstance* second = nullptr;
  On(0, EVENT_STEP, 0, "", [&](CInstance* self, CInstance*) {
    m_log.push_back(std::to_string(self->m_id));
    if (second && self->m_id == 100000) Command_InstanceDestroy(second);
  });
  Link();
  Command_InstanceCreate(0, 0, 0);
  second = Command_InstanceCreate(0, 0, 0);
  CInstance* third = Command_InstanceCreate(0, 0, 0);
  CInstance* fourth = Command_InstanceCreate(0, 0, 0);
  third->SetDeactivated(true);
  Perform_Event_All(EVENT_STEP, 0);
  EXPECT_EQ(Log(), "100000 100003");
  (void)fourth;
}

}  // namespace

namespace {

class LanguageHooksTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Run_InstallLanguageHooks();
  }
};

TEST_F(LanguageHooksTest, InheritedEventRunsTheParentsAsTheParent) {
  AddObject(0, "grand");
  AddObject(1, "parent", 0);
  AddObject(2, "child", 1);
  int32_t parentSawObject = -9;
  On(0, EVENT_STEP, 0, "grand-step");
  On(1, EVENT_STEP, 0, "parent-step", [&](CInstance* self, CInstance* other) {
    parentSawObject = g_CurrentObjectIndex;
    g_LanguageBuiltinHooks.performInherited(self, other);
  });
  On(2, EVENT_STEP, 0, "child-step",
     [](CInstance* self, CInstance* other) { g_LanguageBuiltinHooks.performInherited(self, other); });
  On(2, EVENT_DRAW, 0, "child-draw",
     [](CInstance* self, CInstance* other) { g_LanguageBuiltinHooks.performInherited(self, other); });
  Link();
  CInstance* c = Command_InstanceCreate(2, 0, 0);
  Perform_Event(c, c, EVENT_STEP, 0);
  Perform_Event(c, c, EVENT_DRAW, 0);  // no parent draw event: nothing more
  EXPECT_EQ(Log(), "child-step parent-step grand-step child-draw");
  EXPECT_EQ(parentSawObject, 1);
}

TEST_F(LanguageHooksTest, InstanceLookupEventsAndAlarms) {
  AddObject(0, "o");
  On(0, EVENT_OTHER, 10, "user0");
  Link();
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  EXPECT_EQ(g_LanguageBuiltinHooks.findInstance(nullptr, nullptr, 0), a);
  EXPECT_EQ(g_LanguageBuiltinHooks.findInstance(nullptr, nullptr, 1), nullptr);
  double id = 0;
  EXPECT_TRUE(g_LanguageBuiltinHooks.instanceId(a, &id));
  EXPECT_EQ(id, 100000.0);
  g_LanguageBuiltinHooks.performEvent(a, a, -1, EVENT_OTHER, 10);
  g_LanguageBuiltinHooks.performEvent(a, a, 0, EVENT_OTHER, 10);
  EXPECT_EQ(Log(), "user0 user0");
  g_LanguageBuiltinHooks.alarmSet(a, 3, 20);
  EXPECT_EQ(g_LanguageBuiltinHooks.alarmGet(a, 3), 20);
  EXPECT_EQ(g_LanguageBuiltinHooks.alarmGet(a, 12), -1);
}

}  // namespace
