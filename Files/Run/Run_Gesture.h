// Touch gestures: the pointer devices' tracks, the recognisers of taps,
// double taps, drags, flicks, pinches and rotations, and the gesture events
// (type 13) they queue and deliver with a ds map in event_data. They read the
// pointers of input and run in the run loop's input phase.
#pragma once

#include <cstdint>
#include <vector>

struct GestureSettings {
  int64_t dragTime = 160000;  // microseconds
  float dragDistance = 0.1f;  // inches
  float flickSpeed = 2.0f;    // inches per second
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;  // degrees
  float pinchAngleAway = 45.0f;
  float pinchOppositeAngle = 45.0f;
  float rotateAngle = 5.0f;
  int64_t rotateTime = 160000;
  bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// Event indices (subtypes of type 13); the global variants add 64.
enum GestureEventIndex : int32_t {
  GESTURE_TAP = 0, GESTURE_DOUBLE_TAP, GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK,
  GESTURE_PINCH_START, GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_END, GESTURE_ROTATE_START,
  GESTURE_ROTATING, GESTURE_ROTATE_END
};
constexpr int32_t GESTURE_GLOBAL_OFFSET = 64;

struct TouchSample {
  int64_t time;
  int32_t rawX, rawY;
  float x, y;    // inches
  float vx, vy;  // inches per second
};

constexpr int TOUCH_RING = 64;

struct TouchTrack {
  int32_t device;
  int32_t id;
  TouchSample start;
  TouchSample ring[TOUCH_RING];
  int head = 0;   // next write
  int count = 0;  // samples held
  bool ended = false;
  int64_t endTime = 0;

  void Add(int64_t time, int32_t rawX, int32_t rawY);
  // The k-th newest sample (0 the newest), null beyond what is held.
  const TouchSample* Newest(int k = 0) const;
};

class CGesture {
 public:
  CGesture();
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTrack(int32_t track) const { return false; }
  virtual int TouchCount() const { return 1; }

  int32_t id;
  int32_t kind = 0;  // 0 unclassified, 1 tap, 2 double tap, 3 drag, 4 pinch, 5 rotate
  std::vector<int32_t> targets;
  int32_t state = -2;
  int64_t startTime = 0, lastUpdate = 0;
};

// The tracks and active gestures, oldest first (for the two-finger code).
std::vector<TouchTrack*>& Gesture_Tracks();
std::vector<CGesture*>& Gesture_Active();
TouchTrack* Gesture_FindTrack(int32_t id);
// Appends a gesture to the active list (state 0, start and update time now).
void Gesture_Start(CGesture* gesture, int64_t now);
// Queues an event with its map for the targets.
void Gesture_Queue(int32_t index, int32_t map, const std::vector<int32_t>& targets);
// Instances at a window position whose object has the event; added without
// duplicates, or replacing the list.
void Gesture_FindInstancesAt(int32_t index, int32_t windowX, int32_t windowY, std::vector<int32_t>* list, bool add);
// A window point in room and GUI coordinates (through the view, or the
// topmost view at the point when view is -1).
void Gesture_RoomPos(int view, float x, float y, float* roomX, float* roomY);
void Gesture_GuiPos(float x, float y, float* gx, float* gy);
// The change from one angle to another (radians), into (-pi, pi].
float Gesture_RelativeAngle(float from, float to);
// The two-finger detectors.
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);

// The per-frame recogniser (layer mode only), its reset and its built-ins.
void Gesture_ProcessFrame();
void Gesture_Reset();
void Gesture_RegisterBuiltins();
