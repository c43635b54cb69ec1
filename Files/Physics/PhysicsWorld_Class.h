// The physics world a room with physics owns, and the bodies of its
// instances.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsFixture;

// An instance's body in a world.
class CPhysicsObject;

class CPhysicsWorld {
 public:
  // A new world; pixelsToMetres is the metres per room pixel.
  CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed);
  ~CPhysicsWorld();
  // A copy of another room's world (a room made from its template).
  static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& source);
  void SetGravity(float x, float y);

  // Steps the world at the rate (steps per second); anyPaths tells whether
  // an instance of the room follows a path.
  void Update(int32_t rate, bool anyPaths);

  // The instance's body made from the fixture (which the caller keeps) at the
  // offset; null when none was made.
  CPhysicsObject* CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
  void DestroyBody(CPhysicsObject* body);

  float m_pixelsToMetres;
  int32_t m_updateSpeed;
  float m_gravityX = 0, m_gravityY = 0;
};

// Installs the engine's hook into the physics library's assertion path ("-debug").
void Physics_InstallErrorHook();
