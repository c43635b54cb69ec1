// One-finger gestures (taps, double taps, drags and flicks), the touch
// tracks, the per-frame gesture step with its event delivery, and the
// gesture_* built-ins.
#include "Files/Run/Run_Gesture.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Function.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Room/ViewPorts.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Gui.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/EngineSettings.h"
#include "Platform/Timing.h"

// Turns presses of the pointer devices into queued gesture events and runs the matching object
// events, each with a ds map describing it. A finger that no gesture claims gets an unclassified
// gesture, which hands it to a tap or a drag by spawning a new gesture and ending itself with
// state -1; a tap can in turn spawn a double tap or a drag. Gesture_ProcessFrame drives this in a
// fixed order: free the previous maps, sample the tracks, update the gestures, dispatch, delete
// the ended ones, claim free fingers and look for finger pairs. The track and gesture lists are
// shared state and own what they point to.
GestureSettings g_GestureSettings;

namespace {

constexpr int kDevices = 10;

// Targets are kept as instance ids and looked up again at delivery, since an event delivered
// earlier in the same pass may have destroyed one of them.
struct GestureEvent {
  int32_t index;
  int32_t map;
  std::vector<int32_t> targets;
};

// Holds at most one track per device; an ended track stays for one more step.
std::vector<TouchTrack*> s_tracks;
std::vector<CGesture*> s_active;
std::vector<GestureEvent> s_events;
// What is still tracked when the process ends is freed with this file's
// lists (the queued events' maps belong to the ds pools).
struct ListOwner {
  // Declared after the lists, so it is destroyed before them and can still walk them.
  ~ListOwner() {
    for (CGesture* g : s_active) delete g;
    for (TouchTrack* t : s_tracks) delete t;
    s_active.clear();
    s_tracks.clear();
  }
} s_listOwner;
// Neither counter is reset by Gesture_Reset, so a new gesture or track does not take the id of an
// earlier one.
int32_t s_nextGestureId = 0;
int32_t s_nextTrackId = 0;

bool Held(int32_t device) { return IO_MouseCheckButton(1, device); }
float InchX(float px) { return px / Display_GetDpiX(); }
float InchY(float px) { return px / Display_GetDpiY(); }

// An instance stamped later than the pass takes no part in it.
bool Live(CInstance* inst, uint64_t stamp) { return inst && inst->IsLive() && inst->m_creationStamp <= stamp; }

bool ObjectHas(CInstance* inst, int32_t subtype) {
  CObject* object = Object_Get(inst->m_objectIndex);
  return object && object->HasEvent(EVENT_GESTURE, subtype);
}

void AddReal(int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); }

// ---- one-finger gestures ----

class CSingleFingerGesture : public CGesture {
 public:
  bool UsesDevice(int32_t d) const override { return d == device; }

  // On release nothing is read, so the current, previous and move values keep the last held step.
  // Taps use them as the release position and drags for the end velocity.
  void UpdatePosition(int64_t now) {
    if (!Held(device)) return;
    prevX = curX, prevY = curY;
    curX = IO_GetDeviceRawX(device), curY = IO_GetDeviceRawY(device);
    moveX = curX - prevX, moveY = curY - prevY;
    if (now > lastUpdate) {
      const float dist = std::hypot(InchX(float(moveX)), InchY(float(moveY)));
      speed = dist / (float(now - lastUpdate) / 1000000.0f);
    }
    // The view is looked up once, at the first update with the finger down. A drag that crosses
    // into another view therefore keeps the room coordinates of the first. Until then the index is
    // -1, which makes Gesture_RoomPos search by point.
    if (!viewFound) {
      viewFound = true;
      viewIndex = View_FindAtWindowPos(curX, curY);
    }
  }

  // The 20-key map of a one-finger event at (x, y), previously (px, py).
  int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const {
    // Whoever asks for the map passes it to Gesture_Queue; FreeEvents destroys it later.
    const int32_t map = DsMap_Create();
    float rx, ry, rpx, rpy, gx, gy, gpx, gpy, gsx, gsy, vsx, vsy;
    Gesture_RoomPos(viewIndex, float(x), float(y), &rx, &ry);
    Gesture_RoomPos(viewIndex, float(px), float(py), &rpx, &rpy);
    Gesture_GuiPos(float(x), float(y), &gx, &gy);
    Gesture_GuiPos(float(px), float(py), &gpx, &gpy);
    Gesture_GuiPos(float(startX), float(startY), &gsx, &gsy);
    Gesture_RoomPos(viewIndex, float(startX), float(startY), &vsx, &vsy);
    AddReal(map, "gesture", id);
    AddReal(map, "touch", device);
    AddReal(map, "posX", rx);
    AddReal(map, "posY", ry);
    AddReal(map, "rawposX", x);
    AddReal(map, "rawposY", y);
    AddReal(map, "guiposX", gx);
    AddReal(map, "guiposY", gy);
    // Differences are taken after conversion, so they carry the view's scale: with two room units
    // to a window pixel, a 10 pixel move gives rawdiffX 10 and diffX 20.
    AddReal(map, "diffX", rx - rpx);
    AddReal(map, "diffY", ry - rpy);
    AddReal(map, "rawdiffX", x - px);
    AddReal(map, "rawdiffY", y - py);
    AddReal(map, "guidiffX", gx - gpx);
    AddReal(map, "guidiffY", gy - gpy);
    AddReal(map, "rawstartposX", startX);
    AddReal(map, "rawstartposY", startY);
    AddReal(map, "guistartposX", gsx);
    AddReal(map, "guistartposY", gsy);
    AddReal(map, "viewstartposX", vsx);
    AddReal(map, "viewstartposY", vsy);
    return map;
  }

  // Measures the step between the last two held updates, not the way from the press. At 96 dpi the
  // default 0.1 inch is 9.6 pixels, so a step of 10 pixels exceeds it and one of 9 does not.
  bool MovedTooFar() const {
    return std::hypot(InchX(float(moveX)), InchY(float(moveY))) > g_GestureSettings.dragDistance;
  }
  // The limit is inclusive and counts from startTime, which a tap restarts at each press and
  // release it accepts.
  bool Within(int64_t t, int64_t now) const { return now - startTime <= t; }
  bool CloserThan(float inches, int32_t x, int32_t y) const {
    return std::hypot(InchX(float(curX - x)), InchY(float(curY - y))) < inches;
  }

  // Queues a one-finger event for the instances at the current position.
  void QueueAt(int32_t index, int32_t x, int32_t y, const char* extraKey = nullptr, double extra = 0) {
    std::vector<int32_t> list;
    Gesture_FindInstancesAt(index, x, y, &list, false);
    // The point is passed as its own previous position, so the diff keys of taps and double taps
    // are 0.
    const int32_t map = MakeEventMap(x, y, x, y);
    if (extraKey) AddReal(map, extraKey, extra);
    Gesture_Queue(index, map, list);
  }

  int32_t device = 0;
  int viewIndex = -1;
  bool viewFound = false;
  int32_t curX = 0, curY = 0, prevX = 0, prevY = 0, startX = 0, startY = 0, moveX = 0, moveY = 0;
  float speed = 0;
};

template <typename G>
G* Spawn(const CSingleFingerGesture& from, int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  // Only the device and the given positions carry over. The successor finds its own view and has a
  // new id, so the "gesture" key changes when a tap becomes a drag. Being appended to the active
  // list, it gets its first Update in the same step.
  auto* g = new G();
  g->device = from.device;
  g->curX = x, g->curY = y;
  g->startX = sx, g->startY = sy;
  Gesture_Start(g, now);
  return g;
}

class CGestureDrag : public CSingleFingerGesture {
 public:
  CGestureDrag() { kind = 3; }
  void Update(int64_t now) override {
    UpdatePosition(now);
    // The targets are the instances under the press point that handle at least one of the four
    // drag events. They stay fixed for the whole drag, so an instance keeps receiving events after
    // the finger has left it.
    if (state == 0) {
      targets.clear();
      Gesture_FindInstancesAt(GESTURE_DRAG_START, startX, startY, &targets, false);
      for (int32_t e : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
        Gesture_FindInstancesAt(e, startX, startY, &targets, true);
      Gesture_Queue(GESTURE_DRAG_START, MakeEventMap(startX, startY, startX, startY), targets);
      state = 1;
      return;
    }
    if (Held(device)) {
      // A finger that rests sends nothing, but the drag goes on.
      if (moveX != 0 || moveY != 0) Gesture_Queue(GESTURE_DRAGGING, MakeEventMap(curX, curY, prevX, prevY), targets);
      return;
    }
    // The velocity is the last held step divided by the time since the previous update. A step of
    // 30 pixels and 20000 microseconds give about 1500 pixels per second, or 15.6 inches per
    // second at 96 dpi, well over the default flick speed of 2.
    float vx = 0, vy = 0;
    if (now > lastUpdate) {
      const float seconds = float(now - lastUpdate) / 1000000.0f;
      vx = InchX(std::trunc(float(curX - prevX) / seconds));
      vy = InchY(std::trunc(float(curY - prevY) / seconds));
    }
    const float v = std::hypot(vx, vy);
    const bool flick = v > g_GestureSettings.flickSpeed;
    const int32_t map = MakeEventMap(curX, curY, prevX, prevY);
    AddReal(map, "isflick", flick ? 1 : 0);
    Gesture_Queue(GESTURE_DRAG_END, map, targets);
    if (flick) {
      // A flick goes to the drag's targets and also to instances under the release point.
      std::vector<int32_t> list = targets;
      Gesture_FindInstancesAt(GESTURE_FLICK, curX, curY, &list, true);
      Gesture_Queue(GESTURE_FLICK, MakeEventMap(curX, curY, prevX, prevY), list);
    }
    state = -1;
  }
};

// Works in two modes. With tapCount on, each tap is reported at once with a running count; with it
// off, the tap is held back until a double tap is ruled out. While it waits with the finger up it
// still claims the device, so the next press comes here and not to a new unclassified gesture.
class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap() { kind = 1; }
  void Update(int64_t now) override;
  int32_t tapCounter = 0;
};

class CGestureDoubleTap : public CGestureTap {
 public:
  CGestureDoubleTap() { kind = 2; }
  void Update(int64_t now) override {
    UpdatePosition(now);
    if (Held(device)) {
      // The second press is still undecided: short so far and without a large step.
      if (Within(g_GestureSettings.dragTime, now) && !MovedTooFar()) return;
      // The press became a drag, so the held-back first tap is reported now. With tapCount on, the
      // tap gesture has reported it already and spawns the drag itself; doing it here too would
      // start two drags for one finger.
      if (!g_GestureSettings.tapCount) {
        // Spawning queues nothing by itself; the drag start follows in the drag's own Update, so
        // the tap is still delivered before it.
        Spawn<CGestureDrag>(*this, now, startX, startY, startX, startY);
        QueueAt(GESTURE_TAP, startX, startY, "tapcount", 1);
      }
      state = -1;
      return;
    }
    // A double tap is reported when the second press is released, not when it begins.
    QueueAt(GESTURE_DOUBLE_TAP, curX, curY);
    state = -1;
  }
};

void CGestureTap::Update(int64_t now) {
  UpdatePosition(now);
  const GestureSettings& s = g_GestureSettings;
  const bool held = Held(device);
  if (!s.tapCount) {
    // With the defaults, a release at 0 and a new press at 80 ms within 0.1 inch become a double
    // tap; without a press, the single tap is reported at the first update after 100 ms.
    if (Within(s.doubleTapTime, now)) {
      if (!held) return;
      if (CloserThan(s.doubleTapDistance, startX, startY)) {
        Spawn<CGestureDoubleTap>(*this, now, curX, curY, curX, curY);
        state = -1;
        return;
      }
    }
    QueueAt(GESTURE_TAP, curX, curY, "tapcount", 1);
    state = -1;
    return;
  }
  // State 0 reports the first tap, state 1 waits for another press and state 2 waits for that
  // press to end; states 1 and 2 alternate for as long as the taps keep coming.
  switch (state) {
    case 0:
      tapCounter = 1;
      QueueAt(GESTURE_TAP, curX, curY, "tapcount", 1);
      startTime = now;
      state = 1;
      return;
    case 1:
      if (!Within(s.doubleTapTime, now)) {
        state = -1;
        return;
      }
      if (!held) return;
      if (CloserThan(s.doubleTapDistance, startX, startY)) {
        startTime = now;
        state = 2;
        // Only the second press gets a double tap gesture, which then follows the finger beside
        // this one. Its release gives a tap with tapcount 2 and a double tap; a third tap gives
        // only tapcount 3.
        if (tapCounter == 1) Spawn<CGestureDoubleTap>(*this, now, curX, curY, curX, curY);
      } else {
        // A press too far away ends the series. The finger is then unclaimed, and
        // Gesture_ProcessFrame gives it a new unclassified gesture in the same step.
        state = -1;
      }
      return;
    default:
      if (held) {
        if (Within(s.dragTime, now) && !MovedTooFar()) return;
        Spawn<CGestureDrag>(*this, now, startX, startY, startX, startY);
        state = -1;
        return;
      }
      // The wait restarts at the release, so the time limit applies to each pause and not to the
      // whole series.
      ++tapCounter;
      QueueAt(GESTURE_TAP, curX, curY, "tapcount", tapCounter);
      startTime = now;
      state = 1;
      return;
  }
}

// The first stage of every one-finger gesture. Held past dragTime or moved by a large step it
// becomes a drag, even if the finger rests; released before that it becomes a tap. It queues no
// event itself.
class CGestureUnknown : public CSingleFingerGesture {
 public:
  void Update(int64_t now) override {
    UpdatePosition(now);
    if (Held(device)) {
      if (Within(g_GestureSettings.dragTime, now) && !MovedTooFar()) return;
      Spawn<CGestureDrag>(*this, now, startX, startY, startX, startY);
    } else {
      auto* tap = Spawn<CGestureTap>(*this, now, curX, curY, startX, startY);
      tap->prevX = tap->prevY = 0;
    }
    state = -1;
  }
};

void FreeEvents() {
  for (GestureEvent& e : s_events) DS_DestroyMapIfLive(e.map);
  s_events.clear();
}

void UpdateTracks(int64_t now) {
  for (auto it = s_tracks.begin(); it != s_tracks.end();) {
    TouchTrack* t = *it;
    // An ended track is removed one step after its release, so that two-finger gestures can still
    // read its last sample and device for their end event.
    if (t->ended) {
      delete t;
      it = s_tracks.erase(it);
      continue;
    }
    if (Held(t->device)) t->Add(now, IO_GetDeviceRawX(t->device), IO_GetDeviceRawY(t->device));
    else t->ended = true, t->endTime = now;
    ++it;
  }
  for (int32_t d = 0; d < kDevices; d++) {
    if (!Held(d)) continue;
    // Ended tracks of earlier steps are gone by now, so a device pressed again gets a fresh track
    // with a new id.
    const bool tracked =
        std::any_of(s_tracks.begin(), s_tracks.end(), [d](const TouchTrack* t) { return t->device == d; });
    if (tracked) continue;
    auto* t = new TouchTrack();
    t->device = d;
    t->id = s_nextTrackId++;
    t->Add(now, IO_GetDeviceRawX(d), IO_GetDeviceRawY(d));
    // Copied out of the ring, since later samples overwrite it; pinch detection measures movement
    // from here.
    t->start = *t->Newest();
    s_tracks.push_back(t);
  }
}

void DispatchEvents() {
  // The loops below hold references into s_events, so nothing may queue or free gesture events
  // while the handlers run.
  const uint64_t stamp = g_EventStepCounter++;
  for (const GestureEvent& e : s_events) {
    g_EventDataMap = e.map;
    for (int32_t id : e.targets) {
      CInstance* inst = Instance_Find(id);
      // The event is checked again per target, because a drag's list mixes instances that handle
      // different drag events.
      if (Live(inst, stamp) && ObjectHas(inst, e.index)) Perform_Event(inst, inst, EVENT_GESTURE, e.index);
    }
    // After the targets, the global variant goes to instances of the listed objects wherever they
    // are; a tap, index 0, arrives there as subtype 64.
    const int32_t global = e.index + GESTURE_GLOBAL_OFFSET;
    const int32_t count = EventList_Count(EVENT_GESTURE, global);
    const int32_t* objects = EventList_Objects(EVENT_GESTURE, global);
    for (int32_t i = 0; i < count; i++) {
      CObject* object = Object_Get(objects[i]);
      if (!object) continue;
      ObjectInstanceNode* next = nullptr;
      for (ObjectInstanceNode* node = object->m_instances.head; node; node = next) {
        // Read before the event runs, which may unlink the node.
        next = node->next;
        if (Live(node->instance, stamp)) Perform_Event(node->instance, node->instance, EVENT_GESTURE, global);
      }
    }
    g_EventDataMap = -1;
  }
}

}  // namespace

// ---- tracks ----

void TouchTrack::Add(int64_t time, int32_t rawX, int32_t rawY) {
  TouchSample s{time, rawX, rawY, InchX(float(rawX)), InchY(float(rawY)), 0, 0};
  // The first sample, and one with the same time as its predecessor, keep velocity 0; this also
  // avoids a division by zero.
  if (const TouchSample* prev = Newest(); prev && time != prev->time) {
    const float dt = float(time - prev->time) / 1000000.0f;
    s.vx = (s.x - prev->x) / dt;
    s.vy = (s.y - prev->y) / dt;
  }
  ring[head] = s;
  head = (head + 1) % TOUCH_RING;
  if (count < TOUCH_RING) ++count;
}

const TouchSample* TouchTrack::Newest(int k) const {
  if (k < 0 || k >= count) return nullptr;
  // Adding two ring lengths keeps the operand of % positive: with head 2 and k 3 the sum is 126,
  // which gives slot 62.
  return &ring[(head - 1 - k + 2 * TOUCH_RING) % TOUCH_RING];
}

// ---- shared ----

CGesture::CGesture() : id(s_nextGestureId++) {}

std::vector<TouchTrack*>& Gesture_Tracks() { return s_tracks; }
std::vector<CGesture*>& Gesture_Active() { return s_active; }

TouchTrack* Gesture_FindTrack(int32_t id) {
  for (TouchTrack* t : s_tracks)
    if (t->id == id) return t;
  return nullptr;
}

// The active list takes ownership; the gesture is deleted once its state is -1 or at a reset.
void Gesture_Start(CGesture* gesture, int64_t now) {
  gesture->state = 0;
  gesture->startTime = gesture->lastUpdate = now;
  s_active.push_back(gesture);
}

void Gesture_Queue(int32_t index, int32_t map, const std::vector<int32_t>& targets) {
  s_events.push_back(GestureEvent{index, map, targets});
}

void Gesture_FindInstancesAt(int32_t index, int32_t windowX, int32_t windowY, std::vector<int32_t>* list, bool add) {
  const uint64_t stamp = g_EventStepCounter++;
  int rx = 0, ry = 0;
  View_WindowToRoomPos(windowX, windowY, &rx, &ry);
  // With add set, the old entries come first and keep their order; otherwise the result replaces
  // them, even when nothing is found.
  std::vector<int32_t> found = add ? *list : std::vector<int32_t>();
  const int32_t count = EventList_Count(EVENT_GESTURE, index);
  const int32_t* objects = EventList_Objects(EVENT_GESTURE, index);
  for (int32_t i = 0; i < count; i++) {
    CObject* object = Object_Get(objects[i]);
    if (!object) continue;
    for (ObjectInstanceNode* node = object->m_instances.head; node; node = node->next) {
      CInstance* inst = node->instance;
      if (!Live(inst, stamp) || !inst->CollisionPoint(float(rx), float(ry), true)) continue;
      if (std::find(found.begin(), found.end(), inst->m_id) == found.end()) found.push_back(inst->m_id);
    }
  }
  *list = std::move(found);
}

void Gesture_RoomPos(int view, float x, float y, float* roomX, float* roomY) {
  // Coordinates are cut to whole pixels before conversion, so a midpoint of 100.5 converts like
  // 100.
  int rx = int(x), ry = int(y);
  if (view >= 0) View_WindowToRoom(view, int(x), int(y), &rx, &ry);
  else View_WindowToRoomPos(int(x), int(y), &rx, &ry);
  *roomX = float(rx), *roomY = float(ry);
}

void Gesture_GuiPos(float x, float y, float* gx, float* gy) { IO_TransformToGUI(x, y, gx, gy); }

void Gesture_ProcessFrame() {
  if (!g_LayerMode) return;
  // Maps live from queueing until the next step begins, so they remain readable for the rest of
  // the frame after their events.
  FreeEvents();
  const int64_t now = Timing_Now();
  // Must precede the gesture updates, which read the newest samples of the tracks.
  UpdateTracks(now);
  std::vector<CGesture*> finished;
  // Walks by index and rereads the size, because an Update may append a successor; that would
  // invalidate iterators, and the successor is to be updated in this pass too.
  for (size_t i = 0; i < s_active.size(); i++) {
    CGesture* g = s_active[i];
    g->Update(now);
    // Set after Update, which needs the time of the previous step to work out speeds.
    g->lastUpdate = now;
    if (g->state == -1) finished.push_back(g);
  }
  DispatchEvents();
  // Ended gestures leave before the scan below, or they would still claim their finger.
  for (CGesture* g : finished) {
    s_active.erase(std::find(s_active.begin(), s_active.end(), g));
    delete g;
  }
  for (int32_t d = 0; d < kDevices; d++) {
    if (!Held(d)) continue;
    // Two-finger gestures count as well, so a finger in a pinch or rotation starts no new
    // one-finger gesture.
    const bool used = std::any_of(s_active.begin(), s_active.end(), [d](const CGesture* g) { return g->UsesDevice(d); });
    if (used) continue;
    auto* g = new CGestureUnknown();
    g->device = d;
    g->curX = g->startX = IO_GetDeviceRawX(d);
    g->curY = g->startY = IO_GetDeviceRawY(d);
    Gesture_Start(g, now);
  }
  // A pair found here gets its first Update, and queues its start event, in the next step.
  Gesture_DetectPinch(now);
  Gesture_DetectRotate(now);
}

// Settings and id counters stay as they are.
void Gesture_Reset() {
  for (CGesture* g : s_active) delete g;
  s_active.clear();
  for (TouchTrack* t : s_tracks) delete t;
  s_tracks.clear();
  FreeEvents();
}

// ---- built-ins ----

namespace {


// Games use seconds, the settings whole microseconds: 0.16 is stored as 160000.
int64_t Micro(const RValue* args) { return int64_t(Arg_GetReal(args, 0) * 1000000.0); }
double Seconds(int64_t us) { return double(us) / 1000000.0; }

// Each use defines a setter and getter pair on one settings field; times convert between seconds
// and microseconds, floats pass unchanged.
#define GESTURE_TIME(setter, getter, field)                                              \
  TESSARO_BUILTIN(setter) { g_GestureSettings.field = Micro(args); }                     \
  TESSARO_BUILTIN(getter) { RValue_SetReal(result, Seconds(g_GestureSettings.field)); }
#define GESTURE_FLOAT(setter, getter, field)                                                  \
  TESSARO_BUILTIN(setter) { g_GestureSettings.field = Arg_GetFloat(args, 0); }                \
  TESSARO_BUILTIN(getter) { RValue_SetReal(result, double(g_GestureSettings.field)); }

GESTURE_TIME(F_gesture_drag_time, F_gesture_get_drag_time, dragTime)
GESTURE_FLOAT(F_gesture_drag_distance, F_gesture_get_drag_distance, dragDistance)
GESTURE_FLOAT(F_gesture_flick_speed, F_gesture_get_flick_speed, flickSpeed)
GESTURE_TIME(F_gesture_double_tap_time, F_gesture_get_double_tap_time, doubleTapTime)
GESTURE_FLOAT(F_gesture_double_tap_distance, F_gesture_get_double_tap_distance, doubleTapDistance)
GESTURE_FLOAT(F_gesture_pinch_distance, F_gesture_get_pinch_distance, pinchDistance)
GESTURE_FLOAT(F_gesture_pinch_angle_towards, F_gesture_get_pinch_angle_towards, pinchAngleTowards)
GESTURE_FLOAT(F_gesture_pinch_angle_away, F_gesture_get_pinch_angle_away, pinchAngleAway)
GESTURE_FLOAT(F_gesture_rotate_angle, F_gesture_get_rotate_angle, rotateAngle)
GESTURE_TIME(F_gesture_rotate_time, F_gesture_get_rotate_time, rotateTime)
TESSARO_BUILTIN(F_gesture_tap_count) { g_GestureSettings.tapCount = Arg_GetBool(args, 0); }
TESSARO_BUILTIN(F_gesture_get_tap_count) { RValue_SetReal(result, g_GestureSettings.tapCount ? 1 : 0); }

#define GESTURE_ROWS(name, setter, getter) {"gesture_" name, setter, 1}, {"gesture_get_" name, getter, 0}

// Each entry expands to two rows, a setter with one argument and a getter with none. A new setting
// needs both its functions above and an entry here; pinchOppositeAngle has neither.
constexpr BuiltinRow kRows[] = {
    GESTURE_ROWS("drag_time", F_gesture_drag_time, F_gesture_get_drag_time),
    GESTURE_ROWS("drag_distance", F_gesture_drag_distance, F_gesture_get_drag_distance),
    GESTURE_ROWS("flick_speed", F_gesture_flick_speed, F_gesture_get_flick_speed),
    GESTURE_ROWS("double_tap_time", F_gesture_double_tap_time, F_gesture_get_double_tap_time),
    GESTURE_ROWS("double_tap_distance", F_gesture_double_tap_distance, F_gesture_get_double_tap_distance),
    GESTURE_ROWS("pinch_distance", F_gesture_pinch_distance, F_gesture_get_pinch_distance),
    GESTURE_ROWS("pinch_angle_towards", F_gesture_pinch_angle_towards, F_gesture_get_pinch_angle_towards),
    GESTURE_ROWS("pinch_angle_away", F_gesture_pinch_angle_away, F_gesture_get_pinch_angle_away),
    GESTURE_ROWS("rotate_angle", F_gesture_rotate_angle, F_gesture_get_rotate_angle),
    GESTURE_ROWS("rotate_time", F_gesture_rotate_time, F_gesture_get_rotate_time),
    GESTURE_ROWS("tap_count", F_gesture_tap_count, F_gesture_get_tap_count),
};

}  // namespace

void Gesture_RegisterBuiltins() { Function_AddRows(kRows); }
