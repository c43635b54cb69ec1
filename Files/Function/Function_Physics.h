// The physics family's shared pieces: its row form and the world lookups.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"

class CPhysicsWorld;

struct PhysicsRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;
};

// The current room's world, or null (no message).
CPhysicsWorld* Physics_CurrentWorld();
// The current room's world, or null after "<name>() The current room does
// not have a physics world representation".
CPhysicsWorld* Physics_WorldFor(const char* name);
// The particle rows, registered after the others.
void Physics_RegisterParticleFunctions();
