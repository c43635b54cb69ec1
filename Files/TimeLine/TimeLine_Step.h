// The timeline step of one instance: the position moves on by the speed and
// every moment passed over runs for the instance.
#pragma once

#include <cstdint>

class CInstance;

// What an instance keeps for its timeline (created on first use).
struct TimeLineFollower {
  int32_t index = -1;      // timeline_index
  float previous = 0.0f;   // the position at the start of the last step
  float position = 0.0f;   // timeline_position
  float speed = 1.0f;      // timeline_speed
  bool running = false;    // timeline_running
  bool looping = false;    // timeline_loop
};

// Runs the code of one moment for self and other (the event dispatch supplies
// it: the moment's compiled event, or its script with no arguments, under
// event type 100000 and the moment's time). Null runs nothing.
using TimeLineMomentRunner = void (*)(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
extern TimeLineMomentRunner g_pfnTimeLineRunMoment;

// One moment of a timeline for self and other: nothing when the timeline does
// not exist or the moment has no code; otherwise the moment runner.
void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// The timeline phase's work for one live instance that existed when the phase
// began: nothing unless the follower runs a timeline that exists and has a
// moment; otherwise the moments passed over run (through TimeLine_RunMoment
// with self as self and other), then the position moves on and wraps when looping.
void TimeLine_Step(CInstance* self, TimeLineFollower& follower);
