// The contact stack, the contact listener and filter, the dispatch of
// recorded contacts as collision events and the collision queries.
#include "Files/Physics/PhysicsContactStack.h"

#include <cstring>

#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Platform/Console.h"

namespace {

constexpr int32_t kStackGrowth = 10;

CInstance* InstanceOf(const b2Fixture* fixture) {
  if (!fixture) return nullptr;
  const b2Body* body = fixture->GetBody();
  return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void PhysicsContact::AddManifold(const b2Manifold& manifold, const b2WorldManifold& world) {
  if (manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
    g_ReleaseConsole->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  manifolds[manifoldCount] = manifold;
  worldManifolds[manifoldCount] = world;
  manifoldCount++;
}

int32_t PhysicsContact::PointCount() const {
  int32_t total = 0;
  for (int32_t k = 0; k < manifoldCount; k++) total += manifolds[k].pointCount;
  return total;
}

int32_t PhysicsContact::FindPoint(int32_t i, int32_t* pointInManifold) const {
  if (i < 0) return -1;
  int32_t t = 0;
  for (int32_t k = 0; k < manifoldCount; k++) {
    if (t + manifolds[k].pointCount > i) {
      *pointInManifold = i - t;
      return k;
    }
    t += manifolds[k].pointCount;
  }
  return -1;
}

void PhysicsContactStack_Push(CPhysicsWorld* world, b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  PhysicsContactStack& s = world->m_contacts;
  for (int32_t i = 0; i < s.count; i++) {
    PhysicsContact& r = s.records[i];
    if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) {
      r.AddManifold(*contact->GetManifold(), wm);
      return;
    }
  }
  if (s.count >= s.capacity) {
    const int32_t capacity = s.capacity + kStackGrowth;
    auto* grown = new PhysicsContact[static_cast<size_t>(capacity)];
    if (s.count) std::memcpy(static_cast<void*>(grown), s.records, sizeof(PhysicsContact) * static_cast<size_t>(s.count));
    // The record being dispatched moves with the array.
    if (world->m_currentContact && world->m_currentContact >= s.records &&
        world->m_currentContact < s.records + s.capacity)
      world->m_currentContact = grown + (world->m_currentContact - s.records);
    delete[] s.records;
    s.records = grown;
    s.capacity = capacity;
  }
  PhysicsContact& r = s.records[s.count++];
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  r.manifolds[0] = *contact->GetManifold();
  r.worldManifolds[0] = wm;
}

PhysicsContact* PhysicsContactStack_Pop(CPhysicsWorld* world) {
  PhysicsContactStack& s = world->m_contacts;
  if (s.count <= 0) return nullptr;
  return &s.records[--s.count];
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
    PhysicsContactStack_Push(m_world, contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  PhysicsContactStack_Push(m_world, contact);
}

// ---------------------------------------------------------------------------
// Filter

uintptr_t PhysicsFilter_Pack(uint32_t categoryBits, uint32_t maskBits) {
  return (static_cast<uintptr_t>(maskBits) << 32) | categoryBits;
}

void PhysicsFilter_Set(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits) {
  fixture->GetUserData().pointer = PhysicsFilter_Pack(categoryBits, maskBits);
  // Setting the library filter again makes it re-test the fixture's contacts.
  fixture->SetFilterData(fixture->GetFilterData());
}

uint32_t PhysicsFilter_Category(const b2Fixture* fixture) {
  return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & 0xFFFFFFFFu);
}

uint32_t PhysicsFilter_Mask(const b2Fixture* fixture) {
  return static_cast<uint32_t>(static_cast<uint64_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) >> 32);
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const int16 groupA = fixtureA->GetFilterData().groupIndex;
  const int16 groupB = fixtureB->GetFilterData().groupIndex;
  if (groupA == groupB && groupA != 0) return groupA > 0;
  return (PhysicsFilter_Mask(fixtureA) & PhysicsFilter_Category(fixtureB)) != 0 &&
         (PhysicsFilter_Mask(fixtureB) & PhysicsFilter_Category(fixtureA)) != 0;
}

// ---------------------------------------------------------------------------
// Dispatch and queries

void CPhysicsWorld::ForgetFixture(b2Fixture* fixture) {
  for (int32_t i = 0; i < m_contacts.count; i++) {
    PhysicsContact& r = m_contacts.records[i];
    if (r.fixtureA == fixture) r.fixtureA = nullptr;
    if (r.fixtureB == fixture) r.fixtureB = nullptr;
  }
  // The record whose events run has left the stack already.
  if (m_currentContact) {
    if (m_currentContact->fixtureA == fixture) m_currentContact->fixtureA = nullptr;
    if (m_currentContact->fixtureB == fixture) m_currentContact->fixtureB = nullptr;
  }
}

void CPhysicsWorld::DispatchCollisions() {
  struct ClearCurrent {
    CPhysicsWorld* world;
    ~ClearCurrent() { world->m_currentContact = nullptr; }
  } clear{this};
  while (PhysicsContact* record = PhysicsContactStack_Pop(this)) {
    if (!record->fixtureA || !record->fixtureB) continue;
    if (!record->fixtureA->GetBody() || !record->fixtureB->GetBody()) continue;
    m_currentContact = record;
    CInstance* a = InstanceOf(record->fixtureA);
    CInstance* b = InstanceOf(record->fixtureB);
    if (a && b && !(a->m_instFlags & INSTANCE_FLAG_DELETED) && !(b->m_instFlags & INSTANCE_FLAG_DELETED)) {
      Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
      Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
    }
    m_currentContact = nullptr;
  }
}

bool CPhysicsWorld::IsInstanceOfContact(const CInstance* instance) const {
  const PhysicsContact* c = m_currentContact;
  if (!c || !instance) return false;
  return InstanceOf(c->fixtureA) == instance || InstanceOf(c->fixtureB) == instance;
}

int32_t CPhysicsWorld::GetCollisionPointCount(CInstance* instance) const {
  return IsInstanceOfContact(instance) ? m_currentContact->PointCount() : 0;
}

bool CPhysicsWorld::GetCollisionPoint(CInstance* instance, int32_t i, float* x, float* y) const {
  if (!IsInstanceOfContact(instance)) return false;
  int32_t p = 0;
  const int32_t k = m_currentContact->FindPoint(i, &p);
  if (k < 0) return false;
  *x = m_currentContact->worldManifolds[k].points[p].x / m_pixelsToMetres;
  *y = m_currentContact->worldManifolds[k].points[p].y / m_pixelsToMetres;
  return true;
}

bool CPhysicsWorld::GetCollisionNormal(CInstance* instance, int32_t i, float* nx, float* ny) const {
  if (!IsInstanceOfContact(instance)) return false;
  int32_t p = 0;
  const int32_t k = m_currentContact->FindPoint(i, &p);
  if (k < 0) return false;
  *nx = m_currentContact->worldManifolds[k].normal.x;
  *ny = m_currentContact->worldManifolds[k].normal.y;
  return true;
}
