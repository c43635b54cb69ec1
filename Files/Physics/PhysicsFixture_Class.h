// A fixture definition: a reusable shape with its material, bound to any
// number of instances. Definitions live in one process-wide table by id.
#pragma once

#include <cstdint>

class CInstance;
class b2Shape;

class CPhysicsFixture {
 public:
  enum Shape { kNone = -1, kCircle = 0, kBox = 1, kEdge = 2, kPolygon = 3, kChain = 4 };

  explicit CPhysicsFixture(int32_t id);
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  // Shape setters (metres). Each drops the current shape and point array.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // Appends a polygon or chain point (metres); false when refused or when
  // the polygon so far is concave or anti-clockwise (reported).
  bool AddPoint(float x, float y);
  // Every point on the non-negative side of every edge (y pointing down).
  bool CheckPolygon();
  // Turns the point list into the library shape just before binding.
  void ApplyPoints(CInstance* instance);
  void SetFriction(float f) { friction = f < 0 ? 0.0f : f; }

  struct Point {
    float x, y;
  };
  float linearDamping = 0, angularDamping = 0;
  bool awake = true;
  int32_t pointCount = 0, pointCapacity = 0;
  Point* points = nullptr;
  bool kinematic = false;
  bool chainLoop = false;
  int32_t id;
  // The library fixture definition's parts.
  int32_t shape = kNone;
  b2Shape* libraryShape = nullptr;  // owned; null before a setter ran
  float friction = 0.2f, restitution = 0, density = 0;
  bool sensor = false;
  uint32_t categoryBits = 1, maskBits = 0xFFFF;
  int16_t collisionGroup = 0;

 private:
  void DropShape();
  void Reserve(int32_t capacity);
};

// A new definition with the next id (the first is 1), entered in the table.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// False when no definition has the id.
bool PhysicsFixture_Delete(int32_t id);
// Program exit: every definition freed.
void PhysicsFixture_FreeAll();
