// Movement commands (see Motion_Move.h).
#include "Files/Motion/Motion_Move.h"

#include <cmath>
#include <cstdint>

#include "Files/Collision/CollisionQueries.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Random.h"

namespace {

// The unit step in direction d (degrees): (cos d, -sin d), the angle turned
// into radians in float and the trigonometry done in double.
void UnitStep(float degrees, float* ux, float* uy) {
  // 90 degrees gives about (0, -1).
  const double r = static_cast<double>(degrees * 3.1415927f / 180.0f);
  *ux = static_cast<float>(std::cos(r));
  *uy = -static_cast<float>(std::sin(r));
}

// Nearest integer, ties to even; values outside int32 (and NaN) give 0.
int64_t RoundToInt32(double v) {
  const double r = std::nearbyint(v);
  return (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int64_t>(r) : 0;
}

// The span handed to Random_Int, kept within its int32 argument.
int32_t Span(int64_t lo, int64_t hi) {
  // The difference of two int32 values can need 33 bits, hence the 64-bit subtraction before
  // clamping.
  const int64_t d = hi - lo;
  return d > INT32_MAX ? INT32_MAX : (d < -INT32_MAX ? -INT32_MAX : static_cast<int32_t>(d));
}

// A distance of 0 or below means up to 1000 steps. Otherwise it is rounded, so 0.4 gives no step
// at all.
int32_t StepCount(float maxdist) { return maxdist <= 0.0f ? 1000 : static_cast<int32_t>(std::lrintf(maxdist)); }

}  // namespace

// Shared by the contact, outside and bounce moves, so the flag selects the same query in each of
// them.
bool Motion_PlaceFree(CInstance* instance, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(instance, x, y, -3) : Command_PlaceFree(instance, x, y);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
  // The offsets give the direction to the point, but their length is the distance; SetSpeed comes
  // last to replace that length.
  instance->SetHSpeed(x - instance->m_x);
  instance->SetVSpeed(y - instance->m_y);
  instance->SetSpeed(speed);
}

void Command_MoveContact(CInstance* instance, float dir, float maxdist, bool all) {
  const int32_t steps = StepCount(maxdist);
  float ux, uy;
  UnitStep(dir, &ux, &uy);
  // An instance that already overlaps something stays where it is.
  if (!Motion_PlaceFree(instance, instance->m_x, instance->m_y, all)) return;
  for (int32_t i = 1; i <= steps; ++i) {
    const float nx = instance->m_x + ux, ny = instance->m_y + uy;
    // The next position is tested before it is taken, so the instance ends on the last free one.
    if (!Motion_PlaceFree(instance, nx, ny, all)) break;
    instance->SetPosition(nx, ny);
  }
}

void Command_MoveOutside(CInstance* instance, float dir, float maxdist, bool all) {
  const int32_t steps = StepCount(maxdist);
  float ux, uy;
  UnitStep(dir, &ux, &uy);
  // The test comes before each step, so a free instance does not move. When the steps run out, the
  // instance may still overlap.
  for (int32_t moves = 0; moves < steps && !Motion_PlaceFree(instance, instance->m_x, instance->m_y, all); ++moves)
    instance->SetPosition(instance->m_x + ux, instance->m_y + uy);
}

void Command_MoveBounce(CInstance* instance, bool advanced, bool all) {
  bool blocked = false;
  if (!Motion_PlaceFree(instance, instance->m_x, instance->m_y, all)) {
    // The bounce is worked out from the previous position, which is why x and y are read only
    // after this.
    instance->SetPosition(instance->m_xprevious, instance->m_yprevious);
    blocked = true;
  }
  const float x = instance->m_x, y = instance->m_y;
  if (advanced) {
    const float s = instance->m_speed;
    // Rounds the direction to a multiple of 10, for example 47 to 50.
    const float base = static_cast<float>(std::lrintf(instance->m_direction / 10.0f) * 10);
    auto freeAt = [&](float angle) {
      float ux, uy;
      UnitStep(angle, &ux, &uy);
      return Motion_PlaceFree(instance, x + s * ux, y + s * uy, all);
    };
    // Looks for the nearest free direction below base in steps of 10 degrees, keeping base - 350
    // if none is free. The loop further down does the same upwards.
    float a = base - 350.0f;
    for (int k = 1; k <= 35; ++k) {
      const float t = base - 10.0f * static_cast<float>(k);
      if (freeAt(t)) {
        a = t;
        break;
      }
      blocked = true;
    }
    float b = base + 350.0f;
    for (int k = 1; k <= 35; ++k) {
      const float t = base + 10.0f * static_cast<float>(k);
      if (freeAt(t)) {
        b = t;
        // Nothing was in the way: the start was free and so was the first direction tried on
        // either side. The direction then stays unchanged.
        if (!blocked) return;
        break;
      }
      blocked = true;
    }
    // Mirrors the direction about the free range. Heading 320 onto a flat floor with 0 to 180 free
    // gives a = 180 and b = 360, so 180 + 360 + 180 - 320 = 400, the same angle as 40.
    instance->SetDirection(a + b + 180.0f - base);
    return;
  }
  const float hs = instance->m_hspeed, vs = instance->m_vspeed;
  const bool h = Motion_PlaceFree(instance, x + hs, y, all);
  const bool v = Motion_PlaceFree(instance, x, y + vs, all);
  bool flipH = false, flipV = false;
  // A blocked axis is reversed on its own. If each axis is free alone but the combined move is
  // not, the instance has met a corner and both are reversed.
  if (!h) {
    flipH = true;
    flipV = !v;
  } else if (!v) {
    flipV = true;
  } else if (!Motion_PlaceFree(instance, x + hs, y + vs, all)) {
    flipH = flipV = true;
  }
  if (flipH) instance->SetHSpeed(-instance->m_hspeed);
  if (flipV) instance->SetVSpeed(-instance->m_vspeed);
}

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
  float x = instance->m_x, y = instance->m_y;
  // With a snap of 16, x = 37 gives 2.3125, rounded to 2, so 32. A snap of 0 or below leaves that
  // axis alone.
  if (hsnap > 0.0f) x = static_cast<float>(std::lrintf(x / hsnap)) * hsnap;
  if (vsnap > 0.0f) y = static_cast<float>(std::lrintf(y / vsnap)) * vsnap;
  instance->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* instance, bool hor, bool vert, float margin) {
  if (!g_RunRoom) return;
  const float w = static_cast<float>(g_RunRoom->m_width), h = static_cast<float>(g_RunRoom->m_height);
  if (hor) {
    float x = instance->m_x;
    // With a room 640 wide and a margin of 16, x = -20 becomes 652. That is within 640 + 16, so
    // the next test does not send it back.
    if (x < -margin) x = x + w + 2.0f * margin;
    if (x > w + margin) x = x - w - 2.0f * margin;
    instance->SetPosition(x, instance->m_y);
  }
  if (vert) {
    float y = instance->m_y;
    if (y < -margin) y = y + h + 2.0f * margin;
    if (y > h + margin) y = y - h - 2.0f * margin;
    instance->SetPosition(instance->m_x, y);
  }
}

void Command_WrapBySprite(CInstance* instance, bool hor, bool vert) {
  if (!g_RunRoom) return;
  const float W = static_cast<float>(g_RunRoom->m_width), H = static_cast<float>(g_RunRoom->m_height);
  const float w = static_cast<float>(Sprite_GetWidth(instance->m_spriteIndex)) * instance->m_imageXScale;
  const float h = static_cast<float>(Sprite_GetHeight(instance->m_spriteIndex)) * instance->m_imageYScale;
  float x = instance->m_x, y = instance->m_y;
  if (hor) {
    // Wraps only when the instance is moving out through that edge. With W = 640 and w = 32, x =
    // -5 moving left becomes 667, and x = 650 moving right becomes -22.
    if (instance->m_hspeed < 0.0f && x < 0.0f) x = W + x + w;
    else if (instance->m_hspeed > 0.0f && x >= W) x = x - W - w;
  }
  if (vert) {
    if (instance->m_vspeed < 0.0f && y < 0.0f) y = H + y + h;
    else if (instance->m_vspeed > 0.0f && y >= H) y = y - H - h;
  }
  instance->SetPosition(x, y);
}

void Command_MoveRandom(CInstance* instance, int32_t hsnap, int32_t vsnap) {
  if (!g_RunRoom) return;
  const int32_t W = g_RunRoom->m_width, H = g_RunRoom->m_height;
  int64_t xmin = 0, xmax = W, ymin = 0, ymax = H;
  if (instance->m_spriteIndex >= 0 || instance->m_maskIndex >= 0) {
    if (instance->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->ComputeBoundingBox(true);
    const double x = instance->m_x, y = instance->m_y;
    // The limits keep the bounding box inside the room. With x = 100, a box from 90 to 109 and W =
    // 640, x may range from 10 to 631.
    xmin = RoundToInt32(x - instance->m_bboxLeft);
    xmax = RoundToInt32(W + x - instance->m_bboxRight);
    ymin = RoundToInt32(y - instance->m_bboxTop);
    ymax = RoundToInt32(H + y - instance->m_bboxBottom);
  }
  for (int tries = 0; tries < 100; ++tries) {
    // A span of 0 (a box exactly one room wide) draws 0 and takes no step.
    int64_t rx = xmin + static_cast<int64_t>(Random_Int(Span(xmin, xmax)));
    int64_t ry = ymin + static_cast<int64_t>(Random_Int(Span(ymin, ymax)));
    // Floor on a double rounds negative positions down too: with a snap of 16, 37 becomes 32 and
    // -5 becomes -16.
    if (hsnap > 0) rx = static_cast<int64_t>(hsnap * std::floor(static_cast<double>(rx) / hsnap));
    if (vsnap > 0) ry = static_cast<int64_t>(vsnap * std::floor(static_cast<double>(ry) / vsnap));
    const float fx = static_cast<float>(rx), fy = static_cast<float>(ry);
    // The first free position is taken; after 100 failed tries the instance keeps its place.
    if (Command_PlaceFree(instance, fx, fy)) {
      instance->SetPosition(fx, fy);
      return;
    }
  }
}

void Motion_ApplyFrictionAndGravity(CInstance* instance) { instance->ApplyFrictionGravity(); }
bool Motion_AdvancePath(CInstance* instance) { return instance->AdvancePath(); }
