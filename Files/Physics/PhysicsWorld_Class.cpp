// The world of a room: creation, the per-frame step, bodies and binding,
// collision categories and the overlap test.
#include "Files/Physics/PhysicsWorld_Class.h"

#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "Files/Code/Error.h"
#include "Platform/Profiler.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Physics/PhysicsCheck.h"
#include "Files/Physics/PhysicsDebugRender.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Room/Room.h"

namespace {

// Runs a Box2D world for a room and keeps it in step with the instances. A body's user data points
// at its instance and the instance's m_physicsBody points back, and the code crosses between the
// two sides by these links. Update works in a fixed order: path followers, release of deleted
// instances, sub-steps, copy-back to pixels, collision events. Objects that collide claim one of
// 32 category slots, whose bits are packed into the user data of their fixtures. A new body can
// widen the masks of other slots, so CreateBody ends by refreshing the fixtures already made.
constexpr float kPi = 3.14159265358979323846f;

// One filter for every world: the engine's 32-bit categories.
CRunnerContactFilter s_contactFilter;

// CreateBody stores the pointer; a body made without one gives null, so callers test the result.
CInstance* InstanceOf(b2Body* body) { return reinterpret_cast<CInstance*>(body->GetUserData().pointer); }

const char* ObjectNameOf(const CInstance* instance) {
  const CObject* o = instance ? instance->m_pObject : nullptr;
  return o && o->m_pName ? o->m_pName : "";
}

// The offset (pixels) turned by the angle; exactly zero stays as it is.
void RotateOffset(float ox, float oy, float a, float* rx, float* ry) {
  if (ox == 0.0f && oy == 0.0f) {
    *rx = ox;
    *ry = oy;
    return;
  }
  // An offset of (10, 0) at a quarter turn becomes about (0, 10).
  const float c = std::cos(a), s = std::sin(a);
  *rx = ox * c - oy * s;
  *ry = ox * s + oy * c;
}

// The collision partners of an object in the order of the pair table.
std::vector<int32_t> PartnersOf(int32_t objectIndex) {
  // Each matching pair adds an entry, whichever side the object is on: with pairs (3,5), (7,3) and
  // (4,6), object 3 gets 5 and 7. An object paired with itself is its own partner.
  std::vector<int32_t> partners;
  for (int32_t i = 0; i < g_ObjectCollisionPairs.count; i++) {
    const ObjectCollisionPair& p = g_ObjectCollisionPairs.pairs[i];
    int32_t q;
    if (p.objectA == objectIndex) q = p.objectB;
    else if (p.objectB == objectIndex) q = p.objectA;
    else continue;
    if (q != -1) partners.push_back(q);
  }
  return partners;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed) : m_updateSpeed(updateSpeed), m_pixelsToMetres(scale) {
  m_contacts.capacity = 10;
  // Must come from new[], as the destructor frees it with delete[].
  m_contacts.records = new PhysicsContact[10];
  // This gravity holds until SetGravity or CopyConstruct replaces it.
  m_world = new b2World(b2Vec2(0.0f, 10.0f));
  Init();
}

void CPhysicsWorld::Init() {
  m_paused = false;
  m_currentContact = nullptr;
  m_listener = new CRunnerContactListener(this);
  m_world->SetContactListener(m_listener);
  // The filter is static and shared by the worlds, so the destructor leaves it alone; the listener
  // and the debug drawer belong to this world and are deleted with it.
  m_world->SetContactFilter(&s_contactFilter);
  // -1 marks a free slot; a zeroed slot would look as if object 0 owned it.
  for (PhysicsCategorySlot& s : m_categories) s = PhysicsCategorySlot{-1, 0, 0};
  m_debugRender = new CPhysicsDebugRender(this);
  m_world->SetDebugDraw(m_debugRender);
}

PhysicsParticleSystem* CPhysicsWorld::Particles() {
  if (!m_particles) m_particles = new PhysicsParticleSystem(this);
  return m_particles;
}

CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& source) {
  // Takes over settings only: bodies, joints, particles and the paused state are not copied. The
  // caller owns the new world.
  auto* w = new CPhysicsWorld(source.m_pixelsToMetres, source.m_updateSpeed);
  w->m_iterations = source.m_iterations;
  w->m_world->SetGravity(source.m_world->GetGravity());
  return w;
}

CPhysicsWorld::~CPhysicsWorld() {
  delete m_particles;
  m_particles = nullptr;
  if (m_world) {
    // Detached before it is deleted, so the library world never holds a dangling listener.
    m_world->SetContactListener(nullptr);
    delete m_listener;
    m_listener = nullptr;
    // Every body of this world goes with it: the instances that own them
    // forget them, whichever room is current.
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
      CInstance* inst = InstanceOf(b);
      // Only the physics object that names this very body is released.
      if (!inst || !inst->m_physicsBody || inst->m_physicsBody->m_body != b) continue;
      CPhysicsObject* object = inst->m_physicsBody;
      inst->m_physicsBody = nullptr;
      // Both links are cleared before the delete, so the object no longer refers to the body. The
      // body has to outlive this loop, which still reads its next pointer; it is freed with
      // m_world below.
      object->m_body = nullptr;
      object->m_world = nullptr;
      delete object;
    }
    // The library joints go with the library world; their records with them.
    PhysicsJoint_DeleteAllOf(this);
    delete m_world;
    m_world = nullptr;
  }
  delete m_debugRender;
  m_debugRender = nullptr;
  delete[] m_contacts.records;
  m_contacts.records = nullptr;
  m_contacts.count = m_contacts.capacity = 0;
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  m_world->SetGravity(b2Vec2(gx, gy));
  // A sleeping body does not feel gravity until something wakes it, so a new pull would leave it
  // hanging. Zero gravity gives no reason to wake it.
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

// ---------------------------------------------------------------------------
// The step

void CPhysicsWorld::SyncPathFollowers() {
  if (!g_RunRoom) return;
  CInstance* next = nullptr;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = next) {
    // Taken before the path event, as code run there can change the list.
    next = inst->m_pNext;
    if (!inst->m_pathState || (inst->m_instFlags & INSTANCE_FLAG_DELETED)) continue;
    if (inst->AdvancePath()) Perform_Event(inst, inst, EVENT_OTHER, 8);
    // Read after the event, so a body bound or dropped there, and a position set there, are what
    // count. Dynamic bodies are left to the simulation.
    CPhysicsObject* object = inst->m_physicsBody;
    if (object && object->m_body && object->m_body->GetType() != b2_dynamicBody)
      object->SetPosition(inst->m_x * m_pixelsToMetres, inst->m_y * m_pixelsToMetres);
  }
}

void CPhysicsWorld::Update(int32_t stepsPerSecond, bool anyPath) {
  ProfilerScope section(PROFILE_ENGINE, PROF_PhysicsWorldUpdate);
  // Also guards the division that finds the number of sub-steps.
  if (stepsPerSecond <= 0) return;
  if (anyPath) SyncPathFollowers();
  // A paused world still moves its path followers, but takes no steps, copies nothing back and
  // raises no collision events.
  if (m_paused) return;

  for (b2Body* b = m_world->GetBodyList(), *next = nullptr; b; b = next) {
    // Fetched first, because releasing a deleted instance can destroy b.
    next = b->GetNext();
    CInstance* inst = InstanceOf(b);
    if (!inst) continue;
    CPhysicsObject* object = inst->m_physicsBody;
    // Deleted instances lose their bodies before the step, so they can't push or touch anything in
    // it.
    if (inst->m_instFlags & INSTANCE_FLAG_DELETED) {
      if (object) PhysicsObject_Release(inst);
      continue;
    }
    if (object) {
      object->m_prevX = b->GetPosition().x;
      object->m_prevY = b->GetPosition().y;
    }
  }

  if (m_updateSpeed > 0) {
    const float dt = 1.0f / static_cast<float>(m_updateSpeed);
    // Splits the frame into whole library steps and a shorter last one that add up to 1 /
    // stepsPerSecond. At 60 updates and 40 steps per second n is 1.5: one step of 1/60 s, then one
    // of 1/120 s. At 60 and 30 there are two full steps.
    for (float n = static_cast<float>(m_updateSpeed) / static_cast<float>(stepsPerSecond); n > 0; n -= 1.0f) {
      const float h = n > 1.0f ? dt : n * dt;
      PhysicsContactStack_BeginStep(m_contacts);
      // The same count serves for velocity and position iterations.
      m_world->Step(h, m_iterations, m_iterations);
      if (m_particles) m_particles->Step(h);
    }
  }
  // Runs even if no sub-step did, so forces applied in this frame don't pile up into the next.
  m_world->ClearForces();

  for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = InstanceOf(b);
    if (!inst || !inst->m_physicsBody) continue;
    const float a = b->GetAngle();
    float rx, ry;
    RotateOffset(inst->m_physicsBody->m_offsetX, inst->m_physicsBody->m_offsetY, a, &rx, &ry);
    // Undoes the placement in CreateBody: metres back to pixels, then the turned offset added
    // again.
    inst->m_x = b->GetPosition().x / m_pixelsToMetres + rx;
    inst->m_y = b->GetPosition().y / m_pixelsToMetres + ry;
    // A new angle marks the box itself; marking it again would change nothing.
    const float angle = a * -180.0f / kPi;
    if (angle != inst->m_imageAngle) inst->SetImageAngle(angle);
    else inst->MarkBoundingBoxDirty();
  }

  // Comes after the copy-back, so event code sees instances at their new places, and with the
  // library world no longer locked by a step.
  DispatchCollisions();
}

// ---------------------------------------------------------------------------
// Bodies

int32_t CPhysicsWorld::CreateBody(CPhysicsFixture* f, CInstance* instance, float offsetX, float offsetY) {
  if (!f || !instance) return -1;
  f->ApplyPoints(instance);
  if (f->shape == CPhysicsFixture::kNone || !f->libraryShape) {
    Error_Report("No fixture shape data present for %s\n", ObjectNameOf(instance));
    return -1;
  }
  // Box2D can't create bodies or fixtures during a step, so such a call is refused.
  if (!Physics_Require(!m_world->IsLocked(), "IsLocked() == false")) return -1;
  if (!Physics_CheckShape(f->libraryShape)) return -1;

  const int32_t slot = GetObjectCategory(instance->m_objectIndex);
  if (slot >= 0) {
    f->categoryBits = m_categories[slot].categoryBits;
    f->maskBits = m_categories[slot].maskBits;
  } else {
    // An object without partners, or one that found no free slot, carries no category bits.
    f->categoryBits = f->maskBits = 0;
  }
  // Density wins over the kinematic flag: 0.5 with the flag set is dynamic, 0 with it is
  // kinematic, 0 without it is static.
  const b2BodyType type = f->density > 0 ? b2_dynamicBody : f->kinematic ? b2_kinematicBody : b2_staticBody;

  b2FixtureDef def;
  def.shape = f->libraryShape;
  def.friction = f->friction;
  def.restitution = f->restitution;
  def.density = f->density;
  def.isSensor = f->sensor;
  def.filter.groupIndex = f->collisionGroup;
  // Box2D's own filter has 16-bit categories, too few for 32 slots, so both masks travel in the
  // user data; only the group uses the library's field.
  def.userData.pointer = PhysicsFilter_Pack(f->categoryBits, f->maskBits);

  // A second bind adds a fixture to the existing body; its damping, awake flag and offset are
  // ignored, and the body type changes only if no fixture is left on it.
  if (CPhysicsObject* object = instance->m_physicsBody) {
    b2Body* body = object->m_body;
    if (!body || object->m_world != this) return -1;
    if (!body->GetFixtureList()) body->SetType(type);
    return object->AddFixture(body->CreateFixture(&def));
  }

  b2BodyDef bd;
  bd.type = type;
  bd.linearDamping = f->linearDamping;
  bd.angularDamping = f->angularDamping;
  bd.awake = f->awake;
  bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  const float a = -instance->m_imageAngle * kPi / 180.0f;
  float rx, ry;
  RotateOffset(offsetX, offsetY, a, &rx, &ry);
  bd.angle = a;
  // The offset is taken off before scaling: x 133 with offset 5 at angle 0 and scale 0.1 puts the
  // body at 12.8 m.
  bd.position.Set((instance->m_x - rx) * m_pixelsToMetres, (instance->m_y - ry) * m_pixelsToMetres);
  // The library demands the same of a body definition. Checking first means a failure returns -1
  // with nothing created.
  if (!Physics_Require(bd.position.IsValid(), "bd->position.IsValid()") ||
      !Physics_Require(b2IsValid(bd.angle), "b2IsValid(bd->angle)") ||
      !Physics_Require(b2IsValid(bd.linearDamping) && bd.linearDamping >= 0.0f, "bd->linearDamping >= 0.0f") ||
      !Physics_Require(b2IsValid(bd.angularDamping) && bd.angularDamping >= 0.0f, "bd->angularDamping >= 0.0f"))
    return -1;
  b2Body* body = m_world->CreateBody(&bd);
  b2Fixture* fixture = body->CreateFixture(&def);
  auto* object = new CPhysicsObject(this, body, slot, offsetX, offsetY);
  instance->m_physicsBody = object;
  // Must follow the lookup and the new link: GetObjectCategory may have widened partners' masks,
  // while their fixtures still hold the old copies.
  RefreshCollisionFilters();
  return object->AddFixture(fixture);
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (!object || !object->m_body) return;
  b2Body* body = object->m_body;
  // No contact record may keep a fixture that is about to be freed.
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ForgetFixture(f);
  object->m_fixtures.clear();
  // Its joints (and gears over them) go first, with their records.
  if (m_world && !m_world->IsLocked())
    while (b2JointEdge* edge = body->GetJointList()) PhysicsJoint_DeleteJoint(this, edge->joint);
  // Cleared before the body is freed, so a second call returns at the top.
  object->m_body = nullptr;
  if (m_world) m_world->DestroyBody(body);
}

// ---------------------------------------------------------------------------
// Categories

int32_t CPhysicsWorld::GetObjectCategory(int32_t objectIndex) {
  // More than a lookup: it can claim a slot and widens the masks of both sides.
  const std::vector<int32_t> partners = PartnersOf(objectIndex);
  if (partners.empty()) return -1;
  const int32_t owner = FindCategoryOwner(objectIndex, static_cast<int32_t>(partners.size()));
  const int32_t s = AssignCollisionCategory(owner);
  if (s < 0) return -1;
  for (int32_t q : partners) {
    for (int32_t t = 0; t < PHYSICS_CATEGORY_SLOTS; t++) {
      // Partners without a slot are skipped. Linking slots 0 and 3 adds 8 to the first mask and 1
      // to the other.
      if (m_categories[t].objectIndex != q) continue;
      m_categories[s].maskBits |= m_categories[t].categoryBits;
      m_categories[t].maskBits |= m_categories[s].categoryBits;
    }
  }
  return s;
}

int32_t CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int32_t partnerCount) {
  int32_t current = objectIndex;
  // A parent chain that loops ends the walk.
  for (int32_t guard = 0; guard < 100000; guard++) {
    const CObject* o = Object_Get(current);
    const int32_t parent = o ? o->m_parentIndex : -1;
    if (parent < 0 || parent == current || !Object_Exists(parent)) break;
    // Climbs while the parent has as many partners, so a family can share one slot. With 3
    // partners for the child, 3 for its parent and 2 for the grandparent, the parent is the owner.
    if (static_cast<int32_t>(PartnersOf(parent).size()) != partnerCount) break;
    current = parent;
  }
  return current;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
  // Looks for an existing slot before taking a free one, so an object keeps its bit between
  // lookups.
  for (int32_t i = 0; i < PHYSICS_CATEGORY_SLOTS; i++)
    if (m_categories[i].objectIndex == objectIndex) return i;
  for (int32_t i = 0; i < PHYSICS_CATEGORY_SLOTS; i++) {
    if (m_categories[i].objectIndex != -1) continue;
    // Slot i owns bit i, so slot 3 has the value 8. The unsigned 1 keeps the shift valid up to bit
    // 31.
    m_categories[i] = PhysicsCategorySlot{objectIndex, 1u << i, 0};
    return i;
  }
  Error_Report(
      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
      "overheads where possible.",
      Object_Name(objectIndex));
  return -1;
}

void CPhysicsWorld::RefreshCollisionFilters() {
  for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = InstanceOf(b);
    const CPhysicsObject* object = inst ? inst->m_physicsBody : nullptr;
    // Fixtures hold a packed copy of the bits, so each has to be rewritten; bodies without a slot
    // keep their zeros.
    if (!object || object->m_body != b || object->m_categorySlot < 0) continue;
    const PhysicsCategorySlot& slot = m_categories[object->m_categorySlot];
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      PhysicsFilter_Set(f, slot.categoryBits, slot.maskBits);
  }
}

// ---------------------------------------------------------------------------
// Overlap

bool CPhysicsWorld::TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle) {
  const CPhysicsObject* a = self ? self->m_physicsBody : nullptr;
  const CPhysicsObject* b = other ? other->m_physicsBody : nullptr;
  if (!a || !b || !a->m_body || !b->m_body || !a->m_body->GetFixtureList()) return false;
  // Self is tested at the given place without moving its body; the other is taken where it stands.
  const b2Transform at(b2Vec2(x, y), b2Rot(angle));
  const b2Transform& bt = b->m_body->GetTransform();
  for (const b2Fixture* fa = a->m_body->GetFixtureList(); fa; fa = fa->GetNext())
    for (const b2Fixture* fb = b->m_body->GetFixtureList(); fb; fb = fb->GetNext())
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, bt)) return true;
  return false;
}
