// The contact stack, the contact listener and filter, the dispatch of
// recorded contacts as collision events and the collision queries.
#include "Files/Physics/PhysicsContactStack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Files/Instance/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Platform/Console.h"

namespace {

// The stack grows by at least 10 records, and by half its size once it is
// large, so that a frame whose contacts outnumber every frame before it
// copies the records a few times, not once for every 10 new ones.
constexpr int32_t kStackGrowth = 10;

CInstance* InstanceOf(const b2Fixture* fixture) {
  if (!fixture) return nullptr;
  const b2Body* body = fixture->GetBody();
  return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// ---------------------------------------------------------------------------
// The index of pairs

using Slot = PhysicsContactIndex::Slot;

// Where the pair's probe path starts (the index has slots).
size_t HomeOf(const PhysicsContactIndex& index, uintptr_t low, uintptr_t high) {
  const uint64_t h = (static_cast<uint64_t>(low) * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(high);
  return static_cast<size_t>((h * 0xC2B2AE3D27D4EB4Full) >> index.shift);
}

bool InUse(const PhysicsContactIndex& index, size_t i) { return (index.inUse[i / 64] >> (i % 64)) & 1u; }

// The slot holding the pair, else the first free one on the pair's probe
// path. A free slot is known by its bit alone, without reading the slot.
size_t SlotOf(const PhysicsContactIndex& index, uintptr_t low, uintptr_t high) {
  const size_t mask = index.slots.size() - 1;
  for (size_t i = HomeOf(index, low, high);; i = (i + 1) & mask) {
    if (!InUse(index, i)) return i;
    const Slot& slot = index.slots[i];
    if (slot.low == low && slot.high == high) return i;
  }
}

void Empty(PhysicsContactIndex& index) {
  std::fill(index.inUse.begin(), index.inUse.end(), 0);
  index.used = 0;
}

bool Holds(const PhysicsContact& r, const b2Fixture* a, const b2Fixture* b) {
  return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}

// The pair's record at slot i (found by SlotOf).
void Enter(PhysicsContactIndex& index, size_t i, uintptr_t low, uintptr_t high, int32_t record) {
  if (!InUse(index, i)) {
    index.inUse[i / 64] |= uint64_t{1} << (i % 64);
    index.used++;
  }
  index.slots[i] = Slot{low, high, record};
}

// Room for one more pair; true when the index was made again. A table half
// in use is made again from the records that can still be found (one per
// pair), which drops the slots of records popped or forgotten, and twice as
// long while the records need it.
bool Reserve(PhysicsContactStack& s) {
  PhysicsContactIndex& index = s.index;
  if (static_cast<size_t>(index.used + 1) * 2 <= index.slots.size()) return false;
  size_t size = index.slots.empty() ? 64 : index.slots.size();
  while (static_cast<size_t>(s.count + 1) * 2 > size) size *= 2;
  index.slots.resize(size);
  index.inUse.resize(size / 64);
  index.shift = 64;
  for (size_t n = size; n > 1; n >>= 1) index.shift--;
  Empty(index);
  for (int32_t i = 0; i < s.count; i++) {
    const PhysicsContact& r = s.records[i];
    if (!r.fixtureA || !r.fixtureB) continue;
    const auto a = reinterpret_cast<uintptr_t>(r.fixtureA), b = reinterpret_cast<uintptr_t>(r.fixtureB);
    const uintptr_t low = a < b ? a : b, high = a < b ? b : a;
    Enter(index, SlotOf(index, low, high), low, high, i);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The forecast

// How far ahead a push fetches, and how far before and after the place the
// last push came to it looks for its own contact in the last step's order
// (contacts that began or ended, and islands found in another order, move it).
constexpr size_t kForecastAhead = 8;
constexpr ptrdiff_t kForecastBack = 8, kForecastOn = 16;

void FetchLines(const void* object, size_t size, bool forWriting = false) {
  const auto* p = static_cast<const char*>(object);
  const auto first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63};
  for (uintptr_t line = first; line < reinterpret_cast<uintptr_t>(p) + size; line += 64) {
    if (forWriting) __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    else __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

// The place of the contact in the last step's order near the cursor, or -1.
ptrdiff_t FindNear(const PhysicsContactForecast& f, const b2Contact* contact) {
  const auto size = static_cast<ptrdiff_t>(f.last.size()), at = static_cast<ptrdiff_t>(f.cursor);
  for (ptrdiff_t k = at; k < size && k < at + kForecastOn; k++)
    if (f.last[static_cast<size_t>(k)].contact == contact) return k;
  for (ptrdiff_t k = at - 1; k >= 0 && k >= at - kForecastBack; k--)
    if (f.last[static_cast<size_t>(k)].contact == contact) return k;
  return -1;
}

size_t PlaceHome(const PhysicsContactForecast& f, const b2Contact* contact) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(contact) * 0x9E3779B97F4A7C15ull) >> f.shift);
}

// Every contact of `last` entered by its address (a contact pushed twice
// keeps its first place).
void EnterPlaces(PhysicsContactForecast& f) {
  size_t size = 64;
  while (size < f.last.size() * 2) size *= 2;
  f.places.assign(size, -1);
  f.shift = 64;
  for (size_t n = size; n > 1; n >>= 1) f.shift--;
  const size_t mask = size - 1;
  for (size_t k = 0; k < f.last.size(); k++) {
    for (size_t i = PlaceHome(f, f.last[k].contact);; i = (i + 1) & mask) {
      if (f.places[i] < 0) {
        f.places[i] = static_cast<int32_t>(k);
        break;
      }
      if (f.last[static_cast<size_t>(f.places[i])].contact == f.last[k].contact) break;
    }
  }
}

// The contact's place in `last`, or -1.
ptrdiff_t FindFar(const PhysicsContactForecast& f, const b2Contact* contact) {
  if (f.places.empty()) return -1;
  const size_t mask = f.places.size() - 1;
  for (size_t i = PlaceHome(f, contact);; i = (i + 1) & mask) {
    const int32_t k = f.places[i];
    if (k < 0) return -1;
    if (f.last[static_cast<size_t>(k)].contact == contact) return k;
  }
}

// Moves the cursor past the contact's place in the last step's order, then
// fetches what the push that many places further on read in the last step.
void Forecast(PhysicsContactForecast& f, const PhysicsContactIndex& index, const b2Contact* contact) {
  ptrdiff_t k = FindNear(f, contact);
  if (k < 0) k = FindFar(f, contact);
  if (k >= 0) f.cursor = static_cast<size_t>(k) + 1;
  const size_t ahead = f.cursor + kForecastAhead;
  if (ahead >= f.last.size()) return;
  const PhysicsContactForecast::Seen& seen = f.last[ahead];
  FetchLines(seen.contact, sizeof(b2Contact));
  for (int side = 0; side < 2; side++) {
    FetchLines(seen.fixtures[side], sizeof(b2Fixture));
    FetchLines(seen.places[side], sizeof(b2Transform));
  }
  if (!index.slots.empty()) {
    const auto pa = reinterpret_cast<uintptr_t>(seen.fixtures[0]), pb = reinterpret_cast<uintptr_t>(seen.fixtures[1]);
    __builtin_prefetch(&index.slots[HomeOf(index, pa < pb ? pa : pb, pa < pb ? pb : pa)], 1);
  }
}

}  // namespace

void PhysicsContactStack_BeginStep(PhysicsContactStack& stack) {
  PhysicsContactForecast& f = stack.forecast;
  std::swap(f.last, f.current);
  f.current.clear();
  f.cursor = 0;
  EnterPlaces(f);
}

// ---------------------------------------------------------------------------
// Records

static_assert(sizeof(PhysicsContact) == 128, "a record is two cache lines");

void PhysicsContact::AddManifold(PhysicsContactStack& stack, const PhysicsContactManifold& manifold) {
  if (manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
    g_ReleaseConsole->Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  const auto k = static_cast<int32_t>(stack.extra.size());
  stack.extra.push_back(manifold);
  stack.extra.back().next = -1;
  PhysicsContactManifold* last = &first;
  while (last->next >= 0) last = &stack.extra[static_cast<size_t>(last->next)];
  last->next = k;
  manifoldCount++;
}

const PhysicsContactManifold& PhysicsContact::Manifold(const PhysicsContactStack& stack, int32_t k) const {
  const PhysicsContactManifold* m = &first;
  for (; k > 0; k--) m = &stack.extra[static_cast<size_t>(m->next)];
  return *m;
}

int32_t PhysicsContact::PointCount(const PhysicsContactStack& stack) const {
  int32_t total = 0;
  for (int32_t k = 0; k < manifoldCount; k++) total += Manifold(stack, k).local.pointCount;
  return total;
}

const PhysicsContactManifold* PhysicsContact::FindPoint(const PhysicsContactStack& stack, int32_t i,
                                                        int32_t* pointInManifold) const {
  if (i < 0) return nullptr;
  int32_t t = 0;
  for (int32_t k = 0; k < manifoldCount; k++) {
    const PhysicsContactManifold& m = Manifold(stack, k);
    if (t + m.local.pointCount > i) {
      *pointInManifold = i - t;
      return &m;
    }
    t += m.local.pointCount;
  }
  return nullptr;
}

b2WorldManifold PhysicsContact::InWorld(const PhysicsContactManifold& manifold) const {
  // A library shape keeps its radius.
  const float ra = fixtureA ? fixtureA->GetShape()->m_radius : radiusA;
  const float rb = fixtureB ? fixtureB->GetShape()->m_radius : radiusB;
  b2WorldManifold world;
  world.Initialize(&manifold.local, manifold.placeA, ra, manifold.placeB, rb);
  return world;
}

void PhysicsContactStack_Push(CPhysicsWorld* world, b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  PhysicsContactStack& s = world->m_contacts;
  // An empty stack has no record to find, nor manifolds of one (unless the
  // record whose events run still reads its own).
  if (s.count == 0) {
    Empty(s.index);
    if (!world->m_currentContact) s.extra.clear();
  }
  const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  const uintptr_t low = pa < pb ? pa : pb, high = pa < pb ? pb : pa;
  // The pair's slot is fetched while the push copies the manifold (the
  // solver has pushed the index out of the cache).
  if (!s.index.slots.empty()) __builtin_prefetch(&s.index.slots[HomeOf(s.index, low, high)], 1);
  Forecast(s.forecast, s.index, contact);
  const b2Transform& placeA = a->GetBody()->GetTransform();
  const b2Transform& placeB = b->GetBody()->GetTransform();
  s.forecast.current.push_back(PhysicsContactForecast::Seen{contact, {a, b}, {&placeA, &placeB}});
  // What b2Contact::GetWorldManifold works from, as it is now.
  const PhysicsContactManifold manifold{*contact->GetManifold(), placeA, placeB, -1};
  size_t slot = 0;
  if (!s.index.slots.empty()) {
    slot = SlotOf(s.index, low, high);
    const int32_t i = InUse(s.index, slot) ? s.index.slots[slot].record : -1;
    if (i >= 0 && i < s.count && Holds(s.records[i], a, b)) {
      s.records[i].AddManifold(s, manifold);
      return;
    }
  }
  if (s.count >= s.capacity) {
    const int32_t capacity = s.capacity + (s.capacity / 2 > kStackGrowth ? s.capacity / 2 : kStackGrowth);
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
  if (Reserve(s)) slot = SlotOf(s.index, low, high);
  Enter(s.index, slot, low, high, s.count);
  PhysicsContact& r = s.records[s.count++];
  r.fixtureA = a;
  r.fixtureB = b;
  r.radiusA = r.radiusB = 0;
  r.manifoldCount = 1;
  r.first = manifold;
  // The lines the next new record will be written to.
  if (s.count < s.capacity) FetchLines(&s.records[s.count], sizeof(PhysicsContact), true);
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
  // The record whose events run has left the stack already; its points
  // are still asked for, with the radius of the fixture's shape.
  if (PhysicsContact* c = m_currentContact) {
    if (c->fixtureA == fixture) {
      c->radiusA = fixture->GetShape()->m_radius;
      c->fixtureA = nullptr;
    }
    if (c->fixtureB == fixture) {
      c->radiusB = fixture->GetShape()->m_radius;
      c->fixtureB = nullptr;
    }
  }
}

namespace {

// The dispatch reads, for each record, its fixtures, their bodies and the
// bodies' instances, each found through the one before. The records waiting
// further down are fetched in stages, one link of the chain per stage, so
// that each read finds what an earlier stage fetched. Only fixtures still on
// their record are followed: those are alive.
void PrefetchWaiting(const PhysicsContactStack& s) {
  constexpr int32_t kRecord = 32, kFixtures = 24, kBodies = 16, kInstances = 8;
  const int32_t next = s.count - 1;  // the next record to be popped
  if (next - kRecord >= 0) __builtin_prefetch(&s.records[next - kRecord]);
  if (next - kFixtures >= 0) {
    const PhysicsContact& r = s.records[next - kFixtures];
    if (r.fixtureA) __builtin_prefetch(r.fixtureA);
    if (r.fixtureB) __builtin_prefetch(r.fixtureB);
  }
  if (next - kBodies >= 0) {
    const PhysicsContact& r = s.records[next - kBodies];
    if (r.fixtureA && r.fixtureA->GetBody()) __builtin_prefetch(&r.fixtureA->GetBody()->GetUserData());
    if (r.fixtureB && r.fixtureB->GetBody()) __builtin_prefetch(&r.fixtureB->GetBody()->GetUserData());
  }
  if (next - kInstances >= 0) {
    const PhysicsContact& r = s.records[next - kInstances];
    if (const CInstance* a = InstanceOf(r.fixtureA)) __builtin_prefetch(&a->m_instFlags);
    if (const CInstance* b = InstanceOf(r.fixtureB)) __builtin_prefetch(&b->m_instFlags);
  }
}

}  // namespace

void CPhysicsWorld::DispatchCollisions() {
  struct ClearCurrent {
    CPhysicsWorld* world;
    ~ClearCurrent() { world->m_currentContact = nullptr; }
  } clear{this};
  while (PhysicsContact* record = PhysicsContactStack_Pop(this)) {
    PrefetchWaiting(m_contacts);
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
  return IsInstanceOfContact(instance) ? m_currentContact->PointCount(m_contacts) : 0;
}

bool CPhysicsWorld::GetCollisionPoint(CInstance* instance, int32_t i, float* x, float* y) const {
  if (!IsInstanceOfContact(instance)) return false;
  int32_t p = 0;
  const PhysicsContactManifold* m = m_currentContact->FindPoint(m_contacts, i, &p);
  if (!m) return false;
  const b2WorldManifold world = m_currentContact->InWorld(*m);
  *x = world.points[p].x / m_pixelsToMetres;
  *y = world.points[p].y / m_pixelsToMetres;
  return true;
}

bool CPhysicsWorld::GetCollisionNormal(CInstance* instance, int32_t i, float* nx, float* ny) const {
  if (!IsInstanceOfContact(instance)) return false;
  int32_t p = 0;
  const PhysicsContactManifold* m = m_currentContact->FindPoint(m_contacts, i, &p);
  if (!m) return false;
  const b2WorldManifold world = m_currentContact->InWorld(*m);
  *nx = world.normal.x;
  *ny = world.normal.y;
  return true;
}
