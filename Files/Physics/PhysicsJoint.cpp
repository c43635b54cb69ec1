// Joint records, the joint creators of the world and the joint value codes.
#include "Files/Physics/PhysicsJoint.h"

#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <vector>

#include "Files/Physics/PhysicsCheck.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"

namespace {

// Ties numeric ids to Box2D joints. A creator turns pixel positions into metres, fills a library
// definition and passes it to PhysicsJoint_Create, which checks it, has the world build the joint
// and enters a record in one shared table; the caller gets the id, or -1. The value calls branch
// on the record's kind before they cast its joint, and spring settings stay in the record so that
// ApplySpring can rebuild stiffness and damping from them. Deletion takes dependent gears first,
// then the record, then the library joint.
constexpr float kPi = 3.14159265358979323846f;

// Never destroyed: freed by PhysicsJoint_FreeAll at the static tear-down.
std::map<int32_t, PhysicsJoint*>& Table() {
  // Built on first use, so the table exists whichever function touches it first.
  static auto* table = new std::map<int32_t, PhysicsJoint*>();
  return *table;
}
// Raised before each use and not reset by PhysicsJoint_FreeAll, so an id held after a deletion
// finds nothing rather than a newer joint.
int32_t s_lastId = 0;

// Null when no room is running or the room has no physics world; callers must allow for both.
CPhysicsWorld* CurrentWorld() { return g_RunRoom ? g_RunRoom->m_pPhysicsWorld : nullptr; }

// The scale and step the value codes read: the current room's world, else
// the joint's own.
CPhysicsWorld* ReadingWorld(const PhysicsJoint* r) {
  // With a room running, its world wins even when the joint belongs to another one, so pixel
  // results follow the current room's scale.
  CPhysicsWorld* w = CurrentWorld();
  return w ? w : r->world;
}
// Yields zero for a missing world or a step rate that is not positive, which avoids a division by
// zero; the forces and torques scaled by it then read as zero.
float InverseStep(const CPhysicsWorld* w) {
  return w && w->m_updateSpeed > 0 ? 1.0f / static_cast<float>(w->m_updateSpeed) : 0.0f;
}

// Rejects NaN and both infinities before they reach the solver, where one such value would spread
// to the positions of the joined bodies.
bool Finite(float v) { return std::isfinite(v); }

// The library's preconditions on every joint definition.
bool CheckDefinition(const b2World* world, const b2JointDef* def) {
  // The lock is tested first because the library cannot add joints during a step, for instance
  // from a contact callback. The bodies must then be present and distinct; two null bodies already
  // fail the second test.
  if (!Physics_Require(!world->IsLocked(), "IsLocked() == false")) return false;
  if (!Physics_Require(def->bodyA && def->bodyB, "def->bodyA != nullptr")) return false;
  return Physics_Require(def->bodyA != def->bodyB, "def->bodyA != def->bodyB");
}

// Springs of the library from a frequency and damping ratio.
void ApplySpring(PhysicsJoint* r) {
  // Needs a live joint, since the masses come from its two bodies. Both results start at zero, so
  // a frequency of zero or less switches the spring off. The values are computed from the masses
  // at the time of the call.
  b2Joint* j = r->joint;
  float stiffness = 0, damping = 0;
  switch (r->kind) {
    case PHYSICS_JOINT_DISTANCE: {
      auto* d = static_cast<b2DistanceJoint*>(j);
      // The frequency decides between two behaviours: above zero the length limits open wide and
      // the spring does the work, otherwise both limits are pinned to the rest length.
      if (r->frequency > 0) {
        b2LinearStiffness(stiffness, damping, r->frequency, r->dampingRatio, j->GetBodyA(), j->GetBodyB());
        // A soft joint only pulls towards its length; a rigid one holds it.
        d->SetMinLength(0.0f);
        d->SetMaxLength(b2_maxFloat);
      } else {
        // The order matters because the library clamps the minimum to the current maximum. Going
        // from length 2 to 5 with the maximum still at 2 would leave the minimum at 2. Opening the
        // maximum first lets the minimum become 5, and the maximum then closes down to 5.
        // Shrinking from 5 to 2 works by the same steps.
        const float length = d->GetLength();
        d->SetMaxLength(b2_maxFloat);
        d->SetMinLength(length);
        d->SetMaxLength(length);
      }
      // Set in both cases: for a rigid joint these are zeros, which clear any spring left from an
      // earlier positive frequency.
      d->SetStiffness(stiffness);
      d->SetDamping(damping);
      break;
    }
    case PHYSICS_JOINT_WHEEL: {
      if (r->frequency > 0)
        b2LinearStiffness(stiffness, damping, r->frequency, r->dampingRatio, j->GetBodyA(), j->GetBodyB());
      static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(j)->SetDamping(damping);
      break;
    }
    // A weld springs in rotation, so its stiffness derives from the bodies' rotational inertia
    // instead of their masses.
    case PHYSICS_JOINT_WELD: {
      if (r->frequency > 0)
        b2AngularStiffness(stiffness, damping, r->frequency, r->dampingRatio, j->GetBodyA(), j->GetBodyB());
      static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(j)->SetDamping(damping);
      break;
    }
    default:
      break;
  }
}

// Sleeping bodies are skipped by the solver, so a motor change on a resting pair would show no
// effect until something else woke them.
void Wake(b2Joint* j) {
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
}

// Both objects and their bodies must be non-null. The creators call this before most of their
// checks, so a refused joint can still leave the bodies awake.
void WakeBodies(CPhysicsObject* a, CPhysicsObject* b) {
  a->m_body->SetAwake(true);
  b->m_body->SetAwake(true);
}

// Turns a refused creation into -1, which cannot clash with a real id because those start at 1.
int32_t IdOf(const PhysicsJoint* r) { return r ? r->id : -1; }

}  // namespace

// ---------------------------------------------------------------------------
// Records

PhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind) {
  // The world is tested before its library world is dereferenced. Nothing is allocated and no id
  // is used up until the definition has passed, so a refusal leaves no trace in the table.
  if (!world || !world->m_world || !CheckDefinition(world->m_world, def)) return nullptr;
  b2Joint* joint = world->m_world->CreateJoint(def);
  // The spring fields are left at their zero defaults; creators with a spring fill them in
  // afterwards and then call ApplySpring.
  auto* r = new PhysicsJoint{world, joint, ++s_lastId, kind};
  Table()[r->id] = r;
  return r;
}

// Uses find rather than the index operator, which would insert a null record for an unknown id.
PhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second;
}

// A linear search, because the table is keyed by id and not by joint. Null means the library joint
// has no record, which PhysicsJoint_DeleteJoint accepts.
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  for (auto& [id, r] : Table())
    if (r && r->joint == joint) return r;
  return nullptr;
}

void PhysicsJoint_DeleteJoint(CPhysicsWorld* world, b2Joint* joint) {
  if (!world || !world->m_world || !joint) return;
  // Refused during a step, before anything is touched, so record and library joint stay paired.
  if (!Physics_Require(!world->m_world->IsLocked(), "IsLocked() == false")) return;
  // A gear keeps the bodies of the joints it couples: it goes before them.
  std::vector<b2Joint*> gears;
  // Gears are collected first and deleted afterwards, because destroying a joint while walking the
  // world's list would invalidate the link the loop follows next.
  for (b2Joint* j = world->m_world->GetJointList(); j; j = j->GetNext()) {
    if (j->GetType() != e_gearJoint) continue;
    auto* g = static_cast<b2GearJoint*>(j);
    if (g->GetJoint1() == joint || g->GetJoint2() == joint) gears.push_back(j);
  }
  // The recursion gives each gear the same treatment, including the removal of its own record. If
  // joint 3 is a gear over joints 1 and 2, deleting 1 removes 3 and then 1, while 2 survives.
  for (b2Joint* g : gears) PhysicsJoint_DeleteJoint(world, g);
  if (PhysicsJoint* r = PhysicsJoint_FindByJoint(joint)) {
    // The id is read for the erase before the record is freed. The library joint goes last, as the
    // lookup above compares against its pointer.
    Table().erase(r->id);
    delete r;
  }
  world->m_world->DestroyJoint(joint);
}

// The result tells only whether the id had a record. That record is freed by the call below, so it
// must not be used afterwards.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
  PhysicsJoint* r = PhysicsJoint_Find(id);
  if (!r) return false;
  // The joint belongs to the world that made it, whichever is asked.
  (void)world;
  PhysicsJoint_DeleteJoint(r->world, r->joint);
  return true;
}

// Frees records only. The library joints are left for the library world, which destroys them along
// with itself, so records must go while their world pointer can still be compared.
void PhysicsJoint_DeleteAllOf(CPhysicsWorld* world) {
  for (auto it = Table().begin(); it != Table().end();) {
    if (it->second && it->second->world == world) {
      delete it->second;
      // Erasing returns the next valid iterator; advancing the erased one would be undefined.
      it = Table().erase(it);
    } else {
      ++it;
    }
  }
}

// Leaves an empty but usable table, so a later lookup returns null instead of reading a freed
// record.
void PhysicsJoint_FreeAll() {
  for (auto& [id, r] : Table()) delete r;
  Table().clear();
}

// The id may name a joint of a different world; the deletion still goes through that joint's own
// world.
bool CPhysicsWorld::DeleteJoint(int32_t id) { return PhysicsJoint_Delete(this, id); }

// ---------------------------------------------------------------------------
// Motors and values

void PhysicsJoint_EnableMotor(PhysicsJoint* r, bool on) {
  // A missing record and a kind without a motor are both ignored silently. Each motor kind wakes
  // its bodies even when the switch already has the requested state.
  if (!r || !r->joint) return;
  switch (r->kind) {
    case PHYSICS_JOINT_REVOLUTE:
      Wake(r->joint);
      static_cast<b2RevoluteJoint*>(r->joint)->EnableMotor(on);
      break;
    case PHYSICS_JOINT_PRISMATIC:
      Wake(r->joint);
      static_cast<b2PrismaticJoint*>(r->joint)->EnableMotor(on);
      break;
    case PHYSICS_JOINT_WHEEL:
      Wake(r->joint);
      static_cast<b2WheelJoint*>(r->joint)->EnableMotor(on);
      break;
    default:
      break;
  }
}

// Reads one number selected by code. An unknown code, a null record or a code that does not fit
// the joint's kind gives 0, so a caller cannot tell those from a true zero.
float PhysicsJoint_GetValue(PhysicsJoint* r, int32_t code) {
  if (!r || !r->joint) return 0.0f;
  b2Joint* j = r->joint;
  const CPhysicsWorld* rw = ReadingWorld(r);
  // Metres divided by the scale are pixels: at a scale of 0.1, an anchor at 10 metres reads as
  // 100. Without any world the factor 1 leaves metres unchanged.
  const float scale = rw ? rw->m_pixelsToMetres : 1.0f;
  const int32_t kind = r->kind;
  // Each kind's view of the joint, taken only once its kind is known.
  auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };
  auto pri = [j] { return static_cast<b2PrismaticJoint*>(j); };
  auto whe = [j] { return static_cast<b2WheelJoint*>(j); };
  auto dis = [j] { return static_cast<b2DistanceJoint*>(j); };
  auto pul = [j] { return static_cast<b2PulleyJoint*>(j); };
  auto fri = [j] { return static_cast<b2FrictionJoint*>(j); };
  switch (code) {
    case 0: return j->GetAnchorA().x / scale;
    case 1: return j->GetAnchorA().y / scale;
    case 2: return j->GetAnchorB().x / scale;
    case 3: return j->GetAnchorB().y / scale;
    case 4: return j->GetReactionForce(InverseStep(rw)).x;
    case 5: return j->GetReactionForce(InverseStep(rw)).y;
    case 6: return j->GetReactionTorque(InverseStep(rw));
    case 7:
      if (kind == PHYSICS_JOINT_REVOLUTE) return rev()->GetMotorSpeed();
      if (kind == PHYSICS_JOINT_PRISMATIC) return pri()->GetMotorSpeed();
      if (kind == PHYSICS_JOINT_WHEEL) return whe()->GetMotorSpeed();
      return 0.0f;
    case 8:
      // This angle is in radians, as the library keeps it, while the limits under codes 19 and 20
      // are converted to degrees.
      if (kind == PHYSICS_JOINT_REVOLUTE) return rev()->GetJointAngle();
      if (kind == PHYSICS_JOINT_WELD) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
      return 0.0f;
    case 9:
      // Motor torque takes its step rate from the joint's own world, whereas the reactions under
      // codes 4 to 6 use the reading world.
      if (kind == PHYSICS_JOINT_REVOLUTE) return rev()->GetMotorTorque(InverseStep(r->world));
      if (kind == PHYSICS_JOINT_WHEEL) return whe()->GetMotorTorque(InverseStep(r->world));
      return 0.0f;
    case 10:
      if (kind == PHYSICS_JOINT_REVOLUTE) return rev()->GetMaxMotorTorque();
      if (kind == PHYSICS_JOINT_WHEEL) return whe()->GetMaxMotorTorque();
      return 0.0f;
    case 11:
      if (kind == PHYSICS_JOINT_PRISMATIC) return pri()->GetJointTranslation() / scale;
      if (kind == PHYSICS_JOINT_WHEEL) return whe()->GetJointTranslation() / scale;
      return 0.0f;
    case 12:
      if (kind == PHYSICS_JOINT_PRISMATIC) return pri()->GetJointSpeed();
      if (kind == PHYSICS_JOINT_WHEEL) return whe()->GetJointLinearSpeed();
      return 0.0f;
    case 13: return kind == PHYSICS_JOINT_PRISMATIC ? pri()->GetMotorForce(InverseStep(r->world)) : 0.0f;
    case 14: return kind == PHYSICS_JOINT_PRISMATIC ? pri()->GetMaxMotorForce() : 0.0f;
    case 15:
      if (kind == PHYSICS_JOINT_DISTANCE) return dis()->GetLength() / scale;
      if (kind == PHYSICS_JOINT_PULLEY) return pul()->GetLengthA() / scale;
      return 0.0f;
    case 16: return kind == PHYSICS_JOINT_PULLEY ? pul()->GetLengthB() / scale : 0.0f;
    case 17:
    case 18:
      // Read from the record, since the library joint holds only the derived stiffness and
      // damping. A distance joint whose spring was never set reports 0 for both.
      if (kind != PHYSICS_JOINT_DISTANCE && kind != PHYSICS_JOINT_WHEEL && kind != PHYSICS_JOINT_WELD) return 0.0f;
      return code == 17 ? r->dampingRatio : r->frequency;
    case 19: return kind == PHYSICS_JOINT_REVOLUTE ? rev()->GetLowerLimit() * 180.0f / kPi : 0.0f;
    case 20: return kind == PHYSICS_JOINT_REVOLUTE ? rev()->GetUpperLimit() * 180.0f / kPi : 0.0f;
    case 21: return kind == PHYSICS_JOINT_REVOLUTE ? (rev()->IsLimitEnabled() ? 1.0f : 0.0f) : 0.0f;
    // A rope is a library distance joint underneath, which makes this cast valid, but its own kind
    // keeps it out of the length and spring codes.
    case 22: return kind == PHYSICS_JOINT_ROPE ? dis()->GetMaxLength() / scale : 0.0f;
    case 23: return kind == PHYSICS_JOINT_FRICTION ? fri()->GetMaxTorque() : 0.0f;
    case 24: return kind == PHYSICS_JOINT_FRICTION ? fri()->GetMaxForce() : 0.0f;
    default: return 0.0f;
  }
}

// Writes the settable subset of the codes; 0 to 6, 8, 9, 11 to 13 and 16 are read-only and fall
// through to the default. A code that does not fit the kind changes nothing.
void PhysicsJoint_SetValue(PhysicsJoint* r, int32_t code, float value) {
  if (!r || !r->joint) return;
  b2Joint* j = r->joint;
  const int32_t kind = r->kind;
  auto rev = [j] { return static_cast<b2RevoluteJoint*>(j); };
  switch (code) {
    case 7:
      if (kind == PHYSICS_JOINT_REVOLUTE) Wake(j), rev()->SetMotorSpeed(value);
      else if (kind == PHYSICS_JOINT_PRISMATIC) Wake(j), static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
      else if (kind == PHYSICS_JOINT_WHEEL) Wake(j), static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
      break;
    case 10:
      if (kind == PHYSICS_JOINT_REVOLUTE) rev()->SetMaxMotorTorque(value);
      else if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
      break;
    case 14:
      if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
      break;
    case 15:
      if (kind == PHYSICS_JOINT_DISTANCE && Physics_Require(Finite(value), "b2IsValid(length)")) {
        // A new length alone would leave the old limits in force. ApplySpring reads the length
        // back and, for a rigid joint, moves both limits onto it.
        static_cast<b2DistanceJoint*>(j)->SetLength(value);
        ApplySpring(r);
      }
      break;
    case 17:
    case 18:
      if (kind != PHYSICS_JOINT_DISTANCE && kind != PHYSICS_JOINT_WHEEL && kind != PHYSICS_JOINT_WELD) break;
      if (!Physics_Require(Finite(value), "b2IsValid(value)")) break;
      (code == 17 ? r->dampingRatio : r->frequency) = value;
      // Each of the two settings needs the other to form stiffness and damping, so the record is
      // updated first and both are then recomputed.
      ApplySpring(r);
      break;
    case 19:
    case 20:
      if (kind == PHYSICS_JOINT_REVOLUTE) {
        // One limit changes and the other is read back, so order counts for the caller. To move
        // from 0..10 to 20..30 degrees, set the upper limit first; setting the lower to 20 while
        // the upper is 10 is refused. NaN fails the comparison too.
        const float lower = code == 19 ? value * kPi / 180.0f : rev()->GetLowerLimit();
        const float upper = code == 20 ? value * kPi / 180.0f : rev()->GetUpperLimit();
        if (Physics_Require(lower <= upper, "lower <= upper")) rev()->SetLimits(lower, upper);
      }
      break;
    case 21:
      if (kind == PHYSICS_JOINT_REVOLUTE) rev()->EnableLimit(value > 0.5f);
      break;
    case 22:
      if (kind == PHYSICS_JOINT_ROPE && Physics_Require(Finite(value), "b2IsValid(maxLength)"))
        static_cast<b2DistanceJoint*>(j)->SetMaxLength(value);
      break;
    case 23:
      if (kind == PHYSICS_JOINT_FRICTION && Physics_Require(Finite(value) && value >= 0.0f,
                                                            "b2IsValid(torque) && torque >= 0.0f"))
        static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
      break;
    case 24:
      if (kind == PHYSICS_JOINT_FRICTION && Physics_Require(Finite(value) && value >= 0.0f,
                                                            "b2IsValid(force) && force >= 0.0f"))
        static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Creators: pixels times the scale are metres

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collide) {
  // Initialize derives the rest length from the two anchors. At a scale of 0.1, anchors 100 pixels
  // apart give a length of 10 metres.
  WakeBodies(a, b);
  const float s = m_pixelsToMetres;
  b2DistanceJointDef def;
  def.Initialize(a->m_body, b->m_body, b2Vec2(ax * s, ay * s), b2Vec2(bx * s, by * s));
  def.collideConnected = collide;
  PhysicsJoint* r = PhysicsJoint_Create(this, &def, PHYSICS_JOINT_DISTANCE);
  // The new record has frequency 0, so this pins both length limits and makes the joint rigid
  // until code 18 sets a frequency.
  if (r) ApplySpring(r);
  return IdOf(r);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide) {
  WakeBodies(a, b);
  const float s = m_pixelsToMetres;
  b2DistanceJointDef def;
  // Filled in by hand because Initialize would take the length from the anchors, while a rope's
  // limit comes from the caller. The anchors must therefore be converted to each body's own frame
  // here.
  def.bodyA = a->m_body;
  def.bodyB = b->m_body;
  def.localAnchorA = a->m_body->GetLocalPoint(b2Vec2(ax * s, ay * s));
  def.localAnchorB = b->m_body->GetLocalPoint(b2Vec2(bx * s, by * s));
  def.length = maxLength * s;
  // A zero minimum and no stiffness let the bodies approach freely; only the maximum holds them.
  def.minLength = 0.0f;
  def.maxLength = maxLength * s;
  def.collideConnected = collide;
  return IdOf(PhysicsJoint_Create(this, &def, PHYSICS_JOINT_ROPE));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide) {
  WakeBodies(a, b);
  b2RevoluteJointDef def;
  def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_pixelsToMetres, y * m_pixelsToMetres));
  // Limits are taken as radians here, unlike the degrees of value codes 19 and 20.
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = limit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  // The order of the limits matters only when they are enabled: lower 1 and upper 0 pass with
  // limit off and return -1 with it on.
  if (!Physics_Require(!limit || lower <= upper, "def->lowerAngle <= def->upperAngle")) return -1;
  return IdOf(PhysicsJoint_Create(this, &def, PHYSICS_JOINT_REVOLUTE));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxForce,
                                            float speed, bool motor, bool collide) {
  WakeBodies(a, b);
  const float s = m_pixelsToMetres;
  b2PrismaticJointDef def;
  // The axis is a direction, so it is not scaled; the anchor and the translation limits are
  // lengths and are.
  def.Initialize(a->m_body, b->m_body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.lowerTranslation = lower * s;
  def.upperTranslation = upper * s;
  def.enableLimit = limit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  if (!Physics_Require(!limit || def.lowerTranslation <= def.upperTranslation,
                       "def->lowerTranslation <= def->upperTranslation"))
    return -1;
  return IdOf(PhysicsJoint_Create(this, &def, PHYSICS_JOINT_PRISMATIC));
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx,
                                         float gby, float lax, float lay, float lbx, float lby, float ratio,
                                         bool collide) {
  WakeBodies(a, b);
  const float s = m_pixelsToMetres;
  // Tested before Initialize, which asserts the same condition itself.
  if (!Physics_Require(ratio > b2_epsilon, "ratio > b2_epsilon")) return -1;
  b2PulleyJointDef def;
  // The ground anchors are world pixels and get scaled. The body anchors are given in each body's
  // frame, unscaled, and are carried to world space because Initialize expects world points.
  def.Initialize(a->m_body, b->m_body, b2Vec2(gax * s, gay * s), b2Vec2(gbx * s, gby * s),
                 b2Mul(a->m_body->GetTransform(), b2Vec2(lax, lay)), b2Mul(b->m_body->GetTransform(), b2Vec2(lbx, lby)),
                 ratio);
  // Assigned explicitly because the library's pulley definition starts with collision between the
  // joined bodies enabled.
  def.collideConnected = collide;
  return IdOf(PhysicsJoint_Create(this, &def, PHYSICS_JOINT_PULLEY));
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxTorque, float speed, float frequency,
                                        float dampingRatio, bool collide) {
  WakeBodies(a, b);
  b2WheelJointDef def;
  def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_pixelsToMetres, y * m_pixelsToMetres), b2Vec2(axisX, axisY));
  def.enableMotor = motor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  PhysicsJoint* r = PhysicsJoint_Create(this, &def, PHYSICS_JOINT_WHEEL);
  // The record is dereferenced next, so a refusal has to leave here.
  if (!r) return -1;
  // The spring can only be set after creation: ApplySpring works on the finished joint and reads
  // both fields from the record.
  r->frequency = frequency;
  r->dampingRatio = dampingRatio;
  ApplySpring(r);
  return r->id;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float refDegrees,
                                       float frequency, float dampingRatio, bool collide) {
  WakeBodies(a, b);
  b2WeldJointDef def;
  def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_pixelsToMetres, y * m_pixelsToMetres));
  // Must follow Initialize, which stores the bodies' current relative angle here. Degrees become
  // radians with the sign turned, so 90 gives about -1.571, and value code 8 reads back that
  // figure.
  def.referenceAngle = -refDegrees * kPi / 180.0f;
  def.collideConnected = collide;
  PhysicsJoint* r = PhysicsJoint_Create(this, &def, PHYSICS_JOINT_WELD);
  if (!r) return -1;
  r->frequency = frequency;
  r->dampingRatio = dampingRatio;
  ApplySpring(r);
  return r->id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
  WakeBodies(a, b);
  b2FrictionJointDef def;
  def.Initialize(a->m_body, b->m_body, b2Vec2(x * m_pixelsToMetres, y * m_pixelsToMetres));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  // Negative or non-finite limits are refused before creation; zero is allowed and simply gives no
  // friction of that sort.
  if (!Physics_Require(Finite(maxForce) && maxForce >= 0.0f, "b2IsValid(force) && force >= 0.0f") ||
      !Physics_Require(Finite(maxTorque) && maxTorque >= 0.0f, "b2IsValid(torque) && torque >= 0.0f"))
    return -1;
  return IdOf(PhysicsJoint_Create(this, &def, PHYSICS_JOINT_FRICTION));
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* j1, PhysicsJoint* j2,
                                       float ratio) {
  if (!j1 || !j2 || !j1->joint || !j2->joint) return -1;
  auto turns = [](const PhysicsJoint* r) { return r->kind == PHYSICS_JOINT_REVOLUTE || r->kind == PHYSICS_JOINT_PRISMATIC; };
  // If neither joint can be geared the call ends without a report. With just one unsuitable, the
  // checks below report it.
  if (!turns(j1) && !turns(j2)) return -1;
  WakeBodies(a, b);
  // The library couples only revolute and prismatic joints of this world.
  if (!Physics_Require(turns(j1), "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint") ||
      !Physics_Require(turns(j2), "m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint") ||
      !Physics_Require(j1->world == this && j2->world == this, "joint->GetBodyA()->GetWorld() == this"))
    return -1;
  b2GearJointDef def;
  def.bodyA = a->m_body;
  def.bodyB = b->m_body;
  // The gear keeps these two library pointers for its whole life, which is why
  // PhysicsJoint_DeleteJoint removes gears before the joints they couple.
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = ratio;
  def.collideConnected = false;
  return IdOf(PhysicsJoint_Create(this, &def, PHYSICS_JOINT_GEAR));
}
