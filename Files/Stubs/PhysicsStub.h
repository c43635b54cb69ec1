// STAND-IN for the physics services that instances call to get a body: the
// fixture definition, the room's world and its body creation. The physics
// issue replaces this file with the real world over its physics library.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CRoom;

// A fixture definition: a shape and the material settings.
class CPhysicsFixture {
 public:
  enum Shape { kCircle = 0, kPolygon = 1 };
  void SetCircleShape(float r) {
    shape = kCircle;
    radius = r;
    points.clear();
  }
  void SetPolygonShape() {
    shape = kPolygon;
    points.clear();
  }
  void AddPoint(float x, float y) { points.push_back({x, y}); }

  struct Point {
    float x, y;
  };
  int32_t shape = kPolygon;
  float radius = 0;
  std::vector<Point> points;
  float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0;
  int32_t collisionGroup = 0;
  bool sensor = false, awake = false, kinematic = false;
};
CPhysicsFixture* PhysicsFixture_Create();
void PhysicsFixture_Delete(CPhysicsFixture* fixture);

// An instance's body: what the world was given for it.
class CPhysicsObject {
 public:
  CInstance* instance = nullptr;
  CPhysicsFixture fixture;
  float offsetX = 0, offsetY = 0;
};

class CPhysicsWorld {
 public:
  ~CPhysicsWorld();
  // Makes the instance's body from the fixture (copied) with the offset.
  CPhysicsObject* CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
  void DestroyBody(CPhysicsObject* body);
  int32_t BodyCount() const { return static_cast<int32_t>(m_bodies.size()); }

  float m_pixelToMetre = 0.1f;  // metres per pixel

 private:
  std::vector<CPhysicsObject*> m_bodies;
};

// The room's physics world, or null (tests attach one).
CPhysicsWorld* Room_PhysicsWorld(CRoom* room);
void PhysicsStub_SetWorld(CRoom* room, CPhysicsWorld* world);
