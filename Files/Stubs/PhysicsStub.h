// Test set-up of the physics stand-in (PhysicsStub.cpp): what the last body
// request to a world carried.
#pragma once

#include <cstdint>

#include "Files/Physics/PhysicsFixture_Class.h"

class CInstance;

struct PhysicsStubBodyRequest {
  CInstance* instance = nullptr;
  CPhysicsFixture fixture;
  float offsetX = 0, offsetY = 0;
};
// The last CreateBody call (a copy of its fixture) and the number of calls
// since the last clear.
const PhysicsStubBodyRequest& PhysicsStub_LastBodyRequest();
int32_t PhysicsStub_BodyRequests();
void PhysicsStub_Clear();
