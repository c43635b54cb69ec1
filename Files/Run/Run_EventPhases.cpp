// The event phases over the per-event object lists.
#include "Files/Run/Run_EventPhases.h"

#include <algorithm>
#include <cmath>

#include "Platform/Profiler.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Gesture.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/TimeLine/TimeLine_Step.h"
#include "Platform/EngineOptions.h"
#include "Platform/EngineSettings.h"

// Walks, for one event type and subtype after another, the objects listed for it and the linked
// instances of each, and performs the event on those that pass a test. The stamp from
// g_EventStepCounter that a dispatch takes first decides which instances are old enough to take
// part. Run_MouseEvents stores the pointer position here once per phase, and the local mouse and
// mouse-over tests read it, so they depend on that store coming first. The joystick phase keeps
// its own cached state between frames.
int32_t g_MousePhaseX = 0, g_MousePhaseY = 0, g_MousePhasePreviousX = 0, g_MousePhasePreviousY = 0;


namespace {

// Hands out the value from before the increment: a pass that gets 10 leaves the counter at 11, so
// an instance stamped 11 during the pass fails the Eligible test.
uint64_t TakeCounter() { return g_EventStepCounter++; }

// An equal stamp still passes. ExamineMouseOver has to exclude that case itself, because it writes
// the current stamp into the instances it has seen.
bool Eligible(const CInstance* inst, uint64_t stamp) { return inst->IsLive() && inst->m_creationStamp <= stamp; }

// Every eligible instance of every object listed for (type, subtype), the
// next link taken before the event runs.
template <typename Fn>
void ForEachListed(int32_t type, int32_t subtype, uint64_t stamp, Fn fn) {
  const int32_t count = EventList_Count(type, subtype);
  const int32_t* objects = EventList_Objects(type, subtype);
  for (int32_t i = 0; i < count; i++) {
    CObject* object = Object_Get(objects[i]);
    if (!object) continue;
    ObjectInstanceNode* next = nullptr;
    for (ObjectInstanceNode* node = object->m_instances.head; node; node = next) {
      next = node->next;
      // Tested at the moment the node is reached, so an instance that an earlier handler in the
      // same walk left no longer live gets no event.
      if (Eligible(node->instance, stamp)) fn(node->instance);
    }
  }
}

void Dispatch(int32_t type, int32_t subtype) {
  const uint64_t stamp = TakeCounter();
  ForEachListed(type, subtype, stamp, [type, subtype](CInstance* inst) { Perform_Event(inst, inst, type, subtype); });
}

// The box an instance occupies: its bounding box with a sprite or a mask,
// else its position.
struct Box {
  float left, top, right, bottom;
  bool hasShape;
};

Box InstanceBox(CInstance* inst) {
  if (inst->CollisionSpriteIndex() >= 0) {
    // The box is recomputed only when its dirty flag is set; reading the fields without this check
    // could give the box of an earlier position.
    if (inst->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    return Box{float(inst->m_bboxLeft), float(inst->m_bboxTop), float(inst->m_bboxRight), float(inst->m_bboxBottom),
               true};
  }
  // A box of zero size still works in the outside and room-boundary tests; only the view-boundary
  // test asks for hasShape.
  return Box{inst->m_x, inst->m_y, inst->m_x, inst->m_y, false};
}

// Against a rotated area: how many of the box's corners lie beyond each of
// the area's edges (the corners go round the area in either direction).
struct EdgeTest {
  bool whollyBeyondOne;   // every corner of the box beyond one edge
  bool partlyBeyondOne;   // some corner beyond some edge
};

EdgeTest TestAgainstRotated(const Box& b, const PhaseViewArea& v) {
  // Orientation of the area's corners: the sign of its signed area.
  double area = 0;
  // Shoelace sum, twice the signed area. Corners (0,0), (10,0), (10,5), (0,5) give 0 + 50 + 50 + 0
  // = 100, so sign is 1; the same corners in reverse order give -100.
  for (int i = 0; i < 4; i++) {
    const int j = (i + 1) % 4;
    area += double(v.cornerX[i]) * v.cornerY[j] - double(v.cornerX[j]) * v.cornerY[i];
  }
  const double sign = area >= 0 ? 1.0 : -1.0;
  const float bx[4] = {b.left, b.right, b.right, b.left};
  const float by[4] = {b.top, b.top, b.bottom, b.bottom};
  EdgeTest t{false, false};
  for (int i = 0; i < 4; i++) {
    const int j = (i + 1) % 4;
    const double ex = double(v.cornerX[j]) - v.cornerX[i], ey = double(v.cornerY[j]) - v.cornerY[i];
    int beyond = 0;
    for (int c = 0; c < 4; c++) {
      // The cross product tells on which side of the edge the corner lies. For the edge (0,0) to
      // (10,0) with sign 1, a corner at y = -3 gives 10 * -3 = -30 and counts as beyond; a corner
      // exactly on the edge gives 0 and does not.
      const double cross = ex * (double(by[c]) - v.cornerY[i]) - ey * (double(bx[c]) - v.cornerX[i]);
      if (cross * sign < 0) beyond++;  // on the outer side of this edge
    }
    if (beyond == 4) t.whollyBeyondOne = true;
    if (beyond > 0) t.partlyBeyondOne = true;
  }
  return t;
}

void ViewEvents(int32_t view, const PhaseViewArea& v) {
  uint64_t stamp = TakeCounter();
  // With views 0 to 7 the outside events take subtypes 40 to 47 and the boundary events below 50
  // to 57.
  ForEachListed(EVENT_OTHER, 40 + view, stamp, [view, &v](CInstance* inst) {
    const Box b = InstanceBox(inst);
    bool outside = b.right < v.left || b.left > v.right || b.bottom < v.top || b.top > v.bottom;
    // The test above compares bounds along the axes only, so a box near a corner of a rotated area
    // can pass it without touching the area. One edge with the whole box beyond it proves the two
    // apart.
    if (!outside && v.rotated) outside = TestAgainstRotated(b, v).whollyBeyondOne;
    if (outside) Perform_Event(inst, inst, EVENT_OTHER, 40 + view);
  });

  stamp = TakeCounter();
  // A second stamp is taken, so an instance created by an outside handler can already take part in
  // this pass.
  ForEachListed(EVENT_OTHER, 50 + view, stamp, [view, &v](CInstance* inst) {
    const Box b = InstanceBox(inst);
    if (!b.hasShape) return;
    const bool overlaps = !(b.right < v.left || b.left > v.right || b.bottom < v.top || b.top > v.bottom);
    bool boundary;
    if (v.rotated) {
      const EdgeTest t = TestAgainstRotated(b, v);
      boundary = overlaps && !t.whollyBeyondOne && t.partlyBeyondOne;
    } else {
      // Touching an edge from inside counts here, unlike in the rotated case, where a corner must
      // lie strictly beyond an edge.
      boundary = overlaps && (b.right >= v.right || b.left <= v.left || b.bottom >= v.bottom || b.top <= v.top);
    }
    if (boundary) Perform_Event(inst, inst, EVENT_OTHER, 50 + view);
  });
}

// The joystick phase's state.
bool s_joystickChecked = false;
bool s_joystickEventsUsed = false;
// Lies above the connection bits 0 and 1, so one word holds both the connected joysticks and the
// request to poll them again.
constexpr uint32_t kRepollBit = 0x10000;
uint32_t s_joystickMask = kRepollBit;

bool IsJoystickSubtype(int32_t s) {
  // The four ranges match the bases that Run_JoystickEvents passes on: 16 and 21 for joystick 0,
  // 31 and 36 for joystick 1, with four directions and eight buttons each. Change them together.
  return (s >= 16 && s <= 19) || (s >= 21 && s <= 28) || (s >= 31 && s <= 34) || (s >= 36 && s <= 43);
}

void JoystickEvents(int32_t joystick, int32_t directionBase, int32_t buttonBase) {
  uint32_t x = 0, y = 0, buttons = 0;
  if (!Joystick_GetPos(joystick, &x, &y, &buttons)) return;
  // Readings from 20000 to 44000 are the neutral band. The axes are independent: x = 1000 and y =
  // 50000 with base 16 run subtypes 16 and 19. These are states, not changes, so they repeat in
  // each phase while the stick is held over.
  if (x < 20000) Run_GlobalMouseEvent(directionBase);
  if (x > 44000) Run_GlobalMouseEvent(directionBase + 1);
  if (y < 20000) Run_GlobalMouseEvent(directionBase + 2);
  if (y > 44000) Run_GlobalMouseEvent(directionBase + 3);
  // Bit b maps to buttonBase + b: a mask of 5 with base 21 runs subtypes 21 and 23.
  for (int32_t b = 0; b < 8; b++)
    if (buttons & (1u << b)) Run_GlobalMouseEvent(buttonBase + b);
}

// Mouse-over state (the instance's 16-bit value, initially 2): bits 0-1 the
// last result (1 inside, 2 outside), bits 2-3 the change.
constexpr int16_t kInside = 1, kOutside = 2, kChangedIn = 4, kChangedOut = 8;

// Updates the mouse-over state without running events. Both calls of a mouse phase share one
// stamp, so an object listed for subtypes 10 and 11 is examined once; a second look would find old
// equal to now and wipe the change bits.
void ExamineMouseOver(int32_t subtype, uint64_t stamp) {
  const float mx = float(g_MousePhaseX), my = float(g_MousePhaseY);
  const int32_t count = EventList_Count(EVENT_MOUSE, subtype);
  const int32_t* objects = EventList_Objects(EVENT_MOUSE, subtype);
  for (int32_t i = 0; i < count; i++) {
    CObject* object = Object_Get(objects[i]);
    if (!object) continue;
    for (ObjectInstanceNode* node = object->m_instances.head; node; node = node->next) {
      CInstance* inst = node->instance;
      if (!Eligible(inst, stamp) || inst->m_creationStamp == stamp) continue;
      inst->m_creationStamp = stamp;  // examined once per pass
      const int16_t old = inst->m_reserved16 & 3;
      const int16_t now = inst->CollisionPoint(mx, my, true) ? kInside : kOutside;
      // Going from outside (2) to inside (1) gives 1 | (3 << 2) = 13, and leaving gives 2 | 12 =
      // 14. With no change the upper bits are 0.
      inst->m_reserved16 = static_cast<int16_t>(now | ((old ^ now) << 2));
    }
  }
}

void MouseOverEvent(int32_t subtype, int16_t mask) {
  // A newer stamp than the one ExamineMouseOver wrote, so the instances it marked remain eligible.
  const uint64_t stamp = TakeCounter();
  ForEachListed(EVENT_MOUSE, subtype, stamp, [subtype, mask](CInstance* inst) {
    // Both change bits are set on any crossing, so the whole mask must match: 13 contains the
    // enter mask 5 but not the leave mask 10, and 14 the reverse.
    if ((inst->m_reserved16 & mask) == mask) Perform_Event(inst, inst, EVENT_MOUSE, subtype);
  });
}

void HeldButtons() {
  bool any = false;
  for (int32_t b = 1; b <= 3; b++) {
    // The pressed test is there for a button that went down and up again between two phases; it
    // still counts as held once. Button b runs local subtype b - 1 and global 49 + b, and local
    // subtype 3 stands for no button.
    if (!IO_MouseCheckButton(b, 0) && !IO_MouseCheckButtonPressed(b, 0)) continue;
    any = true;
    Run_LocalMouseEvent(b - 1);
    Run_GlobalMouseEvent(49 + b);
  }
  if (!any) Run_LocalMouseEvent(3);
}

}  // namespace

void Run_GlobalMouseEvent(int32_t subtype) { Dispatch(EVENT_MOUSE, subtype); }

// Tests against the position stored by the last mouse phase, not the current pointer, so a call
// made elsewhere uses that stored point.
void Run_LocalMouseEvent(int32_t subtype) {
  const uint64_t stamp = TakeCounter();
  const float mx = float(g_MousePhaseX), my = float(g_MousePhaseY);
  ForEachListed(EVENT_MOUSE, subtype, stamp, [subtype, mx, my](CInstance* inst) {
    if (inst->CollisionPoint(mx, my, true)) Perform_Event(inst, inst, EVENT_MOUSE, subtype);
  });
}

void Run_KeyboardEvent(int32_t key) { Dispatch(EVENT_KEYBOARD, key); }
void Run_KeyPressEvent(int32_t key) { Dispatch(EVENT_KEYPRESS, key); }
void Run_KeyReleaseEvent(int32_t key) { Dispatch(EVENT_KEYRELEASE, key); }

void Run_AlarmEvents() {
  ProfilerScope section(PROFILE_ENGINE, PROF_HandleAlarm);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; a++) {
    // Each alarm number has its own stamp, so an instance created by a handler of alarm 0 can
    // still have alarm 1 counted in the same phase.
    const uint64_t stamp = TakeCounter();
    ForEachListed(EVENT_ALARM, a, stamp, [a](CInstance* inst) {
      const int32_t value = inst->GetAlarm(a);
      if (value < 0) return;
      // Stored before the event, so a handler can set the alarm again without losing its value. An
      // alarm of 2 becomes 1 silently, 1 becomes 0 and runs the event, 0 becomes -1 without an
      // event, and negative values rest. Only instances of objects listed for this alarm are
      // counted down.
      inst->SetAlarm(a, value - 1);
      if (value - 1 == 0) Perform_Event(inst, inst, EVENT_ALARM, a);
    });
  }
}

void Run_StepEvents(int32_t subtype) {
  ProfilerScope section(PROFILE_ENGINE, PROF_HandleStep);
  EventContextScope phase(EVENT_STEP, subtype, -1);
  Dispatch(EVENT_STEP, subtype);
}

void Run_TimeLines() {
  if (!g_RunRoom) return;
  const uint64_t stamp = TakeCounter();
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    // Taken before the timeline step, which may change the list links of this instance.
    next = inst->m_pNext;
    if (!Eligible(inst, stamp) || !(inst->m_instFlags & INSTANCE_FLAG_TIMELINE_RUNNING)) continue;
    // The running flag alone is not enough: the path state may be null, and a negative index means
    // that no timeline is set.
    if (!inst->m_pathState || inst->m_pathState->timelineIndex < 0) continue;
    TimeLine_StepInstance(inst);
  }
}

void Run_OtherEvents() {
  ProfilerScope section(PROFILE_ENGINE, PROF_HandleOther);
  if (!g_RunRoom) return;
  const float width = float(g_RunRoom->m_width), height = float(g_RunRoom->m_height);

  uint64_t stamp = TakeCounter();
  ForEachListed(EVENT_OTHER, 0, stamp, [width, height](CInstance* inst) {
    const Box b = InstanceBox(inst);
    const bool inside = b.right >= 0 && b.left <= width && b.bottom >= 0 && b.top <= height;
    if (inside) {
      inst->m_instFlags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
      return;
    }
    const bool wasOutside = (inst->m_instFlags & INSTANCE_FLAG_OUTSIDE_ROOM) != 0;
    // The flag makes this an event of leaving, not of being outside. In a room 640 wide, a box
    // whose left side reaches 641 gets the event once, and again only after a phase has found it
    // inside and cleared the flag.
    if (!wasOutside) Perform_Event(inst, inst, EVENT_OTHER, 0);
    inst->m_instFlags |= INSTANCE_FLAG_OUTSIDE_ROOM;
  });

  stamp = TakeCounter();
  ForEachListed(EVENT_OTHER, 1, stamp, [width, height](CInstance* inst) {
    const Box b = InstanceBox(inst);
    // Unlike the outside event this keeps no state: it repeats in each phase while a side is past
    // the room's edge, also when the box is wholly outside. A box exactly as wide as the room gets
    // none.
    if (b.left < 0 || b.right > width || b.top < 0 || b.bottom > height) Perform_Event(inst, inst, EVENT_OTHER, 1);
  });

  if (!g_RunRoom->m_viewsEnabled) return;
  for (int32_t k = 0; k < ROOM_VIEW_COUNT; k++) {
    PhaseViewArea area;
    if (Run_ViewArea(k, &area)) ViewEvents(k, area);
  }
}

// On false, *out is left unwritten, so callers must check the result before they use the area.
bool Run_ViewArea(int32_t view, PhaseViewArea* out) {
  if (!g_RunRoom || !g_RunRoom->m_viewsEnabled || view < 0 || view >= ROOM_VIEW_COUNT) return false;
  const RoomView* v = g_RunRoom->m_views[view];
  if (!v || !v->visible) return false;
  if (g_LayerMode) {
    const CCamera* camera = g_CameraManager.GetCamera(v->cameraId);
    if (!camera) return false;
    *out = Run_LegacyViewArea(camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(),
                              camera->GetViewHeight(), camera->GetViewAngle());
    return true;
  }
  *out = Run_LegacyViewArea(v->viewX, v->viewY, v->viewW, v->viewH, v->angle);
  return true;
}

PhaseViewArea Run_LegacyViewArea(float x, float y, float width, float height, float angle) {
  PhaseViewArea v{x, y, x + width, y + height, false, {}, {}};
  // The negated comparison also sends a NaN angle, and negative ones, down the unrotated path,
  // where the corners stay zero and must not be read.
  if (!(angle > 0.0001f)) return v;
  v.rotated = true;
  const double r = double(angle) * 3.14159265358979323846 / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  const double cx = double(x) + width / 2.0, cy = double(y) + height / 2.0;
  // Offsets of the top-left, top-right, bottom-right and bottom-left corners. TestAgainstRotated
  // joins neighbours into edges, so they must stay in order around the area.
  const double dx[4] = {-width / 2.0, width / 2.0, width / 2.0, -width / 2.0};
  const double dy[4] = {-height / 2.0, -height / 2.0, height / 2.0, height / 2.0};
  for (int i = 0; i < 4; i++) {
    // Counter-clockwise on the screen (y grows downwards).
    v.cornerX[i] = static_cast<float>(cx + dx[i] * c + dy[i] * s);
    v.cornerY[i] = static_cast<float>(cy - dx[i] * s + dy[i] * c);
  }
  // The bounds now enclose the turned corners. A 100 by 50 view at (0,0) turned by 90 degrees
  // about (50,25) gets left 25, right 75, top -25 and bottom 75.
  v.left = *std::min_element(v.cornerX, v.cornerX + 4);
  v.right = *std::max_element(v.cornerX, v.cornerX + 4);
  v.top = *std::min_element(v.cornerY, v.cornerY + 4);
  v.bottom = *std::max_element(v.cornerY, v.cornerY + 4);
  return v;
}

void Run_DispatchAsyncEvent(int32_t subtype) {
  // Any other subtype, 65 included, is dropped before a stamp is taken.
  if (!((subtype >= 60 && subtype <= 64) || (subtype >= 66 && subtype <= 75))) return;
  const uint64_t stamp = TakeCounter();
  ForEachListed(EVENT_OTHER, subtype, stamp, [subtype](CInstance* inst) {
    PerformEvent(inst, inst, inst->m_objectIndex, EVENT_OTHER, subtype);
  });
}

void Run_ResetJoystickPhase() {
  s_joystickChecked = false;
  s_joystickEventsUsed = false;
  // Not 0: an empty mask would make Run_JoystickEvents return without polling until a device
  // change.
  s_joystickMask = kRepollBit;
}

void Run_JoystickDeviceChange() {
  if (s_joystickChecked && !s_joystickEventsUsed) return;
  s_joystickMask |= kRepollBit;
}

void Run_JoystickEvents() {
  if (g_EngineOptions.NoDirectInput) return;
  if (!s_joystickChecked) {
    s_joystickChecked = true;
    // Done once after a reset, and stops at the first listed object. Without a joystick event the
    // phase then ends early on later calls, with no polling.
    for (int32_t s = 0; s < EVENT_LIST_SUBTYPES && !s_joystickEventsUsed; s++)
      if (IsJoystickSubtype(s) && EventList_Count(EVENT_MOUSE, s) > 0) s_joystickEventsUsed = true;
  }
  if (!s_joystickEventsUsed) return;
  if (s_joystickMask & kRepollBit) {
    // The connection bits are rebuilt from nothing, which also clears the request. The positions
    // read here are discarded; JoystickEvents reads them anew.
    s_joystickMask = 0;
    uint32_t x, y, buttons;
    if (Joystick_GetPos(0, &x, &y, &buttons)) s_joystickMask |= 1;
    if (Joystick_GetPos(1, &x, &y, &buttons)) s_joystickMask |= 2;
  }
  if (s_joystickMask == 0) return;
  if (s_joystickMask & 1) JoystickEvents(0, 16, 21);
  if (s_joystickMask & 2) JoystickEvents(1, 31, 36);
}

void Run_KeyboardEvents() {
  bool anyHeld = IO_AnyKeyHeld() || IO_AnyKeyPressed();
  bool anyPressed = false, anyReleased = false;
  // Starts above subtypes 0 and 1, which the calls after the loop use for no key and any key.
  for (int32_t key = 8; key < 256; key++) {
    const bool pressed = IO_KeyPressed(key);
    // A key pressed and released between two frames still gets its keyboard event, ahead of its
    // press and release events.
    if (IO_KeyHeld(key) || pressed) {
      anyHeld = true;
      Run_KeyboardEvent(key);
    }
    if (pressed) {
      anyPressed = true;
      Run_KeyPressEvent(key);
    }
    if (IO_KeyReleased(key)) {
      anyReleased = true;
      Run_KeyReleaseEvent(key);
    }
  }
  // Exactly one of the two summary subtypes runs for each kind of event, after those of the single
  // keys.
  Run_KeyboardEvent(anyHeld ? 1 : 0);
  Run_KeyPressEvent(anyPressed ? 1 : 0);
  Run_KeyReleaseEvent(anyReleased ? 1 : 0);
}

void Run_MouseEvents() {
  ProfilerScope section(PROFILE_ENGINE, PROF_HandleMouse);
  // Runs before the visibility check, so gestures are processed even when the window is hidden;
  // the stored mouse positions then stay as they were.
  Gesture_ProcessFrame();
  if (!IO_WindowVisible()) return;
  g_MousePhasePreviousX = g_MousePhaseX;
  g_MousePhasePreviousY = g_MousePhaseY;
  g_MousePhaseX = IO_GetMouseX(0);
  g_MousePhaseY = IO_GetMouseY(0);

  // Held-button events come before the pressed events outside layer mode and after them in layer
  // mode.
  if (!g_LayerMode) HeldButtons();
  for (int32_t b = 1; b <= 3; b++) {
    if (!IO_MouseCheckButtonPressed(b, 0)) continue;
    // Button 2 runs local subtype 6, then global 12 and 54. Two buttons pressed in one frame run
    // subtype 12 twice.
    Run_LocalMouseEvent(b + 3);
    Run_GlobalMouseEvent(12);
    Run_GlobalMouseEvent(b + 52);
  }
  if (g_LayerMode) HeldButtons();
  for (int32_t b = 1; b <= 3; b++) {
    if (!IO_MouseCheckButtonReleased(b, 0)) continue;
    // Button 2 runs local subtype 8, then global 13 and 57 on release.
    Run_LocalMouseEvent(b + 6);
    Run_GlobalMouseEvent(13);
    Run_GlobalMouseEvent(b + 55);
  }

  // Both examinations finish before either event runs, so an enter handler that moves an instance
  // cannot change who gets the leave event in this phase.
  const uint64_t stamp = TakeCounter();
  ExamineMouseOver(10, stamp);
  ExamineMouseOver(11, stamp);
  MouseOverEvent(10, kChangedIn | kInside);
  MouseOverEvent(11, kChangedOut | kOutside);

  if (IO_MouseWheelUp(0)) Run_GlobalMouseEvent(60);
  if (IO_MouseWheelDown(0)) Run_GlobalMouseEvent(61);
}
