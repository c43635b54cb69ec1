// The straight-line and potential-field planners.
#include <algorithm>
#include <cmath>

#include "Files/Collision/CollisionQueries.h"
#include "Files/Instance/Instance.h"
#include "Files/Motion/MotionPlan.h"
#include "Files/Path/Path_Class.h"

// Moves an instance towards a goal one step at a time, and builds whole paths by repeating such
// steps. The linear step goes straight for the goal, while the potential step tries directions
// ever further from the goal direction under the limits in g_PotentialSettings. The path functions
// really move the instance while they simulate, record each position in the path, and put the
// instance back at the end. All collision tests go through MotionPlan_IsFree, so target and
// checkall mean the same in every planner.
PotentialSettings g_PotentialSettings;

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;

// Brings an angle into the range from 0 up to 360. fmod keeps the sign of its input, so -30 stays
// -30 and needs the added 360 to become 330.
float Wrap360(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  return d;
}

// Moves toward (x, y) when that point is free; true when the instance moved.
bool StepTo(CInstance* instance, float x, float y, int32_t target, bool checkall) {
  if (!MotionPlan_IsFree(instance, x, y, target, checkall)) return false;
  // The direction is worked out from the old position, so it has to be set before SetPosition.
  instance->SetDirection(MotionPlan_Direction(instance->m_x, instance->m_y, x, y));
  instance->SetPosition(x, y);
  return true;
}

// Position and direction from before a simulation. Direction is included because the steps turn
// the instance as well as move it.
struct Saved {
  float x, y, direction;
  explicit Saved(CInstance* i) : x(i->m_x), y(i->m_y), direction(i->m_direction) {}
  void Restore(CInstance* i) const {
    i->SetPosition(x, y);
    i->SetDirection(direction);
  }
};

// Empties the path and makes the instance's current position its first point, so it has to run
// before the first simulated step.
void StartPath(CPath* path, CInstance* instance) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(instance->m_x, instance->m_y, 100.0f);
}

}  // namespace

void MotionPlan_SetPotentialSettings(float maxrot, float rotstep, float ahead, bool onspot) {
  g_PotentialSettings.maxrot = std::max(1.0f, maxrot);
  // A rotstep of at least 1 guarantees that the search loop in MotionPlan_PotentialStep ends,
  // after 180 rounds at most.
  g_PotentialSettings.rotstep = std::max(1.0f, rotstep);
  g_PotentialSettings.ahead = std::max(1.0f, ahead);
  g_PotentialSettings.onspot = onspot;
}

bool MotionPlan_IsFree(CInstance* instance, float x, float y, int32_t target, bool checkall) {
  // Target -3 means no particular object: checkall then chooses between any instance and solid
  // ones only. For other targets checkall has no effect.
  if (target == -3) return checkall ? Command_PlaceEmpty(instance, x, y, -3) : Command_PlaceFree(instance, x, y);
  return Command_InstancePlace(instance, x, y, target, nullptr) == nullptr;
}

// Direction in degrees, counterclockwise with 0 to the right, while y grows downwards. For dx = 1,
// dy = -1 atan2 gives -45 and the result is 45; for dx = 1, dy = 1 it gives 45 and the result is
// 315. Two equal points give 0.
float MotionPlan_Direction(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) {
    if (dy > 0) return 270.0f;
    if (dy < 0) return 90.0f;
    return 0.0f;
  }
  const float a = std::atan2(dy, dx) * 180.0f / 3.1415927f;
  return a <= 0 ? -a : 360.0f - a;
}

// A path is simulated until a step stops moving or reaches the goal: a NaN
// step does neither (it passes every "<= 0" test and moves to NaN for good).
static bool PositiveStep(float stepsize) { return stepsize > 0; }

bool MotionPlan_LinearStep(CInstance* instance, float x, float y, float stepsize, int32_t target, bool checkall) {
  if (std::isnan(stepsize)) return false;  // a NaN step would leave the instance at NaN
  const float ix = instance->m_x, iy = instance->m_y;
  if (ix == x && iy == y) return true;
  const float dist = std::sqrt((ix - x) * (ix - x) + (iy - y) * (iy - y));
  bool reached = false;
  float tx, ty;
  // A step that would reach or pass the goal lands exactly on it, so the instance does not
  // overshoot and swing back and forth.
  if (stepsize >= dist) {
    tx = x;
    ty = y;
    reached = true;
  } else {
    // Scales the offset to the goal down to the step length: from (0, 0) to (30, 40) the distance
    // is 50, so a step of 5 leads to (3, 4).
    tx = ix + (x - ix) * stepsize / dist;
    ty = iy + (y - iy) * stepsize / dist;
  }
  StepTo(instance, tx, ty, target, checkall);
  return reached;
}

bool MotionPlan_PotentialStep(CInstance* instance, float x, float y, float stepsize, int32_t target,
                              bool checkall) {
  if (std::isnan(stepsize)) return false;
  const float ix = instance->m_x, iy = instance->m_y;
  if (ix == x && iy == y) return true;
  const float dist = std::sqrt((ix - x) * (ix - x) + (iy - y) * (iy - y));
  if (stepsize >= dist) {
    StepTo(instance, x, y, target, checkall);
    return true;
  }
  const PotentialSettings& s = g_PotentialSettings;
  const float goal = MotionPlan_Direction(ix, iy, x, y);
  // Tries one direction and moves only if every test passes; a refused attempt leaves the instance
  // untouched, so the next one starts from the same state.
  auto attempt = [&](float d) {
    float diff = std::fabs(Wrap360(d) - Wrap360(instance->m_direction));
    // Takes the shorter way round: 350 against 10 differs by 340, which becomes 20.
    if (diff > 180.0f) diff = 360.0f - diff;
    if (diff > s.maxrot) return false;
    const float c = std::cos(d * kDegToRad), sn = std::sin(d * kDegToRad);
    const float ahead = s.ahead * stepsize;
    // Looks further ahead than the step itself, so that obstacles are avoided early. With ahead 3
    // and stepsize 4 the place 12 units away must be free as well as the one 4 units away. The
    // sine is subtracted because y grows downwards.
    if (!MotionPlan_IsFree(instance, ix + ahead * c, iy - ahead * sn, target, checkall)) return false;
    const float sx = ix + stepsize * c, sy = iy - stepsize * sn;
    if (!MotionPlan_IsFree(instance, sx, sy, target, checkall)) return false;
    instance->SetDirection(d);
    instance->SetPosition(sx, sy);
    return true;
  };
  // Fans out from the goal direction on both sides: with goal 90 and rotstep 10 the order is 90,
  // 80, 100, 70, 110 and so on. The first direction that passes wins. The result is false even
  // after a move, since the goal is not reached yet.
  for (float a = 0; a < 180.0f; a += s.rotstep) {
    if (attempt(goal - a) || attempt(goal + a)) return false;
  }
  // With no direction open, turning by maxrot brings other directions within reach of the next
  // call.
  if (s.onspot) instance->SetDirection(instance->m_direction + s.maxrot);
  return false;
}

bool MotionPlan_LinearPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, int32_t target,
                           bool checkall) {
  if (!path || !instance || !PositiveStep(stepsize)) return false;
  const Saved saved(instance);
  StartPath(path, instance);
  bool result = false;
  for (;;) {
    const float px = instance->m_x, py = instance->m_y;
    if (MotionPlan_LinearStep(instance, xgoal, ygoal, stepsize, target, checkall)) {
      path->AddPoint(xgoal, ygoal, 100.0f);
      result = true;
      break;
    }
    // A blocked step leaves the position unchanged, and repeating it would give the same outcome
    // for ever, so the search ends without a result.
    if (instance->m_x == px && instance->m_y == py) break;
    path->AddPoint(instance->m_x, instance->m_y, 100.0f);
  }
  saved.Restore(instance);
  return result;
}

bool MotionPlan_PotentialPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, float factor,
                              int32_t target, bool checkall) {
  // Written as !(factor >= 1) so that a NaN factor is refused too; the length limit would never
  // trigger with it.
  if (!path || !instance || !(factor >= 1) || !PositiveStep(stepsize)) return false;
  const Saved saved(instance);
  const float dx = xgoal - instance->m_x, dy = ygoal - instance->m_y;
  // The longest path allowed before giving up: with the goal 100 away and factor 3, the search
  // stops once the length exceeds 300.
  const float limit = factor * std::sqrt(dx * dx + dy * dy);
  StartPath(path, instance);
  bool result = false;
  float previous = path->GetLength();
  int32_t stalled = 0;
  for (;;) {
    if (MotionPlan_PotentialStep(instance, xgoal, ygoal, stepsize, target, checkall)) {
      path->AddPoint(xgoal, ygoal, 100.0f);
      result = true;
      break;
    }
    path->AddPoint(instance->m_x, instance->m_y, 100.0f);
    const float length = path->GetLength();
    if (length > limit) break;
    // The step returns false whether it moved or not, so an unchanged length is the sign of
    // standing still. The instance may only be turning on the spot and get free later, hence 100
    // such steps in a row are tolerated and the next one ends the search.
    if (length == previous) {
      if (++stalled > 100) break;
    } else {
      stalled = 0;
    }
    previous = length;
  }
  saved.Restore(instance);
  return result;
}
