// CPhysicsWorld: the physics simulation of one room. Pixels times the scale
// are the library's metres; the library's angle is the negated image_angle.
#pragma once

#include <cstdint>

#include "Files/Physics/PhysicsContactStack.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsDebugRender;
class PhysicsParticleSystem;
struct PhysicsJoint;

constexpr int32_t PHYSICS_CATEGORY_SLOTS = 32;

struct PhysicsCategorySlot {
  int32_t objectIndex;  // -1 free
  uint32_t categoryBits;
  uint32_t maskBits;
};

class CPhysicsWorld {
 public:
  // scale: metres per pixel; updateSpeed: library steps per second.
  CPhysicsWorld(float scale, int32_t updateSpeed);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
  // A new world with the other's speed, iterations, scale and gravity.
  static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& source);

  // Metres per second squared; a non-zero gravity wakes sleeping dynamic bodies.
  void SetGravity(float gx, float gy);
  // One frame: path followers, sub-steps, copy-back, collision events.
  void Update(int32_t stepsPerSecond, bool anyPath);

  // Binds the definition to the instance (offset in pixels): the new
  // per-body fixture id, or -1.
  int32_t CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
  // Removes the object's body (its fixtures leave the contact records first).
  void DestroyBody(CPhysicsObject* object);

  // Collision categories.
  int32_t GetObjectCategory(int32_t objectIndex);
  int32_t FindCategoryOwner(int32_t objectIndex, int32_t partnerCount);
  int32_t AssignCollisionCategory(int32_t objectIndex);
  void RefreshCollisionFilters();

  // Contacts.
  void ForgetFixture(b2Fixture* fixture);
  void DispatchCollisions();
  int32_t GetCollisionPointCount(CInstance* instance) const;
  bool GetCollisionPoint(CInstance* instance, int32_t i, float* x, float* y) const;
  bool GetCollisionNormal(CInstance* instance, int32_t i, float* nx, float* ny) const;

  // The overlap of self's fixtures placed at (x, y, angle) (metres, radians)
  // with the other's fixtures where they are.
  bool TestOverlap(CInstance* self, CInstance* other, float x, float y, float angle);

  // Joints between the bodies of two physics objects (positions in pixels,
  // angles in radians unless named degrees): the new joint's id, or -1.
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                              bool collide);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                          float maxLength, bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                              bool limit, float maxTorque, float speed, bool motor, bool collide);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                               float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                               bool collide);
  // Local anchors in metres.
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby,
                            float lax, float lay, float lbx, float lby, float ratio, bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                           bool motor, float maxTorque, float speed, float frequency, float dampingRatio,
                           bool collide);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float refDegrees, float frequency,
                          float dampingRatio, bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                              float maxTorque, bool collide);
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, PhysicsJoint* j1, PhysicsJoint* j2, float ratio);
  bool DeleteJoint(int32_t id);

  // Has the library draw the world with the engine's debug flags.
  void DrawDebug(uint32_t flags);

  // Every selected particle as one frame of the sprite: in its own colour,
  // or (the ext form) scaled, turned (radians) and in one colour.
  void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage);
  void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage, float xScale,
                        float yScale, float angle, int32_t colour, float alpha);

  // The world's particles (made on first use).
  PhysicsParticleSystem* Particles();

  PhysicsContactStack m_contacts;
  PhysicsContact* m_currentContact = nullptr;
  b2World* m_world = nullptr;
  CRunnerContactListener* m_listener = nullptr;
  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_pixelsToMetres;
  bool m_paused = false;
  PhysicsCategorySlot m_categories[PHYSICS_CATEGORY_SLOTS];
  CPhysicsDebugRender* m_debugRender = nullptr;
  PhysicsParticleSystem* m_particles = nullptr;

 private:
  void Init();
  bool IsInstanceOfContact(const CInstance* instance) const;
  void SyncPathFollowers();
};

// Installs the engine's hook for the library's failed preconditions.
void Physics_InstallErrorHook();
