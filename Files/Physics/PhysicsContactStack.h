// Contacts recorded while the library steps a world, one record per touching
// pair of fixtures, turned into collision events after the step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CPhysicsWorld;

constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;

struct PhysicsContactStack;

// What a record keeps of one sub-step's manifold: the library's manifold
// (its points in the bodies' frames) and the bodies' places then. The points
// in the world are worked out from them only when asked for.
struct PhysicsContactManifold {
  b2Manifold local;
  b2Transform placeA, placeB;
  int32_t next;  // the record's next manifold among the stack's extra ones; -1 the last
};

// Two cache lines: the pair and its first manifold. A record's later
// manifolds (one per further sub-step of the frame) wait among the stack's
// extra ones, in the order they came.
struct alignas(64) PhysicsContact {
  b2Fixture* fixtureA;  // null once the fixture was destroyed
  b2Fixture* fixtureB;
  // The shape's radius of a fixture destroyed while the record's events
  // run, for the points asked for after it.
  float radiusA, radiusB;
  int32_t manifoldCount;
  PhysicsContactManifold first;

  // Appends one sub-step's manifold; past the eighth a warning and dropped.
  void AddManifold(PhysicsContactStack& stack, const PhysicsContactManifold& manifold);
  // Manifold k (below manifoldCount) of the record.
  const PhysicsContactManifold& Manifold(const PhysicsContactStack& stack, int32_t k) const;
  // The total of contact points over the manifolds.
  int32_t PointCount(const PhysicsContactStack& stack) const;
  // The manifold holding contact point i and the point's index in it; null past the last.
  const PhysicsContactManifold* FindPoint(const PhysicsContactStack& stack, int32_t i, int32_t* pointInManifold) const;
  // The manifold's points and normal in the world, as the library's contact
  // gave them at that sub-step.
  b2WorldManifold InWorld(const PhysicsContactManifold& manifold) const;
};

// Where each fixture pair's record stands on the stack, so that a push finds
// its pair without reading the other records. A slot speaks for its pair
// only while its bit is set, and only while the record it names lies below
// the count and still holds the pair: records popped, or that lost a
// fixture, are found no more. Clearing the bits empties the index at once.
struct PhysicsContactIndex {
  struct Slot {
    uintptr_t low, high;  // the pair's two fixtures, the lower address first
    int32_t record;
  };
  std::vector<Slot> slots;      // a power of two long (at least 64), at most half in use
  std::vector<uint64_t> inUse;  // a bit per slot
  int32_t used = 0;
  int32_t shift = 64;  // 64 - log2(slots)
};

// The contacts one library step pushed, in order, with the fixtures and
// body places each push read. While a scene holds, the library finds its islands
// the same way step after step and reports their contacts in the same
// order, so a push fetches what the push a few places further on in the
// last step's order will read. Only addresses are kept and only fetched:
// what they point at may have gone since.
struct PhysicsContactForecast {
  struct Seen {
    const b2Contact* contact;
    const b2Fixture* fixtures[2];
    const b2Transform* places[2];
  };
  std::vector<Seen> last, current;
  size_t cursor = 0;  // where in `last` the pushes have come to
  // Each contact's place in `last` (-1 free), found by the contact's
  // address: a power of two long, at most half in use.
  std::vector<int32_t> places;
  int32_t shift = 64;  // 64 - log2(places)
};

// Grows when full (by 10 records, by half once large) and never shrinks;
// emptied by each dispatch. The records keep the order they were made in;
// the index only finds them. The extra manifolds are dropped when a push
// finds the stack empty and no record's events are running.
struct PhysicsContactStack {
  PhysicsContact* records = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  PhysicsContactIndex index;
  std::vector<PhysicsContactManifold> extra;
  PhysicsContactForecast forecast;
};

// Before each library step: the pushes of the step before become the forecast.
void PhysicsContactStack_BeginStep(PhysicsContactStack& stack);

void PhysicsContactStack_Push(CPhysicsWorld* world, b2Contact* contact);
// The last record, taken off the stack (readable until the next push); null when empty.
PhysicsContact* PhysicsContactStack_Pop(CPhysicsWorld* world);

// Records solid contacts after the library solved them and sensor contacts
// when they begin.
class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override;

 private:
  CPhysicsWorld* m_world;
};

// Decides which fixtures collide with the engine's 32-bit category and mask
// bits (kept in each library fixture's user data) and the 16-bit group index
// of the library's filter.
class CRunnerContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

// The category and mask bits of a library fixture.
void PhysicsFilter_Set(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits);
uint32_t PhysicsFilter_Category(const b2Fixture* fixture);
uint32_t PhysicsFilter_Mask(const b2Fixture* fixture);
// Packed as the user data of a new fixture.
uintptr_t PhysicsFilter_Pack(uint32_t categoryBits, uint32_t maskBits);
