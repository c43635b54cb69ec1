// The particles of a physics world: liquid and soft-body particles stepped
// with the world, pushed apart by pressure, damped, and kept out of the
// world's fixtures. Positions and velocities are metres and metres per
// second; a group's particles are always contiguous.
#pragma once

#include <cstdint>
#include <vector>

class CPhysicsWorld;
class IBuffer;
class b2Shape;

// Particle flags that change the simulation (others are stored and passed on).
constexpr uint32_t PHYSICS_PARTICLE_WALL = 1u << 2;
constexpr uint32_t PHYSICS_PARTICLE_VISCOUS = 1u << 5;

struct PhysicsParticleGroup {
  int32_t first = 0, count = 0;
  uint32_t groupFlags = 0;
  float x = 0, y = 0, angle = 0;  // as created
  float strength = 1;
  int32_t userData = 0;
};

// The group definition built up by the group built-ins.
struct PhysicsParticleGroupDef {
  uint32_t flags = 0, groupFlags = 0;
  float x = 0, y = 0, angle = 0, vx = 0, vy = 0, angularVelocity = 0;
  uint8_t colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  float strength = 1;
  int32_t userData = 0;
  enum Shape { kNone, kCircle, kBox, kPolygon } shape = kNone;
  float radius = 0, halfWidth = 0, halfHeight = 0;  // metres
  int32_t pointCount = 0;
  float points[8][2] = {};
};

class PhysicsParticleSystem {
 public:
  explicit PhysicsParticleSystem(CPhysicsWorld* world) : m_world(world) {}
  ~PhysicsParticleSystem();
  PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
  PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

  int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
  // The new particle's index, or -1 when the maximum count is reached.
  int32_t Create(uint32_t flags, float x, float y, float vx, float vy, const uint8_t colour[4], int32_t userData);
  void Destroy(int32_t index);
  // Destroys every particle inside the shape placed at (x, y).
  void DestroyInShape(const b2Shape& shape, float x, float y);
  // Fills the definition's shape; the group's number (a reused slot), or -1.
  int32_t CreateGroup(const PhysicsParticleGroupDef& def);
  void DestroyGroup(int32_t number);
  // Group b's particles join group a; b's number becomes free.
  void JoinGroups(int32_t a, int32_t b);
  PhysicsParticleGroup* Group(int32_t number);
  int32_t GroupTableLength() const { return static_cast<int32_t>(m_groups.size()); }

  // Statistics of a group (metres, radians, kilograms).
  void GroupCentre(const PhysicsParticleGroup& g, float* x, float* y) const;
  void GroupVelocity(const PhysicsParticleGroup& g, float* vx, float* vy) const;
  float GroupAngularVelocity(const PhysicsParticleGroup& g) const;
  float GroupMass(const PhysicsParticleGroup& g) const;
  float GroupInertia(const PhysicsParticleGroup& g) const;

  // One library step of dt seconds.
  void Step(float dt);

  // Writes the fields flagged (1 flags, 2 position, 4 velocity, 8 colour,
  // 16 category) of particles first .. end-1 after the buffer's position,
  // which is left where it was; divide is the world's metres per pixel.
  void WriteData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t end) const;

  float ParticleMass() const;

  // Per particle.
  std::vector<uint32_t> m_flags;
  std::vector<float> m_x, m_y, m_vx, m_vy;
  std::vector<uint32_t> m_colour;  // red, green, blue, alpha bytes in memory order
  std::vector<int32_t> m_userData;
  std::vector<int32_t> m_group;  // group number or -1

  // The group being described between the group begin and end built-ins.
  PhysicsParticleGroupDef m_pending;

  // Settings of the system.
  int32_t m_maxCount = 0;  // 0: no limit
  float m_radius = 1.0f, m_density = 1.0f, m_damping = 1.0f, m_gravityScale = 1.0f;

 private:
  void Remove(int32_t first, int32_t count);
  void MoveRange(int32_t first, int32_t count, int32_t to);
  void FindPairs();
  void CollideWithFixtures(float dt);

  struct Pair {
    int32_t a, b;
    float w, nx, ny;
  };
  CPhysicsWorld* m_world;
  std::vector<PhysicsParticleGroup*> m_groups;  // null: empty slot
  std::vector<Pair> m_pairs;
  std::vector<float> m_weight;
  std::vector<uint64_t> m_proxies;  // cell key << 32 | index, sorted
};
