// Two-finger gestures: pinches (fingers moving towards or away from each
// other) and rotations (the line between them turning steadily), detected
// from pairs of touch tracks and updated with the other gestures.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "Files/Room/ViewPorts.h"
#include "Files/IO/IO_Gui.h"
#include "Files/Run/Run_Gesture.h"
#include "Files/Support/Support_DsPools.h"

namespace {

// Watches pairs of touch tracks and starts a pinch or a rotation when their recorded movement
// qualifies. The detectors run at the end of the frame step and only append a gesture to the
// active list; its start event is queued by its first Update in the next step. From then on each
// Update compares the newest samples of both fingers, queues changes, and queues the end once a
// finger is lifted. A pinch and a rotation can run on the same pair at once, but a finger in one
// pair cannot join another.
constexpr float kPi = 3.14159265358979323846f;
// Degrees in a radian: multiply to get degrees, divide to get radians.
constexpr float kDegrees = 57.295776f;

// The angle of the vector from a to b (inches): acos(dy / length), mirrored
// when dx < 0; false when the points coincide.
bool Angle(float ax, float ay, float bx, float by, float* out) {
  const float dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
  // The output is left untouched here, so callers keep the value they put in.
  if (length == 0) return false;
  // Rounding can push the ratio just past 1, where acos would return NaN.
  float a = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
  // acos covers only half a turn. With b straight to the right of a the angle is pi/2; straight to
  // the left, acos gives pi/2 again and this makes it 3 pi/2.
  if (dx < 0) a = 2 * kPi - a;
  *out = a;
  return true;
}

class CTwoFingerGesture : public CGesture {
 public:
  bool UsesTrack(int32_t track) const override { return track == track1 || track == track2; }
  bool UsesDevice(int32_t device) const override {
    const TouchTrack* a = Gesture_FindTrack(track1);
    const TouchTrack* b = Gesture_FindTrack(track2);
    return (a && a->device == device) || (b && b->device == device);
  }
  int TouchCount() const override { return 2; }

  // The newest samples of both fingers (false when a track is gone); lifted
  // when either track is missing or ended.
  bool Fingers(const TouchSample** a, const TouchSample** b, bool* lifted) const {
    // A finger lifted in this step is still found, with its last sample, though lifted is set; one
    // step later its track is gone and the result is false.
    const TouchTrack* ta = Gesture_FindTrack(track1);
    const TouchTrack* tb = Gesture_FindTrack(track2);
    *lifted = !ta || !tb || ta->ended || tb->ended;
    *a = ta ? ta->Newest() : nullptr;
    *b = tb ? tb->Newest() : nullptr;
    return *a && *b;
  }
  // Call only after Fingers returned true, since both tracks are used without a null check. It
  // compares the last two samples in raw pixels, and a track with a single sample counts as
  // unmoved.
  bool Moved() const {
    const TouchTrack* ta = Gesture_FindTrack(track1);
    const TouchTrack* tb = Gesture_FindTrack(track2);
    auto moved = [](const TouchTrack* t) {
      const TouchSample* n = t->Newest(0);
      const TouchSample* p = t->Newest(1);
      return p && (n->rawX != p->rawX || n->rawY != p->rawY);
    };
    return moved(ta) || moved(tb);
  }

  // The shared keys of pinch and rotate maps; then the point keys (prefix).
  int32_t MakeEventMap(const char* prefix) const {
    const int32_t map = DsMap_Create();
    const TouchTrack* t[2] = {Gesture_FindTrack(track1), Gesture_FindTrack(track2)};
    DsMap_AddRealByIndex(map, "gesture", id);
    // A finger whose track is gone is reported as device -1 at raw position 0, 0.
    DsMap_AddRealByIndex(map, "touch1", t[0] ? t[0]->device : -1);
    DsMap_AddRealByIndex(map, "touch2", t[1] ? t[1]->device : -1);
    for (int f = 0; f < 2; f++) {
      const TouchSample* s = t[f] ? t[f]->Newest() : nullptr;
      const float x = s ? float(s->rawX) : 0, y = s ? float(s->rawY) : 0;
      float rx, ry, gx, gy;
      Gesture_RoomPos(viewIndex, x, y, &rx, &ry);
      Gesture_GuiPos(x, y, &gx, &gy);
      const std::string n = std::to_string(f + 1);
      DsMap_AddRealByIndex(map, ("posX" + n).c_str(), rx);
      DsMap_AddRealByIndex(map, ("posY" + n).c_str(), ry);
      DsMap_AddRealByIndex(map, ("rawposX" + n).c_str(), x);
      DsMap_AddRealByIndex(map, ("rawposY" + n).c_str(), y);
      DsMap_AddRealByIndex(map, ("guiposX" + n).c_str(), gx);
      DsMap_AddRealByIndex(map, ("guiposY" + n).c_str(), gy);
    }
    float rx, ry, gx, gy;
    Gesture_RoomPos(viewIndex, pointX, pointY, &rx, &ry);
    Gesture_GuiPos(pointX, pointY, &gx, &gy);
    // The prefix is "midpoint" for pinches and "pivot" for rotations, giving keys such as
    // "midpointX", "rawmidpointX" and "guimidpointX".
    const std::string p = prefix;
    DsMap_AddRealByIndex(map, (p + "X").c_str(), rx);
    DsMap_AddRealByIndex(map, (p + "Y").c_str(), ry);
    DsMap_AddRealByIndex(map, ("raw" + p + "X").c_str(), pointX);
    DsMap_AddRealByIndex(map, ("raw" + p + "Y").c_str(), pointY);
    DsMap_AddRealByIndex(map, ("gui" + p + "X").c_str(), gx);
    DsMap_AddRealByIndex(map, ("gui" + p + "Y").c_str(), gy);
    return map;
  }

  void Begin(const TouchSample& a, const TouchSample& b, std::initializer_list<int32_t> events) {
    // The point, the view and the targets are fixed here for the whole gesture; later events
    // report this same point even when both fingers have moved on.
    pointX = (float(a.rawX) + float(b.rawX)) / 2;
    pointY = (float(a.rawY) + float(b.rawY)) / 2;
    targets.clear();
    bool first = true;
    for (int32_t e : events) {
      // The first search replaces the list and the others add to it, so the targets are the
      // instances under the midpoint that handle at least one of the events.
      Gesture_FindInstancesAt(e, int32_t(pointX), int32_t(pointY), &targets, !first);
      first = false;
    }
    viewIndex = View_FindAtWindowPos(int(pointX), int(pointY));
  }

  // Tracks are held by id and looked up at each use, because their owner deletes them one step
  // after the release.
  int32_t track1 = -1, track2 = -1;
  float pointX = 0, pointY = 0;
  int viewIndex = -1;
};

class CGesturePinch : public CTwoFingerGesture {
 public:
  CGesturePinch() { kind = 4; }
  void Update(int64_t) override {
    const TouchSample *a = nullptr, *b = nullptr;
    bool lifted = false;
    const bool found = Fingers(&a, &b, &lifted);
    // A finger lifted in this very step still gets its start event; the end follows in the next
    // step, when the track is gone.
    if (state == 0) {
      if (!found) {
        state = -1;
        return;
      }
      Begin(*a, *b, {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
      startDistance = lastDistance = std::hypot(b->x - a->x, b->y - a->y);
      Queue(GESTURE_PINCH_START, 1, 1);
      state = 1;
      return;
    }
    if (lifted || !found) {
      Queue(GESTURE_PINCH_END, 1, 1);
      state = -1;
      return;
    }
    if (!Moved()) return;
    const float distance = std::hypot(b->x - a->x, b->y - a->y);
    // With a start distance of 2 inches, 2.5 at the last event and 3 now, the relative scale is
    // 1.2 and the absolute scale 1.5, and a pinch out is queued.
    const float absolute = startDistance == 0 ? 1 : distance / startDistance;
    if (lastDistance == 0) return;
    const float relative = distance / lastDistance;
    lastDistance = distance;
    // Fingers that moved while keeping their distance, as in a two-finger scroll, queue nothing.
    if (relative > 1) Queue(GESTURE_PINCH_OUT, relative, absolute);
    else if (relative < 1) Queue(GESTURE_PINCH_IN, relative, absolute);
  }
  void Queue(int32_t index, double relative, double absolute) {
    const int32_t map = MakeEventMap("midpoint");
    DsMap_AddRealByIndex(map, "relativescale", relative);
    DsMap_AddRealByIndex(map, "absolutescale", absolute);
    Gesture_Queue(index, map, targets);
  }
  float startDistance = 0, lastDistance = 0;
};

class CGestureRotate : public CTwoFingerGesture {
 public:
  CGestureRotate() { kind = 5; }
  void Update(int64_t) override {
    const TouchSample *a = nullptr, *b = nullptr;
    bool lifted = false;
    const bool found = Fingers(&a, &b, &lifted);
    if (state == 0) {
      if (!found) {
        state = -1;
        return;
      }
      Begin(*a, *b, {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
      // Stays 0 when both fingers are at the same point and no angle exists.
      lastAngle = 0;
      Angle(a->x, a->y, b->x, b->y, &lastAngle);
      accumulated = 0;
      Queue(GESTURE_ROTATE_START, 0, 0);
      state = 1;
      return;
    }
    if (lifted || !found) {
      // The end repeats the total turn, with no relative change.
      Queue(GESTURE_ROTATE_END, 0, accumulated * kDegrees);
      state = -1;
      return;
    }
    float angle = 0;
    if (!Angle(a->x, a->y, b->x, b->y, &angle) || angle == lastAngle) return;
    const float change = Gesture_RelativeAngle(lastAngle, angle);
    // Summed from signed changes and not wrapped, so two full turns count as 720 degrees and
    // turning back reduces the total.
    accumulated += change;
    lastAngle = angle;
    Queue(GESTURE_ROTATING, change * kDegrees, accumulated * kDegrees);
  }
  void Queue(int32_t index, double relative, double absolute) {
    const int32_t map = MakeEventMap("pivot");
    DsMap_AddRealByIndex(map, "relativeangle", relative);
    DsMap_AddRealByIndex(map, "absoluteangle", absolute);
    Gesture_Queue(index, map, targets);
  }
  float lastAngle = 0, accumulated = 0;
};

// Skip a pair when a gesture of this kind uses both tracks, or a two-touch
// gesture uses exactly one of them.
template <typename G>
bool PairTaken(const TouchTrack* a, const TouchTrack* b) {
  // One-finger gestures use no tracks and therefore block nothing. Both detectors call this afresh
  // for each pair, so a gesture started earlier in the same pass already keeps its fingers out of
  // further pairs.
  for (const CGesture* g : Gesture_Active()) {
    const bool ua = g->UsesTrack(a->id), ub = g->UsesTrack(b->id);
    if (ua && ub && dynamic_cast<const G*>(g)) return true;
    if (g->TouchCount() == 2 && ua != ub) return true;
  }
  return false;
}

template <typename G>
void StartPair(const TouchTrack* a, const TouchTrack* b, int64_t now) {
  auto* g = new G();
  g->track1 = a->id;
  g->track2 = b->id;
  Gesture_Start(g, now);
}

}  // namespace

float Gesture_RelativeAngle(float from, float to) {
  float a = to - from;
  // Infinity would keep the loops below running forever, and NaN would spread into the caller's
  // sum.
  if (!std::isfinite(a)) return 0;
  while (a > kPi) a -= 2 * kPi;
  while (a <= -kPi) a += 2 * kPi;
  // In degrees, from 350 to 10 gives -340, which becomes 20; a turn of exactly -180 becomes 180.
  return a;
}

void Gesture_DetectPinch(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  // Limits are kept as cosines so that they compare directly with dot products; the default 45
  // degrees is about 0.707.
  const float ct = std::cos(s.pinchAngleTowards / kDegrees), ca = std::cos(s.pinchAngleAway / kDegrees),
              co = std::cos(s.pinchOppositeAngle / kDegrees);
  const std::vector<TouchTrack*> tracks = Gesture_Tracks();
  for (size_t i = 0; i < tracks.size(); i++) {
    for (size_t j = i + 1; j < tracks.size(); j++) {
      const TouchTrack *a = tracks[i], *b = tracks[j];
      if (a->ended || b->ended || PairTaken<CGesturePinch>(a, b)) continue;
      const TouchSample *na = a->Newest(), *nb = b->Newest();
      if (!na || !nb) continue;
      // Movement is measured from where each finger first touched, not from the previous sample.
      const float ax = na->x - a->start.x, ay = na->y - a->start.y;
      const float bx = nb->x - b->start.x, by = nb->y - b->start.y;
      const float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
      // At least one finger must have travelled more than pinchDistance.
      if (la <= s.pinchDistance && lb <= s.pinchDistance) continue;
      float ux = nb->x - na->x, uy = nb->y - na->y;
      const float lu = std::hypot(ux, uy);
      if (lu > 0) ux /= lu, uy /= lu;
      else ux = uy = 0;
      // The cosine between the finger's movement and the direction to the other finger: 1 is
      // straight towards it, -1 straight away. The direction is reversed for b. If a moves 0.2
      // inches straight at a resting b, dA is 1 and a pinch starts.
      const float dA = la > 0 ? (ax * ux + ay * uy) / la : 0;
      const float dB = lb > 0 ? (bx * -ux + by * -uy) / lb : 0;
      const bool aMoves = dA > ct || dA < -ca, bMoves = dB > ct || dB < -ca;
      bool pinch = false;
      // A finger that has hardly moved has no meaningful direction, so the other one decides
      // alone. When both moved, their paths must also be nearly opposite, by default more than 135
      // degrees apart, which rules out fingers sliding side by side.
      if (la < 0.001f) pinch = bMoves;
      else if (lb < 0.001f) pinch = aMoves;
      else if ((ax * bx + ay * by) / (la * lb) < -co) pinch = aMoves || bMoves;
      if (pinch) StartPair<CGesturePinch>(a, b, now);
    }
  }
}

void Gesture_DetectRotate(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  const float limit = s.rotateAngle / kDegrees;
  const std::vector<TouchTrack*> tracks = Gesture_Tracks();
  for (size_t i = 0; i < tracks.size(); i++) {
    for (size_t j = 0; j < tracks.size(); j++) {
      if (i == j) continue;
      const TouchTrack *a = tracks[i], *b = tracks[j];
      if (i > j) continue;  // each unordered pair once, A the earlier track
      if (a->ended || b->ended || PairTaken<CGestureRotate>(a, b)) continue;
      // Walks both histories backwards from the newest samples, adding up how far the line between
      // the fingers turned.
      int ka = 0, kb = 0;
      bool haveAngle = false, reachedOld = false;
      float previous = 0, sum = 0;
      while (true) {
        const TouchSample *sa = a->Newest(ka), *sb = b->Newest(kb);
        if (!sa || !sb) break;
        // Only a history that reaches back past rotateTime on both tracks counts, so a fresh pair
        // cannot start a rotation. The 64 samples of the ring limit how far back this can look.
        if (sa->time < now - s.rotateTime && sb->time < now - s.rotateTime) {
          reachedOld = true;
          break;
        }
        float angle = 0;
        if (Angle(sa->x, sa->y, sb->x, sb->y, &angle)) {
          if (haveAngle) {
            const float next = sum + Gesture_RelativeAngle(previous, angle);
            // A total that changes sign means the fingers turned back and forth; stopping here
            // leaves reachedOld false, so no rotation starts.
            if ((sum > 0 && next < 0) || (sum < 0 && next > 0)) break;
            sum = next;
          }
          previous = angle;
          haveAngle = true;
        }
        // Steps back on the track with the later sample, which keeps the two compared samples
        // close in time even if one finger landed earlier.
        if (sa->time > sb->time) ++ka;
        else if (sb->time > sa->time) ++kb;
        else ++ka, ++kb;
      }
      // The sum runs from new to old, so its sign is opposite to the real turn and only its size
      // is used. Angles of 30, 27 and 24 degrees, newest first, sum to -6, which is over the
      // default limit of 5.
      if (reachedOld && std::fabs(sum) > limit) StartPair<CGestureRotate>(a, b, now);
    }
  }
}
