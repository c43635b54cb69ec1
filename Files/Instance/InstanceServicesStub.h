// STAND-IN for the services of the collision tree and collision geometry
// that instance state calls; the [collisions] issue replaces these with the
// real functions.
#pragma once

#include <cstdint>

class CInstance;

// The collision tree's instance operations.
#include "Files/Collision/CollisionTree.h"

// Collision geometry: whether the instance's mask holds the point
// (CInstance::CollisionPoint).
bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
