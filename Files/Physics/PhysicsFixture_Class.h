// A fixture definition: the shape and the material settings a physics body
// is made from.
#pragma once

#include <cstdint>
#include <vector>

class CPhysicsFixture {
 public:
  enum Shape { kCircle = 0, kPolygon = 1 };
  // Replaces the shape by a circle of the radius (metres).
  void SetCircleShape(float radius);
  // Replaces the shape by an empty polygon.
  void SetPolygonShape();
  // Appends a polygon point (metres).
  void AddPoint(float x, float y);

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

// A new fixture definition; freed with PhysicsFixture_Delete.
CPhysicsFixture* PhysicsFixture_Create();
void PhysicsFixture_Delete(CPhysicsFixture* fixture);
