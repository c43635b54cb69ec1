// The event phases of the frame step: alarms, step events, timelines, other
// events (outside room, boundary), asynchronous events, joysticks, the
// keyboard and the mouse. Each phase takes the event step counter, so an
// instance made during a phase does not get that phase's event.
#pragma once

#include <cstdint>

class CInstance;

void Run_AlarmEvents();
void Run_StepEvents(int32_t subtype);
void Run_TimeLines();
void Run_OtherEvents();
void Run_KeyboardEvents();
void Run_JoystickEvents();
void Run_MouseEvents();
// Asynchronous subtypes 60-64 and 66-75 only; arrives while a room change is pending.
void Run_DispatchAsyncEvent(int32_t subtype);

// The dispatchers: every eligible instance of every object listed for the event.
void Run_GlobalMouseEvent(int32_t subtype);
// Only instances that contain the mouse point (precise).
void Run_LocalMouseEvent(int32_t subtype);
void Run_KeyboardEvent(int32_t key);
void Run_KeyPressEvent(int32_t key);
void Run_KeyReleaseEvent(int32_t key);

// The area a view shows, for the other-events phase: its axis-aligned
// bounds and, when the view is rotated, the rotated area's four corners in
// order around it.
struct PhaseViewArea {
  float left, top, right, bottom;
  bool rotated;
  float cornerX[4], cornerY[4];
};
// The area of view k (0-7) of the running room when its views are enabled and
// the view is visible (layer mode: the rectangle of the view's camera, which
// must exist); false otherwise.
bool Run_ViewArea(int32_t view, PhaseViewArea* out);
// The area of a legacy view (x, y, width, height) turned by `angle` degrees
// about its centre; rotated only when the angle is above 0.0001 degrees.
PhaseViewArea Run_LegacyViewArea(float x, float y, float width, float height, float angle);

// The mouse position of this and of the previous mouse phase (room coordinates).
extern int32_t g_MousePhaseX, g_MousePhaseY, g_MousePhasePreviousX, g_MousePhasePreviousY;
// Resets the joystick phase's first-call check and connection mask (game start).
void Run_ResetJoystickPhase();
// A device change: the joysticks are polled again in the next joystick phase
// (nothing once the phase found no object with a joystick event).
void Run_JoystickDeviceChange();
