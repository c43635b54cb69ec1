// The phy_* built-in variables: an instance's body read and moved in pixels,
// degrees and steps, and the contact whose collision events run.
#include <box2d/box2d.h>

#include <cmath>

#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Platform/FrameTimer.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_OwnerServices.h"
#include "Platform/EngineSettings.h"

namespace {

// Ties each phy_* name to a getter and, for the writable ones, a setter, built from templates
// around small reader and writer functions. A getter looks up the instance's b2Body, and for pixel
// values the running room's world, and answers undefined when one is missing. A setter turns the
// value into a float and hands it to the instance's CPhysicsObject or its body; a missing body is
// reported as an error. The pixel scale is taken from the world of g_RunRoom at each access and
// not stored here.
constexpr float kRadToDeg = 180.0f / 3.1415927f;

CPhysicsWorld* World() { return g_RunRoom ? g_RunRoom->m_pPhysicsWorld : nullptr; }

// Null without an instance, without a physics object, or with an object whose body is already
// gone: the world clears m_body when it destroys a body.
b2Body* BodyOf(const CInstance* self) {
  return self && self->m_physicsBody ? self->m_physicsBody->m_body : nullptr;
}

// Turns the library's per-second velocities into per-step speeds and back. The 0 for a missing
// room never reaches the divisions below, as GetScaled first requires a world and so a room.
float FrameRate() {
  if (g_LayerMode) return static_cast<float>(FrameTimer_GetFPS());
  return g_RunRoom ? static_cast<float>(g_RunRoom->m_speed) : 0.0f;
}

// Returns true like Real: a missing body is an answer for a getter, not a failure. In these
// functions false comes only from setters, after a reported error.
bool Undefined(RValue* out) {
  RValue_SetUndefined(out);
  return true;
}
bool Real(RValue* out, double v) {
  RValue_SetReal(out, v);
  return true;
}

// Getters of body quantities: undefined without a body (and, for the ones
// in pixels, without a world).
template <double (*Read)(const b2Body*)>
bool GetPlain(CInstance* self, int32_t, RValue* out) {
  // Read is a template argument, so each reader yields its own function with the plain getter
  // signature the table needs.
  const b2Body* b = BodyOf(self);
  return b ? Real(out, Read(b)) : Undefined(out);
}
// The scale is metres per pixel, so readers divide by it: 12.8 m at 0.1 is 128 pixels. The physics
// object is passed along for values the body itself does not keep, such as the previous position.
template <double (*Read)(const b2Body*, const CPhysicsObject*, float scale)>
bool GetScaled(CInstance* self, int32_t, RValue* out) {
  const b2Body* b = BodyOf(self);
  CPhysicsWorld* w = World();
  return b && w ? Real(out, Read(b, self->m_physicsBody, w->m_pixelsToMetres)) : Undefined(out);
}

// Degrees in the library's direction, the opposite sign to image_angle: a body at 90 here shows
// its instance at -90.
double Rotation(const b2Body* b) { return b->GetAngle() * kRadToDeg; }
double AngularVelocity(const b2Body* b) { return b->GetAngularVelocity() * kRadToDeg; }
double AngularDamping(const b2Body* b) { return b->GetAngularDamping(); }
double LinearDamping(const b2Body* b) { return b->GetLinearDamping(); }
double Bullet(const b2Body* b) { return b->IsBullet() ? 1 : 0; }
double FixedRotation(const b2Body* b) { return b->IsFixedRotation() ? 1 : 0; }
double Active(const b2Body* b) { return b->IsEnabled() ? 1 : 0; }
double Mass(const b2Body* b) { return b->GetMass(); }
double Inertia(const b2Body* b) { return b->GetInertia(); }
double Dynamic(const b2Body* b) { return b->GetType() == b2_dynamicBody ? 1 : 0; }
double Kinematic(const b2Body* b) { return b->GetType() == b2_kinematicBody ? 1 : 0; }
double Sleeping(const b2Body* b) { return b->IsAwake() ? 0 : 1; }
// The body's origin, which differs from the instance's x by the turned offset when the body was
// bound with one.
double PositionX(const b2Body* b, const CPhysicsObject*, float s) { return b->GetPosition().x / s; }
double PositionY(const b2Body* b, const CPhysicsObject*, float s) { return b->GetPosition().y / s; }
double VelocityX(const b2Body* b, const CPhysicsObject*, float s) { return b->GetLinearVelocity().x / s; }
double VelocityY(const b2Body* b, const CPhysicsObject*, float s) { return b->GetLinearVelocity().y / s; }
// Pixels per step: 6 m/s at scale 0.1 is 60 pixels per second, and 2 per step at 30 steps per
// second.
double SpeedX(const b2Body* b, const CPhysicsObject*, float s) { return b->GetLinearVelocity().x / s / FrameRate(); }
double SpeedY(const b2Body* b, const CPhysicsObject*, float s) { return b->GetLinearVelocity().y / s / FrameRate(); }
double ComX(const b2Body* b, const CPhysicsObject*, float s) { return b->GetWorldCenter().x / s; }
double ComY(const b2Body* b, const CPhysicsObject*, float s) { return b->GetWorldCenter().y / s; }
// Kept in metres by the world's Update, which saves it just before the sub-steps, so a paused
// world leaves it unchanged.
double PreviousX(const b2Body*, const CPhysicsObject* o, float s) { return o->m_prevX / s; }
double PreviousY(const b2Body*, const CPhysicsObject* o, float s) { return o->m_prevY / s; }
double Speed(const b2Body* b, const CPhysicsObject*, float s) {
  const float r = FrameRate();
  const float vx = b->GetLinearVelocity().x / s / r, vy = b->GetLinearVelocity().y / s / r;
  return static_cast<float>(std::sqrt(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy));
}

bool GetCollisionPoints(CInstance* self, int32_t, RValue* out) {
  CPhysicsWorld* w = World();
  if (!BodyOf(self) || !w) return Undefined(out);
  return Real(out, w->GetCollisionPointCount(self));
}
// Which below 2 asks for the contact point, otherwise for the normal; even values give x and odd
// ones y. So 3 is the normal's y.
template <int Which>
bool GetCollision(CInstance* self, int32_t index, RValue* out) {
  CPhysicsWorld* w = World();
  if (!BodyOf(self) || !w) return Undefined(out);
  float x, y;
  // Read without an index, the variable means the first point.
  const int32_t i = index == VARIABLE_NO_INDEX ? 0 : index;
  const bool ok = Which < 2 ? w->GetCollisionPoint(self, i, &x, &y) : w->GetCollisionNormal(self, i, &x, &y);
  // x and y are set only on success; otherwise out keeps what the caller had in it.
  if (ok) Real(out, Which % 2 == 0 ? x : y);
  return true;
}

// Setters: the world (for the ones in pixels), then the body.
bool NoBody(CInstance* self) {
  const char* name = self && self->m_pObject && self->m_pObject->m_pName ? self->m_pObject->m_pName : "";
  Error_Report("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
               name);
  return false;
}
// 1: go on; 0: nothing to do (no room); -1: reported.
int WorldCheck() {
  // Without a running room the write is dropped silently and counts as handled.
  if (!g_RunRoom) return 0;
  if (!g_RunRoom->m_pPhysicsWorld) {
    Error_Report("Can not set any physics properties as physics has not been in this room.");
    return -1;
  }
  return 1;
}
float ValueOf(RValue* v) { return static_cast<float>(RValue_ToReal(v)); }

template <void (*Write)(CPhysicsObject*, float value, float scale)>
bool SetScaled(CInstance* self, int32_t, RValue* value) {
  // The world is checked before the body, so a room without physics gives its own message and not
  // the one about the object.
  const int w = WorldCheck();
  if (w <= 0) return w == 0;
  if (!BodyOf(self)) return NoBody(self);
  Write(self->m_physicsBody, ValueOf(value), World()->m_pixelsToMetres);
  return true;
}
template <void (*Write)(CPhysicsObject*, float value)>
bool SetPlain(CInstance* self, int32_t, RValue* value) {
  // No scale is needed, so this works from the body alone and never asks for the room's world.
  if (!BodyOf(self)) return NoBody(self);
  Write(self->m_physicsBody, ValueOf(value));
  return true;
}

// SetPosition takes both coordinates, so the one not written is read back from the body, already
// in metres.
void WritePositionX(CPhysicsObject* o, float v, float s) { o->SetPosition(v * s, o->m_body->GetPosition().y); }
void WritePositionY(CPhysicsObject* o, float v, float s) { o->SetPosition(o->m_body->GetPosition().x, v * s); }
void WriteVelocityX(CPhysicsObject* o, float v, float s) {
  o->SetLinearVelocity(v * s, o->m_body->GetLinearVelocity().y);
}
void WriteVelocityY(CPhysicsObject* o, float v, float s) {
  o->SetLinearVelocity(o->m_body->GetLinearVelocity().x, v * s);
}
// The inverse of SpeedX: 2 pixels per step at scale 0.1 and 30 steps per second become 6 m/s.
void WriteSpeedX(CPhysicsObject* o, float v, float s) {
  o->SetLinearVelocity(v * s * FrameRate(), o->m_body->GetLinearVelocity().y);
}
void WriteSpeedY(CPhysicsObject* o, float v, float s) {
  o->SetLinearVelocity(o->m_body->GetLinearVelocity().x, v * s * FrameRate());
}
void WriteRotation(CPhysicsObject* o, float v) { o->SetRotation(v); }
void WriteAngularVelocity(CPhysicsObject* o, float v) { o->SetAngularVelocity(v); }
void WriteAngularDamping(CPhysicsObject* o, float v) {
  // NaN, infinite and negative values are dropped without a message; CreateBody demands the same
  // range of a new body.
  if (std::isfinite(v) && v >= 0) o->m_body->SetAngularDamping(v);
}
void WriteLinearDamping(CPhysicsObject* o, float v) {
  if (std::isfinite(v) && v >= 0) o->m_body->SetLinearDamping(v);
}
// Any number is accepted as a switch: 0.5 is still off, 0.6 is on.
void WriteBullet(CPhysicsObject* o, float v) { o->m_body->SetBullet(v > 0.5f); }
void WriteFixedRotation(CPhysicsObject* o, float v) { o->m_body->SetFixedRotation(v > 0.5f); }
void WriteActive(CPhysicsObject* o, float v) {
  // Box2D forbids enabling or disabling a body while the world is stepping, so a write at that
  // time is ignored.
  if (!o->m_body->GetWorld()->IsLocked()) o->m_body->SetEnabled(v > 0.5f);
}

}  // namespace

void VarPhysics_RegisterVariables() {
  struct Row {
    const char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
  };
  // A null setter marks a variable that has only a getter.
  static const Row kRows[] = {
      {"phy_rotation", GetPlain<Rotation>, SetPlain<WriteRotation>},
      {"phy_position_x", GetScaled<PositionX>, SetScaled<WritePositionX>},
      {"phy_position_y", GetScaled<PositionY>, SetScaled<WritePositionY>},
      {"phy_angular_velocity", GetPlain<AngularVelocity>, SetPlain<WriteAngularVelocity>},
      {"phy_linear_velocity_x", GetScaled<VelocityX>, SetScaled<WriteVelocityX>},
      {"phy_linear_velocity_y", GetScaled<VelocityY>, SetScaled<WriteVelocityY>},
      {"phy_speed_x", GetScaled<SpeedX>, SetScaled<WriteSpeedX>},
      {"phy_speed_y", GetScaled<SpeedY>, SetScaled<WriteSpeedY>},
      {"phy_angular_damping", GetPlain<AngularDamping>, SetPlain<WriteAngularDamping>},
      {"phy_linear_damping", GetPlain<LinearDamping>, SetPlain<WriteLinearDamping>},
      {"phy_bullet", GetPlain<Bullet>, SetPlain<WriteBullet>},
      {"phy_fixed_rotation", GetPlain<FixedRotation>, SetPlain<WriteFixedRotation>},
      {"phy_active", GetPlain<Active>, SetPlain<WriteActive>},
      {"phy_mass", GetPlain<Mass>, nullptr},
      {"phy_inertia", GetPlain<Inertia>, nullptr},
      {"phy_com_x", GetScaled<ComX>, nullptr},
      {"phy_com_y", GetScaled<ComY>, nullptr},
      {"phy_speed", GetScaled<Speed>, nullptr},
      {"phy_dynamic", GetPlain<Dynamic>, nullptr},
      {"phy_kinematic", GetPlain<Kinematic>, nullptr},
      {"phy_sleeping", GetPlain<Sleeping>, nullptr},
      {"phy_position_xprevious", GetScaled<PreviousX>, nullptr},
      {"phy_position_yprevious", GetScaled<PreviousY>, nullptr},
      {"phy_collision_points", GetCollisionPoints, nullptr},
      {"phy_collision_x", GetCollision<0>, nullptr},
      {"phy_collision_y", GetCollision<1>, nullptr},
      {"phy_col_normal_x", GetCollision<2>, nullptr},
      {"phy_col_normal_y", GetCollision<3>, nullptr},
  };
  for (const Row& r : kRows) Variable_BuiltIn_Add(r.name, r.getter, r.setter);
}
