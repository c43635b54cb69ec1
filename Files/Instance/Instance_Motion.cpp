// CInstance motion: keeping speed, direction, hspeed and vspeed consistent,
// the friction and gravity step, motion_add, and following a path.
//
// Values are single precision; the trigonometry runs in double on the
// single-precision angle in radians.
#include <cmath>

#include "Files/Instance/Instance.h"
#include "Files/Path/Path_Main.h"

namespace {

// Keeps an instance's two forms of velocity in step, speed with direction and hspeed with vspeed,
// and moves instances along paths. Code that changes the first pair calls UpdateSpeeds afterwards;
// code that changes the second calls UpdateDirection. Angles are in degrees, counterclockwise,
// while y grows downwards, hence the negated sines. StartPath fills the path record that
// AdvancePath then steps, with the position running from 0 to 1.
constexpr double kPi = 3.14159265358979323846;

// The angle in radians as the motion code converts it (float).
inline double Radians(float degrees) { return static_cast<double>(degrees * 3.1415927f / 180.0f); }
inline float Cos(float degrees) { return static_cast<float>(std::cos(Radians(degrees))); }
inline float Sin(float degrees) { return static_cast<float>(std::sin(Radians(degrees))); }

// The nearest integer when within 0.0001 of it (a negative zero becomes 0).
inline float SnapNearInteger(float v) {
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < 0.0001f ? r + 0.0f : v;
}

// The usable path of an instance: its record's path with a positive length.
CPath* ActivePath(CInstance* inst) {
  if (!inst->m_pathState) return nullptr;
  CPath* path = Path_Data(inst->m_pathState->pathIndex);
  // Written as a negated comparison so that a NaN length is refused too; AdvancePath divides by
  // this length.
  if (!path || !(path->GetLength() > 0.0f)) return nullptr;
  return path;
}

}  // namespace

void CInstance::UpdateSpeeds() {
  // Direction 90 with speed 4 gives a cosine that is not quite zero; snapping makes hspeed exactly
  // 0, and vspeed becomes -4, upwards.
  m_hspeed = SnapNearInteger(Cos(m_direction) * m_speed);
  m_vspeed = SnapNearInteger(-Sin(m_direction) * m_speed);
  MarkBoundingBoxDirty();
}

void CInstance::UpdateDirection() {
  float direction;
  if (m_hspeed == 0.0f) {
    // Without horizontal speed the angle is picked directly: 270 moving down, 90 moving up, and 0
    // at rest, so the old direction is lost when both components are zero.
    direction = m_vspeed > 0.0f ? 270.0f : (m_vspeed < 0.0f ? 90.0f : 0.0f);
  } else {
    const float d =
        static_cast<float>(std::atan2(static_cast<double>(m_vspeed), static_cast<double>(m_hspeed)) * 180.0 / kPi);
    // atan2 sees y growing downwards, so its sign is flipped into 0 to 360: hspeed 3 and vspeed -3
    // give -45, stored as 45, while vspeed 3 gives 45, stored as 315.
    direction = d <= 0.0f ? -d : 360.0f - d;
  }
  // Snapping can round up to 360, which fmod folds back to 0.
  m_direction = std::fmod(SnapNearInteger(direction), 360.0f);
  const double h = m_hspeed, v = m_vspeed;
  m_speed = SnapNearInteger(static_cast<float>(std::sqrt(h * h + v * v)));
  MarkBoundingBoxDirty();
}

void CInstance::ApplyFrictionGravity() {
  if (m_friction != 0.0f) {
    const float s = m_speed;
    const float n = s > 0.0f ? s - m_friction : s + m_friction;
    // Friction that would carry the speed past zero stops the instance instead: 0.3 with friction
    // 0.5 gives -0.2, so 0. Going through UpdateSpeeds keeps the direction.
    if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
      m_speed = 0.0f;
      UpdateSpeeds();
    } else if (s != 0.0f && n != s) {
      m_speed = n;
      UpdateSpeeds();
    }
  }
  if (m_gravity != 0.0f) {
    m_hspeed += Cos(m_gravityDirection) * m_gravity;
    m_vspeed -= Sin(m_gravityDirection) * m_gravity;
    UpdateDirection();
  }
}

// Adds the two motions as vectors: 3 at direction 0 plus 4 at direction 90 gives hspeed 3, vspeed
// -4 and speed 5.
void CInstance::AddMotion(float direction, float speed) {
  m_hspeed += Cos(direction) * speed;
  m_vspeed -= Sin(direction) * speed;
  UpdateDirection();
}

void CInstance::StartPath(int32_t pathIndex, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  PathAndTimelineState* p = GetPathState();
  p->pathIndex = pathIndex;
  if (pathIndex < 0) return;
  CPath* path = Path_Data(pathIndex);
  if (!path || !(path->GetLength() > 0.0f)) {
    p->pathIndex = -1;
    return;
  }
  p->pathSpeed = speed;
  // A negative speed follows the path backwards, from its end.
  p->pathPosition = speed >= 0.0f ? 0.0f : 1.0f;
  p->pathPositionPrevious = p->pathPosition;
  p->pathScale = scale;
  if (scale < 0.0f) {
    p->pathIndex = -1;
    return;
  }
  p->pathOrientation = orientation;
  p->pathEndAction = endAction;
  if (relative) {
    p->pathStartX = m_x;
    p->pathStartY = m_y;
  } else {
    SetPosition(path->GetX(p->pathPosition), path->GetY(p->pathPosition));
    // The origin is the path's point at 0 even when starting from the end, because AdvancePath
    // measures offsets from that point.
    p->pathStartX = path->GetX(0.0f);
    p->pathStartY = path->GetY(0.0f);
  }
}

bool CInstance::AdvancePath() {
  CPath* path = ActivePath(this);
  if (!path) return false;
  PathAndTimelineState* p = m_pathState;
  const float length = path->GetLength();

  // The path's own speed is a percentage, and a larger scale means a smaller step: speed 4, path
  // speed 100, scale 2 and length 200 advance the position by 0.01.
  const float factor = path->GetSpeed(p->pathPosition) / (p->pathScale * 100.0f);
  SetPathPosition(p->pathPosition + p->pathSpeed * factor / length);

  const float a = p->pathOrientation;
  bool ended = false;
  float pos = p->pathPosition;
  if (pos >= 1.0f || pos <= 0.0f) {
    ended = p->pathSpeed != 0.0f;
    // A position exactly on an end counts only when the speed points outwards.
    const bool atStartBackwards = pos < 0.0f || (pos == 0.0f && p->pathSpeed < 0.0f);
    const bool atEndForwards = pos > 1.0f || (pos == 1.0f && p->pathSpeed > 0.0f);
    switch (p->pathEndAction) {
      case 0:
        if (atStartBackwards) {
          SetPathPosition(0.0f);
          // The path fetched above is still used below, so the instance is placed on the end point
          // before it stops following.
          p->pathIndex = -1;
        } else if (atEndForwards) {
          SetPathPosition(1.0f);
          p->pathIndex = -1;
        }
        break;
      case 1:
        // Wrapping keeps the overshoot: 1.03 continues at 0.03.
        if (atStartBackwards) SetPathPosition(pos + 1.0f);
        else if (atEndForwards) SetPathPosition(pos - 1.0f);
        break;
      case 2: {
        const float dx = path->GetX(1.0f) - path->GetX(0.0f);
        const float dy = path->GetY(1.0f) - path->GetY(0.0f);
        // The turned and scaled offset from first to last point moves the origin, so the next lap
        // starts where this one ended.
        const float ex = (Sin(a) * dy + Cos(a) * dx) * p->pathScale;
        const float ey = (Cos(a) * dy - Sin(a) * dx) * p->pathScale;
        if (atStartBackwards) {
          SetPathPosition(pos + 1.0f);
          p->pathStartX -= ex;
          p->pathStartY -= ey;
        } else if (atEndForwards) {
          SetPathPosition(pos - 1.0f);
          p->pathStartX += ex;
          p->pathStartY += ey;
        }
        break;
      }
      case 3:
        if (atStartBackwards) {
          // Reflects the overshoot, -0.02 to 0.02 or 1.02 to 0.98, and sets the sign of the speed
          // to lead back inwards.
          SetPathPosition(-pos);
          p->pathSpeed = std::fabs(p->pathSpeed);
        } else if (atEndForwards) {
          SetPathPosition(2.0f - pos);
          p->pathSpeed = -std::fabs(p->pathSpeed);
        }
        break;
      default:
        if (p->pathEndAction > 3) {
          SetPathPosition(1.0f);
          p->pathIndex = -1;
        }
        break;
    }
  }

  // Read again, as the end action may have moved it.
  pos = p->pathPosition;
  const float px = path->GetX(pos) - path->GetX(0.0f);
  const float py = path->GetY(pos) - path->GetY(0.0f);
  // Turns the offset by the orientation, then scales it: (10, 0) at 90 degrees and scale 2 becomes
  // (0, -20) from the origin.
  const float X = (Sin(a) * py + Cos(a) * px) * p->pathScale + p->pathStartX;
  const float Y = (Cos(a) * py - Sin(a) * px) * p->pathScale + p->pathStartY;

  // The step is measured before SetPosition moves the instance, and gives the direction.
  const float h = X - m_x;
  if (h != m_hspeed) {
    m_hspeed = h;
    UpdateDirection();
  }
  const float v = Y - m_y;
  if (v != m_vspeed) {
    m_vspeed = v;
    UpdateDirection();
  }
  if (m_speed != 0.0f) {
    // Clears both components while keeping the direction just found.
    m_speed = 0.0f;
    UpdateSpeeds();
  }
  SetPosition(X, Y);
  return ended;
}
