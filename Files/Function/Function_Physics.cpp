// The physics_* built-in functions: the world, fixture definitions, bodies
// and joints. Pixels times the world's scale are metres; script angles are
// degrees. The particle rows are in Function_PhysicsParticles.cpp.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/InstanceIterator.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsCheck.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run_Main.h"
#include "Platform/EngineSettings.h"

namespace {

// Turns degrees into radians by multiplication, so 90 becomes about 1.5708. It is applied to the
// angle of the overlap test and to arguments 4 and 5 of the revolute joint before they are handed
// on.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// These texts are passed as arguments to a "%s" format and never as the format itself, so a
// percent sign in one of them would print as it stands.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
// Shared by binding and by physics_remove_fixture, which look the world up themselves to report
// this text in place of kNoWorld.
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoJoint = "A joint does not exist";
// Reported when AddPoint returns false for a point, so the rules listed here have to agree with
// what AddPoint rejects.
constexpr const char* kBadPoint =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// The result is a float with about seven significant digits, so a value such as 16777217 can only
// come out as a neighbour, for example 16777216.
float Real(RValue* args, int i) { return Arg_GetFloat(args, i); }

// The room's world, or null after the "no world" message.
CPhysicsWorld* NeedWorld() {
  // The world is looked up again on each call because it hangs on the running room. The callers
  // are written for Error_Report returning, so they still have to test the null that follows the
  // message.
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) Error_Report("%s", kNoWorld);
  return w;
}

// The room, or null after the "no room" message.
CRoom* NeedRoom() {
  if (!g_RunRoom) Error_Report("%s", kNoRoom);
  return g_RunRoom;
}

// The room's world (after the room check), or null after its message.
CPhysicsWorld* NeedRoomAndWorld() { return NeedRoom() ? NeedWorld() : nullptr; }

// The definition named by argument 0, or null after the "no fixture" message.
CPhysicsFixture* NeedFixture(RValue* args) {
  // Argument 0 is the definition's id in every built-in that goes through this helper, so the
  // property values start at argument 1.
  CPhysicsFixture* f = PhysicsFixture_Find(Arg_GetInt32(args, 0));
  if (!f) Error_Report("%s", kNoFixture);
  return f;
}

// Self's physics object (with a body), or null after the "no body" message.
CPhysicsObject* NeedBody(CInstance* self) {
  // A null self is accepted and ends in the same message as a missing body. A physics object whose
  // m_body is null counts as missing too, so callers can use the body without another test.
  CPhysicsObject* o = self ? self->m_physicsBody : nullptr;
  if (!o || !o->m_body) {
    Error_Report("%s", kNoBody);
    return nullptr;
  }
  return o;
}


// ---------------------------------------------------------------------------
// World

TESSARO_BUILTIN(F_PhysicsWorldCreate) {
  CRoom* room = NeedRoom();
  if (!room) return;
  const float scale = Real(args, 0);
  // In layer mode the update speed follows the frame timer's rate, cut to a whole number;
  // otherwise it is the room's own speed. A later physics_world_update_speed call replaces it.
  const int32_t speed = g_LayerMode ? Real_TruncInt32(FrameTimer_GetFPS()) : room->m_speed;
  if (CPhysicsWorld* w = room->m_pPhysicsWorld) {
    // A second call keeps the existing world object and changes only its scale and speed. Lengths
    // that were converted earlier are not revisited: a circle of 32 pixels set at scale 0.1 was
    // handed on as 3.2, and changing the scale to 0.05 here does not turn it into 1.6.
    w->m_pixelsToMetres = scale;
    w->m_updateSpeed = speed;
  } else {
    // The pointer is kept in the room, which is where Physics_CurrentWorld finds it for the other
    // built-ins.
    room->m_pPhysicsWorld = new CPhysicsWorld(scale, speed);
  }
}

TESSARO_BUILTIN(F_PhysicsWorldGravity) {
  // The room is tested before the world, so without a room the script sees the room message and
  // not the world one. The two gravity components are passed on unscaled.
  if (CPhysicsWorld* w = NeedRoomAndWorld()) w->SetGravity(Real(args, 0), Real(args, 1));
}

TESSARO_BUILTIN(F_PhysicsWorldUpdateSpeed) {
  if (CPhysicsWorld* w = NeedRoomAndWorld()) w->m_updateSpeed = Arg_GetInt32(args, 0);
}

TESSARO_BUILTIN(F_PhysicsWorldUpdateIterations) {
  if (CPhysicsWorld* w = NeedRoomAndWorld()) w->m_iterations = Arg_GetInt32(args, 0);
}

TESSARO_BUILTIN(F_PhysicsWorldDrawDebug) {
  // Without the separate room check, a missing room and a room without a world both end in the
  // kNoWorld message, since the lookup returns null for either.
  if (CPhysicsWorld* w = NeedWorld()) w->DrawDebug(Arg_GetUint32(args, 0));
}

TESSARO_BUILTIN(F_PhysicsPauseEnable) {
  // The message here carries the function's name in front, as in "physics_pause_enable() The
  // current room does not have a physics world representation".
  if (CPhysicsWorld* w = Physics_WorldFor("physics_pause_enable")) w->m_paused = Arg_GetBool(args, 0);
}

// ---------------------------------------------------------------------------
// Fixture definitions

TESSARO_BUILTIN(F_PhysicsFixtureCreate) { RValue_SetReal(result, PhysicsFixture_Create()->id); }

// A setter of a definition's property from argument 1.
#define FIXTURE_SETTER(fn, statement)            \
  TESSARO_BUILTIN(fn) {                          \
    CPhysicsFixture* f = NeedFixture(args);      \
    if (!f) return;                              \
    statement;                                   \
  }
// This statement reads no argument 1, so a call can turn the flag on but not off, and its row in
// kRows asks for one argument. The statements are pasted in after the null check, which is why
// they can use f directly.
FIXTURE_SETTER(F_PhysicsFixtureSetKinematic, f->kinematic = true)
FIXTURE_SETTER(F_PhysicsFixtureSetAwake, f->awake = Arg_GetBool(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetDensity, f->density = Real(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetRestitution, f->restitution = Real(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetFriction, f->SetFriction(Real(args, 1)))
FIXTURE_SETTER(F_PhysicsFixtureSetCollisionGroup, f->collisionGroup = static_cast<int16_t>(Arg_GetInt32(args, 1)))
FIXTURE_SETTER(F_PhysicsFixtureSetSensor, f->sensor = Arg_GetBool(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetLinearDamping, f->linearDamping = Real(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetAngularDamping, f->angularDamping = Real(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetPolygonShape, f->SetPolygonShape())
FIXTURE_SETTER(F_PhysicsFixtureSetChainShape, f->SetChainShape(Arg_GetBool(args, 1)))
#undef FIXTURE_SETTER

// A shape setter in pixels: the definition, then the world for its scale.
#define FIXTURE_SHAPE(fn, statement)             \
  TESSARO_BUILTIN(fn) {                          \
    CPhysicsFixture* f = NeedFixture(args);      \
    if (!f) return;                              \
    CPhysicsWorld* w = NeedWorld();              \
    if (!w) return;                              \
    const float s = w->m_pixelsToMetres;         \
    statement;                                   \
  }
FIXTURE_SHAPE(F_PhysicsFixtureSetCircleShape, f->SetCircleShape(Real(args, 1) * s))
FIXTURE_SHAPE(F_PhysicsFixtureSetBoxShape, f->SetBoxShape(Real(args, 1) * s, Real(args, 2) * s))
FIXTURE_SHAPE(F_PhysicsFixtureSetEdgeShape,
              f->SetEdgeShape(Real(args, 1) * s, Real(args, 2) * s, Real(args, 3) * s, Real(args, 4) * s))
FIXTURE_SHAPE(F_PhysicsFixtureAddPoint,
              if (!f->AddPoint(Real(args, 1) * s, Real(args, 2) * s)) Error_Report("%s", kBadPoint))
#undef FIXTURE_SHAPE

void BindFixture(RValue* result, CInstance* self, RValue* args, float ox, float oy) {
  // Set first so that each early return, and a target that matches no live instance, leaves -1 for
  // the script.
  RValue_SetReal(result, -1.0);
  // The definition is checked before the world, so a call that lacks both reports the missing
  // fixture.
  CPhysicsFixture* f = NeedFixture(args);
  if (!f) return;
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    Error_Report("%s", kNoBindWorld);
    return;
  }
  // The other instance of a bind is self.
  for (InstanceIterator it(self, self, Arg_GetInt32(args, 1), false); CInstance* inst = it.Get(); it.Advance()) {
    // The iterator can hand out instances that are no longer live; they must not be given a body.
    if (!inst->IsLive()) continue;
    // Each pass overwrites the result, so binding to an object with three live instances creates
    // three bodies and returns the value of the last one. The offsets go to CreateBody as the
    // script gave them, with no scaling here.
    RValue_SetReal(result, w->CreateBody(f, inst, ox, oy));
  }
}

TESSARO_BUILTIN(F_PhysicsFixtureBind) { BindFixture(result, self, args, 0, 0); }
TESSARO_BUILTIN(F_PhysicsFixtureBindExt) { BindFixture(result, self, args, Real(args, 2), Real(args, 3)); }
// The id goes straight to the delete routine without NeedFixture, so an unknown id does not raise
// the kNoFixture message from here.
TESSARO_BUILTIN(F_PhysicsFixtureDelete) { PhysicsFixture_Delete(Arg_GetInt32(args, 0)); }

// ---------------------------------------------------------------------------
// Bodies

// Self's body first, then the world: the body and the scale, or null.
CPhysicsObject* BodyAndWorld(CInstance* self, float* scale) {
  // The scale is written only when both checks pass. Callers declare their float without a value
  // and may read it only after a non-null return.
  CPhysicsObject* o = NeedBody(self);
  if (!o) return nullptr;
  CPhysicsWorld* w = NeedWorld();
  if (!w) return nullptr;
  *scale = w->m_pixelsToMetres;
  return o;
}

#define BODY_FORCE(fn, method)                                                                    \
  TESSARO_BUILTIN(fn) {                                                                           \
    float s;                                                                                      \
    if (CPhysicsObject* o = BodyAndWorld(self, &s))                                               \
      o->method(Real(args, 0) * s, Real(args, 1) * s, Real(args, 2), Real(args, 3));              \
  }
// Arguments 0 and 1 are the point and are scaled to metres, while arguments 2 and 3 pass
// unchanged. At scale 0.1, a call with (50, 20, 10, 0) reaches the method as (5, 2, 10, 0).
BODY_FORCE(F_PhysicsApplyForce, ApplyForce)
BODY_FORCE(F_PhysicsApplyImpulse, ApplyImpulse)
BODY_FORCE(F_PhysicsApplyLocalForce, ApplyLocalForce)
BODY_FORCE(F_PhysicsApplyLocalImpulse, ApplyLocalImpulse)
#undef BODY_FORCE

TESSARO_BUILTIN(F_PhysicsApplyAngularImpulse) {
  float s;
  if (CPhysicsObject* o = BodyAndWorld(self, &s)) o->ApplyAngularImpulse(Real(args, 0));
}

TESSARO_BUILTIN(F_PhysicsApplyTorque) {
  // There is no position to convert, so only the body is required and the room's world is not
  // looked up.
  if (CPhysicsObject* o = NeedBody(self)) o->ApplyTorque(Real(args, 0));
}

TESSARO_BUILTIN(F_PhysicsMassProperties) {
  // Arguments 1 and 2 are lengths in pixels and get the scale; the first and the last go through
  // as given. At scale 0.1, (4, 10, 0, 2) becomes (4, 1, 0, 2).
  float s;
  if (CPhysicsObject* o = BodyAndWorld(self, &s))
    o->SetMassProperties(Real(args, 0), Real(args, 1) * s, Real(args, 2) * s, Real(args, 3));
}

TESSARO_BUILTIN(F_PhysicsDrawDebug) {
  CPhysicsWorld* w = NeedWorld();
  // A missing world has already been reported by NeedWorld, while an instance without a physics
  // object simply draws nothing and raises no message.
  if (!w || !self || !self->m_physicsBody) return;
  // The inverse scale leads from metres back to pixels: at 0.1 pixels to metres, the factor passed
  // is 10.
  self->m_physicsBody->DrawDebug(1.0f / w->m_pixelsToMetres);
}

TESSARO_BUILTIN(F_PhysicsTestOverlap) {
  // Zero is both the answer for no overlap and what the script gets after a missing body or world
  // has been reported.
  RValue_SetReal(result, 0.0);
  float s;
  CPhysicsObject* o = BodyAndWorld(self, &s);
  if (!o) return;
  // This cannot be null, because BodyAndWorld has just succeeded through the same lookup.
  CPhysicsWorld* w = Physics_CurrentWorld();
  // The position and angle are the same for every target, so they are converted once ahead of the
  // loop.
  const float x = Real(args, 0) * s, y = Real(args, 1) * s, angle = Real(args, 2) * kDegToRad;
  for (InstanceIterator it(self, other, Arg_GetInt32(args, 3), false); CInstance* inst = it.Get(); it.Advance()) {
    if (!inst->IsLive()) continue;
    // The first hit settles the answer and ends the loop, so the order in which the iterator
    // visits the targets does not affect the result.
    if (w->TestOverlap(self, inst, x, y, angle)) {
      RValue_SetReal(result, 1.0);
      return;
    }
  }
}

TESSARO_BUILTIN(F_PhysicsRemoveFixture) {
  RValue_SetReal(result, -1.0);
  if (!Physics_CurrentWorld()) {
    Error_Report("%s", kNoBindWorld);
    return;
  }
  // The argument order is the reverse of physics_fixture_bind: the target comes first and the
  // fixture id second.
  const int32_t id = Arg_GetInt32(args, 1);
  for (InstanceIterator it(self, other, Arg_GetInt32(args, 0), false); CInstance* inst = it.Get(); it.Advance()) {
    if (!inst->IsLive() || !inst->m_physicsBody) continue;
    // The result reflects the last instance with a physics object, not the whole set: if the
    // removal succeeds on the first and fails on the second, the script gets 0. It stays -1 when
    // no instance qualifies.
    RValue_SetReal(result, inst->m_physicsBody->RemoveFixture(id) ? 1.0 : 0.0);
  }
}

#define BODY_GETTER(fn, method)                                                   \
  TESSARO_BUILTIN(fn) {                                                           \
    RValue_SetReal(result, -1.0);                                                 \
    if (CPhysicsObject* o = NeedBody(self)) RValue_SetReal(result, o->method(Arg_GetInt32(args, 0))); \
  }
// The getters preset -1, which remains after the missing-body message. The setters that follow
// work the other way round: they write 0 only at the end and leave result untouched on failure.
// The friction setter also raises negative values to zero, so -0.5 is passed on as 0.
BODY_GETTER(F_PhysicsGetFriction, GetFriction)
BODY_GETTER(F_PhysicsGetDensity, GetDensity)
BODY_GETTER(F_PhysicsGetRestitution, GetRestitution)
#undef BODY_GETTER

#define BODY_SETTER(fn, statement)                   \
  TESSARO_BUILTIN(fn) {                              \
    CPhysicsObject* o = NeedBody(self);              \
    if (!o) return;                                  \
    statement;                                       \
    RValue_SetReal(result, 0.0);                     \
  }
BODY_SETTER(F_PhysicsSetFriction, o->SetFriction(Arg_GetInt32(args, 0), std::max(0.0f, Real(args, 1))))
BODY_SETTER(F_PhysicsSetDensity, o->SetDensity(Arg_GetInt32(args, 0), Real(args, 1)))
BODY_SETTER(F_PhysicsSetRestitution, o->SetRestitution(Arg_GetInt32(args, 0), Real(args, 1)))
#undef BODY_SETTER

// ---------------------------------------------------------------------------
// Joints

// An instance argument of a joint creator: -1 self, -2 other, an id, or the
// first instance of an object's own list.
CInstance* JointInstance(CInstance* self, CInstance* other, int32_t value) {
  // The two negative codes are tested before the range check, because a value below
  // OBJECT_INDEX_LIMIT is otherwise taken as an object index. Null comes back for an unknown
  // object or one with an empty list, and JointBodies turns that into its own message.
  if (value == -1) return self;
  if (value == -2) return other;
  if (value >= OBJECT_INDEX_LIMIT) return Instance_Find(value);
  const CObject* o = Object_Get(value);
  return o && o->m_instances.head ? o->m_instances.head->instance : nullptr;
}

// The physics object of an instance when its body lives in the given world.
CPhysicsObject* BodyIn(const CInstance* inst, const CPhysicsWorld* w) {
  CPhysicsObject* o = inst ? inst->m_physicsBody : nullptr;
  // With a null world the comparison is skipped and any body is accepted. JointBodies relies on
  // this to deal with the missing world itself.
  return o && o->m_body && (!w || o->m_world == w) ? o : nullptr;
}

// Resolves the two instances of a joint creator and checks their bodies and
// the world; false after the message. `joints` checks the gear's records.
bool JointBodies(CInstance* self, CInstance* other, RValue* args, const char* name, CPhysicsObject** a,
                 CPhysicsObject** b, CPhysicsWorld** world, PhysicsJoint** j1 = nullptr, PhysicsJoint** j2 = nullptr) {
  CInstance* inst[2];
  for (int i = 0; i < 2; i++) {
    const int32_t value = Arg_GetInt32(args, i);
    inst[i] = JointInstance(self, other, value);
    if (!inst[i]) {
      // Reports the script's raw argument, so a call that names other when there is none shows -2.
      Error_Report("Unable to find instance: %d", value);
      return false;
    }
  }
  CPhysicsWorld* w = Physics_CurrentWorld();
  // Bodies of another room's world cannot be joined in this one.
  *a = BodyIn(inst[0], w);
  *b = BodyIn(inst[1], w);
  // A missing world takes precedence over a missing body in the message, since without a world the
  // named text about the instance would point at the wrong cause.
  if (!*a || !*b) {
    if (w) Error_Report("%s: An instance does not have an associated physics representation", name);
    else Error_Report("%s", kNoWorld);
    return false;
  }
  // Only j1 is tested, so a caller passes both joint pointers or neither. Plain joints leave them
  // null and keep argument 2 onwards for their numbers.
  if (j1) {
    *j1 = PhysicsJoint_Find(Arg_GetInt32(args, 2));
    *j2 = PhysicsJoint_Find(Arg_GetInt32(args, 3));
    if (!*j1 || !*j2) {
      Error_Report("%s", kNoJoint);
      return false;
    }
  }
  // Reached without a world only if both instances have bodies, since BodyIn lets them through
  // when there is no world to compare with. The output pointer is filled after this test, so
  // callers may read it only when the function returns true.
  if (!w) {
    Error_Report("%s", kNoWorld);
    return false;
  }
  *world = w;
  return true;
}

// The numbers of a joint (arguments from `first` on) are finite: the
// library would carry a NaN into the bodies it joins.
bool FiniteArgs(RValue* args, int first, int count) {
  // Despite its name, count is the index after the last argument to test and not a quantity:
  // FiniteArgs(args, 4, 5) tests argument 4 alone. A range with first equal to count passes.
  for (int i = first; i < count; i++)
    if (!std::isfinite(Real(args, i))) return Physics_Require(false, "b2IsValid(value)");
  return true;
}

#define JOINT_CREATOR(fn, name, call)                                              \
  TESSARO_BUILTIN(fn) {                                                            \
    RValue_SetReal(result, -1.0);                                                  \
    CPhysicsObject *a, *b;                                                         \
    CPhysicsWorld* w;                                                              \
    if (!JointBodies(self, other, args, name, &a, &b, &w) || !FiniteArgs(args, 2, argc)) return; \
    RValue_SetReal(result, w->call);                                               \
  }
// The creators test their arguments from 2 up to argc, flags included, so seven arguments mean
// indexes 2 to 6. JointBodies runs first and the || stops on its failure, so a, b and w are set
// before the call. Coordinates go to the world as the script gave them, unlike the shapes and
// forces above, which are scaled here.
JOINT_CREATOR(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
              CreateDistanceJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5),
                                  Arg_GetBool(args, 6)))
JOINT_CREATOR(F_PhysicsJointRopeCreate, "physics_rope_distance_create",
              CreateRopeJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5), Real(args, 6),
                              Arg_GetBool(args, 7)))
JOINT_CREATOR(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
              CreateRevoluteJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4) * kDegToRad,
                                  Real(args, 5) * kDegToRad, Arg_GetBool(args, 6), Real(args, 7), Real(args, 8),
                                  Arg_GetBool(args, 9), Arg_GetBool(args, 10)))
JOINT_CREATOR(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
              CreatePrismaticJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5), Real(args, 6),
                                   Real(args, 7), Arg_GetBool(args, 8), Real(args, 9), Real(args, 10),
                                   Arg_GetBool(args, 11), Arg_GetBool(args, 12)))
JOINT_CREATOR(F_PhysicsJointPulleyCreate, "physics_joint_pulley_create",
              CreatePulleyJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5), Real(args, 6),
                                Real(args, 7), Real(args, 8), Real(args, 9), Real(args, 10), Arg_GetBool(args, 11)))
JOINT_CREATOR(F_PhysicsJointWheelCreate, "physics_joint_wheel_create",
              CreateWheelJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5), Arg_GetBool(args, 6),
                               Real(args, 7), Real(args, 8), Real(args, 9), Real(args, 10), Arg_GetBool(args, 11)))
JOINT_CREATOR(F_PhysicsJointWeldCreate, "physics_joint_weld_create",
              CreateWeldJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5), Real(args, 6),
                              Arg_GetBool(args, 7)))
JOINT_CREATOR(F_PhysicsJointFrictionCreate, "physics_joint_friction_create",
              CreateFrictionJoint(a, b, Real(args, 2), Real(args, 3), Real(args, 4), Real(args, 5),
                                  Arg_GetBool(args, 6)))
#undef JOINT_CREATOR

TESSARO_BUILTIN(F_PhysicsJointGearCreate) {
  RValue_SetReal(result, -1.0);
  CPhysicsObject *a, *b;
  CPhysicsWorld* w;
  PhysicsJoint *j1, *j2;
  // Arguments 2 and 3 are joint ids that JointBodies resolves, so only argument 4 is left for the
  // finite test.
  if (!JointBodies(self, other, args, "physics_joint_gear_create", &a, &b, &w, &j1, &j2) || !FiniteArgs(args, 4, 5))
    return;
  RValue_SetReal(result, w->CreateGearJoint(a, b, j1, j2, Real(args, 4)));
}

PhysicsJoint* NeedJoint(RValue* args) {
  // The joint's id is argument 0 here, whereas the gear creator takes its two joint ids from
  // arguments 2 and 3.
  PhysicsJoint* r = PhysicsJoint_Find(Arg_GetInt32(args, 0));
  if (!r) Error_Report("%s", kNoJoint);
  return r;
}

TESSARO_BUILTIN(F_PhysicsJointEnableMotor) {
  if (PhysicsJoint* r = NeedJoint(args)) PhysicsJoint_EnableMotor(r, Arg_GetBool(args, 1));
}

TESSARO_BUILTIN(F_PhysicsJointGetValue) {
  // Nothing is written to result when the joint is unknown; there is no -1 preset as in the
  // creators.
  if (PhysicsJoint* r = NeedJoint(args)) RValue_SetReal(result, PhysicsJoint_GetValue(r, Arg_GetInt32(args, 1)));
}

TESSARO_BUILTIN(F_PhysicsJointSetValue) {
  PhysicsJoint* r = NeedJoint(args);
  // The joint is looked up first, so an unknown id is reported before a bad number. Argument 1
  // selects the value and is read as an integer, so the finite test covers argument 2 only.
  if (r && FiniteArgs(args, 2, 3)) PhysicsJoint_SetValue(r, Arg_GetInt32(args, 1), Real(args, 2));
}

TESSARO_BUILTIN(F_PhysicsJointDelete) {
  // Only the world is checked here. The id is passed on unresolved, so this function raises no
  // kNoJoint message of its own.
  if (CPhysicsWorld* w = NeedWorld()) PhysicsJoint_Delete(w, Arg_GetInt32(args, 0));
}


// The count in each row has to cover the highest argument index its routine reads: the revolute
// creator reads up to index 10 and is listed with 11. When a parameter is added to a routine, its
// row must change with it.
const PhysicsRow kRows[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
};

}  // namespace

// Null means either that no room is running or that the room has no world yet. No message is
// raised, which leaves callers free to choose their own.
CPhysicsWorld* Physics_CurrentWorld() { return g_RunRoom ? g_RunRoom->m_pPhysicsWorld : nullptr; }

// The caller's name is put in front of the common text, and the null is still returned, so the
// result needs a test as with NeedWorld.
CPhysicsWorld* Physics_WorldFor(const char* name) {
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) Error_Report("%s() %s", name, kNoWorld);
  return w;
}

// Adds this table's rows in order and then the particle rows, so one call registers both sets. The
// row names are string literals and stay valid for the whole run.
void Physics_RegisterFunctions() {
  for (const PhysicsRow& row : kRows) Function_Add(row.name, row.routine, row.argCount);
  Physics_RegisterParticleFunctions();
}
