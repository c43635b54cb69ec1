// Running a moment: the compiled event or the script of the moment runs for
// self and other under event type 100000, the moment's time and the
// timeline's index, and the previous event context comes back afterwards.
#include <gtest/gtest.h>

#include "Files/Code/Error.h"
#include "Files/Room/Room.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/TimeLine/TimeLine_Step.h"
#include "support/CompiledGameFixture.h"
#include "support/TimelineFile.h"

namespace {

// What one compiled body saw while it ran. The event globals have to be copied at that point,
// because they are put back before Perform_Event_TimeLine returns.
struct Seen {
  int32_t code, type, number, object;
  CInstance* self;
  CInstance* other;
};
std::vector<Seen> s_seen;

// Installs a body for a code id that notes each run. The id is captured by value, as the body is
// called long after Record has returned.
void Record(int32_t code) {
  fixture::g_Bodies[code] = [code](StackTraceFrame&, CInstance* self, CInstance* other, RValue*, int32_t,
                                   RValue**) {
    s_seen.push_back({code, g_CurrentEventType, g_CurrentEventNumber, g_CurrentObjectIndex, self, other});
  };
}

class TimeLinePerform : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::ResetEngine();
    fixture::Attach();
    s_seen.clear();
    TimeLine_Init();
    g_GameData = GameDataState{};
  }
  void TearDown() override {
    TimeLine_Free();
    g_GameData = GameDataState{};
    fixture::ResetEngine();
  }

  // Loads two timelines: slot 1 has moments 3 (kLineCreate) and 8 (no code).
  void LoadTimelines() {
    // Slot 0 exists but has no moments. In slot 1 the moment at time 3 has index 0 and the one at
    // time 8 has index 1.
    ASSERT_TRUE(file.Load({{"tl_empty", {}}, {"tl_line", {{3, fixture::kLineCreate}, {8, -1}}}}));
  }

  // A member, so it still exists when TearDown frees the timelines.
  TimelineFile file;
};

// Made-up addresses that the tests merely compare. The code that runs a moment may pass them on
// but must not dereference them.
CInstance* const kSelf = reinterpret_cast<CInstance*>(0x100);
CInstance* const kOther = reinterpret_cast<CInstance*>(0x200);

}  // namespace

TEST_F(TimeLinePerform, CompiledMomentRunsUnderTheTimelineEvent) {
  LoadTimelines();
  Record(fixture::kLineCreate);
  // The old context 3, 2, 17 differs in each field from the 100000, 3, 1 set for the moment, so a
  // field that was not set or not restored shows up.
  g_CurrentEventType = 3;
  g_CurrentEventNumber = 2;
  g_CurrentObjectIndex = 17;
  // The last argument is the moment's index, not its time: index 0 of timeline 1 is the moment at
  // time 3.
  Perform_Event_TimeLine(kSelf, kOther, 1, 0);
  ASSERT_EQ(s_seen.size(), 1u);
  EXPECT_EQ(s_seen[0].code, fixture::kLineCreate);
  EXPECT_EQ(s_seen[0].type, 100000);
  EXPECT_EQ(s_seen[0].number, 3);
  EXPECT_EQ(s_seen[0].object, 1);
  EXPECT_EQ(s_seen[0].self, kSelf);
  EXPECT_EQ(s_seen[0].other, kOther);
  EXPECT_EQ(g_CurrentEventType, 3);
  EXPECT_EQ(g_CurrentEventNumber, 2);
  EXPECT_EQ(g_CurrentObjectIndex, 17);

  // No code, no moment, no timeline: nothing runs and the context is untouched.
  Perform_Event_TimeLine(kSelf, kOther, 1, 1);
  // Index 2 is one past the last moment, slot 0 has no moments and slot 5 does not exist. The
  // count stays at the 1 left by the first call.
  Perform_Event_TimeLine(kSelf, kOther, 1, 2);
  Perform_Event_TimeLine(kSelf, kOther, 0, 0);
  Perform_Event_TimeLine(kSelf, kOther, 5, 0);
  EXPECT_EQ(s_seen.size(), 1u);
}

TEST_F(TimeLinePerform, PendingRoomChangeHoldsMomentsBack) {
  LoadTimelines();
  Record(fixture::kLineCreate);
  // Any pending room, here 2, drops the moment instead of queueing it: after the reset to -1
  // nothing has run until the moment is performed again.
  g_NewRoom = 2;
  Perform_Event_TimeLine(kSelf, kOther, 1, 0);
  g_NewRoom = -1;
  EXPECT_TRUE(s_seen.empty());
  Perform_Event_TimeLine(kSelf, kOther, 1, 0);
  EXPECT_EQ(s_seen.size(), 1u);
}

TEST_F(TimeLinePerform, StepRunsTheCompiledMomentForTheInstance) {
  LoadTimelines();
  Record(fixture::kLineCreate);
  TimeLineFollower f;
  f.index = 1;
  f.running = true;
  // The position lies between moments. One step at the default speed of 1 covers 2.5 up to 3.5 and
  // so passes the moment at 3.
  f.position = 2.5f;
  TimeLine_Step(kSelf, f);
  ASSERT_EQ(s_seen.size(), 1u);
  EXPECT_EQ(s_seen[0].self, kSelf);
  EXPECT_EQ(s_seen[0].other, kSelf);  // the instance is self and other
  EXPECT_EQ(s_seen[0].number, 3);
}

// The moment's code frees the timeline that the step is walking, so the step cannot rely on that
// timeline once a moment has run. The position still moves by the speed, 3 + 10 = 13.
TEST_F(TimeLinePerform, MomentMayDeleteItsOwnTimeline) {
  LoadTimelines();
  fixture::g_Bodies[fixture::kLineCreate] = [](StackTraceFrame&, CInstance*, CInstance*, RValue*, int32_t,
                                               RValue**) { TimeLine_Delete(1); };
  TimeLineFollower f;
  f.index = 1;
  f.running = true;
  f.position = 3;
  f.speed = 10;
  TimeLine_Step(kSelf, f);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_EQ(f.position, 13.0f);
  TimeLine_Step(kSelf, f);  // its timeline is gone: nothing runs, nothing moves
  EXPECT_EQ(f.position, 13.0f);
}

TEST_F(TimeLinePerform, ErrorInAMomentRestoresTheEventContext) {
  LoadTimelines();
  fixture::g_Bodies[fixture::kLineCreate] = [](StackTraceFrame&, CInstance*, CInstance*, RValue*, int32_t,
                                               RValue**) { Error_Report("moment failed"); };
  // A value other than 100000, so the check after the throw shows that the context is restored on
  // the exception path as well.
  g_CurrentEventType = 8;
  EXPECT_THROW(Perform_Event_TimeLine(kSelf, kOther, 1, 0), QBTSLException);
  EXPECT_EQ(g_CurrentEventType, 8);
}

TEST_F(TimeLinePerform, ScriptMomentCallsTheScript) {
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_foo", uint32_t(fixture::kScriptFoo)}}));
  ASSERT_TRUE(Script_Prepare());
  Record(fixture::kScriptFoo);
  const int32_t t = TimeLine_Add();
  // The second argument is a script index. Script 0 is the one loaded above, with kScriptFoo as
  // its code.
  TimeLine_Data(t)->AddScriptMoment(4, 0);
  TimeLine_Data(t)->AddScriptMoment(6, 55);  // no such script: nothing
  // The moment with the missing script goes first, while s_seen is still empty, so a stray run
  // could not hide behind the valid one.
  Perform_Event_TimeLine(kSelf, kOther, t, 1);
  EXPECT_TRUE(s_seen.empty());
  Perform_Event_TimeLine(kSelf, kOther, t, 0);
  ASSERT_EQ(s_seen.size(), 1u);
  EXPECT_EQ(s_seen[0].code, fixture::kScriptFoo);
  EXPECT_EQ(s_seen[0].type, 100000);
  EXPECT_EQ(s_seen[0].number, 4);
  EXPECT_EQ(s_seen[0].object, t);
}
