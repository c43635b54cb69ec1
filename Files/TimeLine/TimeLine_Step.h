// The timeline step of one instance: the position moves on by the speed and
// every moment passed over runs for the instance.
#pragma once

#include <cstdint>

class CInstance;

// One moment of a timeline for self and other: nothing while a room change is
// pending, when the timeline does not exist or when the moment has no code.
// Otherwise, under event type 100000 with the moment's time as the event number
// and the timeline's index as the event object, the moment's compiled event
// runs, or its script with no arguments; the current event is restored after.
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// Runs, through Perform_Event_TimeLine (self as self and other), the moments
// that a step from position p at speed s passes over, q being the position at
// the start of the previous step. The range is fixed before the first moment
// runs. False, running nothing, when the timeline does not exist or has no
// moment; else the time of its last moment (read before any moment ran) in *last.
bool TimeLine_RunPassedMoments(CInstance* self, int32_t timeline, float p, float s, float q, int32_t* last);

// The timeline phase's work for one live instance that existed when the phase
// began and whose timeline runs: `timeline` and `speed` as read before any
// moment runs; `position` and `previous` are the instance's own fields (moment
// code may set the position); `looping()` is asked after the moments ran.
template <typename Looping>
inline void TimeLine_Advance(CInstance* self, int32_t timeline, float speed, float& position, float& previous,
                             Looping looping) {
  if (timeline < 0) return;
  const float p = position;
  int32_t last = 0;
  if (!TimeLine_RunPassedMoments(self, timeline, p, speed, previous, &last)) return;
  if (position == p) position = p + speed;
  previous = p;
  if (looping()) {
    if (speed >= 0.0f && double(position) > double(last)) position = 0.0f;
    else if (speed < 0.0f && position < 0.0f) position = static_cast<float>(last);
  }
}

// TimeLine_Advance over an instance's own timeline state and flags: nothing
// unless its running flag is set and it has a timeline state; its looping flag
// is read after the moments ran.
void TimeLine_StepInstance(CInstance* instance);

// The timeline state of a follower as plain fields.
struct TimeLineFollower {
  int32_t index = -1;      // timeline_index
  float previous = 0.0f;   // the position at the start of the last step
  float position = 0.0f;   // timeline_position
  float speed = 1.0f;      // timeline_speed
  bool running = false;    // timeline_running
  bool looping = false;    // timeline_loop
};

inline void TimeLine_Step(CInstance* self, TimeLineFollower& f) {
  if (!f.running) return;
  TimeLine_Advance(self, f.index, f.speed, f.position, f.previous, [&f] { return f.looping; });
}
