/*
 * Checks how events reach the handlers of instances: nesting limit, current-event globals, the
 * conditions that hold an event back, inheritance and the script built-ins that start events or
 * touch instances. Tests declare objects with AddObject, attach handlers with On, and call Link
 * before creating instances and dispatching. Handlers leave a name in a shared log or record what
 * they see through captured variables, and the test compares that afterwards. Much of the state is
 * global (pending room, running room, error flags, current event), so tests set it up themselves
 * and several put it back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VariableNames.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Object/EventDispatch.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

class EventDispatchTest : public InstanceFixture {};

TEST_F(EventDispatchTest, SelfPerformingEventStopsAtDepth33WithTheRecursionError) {
  AddObject(0, "looper");
  int runs = 0;
  int deepest = 0;
  // The handler performs its own event again, so only the depth limit can end the chain.
  On(0, EVENT_OTHER, 10, "", [&](CInstance* self, CInstance*) {
    runs++;
    if (g_EventDispatchDepth > deepest) deepest = g_EventDispatchDepth;
    Perform_Event(self, self, EVENT_OTHER, 10);
  });
  Link();
  CInstance* inst = Command_InstanceCreate(0, 0, 0);
  // Values no dispatch here would set, so the checks at the end can tell that the outer event was
  // restored and not merely cleared.
  g_CurrentEventType = 3;
  g_CurrentEventNumber = 1;
  g_CurrentObjectIndex = 42;

  EXPECT_THROW(Perform_Event(inst, inst, EVENT_OTHER, 10), QBTSLException);
  // Depths 1 to 32 each ran the handler. The 33rd dispatch raised the error before reaching it, so
  // neither the count nor the deepest level seen passes 32.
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
  // With errors suppressed the failure sets g_ErrorRaised and returns instead of throwing, so the
  // handlers already running carry on after their nested call.
  g_ErrorSuppress = true;
  Perform_Event(inst, inst, EVENT_OTHER, 10);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_EQ(runs, 32);
  EXPECT_EQ(after, 32);  // every outer event went on
  EXPECT_EQ(g_EventDispatchDepth, 0);
}

TEST_F(EventDispatchTest, CurrentEventDuringAndAfterDispatch) {
  AddObject(0, "o");
  // Start values that differ from both the expected ones and those set outside, so a handler that
  // never ran would show.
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
  // The dispatch puts back what was current before it, so nested events leave the outer one
  // intact.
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
  // Any room change counts as pending until this is -1 again. The plain instance then gets none of
  // its three events, while the persistent one still gets room start and destroy but no step.
  g_NewRoom = 3;
  for (CInstance* i : {plain, keeper}) {
    Perform_Event(i, i, EVENT_STEP, 0);
    Perform_Event(i, i, EVENT_OTHER, 4);
    Perform_Event(i, i, EVENT_DESTROY, 0);
  }
  EXPECT_EQ(Log(), "keeper-roomstart keeper-destroy");
  ClearLog();
  // In a persistent room even the plain instance gets its destroy event, though steps stay held
  // back.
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
  // A raised error holds back the clean-up event but not the step, so the single "step" in the log
  // comes from the second call here.
  g_ErrorRaised = true;
  Perform_Event(inst, inst, EVENT_CLEANUP, 0);
  Perform_Event(inst, inst, EVENT_STEP, 0);
  g_ErrorRaised = false;
  // From here on nothing may be logged: without a running room, without a self instance and for an
  // unknown object index the dispatch returns quietly.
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
  // Ids start at 100000, so the first instance destroys the second while the walk still stands on
  // the first. The walk must step over the destroyed one and the deactivated third and still reach
  // the fourth. The variable is captured by reference, so it is filled in before the dispatch
  // reads it.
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

// The language built-ins that reach instances: inherited events, events by
// object, alarms, method values bound to instances and variables by name.
class LanguageBuiltinsOnInstancesTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    // Empties the function table first, so the names called here come from the two families
    // registered below.
    Function_Free();
    Function_Math_Register();
    Function_Misc_Register();
  }
  void TearDown() override {
    // Frees the strings made by Name, which the tests therefore don't free themselves.
    for (RValue& v : m_keep) RValue_Free(&v);
    Function_Free();
    InstanceFixture::TearDown();
  }
  static RValue Real(double v) { return RValue_MakeReal(v); }
  RValue Name(const char* text) {
    RValue v;
    RValue_Init(&v);
    RValue_SetString(&v, text);
    m_keep.push_back(v);
    return v;
  }
  std::vector<RValue> m_keep;
};

TEST_F(LanguageBuiltinsOnInstancesTest, InheritedEventRunsTheParentsAsTheParent) {
  AddObject(0, "grand");
  AddObject(1, "parent", 0);
  AddObject(2, "child", 1);
  int32_t parentSawObject = -9;
  On(0, EVENT_STEP, 0, "grand-step");
  // Inheriting continues from the object whose handler is running, not from the instance's own.
  // The instance is of object 2, yet the current object is 1 here, so the next call finds object
  // 0. If it stayed 2, this handler would be found again without end.
  On(1, EVENT_STEP, 0, "parent-step", [&](CInstance* self, CInstance* other) {
    parentSawObject = g_CurrentObjectIndex;
    Event_CallInherited(self, other);
  });
  On(2, EVENT_STEP, 0, "child-step", [](CInstance* self, CInstance* other) { Event_CallInherited(self, other); });
  On(2, EVENT_DRAW, 0, "child-draw", [](CInstance* self, CInstance* other) { Event_CallInherited(self, other); });
  Link();
  CInstance* c = Command_InstanceCreate(2, 0, 0);
  Perform_Event(c, c, EVENT_STEP, 0);
  Perform_Event(c, c, EVENT_DRAW, 0);  // no parent draw event: nothing more
  EXPECT_EQ(Log(), "child-step parent-step grand-step child-draw");
  EXPECT_EQ(parentSawObject, 1);
}

TEST_F(LanguageBuiltinsOnInstancesTest, EventsAlarmsAndMethodsOfInstances) {
  AddObject(0, "o");
  On(0, EVENT_OTHER, 10, "user0");
  Link();
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  // Three ways to the same handler: by event type and number, by user event number (0 stands for
  // number 10 of the other events), and by naming the object whose handler is to run.
  CallBuiltinNamed("event_perform", {Real(EVENT_OTHER), Real(10)}, a, a);
  CallBuiltinNamed("event_user", {Real(0)}, a, a);
  CallBuiltinNamed("event_perform_object", {Real(0), Real(EVENT_OTHER), Real(10)}, a, a);
  EXPECT_EQ(Log(), "user0 user0 user0");
  CallBuiltinNamed("alarm_set", {Real(3), Real(20)}, a, a);
  EXPECT_EQ(CallBuiltinNamed("alarm_get", {Real(3)}, a, a).val, 20.0);
  // There are 12 alarms, 0 to 11; an index outside them reads as -1.
  EXPECT_EQ(CallBuiltinNamed("alarm_get", {Real(12)}, a, a).val, -1.0);
  // A method bound through an object index holds that object's first instance.
  RValue m = CallBuiltinNamed("method", {Real(0), Real(0)}, a, a);
  ASSERT_EQ(m.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
  RValue self = CallBuiltinNamed("method_get_self", {m}, a, a);
  // The bound self is the id of the instance found, 100000, and not the object index 0 that was
  // passed.
  EXPECT_EQ(self.val, 100000.0);
  RValue_Free(&m);
}

TEST_F(LanguageBuiltinsOnInstancesTest, VariablesOfInstancesByName) {
  AddObject(0, "o");
  AddObject(1, "p");
  Link();
  CInstance* a = Command_InstanceCreate(0, 0, 0);
  CInstance* b = Command_InstanceCreate(1, 0, 0);
  // Registers the built-in variables, without which "x" wouldn't lead to the instance's own
  // position.
  Variable_BuiltIn_Init();
  g_NewCodeFormat = true;  // member names come from the instance-name slots
  // By id and by self; a member and an instance built-in.
  CallBuiltinNamed("variable_instance_set", {Real(b->m_id), Name("health_pack"), Real(3)}, a, a);
  EXPECT_EQ(CallBuiltinNamed("variable_instance_get", {Real(b->m_id), Name("health_pack")}, a, a).val, 3.0);
  // -1 stands for the calling instance. As x is built in, the value lands in the instance's field,
  // which the next line reads directly.
  CallBuiltinNamed("variable_instance_set", {Real(-1), Name("x"), Real(42)}, a, a);
  EXPECT_EQ(a->m_x, 42.0f);
  EXPECT_EQ(CallBuiltinNamed("variable_instance_get", {Real(-1), Name("x")}, a, a).val, 42.0);
  // Counts just the member set by script: built-ins such as x, which this instance has too, aren't
  // listed.
  EXPECT_EQ(CallBuiltinNamed("variable_instance_names_count", {Real(b->m_id)}, a, a).val, 1.0);
  RValue names = CallBuiltinNamed("variable_instance_get_names", {Real(b->m_id)}, a, a);
  ASSERT_EQ(names.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(names.pArray->m_length, 1);
  EXPECT_STREQ(RValue_GetString(&names.pArray->m_items[0]), "health_pack");
  // The returned array belongs to the caller and is released here.
  RValue_Free(&names);
  // exists walks the instances an object index names.
  EXPECT_EQ(CallBuiltinNamed("variable_instance_exists", {Real(1), Name("health_pack")}, a, a).val, 1.0);
  EXPECT_EQ(CallBuiltinNamed("variable_instance_exists", {Real(0), Name("health_pack")}, a, a).val, 0.0);
  // A deactivated instance no longer counts when an object index is resolved, even though it still
  // has the variable.
  b->SetDeactivated(true);
  EXPECT_EQ(CallBuiltinNamed("variable_instance_exists", {Real(1), Name("health_pack")}, a, a).val, 0.0);
  // The name format and the variable tables are global, so they are reset for the tests that
  // follow.
  g_NewCodeFormat = false;
  Code_Variable_ResetForTests();
  Variable_TearDown();
}

}  // namespace
