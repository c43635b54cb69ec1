// CPhysicsObject: an instance's body in its room's physics world, the offset
// between body and instance, the position before the last step, the
// collision-category slot and the fixtures bound to the body by id.
#pragma once

#include <cstdint>
#include <map>

class b2Body;
class b2Fixture;
class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
 public:
  // world: the world that owns the body; only it ever destroys the body.
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY);
  // Destroys the body through its own world (when that still exists).
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  int32_t AddFixture(b2Fixture* fixture);
  bool RemoveFixture(int32_t id);
  b2Fixture* FindFixture(int32_t id) const;
  float GetDensity(int32_t id) const;
  float GetFriction(int32_t id) const;
  float GetRestitution(int32_t id) const;
  void SetDensity(int32_t id, float value);
  void SetFriction(int32_t id, float value);
  void SetRestitution(int32_t id, float value);
  // Metres and the body's rotational inertia.
  void SetMassProperties(float mass, float centreX, float centreY, float inertia);

  // Forces and impulses (world metres); dynamic bodies only, woken first.
  void ApplyForce(float x, float y, float fx, float fy);
  void ApplyImpulse(float x, float y, float ix, float iy);
  void ApplyLocalForce(float x, float y, float fx, float fy);
  void ApplyLocalImpulse(float x, float y, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);

  void SetPosition(float x, float y);       // metres, keeps the angle, wakes
  void SetRotation(float degrees);          // library angle, keeps the position, wakes
  void SetLinearVelocity(float vx, float vy);  // metres per second
  void SetAngularVelocity(float degreesPerSecond);

  // Draws the body's shapes, then its joints, in the current drawing colour
  // (metres times inverseScale are pixels).
  void DrawDebug(float inverseScale) const;

  b2Body* m_body;
  CPhysicsWorld* m_world;
  float m_offsetX, m_offsetY;  // pixels, in the body's frame
  float m_prevX, m_prevY;      // metres
  int32_t m_categorySlot;
  int32_t m_nextFixtureId = 0;
  std::map<int32_t, b2Fixture*> m_fixtures;
};

// Deletes the instance's physics object (its body goes through its own
// world) and clears the link. Nothing when it has none.
void PhysicsObject_Release(CInstance* instance);
