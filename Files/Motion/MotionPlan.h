// Step-by-step motion planning: a straight-line planner that stops at the
// first obstacle and a potential-field planner that turns away from
// obstacles, each as a single step of an instance or as a whole path
// simulated on it (the instance is put back afterwards).
#pragma once

#include <cstdint>

class CInstance;
class CPath;

struct PotentialSettings {
  float maxrot = 30.0f;  // largest change of direction per step; the turn made on the spot
  float rotstep = 10.0f;  // angle between tried directions
  float ahead = 3.0f;     // steps ahead of the look-ahead point
  bool onspot = true;     // turn on the spot when no direction works
};
extern PotentialSettings g_PotentialSettings;

// Stores max(1, ...) of the three numbers and the flag.
void MotionPlan_SetPotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);
// Target -3: no instance (checkall) or no solid instance there; any other
// target: no instance of it there.
bool MotionPlan_IsFree(CInstance* instance, float x, float y, int32_t target, bool checkall);
float MotionPlan_Direction(float x1, float y1, float x2, float y2);

// Each is true when the goal was within one step.
bool MotionPlan_LinearStep(CInstance* instance, float x, float y, float stepsize, int32_t target, bool checkall);
bool MotionPlan_PotentialStep(CInstance* instance, float x, float y, float stepsize, int32_t target, bool checkall);
bool MotionPlan_LinearPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, int32_t target,
                           bool checkall);
bool MotionPlan_PotentialPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, float factor,
                              int32_t target, bool checkall);
