// Joint records: every joint the engine creates gets a process-wide number
// (the first is 1, never reused) by which scripts address it.
#pragma once

#include <cstdint>

class b2Joint;
class b2World;
class CPhysicsWorld;
struct b2JointDef;

// The engine's joint kinds (the library's type numbers; rope is ours: the
// library makes it a distance joint with only a maximum length).
enum PhysicsJointKind : int32_t {
  PHYSICS_JOINT_REVOLUTE = 1,
  PHYSICS_JOINT_PRISMATIC = 2,
  PHYSICS_JOINT_DISTANCE = 3,
  PHYSICS_JOINT_PULLEY = 4,
  PHYSICS_JOINT_GEAR = 6,
  PHYSICS_JOINT_WHEEL = 7,
  PHYSICS_JOINT_WELD = 8,
  PHYSICS_JOINT_FRICTION = 9,
  PHYSICS_JOINT_ROPE = 10,
};

struct PhysicsJoint {
  CPhysicsWorld* world;
  b2Joint* joint;
  int32_t id;
  int32_t kind;
  // Springs are kept as frequency and damping ratio; the library's stiffness
  // and damping are made from them and the bodies' masses.
  float frequency = 0, dampingRatio = 0;
};

// The world's library world creates the joint; the new record, or null when
// the library would refuse the definition (reported).
PhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind);
PhysicsJoint* PhysicsJoint_Find(int32_t id);
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// False when no record has the id. The joint goes through the world that
// owns it (gear joints over it go first).
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
// Destroys a library joint of the world with its record (if any) and the
// gear joints built over it.
void PhysicsJoint_DeleteJoint(CPhysicsWorld* world, b2Joint* joint);
// Every record of the world, before its library world goes.
void PhysicsJoint_DeleteAllOf(CPhysicsWorld* world);
// Program exit: every record freed (library joints untouched).
void PhysicsJoint_FreeAll();

void PhysicsJoint_EnableMotor(PhysicsJoint* record, bool on);
float PhysicsJoint_GetValue(PhysicsJoint* record, int32_t code);
void PhysicsJoint_SetValue(PhysicsJoint* record, int32_t code, float value);
