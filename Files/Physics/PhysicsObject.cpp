// The body of an instance and the operations on one body.
#include "Files/Physics/PhysicsObject.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Files/Instance/Instance.h"
#include "Files/Physics/PhysicsCheck.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// Wraps one Box2D body for an instance and guards each change to it. Inputs are checked for
// library preconditions, such as finite numbers and an unlocked world, before the call is passed
// on, and a failed check leaves the body as it was. Fixtures are reached through ids that the
// object hands out, kept in a map that must match what is on the body. Destruction goes through
// the owning world, and PhysicsObject_Release is the way to end an object that is linked to an
// instance.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

// The previous position starts equal to the current one, so the first comparison of the two shows
// no movement. A null body gives zeros.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX,
                               float offsetY)
    : m_body(body),
      m_world(world),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_prevX(body ? body->GetPosition().x : 0),
      m_prevY(body ? body->GetPosition().y : 0),
      m_categorySlot(categorySlot) {}

CPhysicsObject::~CPhysicsObject() {
  // Runs while the fixture map is still filled, since the world receives this whole object. With
  // either pointer null the body is left alone.
  if (m_world && m_body) m_world->DestroyBody(this);
  m_fixtures.clear();
}

void PhysicsObject_Release(CInstance* instance) {
  if (!instance || !instance->m_physicsBody) return;
  CPhysicsObject* object = instance->m_physicsBody;
  // The link is cleared before the delete, so code reached from the destructor cannot find a
  // half-destroyed object through the instance. A second call finds null and does nothing.
  instance->m_physicsBody = nullptr;
  delete object;
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
  // The id is used up even when the fixture is not stored, so ids count calls from 0 and are not
  // reused.
  const int32_t id = m_nextFixtureId++;
  bool onBody = fixture == nullptr;
  // Walks the body's own list to confirm that the fixture belongs to it. Null skips the walk and
  // is stored, which FindFixture reports just like an unknown id.
  for (b2Fixture* f = m_body ? m_body->GetFixtureList() : nullptr; f && !onBody; f = f->GetNext())
    onBody = f == fixture;
  if (onBody) m_fixtures[id] = fixture;
  return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
  auto it = m_fixtures.find(id);
  return it == m_fixtures.end() ? nullptr : it->second;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  b2Fixture* f = FindFixture(id);
  if (!f || !m_body) return false;
  if (!Physics_Require(!m_body->GetWorld()->IsLocked(), "m_world->IsLocked() == false")) return false;
  // The world must drop its references while the pointer is still valid; the map entry goes last.
  if (m_world) m_world->ForgetFixture(f);
  m_body->DestroyFixture(f);
  m_fixtures.erase(id);
  return true;
}

float CPhysicsObject::GetDensity(int32_t id) const {
  const b2Fixture* f = FindFixture(id);
  // An unknown id reads as 0, the same as a fixture whose density really is 0.
  return f ? f->GetDensity() : 0.0f;
}
float CPhysicsObject::GetFriction(int32_t id) const {
  const b2Fixture* f = FindFixture(id);
  return f ? f->GetFriction() : 0.0f;
}
float CPhysicsObject::GetRestitution(int32_t id) const {
  const b2Fixture* f = FindFixture(id);
  return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t id, float value) {
  b2Fixture* f = FindFixture(id);
  if (!f || !Physics_Require(std::isfinite(value) && value >= 0.0f, "b2IsValid(density) && density >= 0.0f")) return;
  f->SetDensity(value);
  // The library does not update the body's mass when a density changes. This recomputation also
  // replaces values given earlier through SetMassProperties.
  m_body->ResetMassData();
}

void CPhysicsObject::SetFriction(int32_t id, float value) {
  if (b2Fixture* f = FindFixture(id)) f->SetFriction(value);
}

void CPhysicsObject::SetRestitution(int32_t id, float value) {
  if (b2Fixture* f = FindFixture(id)) f->SetRestitution(value);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia) {
  if (!m_body) return;
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  // The library insists on a positive inertia about the centre of mass.
  const float m = mass > 0.0f ? mass : 1.0f;
  const bool spins = inertia > 0.0f && !m_body->IsFixedRotation();
  if (!Physics_Require(Finite(mass, inertia) && data.center.IsValid(), "b2IsValid(massData->mass)")) return;
  // Inertia is given about the body's origin, and the library subtracts mass times squared centre
  // distance. Mass 2 with its centre 3 away takes off 18, so an inertia of 20 passes and 10 is
  // refused.
  if (spins && !Physics_Require(inertia - m * b2Dot(data.center, data.center) > 0.0f, "m_I > 0.0f")) return;
  // Tested last, so bad values are reported for static and kinematic bodies too, although only
  // dynamic ones take mass data.
  if (m_body->GetType() != b2_dynamicBody) return;
  m_body->SetMassData(&data);
}

// ---------------------------------------------------------------------------
// Forces and impulses

void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
  // A force builds up until the next step and acts over it; a point away from the centre of mass
  // also adds torque.
  if (!m_body || m_body->GetType() != b2_dynamicBody) return;
  m_body->SetAwake(true);
  m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
  // An impulse changes the velocity at once, independent of the step length.
  if (!m_body || m_body->GetType() != b2_dynamicBody) return;
  m_body->SetAwake(true);
  m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
  if (!m_body) return;
  // The point is rotated and moved, the force only rotated. For a body at (10, 0) turned by 90
  // degrees, local point (1, 0) becomes (10, 1) and force (5, 0) becomes (0, 5).
  ApplyForce(m_body->GetWorldPoint(b2Vec2(x, y)).x, m_body->GetWorldPoint(b2Vec2(x, y)).y,
             m_body->GetWorldVector(b2Vec2(fx, fy)).x, m_body->GetWorldVector(b2Vec2(fx, fy)).y);
}

void CPhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
  // Needed here because the conversions use the body before ApplyImpulse makes its own test.
  if (!m_body) return;
  ApplyImpulse(m_body->GetWorldPoint(b2Vec2(x, y)).x, m_body->GetWorldPoint(b2Vec2(x, y)).y,
               m_body->GetWorldVector(b2Vec2(ix, iy)).x, m_body->GetWorldVector(b2Vec2(ix, iy)).y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (!m_body || m_body->GetType() != b2_dynamicBody) return;
  m_body->SetAwake(true);
  m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (!m_body || m_body->GetType() != b2_dynamicBody) return;
  m_body->SetAwake(true);
  m_body->ApplyAngularImpulse(impulse, true);
}

// ---------------------------------------------------------------------------
// Position, rotation, velocity

void CPhysicsObject::SetPosition(float x, float y) {
  if (!m_body || !Physics_Require(Finite(x, y), "position.IsValid()")) return;
  // The library cannot move a body during a step, so the request is dropped, not queued.
  if (!Physics_Require(!m_body->GetWorld()->IsLocked(), "m_world->IsLocked() == false")) return;
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  m_body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
  const float angle = degrees * kDegToRad;
  if (!m_body || !Physics_Require(std::isfinite(angle), "b2IsValid(angle)")) return;
  if (!Physics_Require(!m_body->GetWorld()->IsLocked(), "m_world->IsLocked() == false")) return;
  m_body->SetTransform(m_body->GetPosition(), angle);
  m_body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!m_body || !Physics_Require(Finite(vx, vy), "v.IsValid()")) return;
  const bool moving = vx != 0.0f || vy != 0.0f;
  // A static body ignores velocity, so a non-zero one first turns it kinematic. It stays kinematic
  // when later set to zero; a zero velocity on a static body leaves the type alone.
  if (moving && m_body->GetType() == b2_staticBody) {
    if (!Physics_Require(!m_body->GetWorld()->IsLocked(), "m_world->IsLocked() == false")) return;
    m_body->SetType(b2_kinematicBody);
  }
  if (m_body->GetType() != b2_staticBody) {
    if (moving) m_body->SetAwake(true);
    m_body->SetLinearVelocity(b2Vec2(vx, vy));
  }
  m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  const float w = degreesPerSecond * kDegToRad;
  if (!m_body || !Physics_Require(std::isfinite(w), "b2IsValid(w)")) return;
  // Unlike linear velocity, spin does not change the type: a static body stays static and the
  // value is dropped.
  if (m_body->GetType() != b2_staticBody) {
    if (w != 0.0f) m_body->SetAwake(true);
    m_body->SetAngularVelocity(w);
  }
  m_body->SetAwake(true);
}
