/*
 * Runs the moments that an instance's timeline passes in one step. The step turns position and
 * speed into a range of moment indices, then runs them one by one, in ascending order going
 * forward and descending going back. The timeline is looked up again by index for each moment,
 * since the code of an earlier one may have deleted it.
 */
#include "Files/TimeLine/TimeLine_Step.h"

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  // With a room change pending nothing runs, so the rest of a range is also skipped once one of
  // its moments asks for a new room.
  if (g_NewRoom != -1) return;
  const CTimeLine* t = TimeLine_Data(timeline);
  if (!t) return;
  const TimeLineEntry entry = t->GetEvent(moment);
  if (entry == 0) return;
  EventContextScope context(EVENT_TYPE_TIMELINE, t->GetTime(moment), timeline);
  if (TimeLine_EntryIsScript(entry)) {
    RValue result;
    RValue_Init(&result);
    // Frees the script's result on every way out of the block, including an exception.
    struct Release {
      RValue* v;
      ~Release() { RValue_Free(v); }
    } release{&result};
    Script_Perform(TimeLine_EntryScript(entry), self, other, 0, &result, nullptr);
  } else {
    TimeLine_EntryEvent(entry)->Execute(self, other);
  }
}

namespace {

// Moments without code, and any moment once its timeline is gone, are skipped.
void RunOne(CInstance* self, int32_t timeline, int32_t moment) {
  const CTimeLine* t = TimeLine_Data(timeline);
  if (!t || t->GetEvent(moment) == 0) return;
  Perform_Event_TimeLine(self, self, timeline, moment);
}

}  // namespace

// With moments at 0, 10 and 20, a step from 0 at speed 10 runs only 0, and the next one, from 10,
// runs 10. Backwards from 10 at speed -10 runs 10 but not 0. The start counts and the end does
// not, so consecutive steps neither repeat nor miss a moment.
bool TimeLine_RunPassedMoments(CInstance* self, int32_t timeline, float p, float s, float q, int32_t* last) {
  const CTimeLine* t = TimeLine_Data(timeline);
  if (!t || t->GetCount() < 1) return false;
  *last = t->GetTime(t->GetCount() - 1);
  int32_t from = 0, to = 0;
  const float next = p + s;
  if (s > 0.0f) {
    from = t->FirstMomentFrom(p);
    to = t->FirstMomentFrom(next);
  } else if (s == 0.0f) {
    // At speed 0 the range runs from q up to but not including p; when both are equal nothing
    // runs.
    from = t->FirstMomentFrom(q);
    to = t->FirstMomentFrom(p);
  } else if (s < 0.0f) {
    from = t->LastMomentUpTo(p);
    to = t->LastMomentUpTo(next);
    // `t` is not used once moments run: a moment may delete its own timeline.
    for (int32_t i = from; i > to; --i) RunOne(self, timeline, i);
    return true;
  }
  for (int32_t i = from; i < to; ++i) RunOne(self, timeline, i);
  return true;
}

void TimeLine_StepInstance(CInstance* instance) {
  if (!(instance->m_instFlags & INSTANCE_FLAG_TIMELINE_RUNNING)) return;
  PathAndTimelineState* state = instance->m_pathState;
  if (!state) return;
  // Index and speed are passed by value, so a moment that changes them affects the next step, not
  // this one.
  TimeLine_Advance(instance, state->timelineIndex, state->timelineSpeed, state->timelinePosition,
                   state->timelinePositionPrevious,
                   [instance] { return (instance->m_instFlags & INSTANCE_FLAG_TIMELINE_LOOPS) != 0; });
}
