// CPhysicsWorld: the physics simulation of one room. Pixels times the scale
// are the library's metres; the library's angle is the negated image_angle.
#pragma once

#include <cstdint>

#include "Files/Physics/PhysicsContactStack.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;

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

  PhysicsContactStack m_contacts;
  PhysicsContact* m_currentContact = nullptr;
  b2World* m_world = nullptr;
  CRunnerContactListener* m_listener = nullptr;
  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_pixelsToMetres;
  bool m_paused = false;
  PhysicsCategorySlot m_categories[PHYSICS_CATEGORY_SLOTS];

 private:
  void Init();
  bool IsInstanceOfContact(const CInstance* instance) const;
  void SyncPathFollowers();
};

// Installs the engine's hook for the library's failed preconditions.
void Physics_InstallErrorHook();
