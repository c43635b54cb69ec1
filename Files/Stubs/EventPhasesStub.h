// Stand-in for the event phases and the per-event object lists, until the
// [phases-paths] issue lands its phases: alarms and step events run over the
// object registry directly, timelines over the room; keyboard, joystick,
// mouse and other phases run nothing yet.
#pragma once

#include <cstdint>

void Object_RebuildEventLists();
void Object_FreeEventLists();

void Run_AlarmEvents();
void Run_StepEvents(int32_t subtype);
void Run_TimeLines();
void Run_OtherEvents();
void Run_KeyboardEvents();
void Run_JoystickEvents();
void Run_MouseEvents();
