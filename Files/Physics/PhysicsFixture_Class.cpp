// Fixture definitions and their process-wide table.
#include "Files/Physics/PhysicsFixture_Class.h"

#include <box2d/box2d.h>

#include <cstdlib>
#include <map>

#include "Files/Code/Error.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsCheck.h"

namespace {

// Never destroyed: freed by PhysicsFixture_FreeAll at the static tear-down.
std::map<int32_t, CPhysicsFixture*>& Table() {
  static auto* table = new std::map<int32_t, CPhysicsFixture*>();
  return *table;
}
// Incremented before use, so the first id is 1. It is never wound back, so a deleted fixture's id
// does not come round again.
int32_t s_lastId = 0;

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {}

CPhysicsFixture::~CPhysicsFixture() { DropShape(); }

// Every shape setter calls this first, so the shape tag, the library shape and the point list
// change together. ApplyPoints relies on that when it casts libraryShape by the tag.
void CPhysicsFixture::DropShape() {
  delete libraryShape;
  libraryShape = nullptr;
  // The points come from realloc, hence free and not delete.
  std::free(points);
  points = nullptr;
  pointCount = pointCapacity = 0;
  shape = kNone;
}

void CPhysicsFixture::Reserve(int32_t capacity) {
  auto* grown = static_cast<Point*>(std::realloc(points, sizeof(Point) * static_cast<size_t>(capacity)));
  // On failure the old block and capacity stay valid. Callers learn of it by comparing
  // pointCapacity with what they need.
  if (!grown) return;
  points = grown;
  pointCapacity = capacity;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  DropShape();
  auto* circle = new b2CircleShape();
  circle->m_radius = radius;
  libraryShape = circle;
  shape = kCircle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  DropShape();
  auto* box = new b2PolygonShape();
  box->SetAsBox(halfWidth, halfHeight);
  libraryShape = box;
  shape = kBox;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  DropShape();
  auto* edge = new b2EdgeShape();
  // The library shape has its end points already; the copies in points are not read by
  // ApplyPoints, which handles only polygons and chains.
  edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  libraryShape = edge;
  shape = kEdge;
  Reserve(2);
  if (pointCapacity < 2) return;
  points[0] = {x1, y1};
  points[1] = {x2, y2};
  pointCount = 2;
}

void CPhysicsFixture::SetPolygonShape() {
  DropShape();
  // Stays without vertices until ApplyPoints hands over the collected points.
  libraryShape = new b2PolygonShape();
  shape = kPolygon;
  // Room for the library's maximum at once, since AddPoint grows only chains.
  Reserve(b2_maxPolygonVertices);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  DropShape();
  libraryShape = new b2ChainShape();
  shape = kChain;
  chainLoop = loop;
  Reserve(8);
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  switch (shape) {
    case kNone:
      Error_Report("physics_fixture_add_point called without shape having been set");
      return false;
    case kPolygon:
      if (pointCount >= b2_maxPolygonVertices || pointCount >= pointCapacity) return false;
      points[pointCount++] = {x, y};
      // The point is stored before the check, so it stays in the list even when this returns
      // false.
      return CheckPolygon();
    case kChain:
      if (pointCount >= pointCapacity) {
        // Grows by half: 8, 12, 18, 27. For counts 0 and 1 half adds nothing, so 8 is added
        // instead.
        Reserve(pointCount * 3 / 2 > pointCount ? pointCount * 3 / 2 : pointCount + 8);
        if (pointCount >= pointCapacity) return false;
      }
      points[pointCount++] = {x, y};
      return true;
    default:  // circle, edge, box
      return false;
  }
}

bool CPhysicsFixture::CheckPolygon() {
  const int32_t n = pointCount;
  // Up to two points have no turn to judge yet.
  if (n <= 2) return true;
  for (int32_t i = 0; i < n; i++) {
    const Point& p = points[i];
    const Point& q = points[(i + 1) % n];
    const float ex = q.x - p.x, ey = q.y - p.y;
    for (int32_t j = 0; j < n; j++) {
      if (j == i || j == (i + 1) % n) continue;
      // Cross product of the edge with the vector from p to point j; every other point must lie on
      // its non-negative side. For the edge (0, 0) to (10, 0), point (10, 10) gives 100 and
      // passes, (10, -10) gives -100 and is reported.
      const float c = (points[j].y - p.y) * ex - (points[j].x - p.x) * ey;
      // The small tolerance lets collinear points and rounding through.
      if (c <= -0.00001f) {
        Error_Report("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        return false;
      }
    }
  }
  return true;
}

void CPhysicsFixture::ApplyPoints(CInstance* instance) {
  // Circles and boxes keep no points and are complete once set.
  if (!points) return;
  if (shape == kPolygon) {
    if (pointCount <= 2) {
      // The instance serves only to name its object in the message; it may be null.
      const CObject* o = instance ? instance->m_pObject : nullptr;
      Error_Report("Too few vertices in polygon shape fixture for %s", o && o->m_pName ? o->m_pName : "");
      return;
    }
    // The points are passed as a flat run of floats, so Point must stay exactly x followed by y.
    if (!Physics_CheckPolygonPoints(&points[0].x, pointCount)) return;
    b2Vec2 v[b2_maxPolygonVertices];
    for (int32_t i = 0; i < pointCount; i++) v[i].Set(points[i].x, points[i].y);
    static_cast<b2PolygonShape*>(libraryShape)->Set(v, pointCount);
  } else if (shape == kChain) {
    if (!Physics_CheckChainPoints(&points[0].x, pointCount, chainLoop)) return;
    auto* chain = static_cast<b2ChainShape*>(libraryShape);
    // The library expects an empty chain before creating one, so clearing lets the points be
    // applied again.
    chain->Clear();
    auto* v = new b2Vec2[static_cast<size_t>(pointCount)];
    for (int32_t i = 0; i < pointCount; i++) v[i].Set(points[i].x, points[i].y);
    if (chainLoop) {
      chain->CreateLoop(v, pointCount);
    } else {
      // Open ends continue straight on.
      const b2Vec2 prev = v[0] + (v[0] - v[1]);
      // Ending (0, 0), (10, 0) puts the ghost vertex at (20, 0). Both ends read a neighbour, so an
      // open chain needs two points.
      const b2Vec2 next = v[pointCount - 1] + (v[pointCount - 1] - v[pointCount - 2]);
      chain->CreateChain(v, pointCount, prev, next);
    }
    // The chain made its own copy of the vertices.
    delete[] v;
  }
}

CPhysicsFixture* PhysicsFixture_Create() {
  auto* f = new CPhysicsFixture(++s_lastId);
  Table()[f->id] = f;
  return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second;
}

bool PhysicsFixture_Delete(int32_t id) {
  auto it = Table().find(id);
  if (it == Table().end() || !it->second) return false;
  // The table owns its fixtures, so the object is deleted along with its entry and pointers from
  // PhysicsFixture_Find become invalid.
  delete it->second;
  Table().erase(it);
  return true;
}

void PhysicsFixture_FreeAll() {
  for (auto& [id, f] : Table()) delete f;
  Table().clear();
}
