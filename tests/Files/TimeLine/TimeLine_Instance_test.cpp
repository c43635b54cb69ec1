// The timeline step over an instance's own state: its running and looping
// flags and the position that moment code writes.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Error.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/TimeLine/TimeLine_Step.h"
#include "support/InstanceFixture.h"
#include "support/TimelineFile.h"

namespace {

std::vector<int32_t> s_times;
CInstance* s_instance = nullptr;
void (*s_then)(CInstance* self, int32_t time) = nullptr;

// One timeline with moments 0, 5 and 10, loaded from a file: each moment's
// compiled code records the moment's time and then runs s_then.
class TimeLineInstance : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    AddObject(0, "o");
    const int32_t code = AddCode("", [](CInstance* self, CInstance* other) {
      EXPECT_EQ(self, s_instance);
      EXPECT_EQ(other, s_instance);
      EXPECT_EQ(g_CurrentEventType, EVENT_TYPE_TIMELINE);
      s_times.push_back(g_CurrentEventNumber);
      if (s_then) s_then(self, g_CurrentEventNumber);
    });
    Link();
    TimeLine_Init();
    ASSERT_TRUE(m_file.Load({{"tl_three", {{0, code}, {5, code}, {10, code}}}}));
    timeline = 0;
    s_instance = Command_InstanceCreate(0, 0, 0);
    s_times.clear();
    s_then = nullptr;
  }
  void TearDown() override {
    TimeLine_Free();
    g_GameData = GameDataState{};
    InstanceFixture::TearDown();
  }
  TimelineFile m_file;
  int32_t timeline = -1;
};

}  // namespace

TEST_F(TimeLineInstance, RunsWhileTheRunningFlagIsSet) {
  CInstance* inst = s_instance;
  TimeLine_StepInstance(inst);  // no timeline state yet
  EXPECT_EQ(inst->m_pathState, nullptr);

  PathAndTimelineState* state = inst->GetPathState();
  state->timelineIndex = timeline;
  TimeLine_StepInstance(inst);  // not running
  EXPECT_EQ(state->timelinePosition, 0.0f);

  inst->m_instFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
  for (int i = 0; i < 11; ++i) TimeLine_StepInstance(inst);
  EXPECT_EQ(s_times, (std::vector<int32_t>{0, 5, 10}));
  EXPECT_EQ(state->timelinePosition, 11.0f);
  EXPECT_EQ(state->timelinePositionPrevious, 10.0f);

  // Looping: the flag is read after the moments of the step ran.
  state->timelinePosition = 10.0f;
  s_then = [](CInstance* self, int32_t time) {
    if (time == 10) self->m_instFlags |= INSTANCE_FLAG_TIMELINE_LOOPS;
  };
  s_times.clear();
  TimeLine_StepInstance(inst);
  EXPECT_EQ(s_times, (std::vector<int32_t>{10}));
  EXPECT_EQ(state->timelinePosition, 0.0f);

  // A moment that sets the position keeps it.
  s_then = [](CInstance* self, int32_t) { self->m_pathState->timelinePosition = 7.0f; };
  TimeLine_StepInstance(inst);
  EXPECT_EQ(state->timelinePosition, 7.0f);
}
