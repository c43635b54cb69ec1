/*
 * Repeats the physics library's own tests on points and shapes, so that a bad call is turned down
 * before the library sees it. Each check passes its outcome and an assertion text to
 * Physics_Require, which reports a failure through Physics_ErrorHook and gives the outcome back.
 * The polygon check goes furthest, rebuilding the convex hull from the raw points, and shares its
 * area test with the check of finished shapes.
 */
#include "Files/Physics/PhysicsCheck.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>

#include "Files/Code/Error.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

// The context text printed after the expression; nothing ever fills it.
const char* s_context = "";

// The polygon's signed area, summed as the library's centroid routine does.
bool PolygonHasArea(const b2Vec2* v, int32 n) {
  // The sum is signed, so clockwise vertices give a negative area and fail. The square (0,0),
  // (1,0), (1,1), (0,1) adds 0, 0.5, 0.5 and 0, which makes 1.
  if (n < 3) return false;
  float area = 0;
  const b2Vec2 s = v[0];
  for (int32 i = 0; i < n; ++i) {
    const b2Vec2 e1 = v[i] - s;
    const b2Vec2 e2 = (i + 1 < n ? v[i + 1] : v[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area > b2_epsilon;
}

}  // namespace

void Physics_InstallErrorHook() {
  s_context = "";
}

void Physics_ErrorHook(bool outcome, const char* expression) {
  if (outcome) return;
  char text[1024];
  std::snprintf(text, sizeof text, "%s %s", expression ? expression : "", s_context);
  // The text goes through "%s" so that a percent sign in an expression is not taken as a format.
  Error_Report("%s", text);
}

bool Physics_Require(bool outcome, const char* expression) {
  if (!outcome) Physics_ErrorHook(false, expression);
  return outcome;
}

bool Physics_CheckPolygonPoints(const float* xy, int count) {
  // Has to come first, because ps and hull have room for b2_maxPolygonVertices entries only.
  if (!Physics_Require(count >= 3 && count <= b2_maxPolygonVertices,
                       "3 <= count && count <= b2_maxPolygonVertices"))
    return false;
  // The library's welding and gift-wrapping, to see whether a hull remains.
  b2Vec2 ps[b2_maxPolygonVertices];
  int32 n = 0;
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2 v(xy[2 * i], xy[2 * i + 1]);
    if (!v.IsValid()) return Physics_Require(false, "v.IsValid()");
    bool unique = true;
    for (int32 j = 0; j < n; ++j)
      if (b2DistanceSquared(v, ps[j]) < ((0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))) unique = false;
    if (unique) ps[n++] = v;
  }
  if (n < 3) return Physics_Require(false, "false");
  int32 i0 = 0;
  float x0 = ps[0].x;
  // The rightmost point, and the lowest of several, is certain to be a corner of the hull, so the
  // walk can start there.
  for (int32 i = 1; i < n; ++i) {
    if (ps[i].x > x0 || (ps[i].x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = ps[i].x;
    }
  }
  int32 hull[b2_maxPolygonVertices];
  int32 m = 0, ih = i0;
  for (;;) {
    // Tested before the write to hull, this also ends a walk that never comes back to i0.
    if (m >= b2_maxPolygonVertices) return Physics_Require(false, "m < b2_maxPolygonVertices");
    hull[m] = ih;
    int32 ie = 0;
    for (int32 j = 1; j < n; ++j) {
      // A candidate equal to the current corner gives no direction, so the next point replaces it.
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      const float c = b2Cross(r, v);
      // A negative cross product puts j to the right of the candidate edge. Taking it leaves the
      // other points on the left, so the hull runs counter-clockwise, as PolygonHasArea needs.
      if (c < 0.0f) ie = j;
      // Of points in one line the farthest wins, which leaves those in between out of the hull.
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  // Points in one line end here: (0,0), (1,0), (2,0) give only the two end points as corners.
  if (m < 3) return Physics_Require(false, "false");
  b2Vec2 v[b2_maxPolygonVertices];
  for (int32 i = 0; i < m; ++i) v[i] = ps[hull[i]];
  for (int32 i = 0; i < m; ++i) {
    const b2Vec2 edge = v[i + 1 < m ? i + 1 : 0] - v[i];
    if (edge.LengthSquared() <= b2_epsilon * b2_epsilon)
      return Physics_Require(false, "edge.LengthSquared() > b2_epsilon * b2_epsilon");
  }
  return Physics_Require(PolygonHasArea(v, m), "area > b2_epsilon");
}

bool Physics_CheckChainPoints(const float* xy, int count, bool loop) {
  if (!Physics_Require(count >= (loop ? 3 : 2), loop ? "count >= 3" : "count >= 2")) return false;
  // Non-finite values are refused first, since a NaN distance would compare false below and pass.
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(xy[2 * i]) || !std::isfinite(xy[2 * i + 1])) return Physics_Require(false, "v.IsValid()");
  for (int i = 1; i < count; ++i) {
    const b2Vec2 a(xy[2 * i - 2], xy[2 * i - 1]), b(xy[2 * i], xy[2 * i + 1]);
    // A distance of exactly b2_linearSlop is refused too.
    if (b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop)
      return Physics_Require(false, "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
  }
  return true;
}

bool Physics_CheckShape(const b2Shape* shape) {
  if (!shape) return Physics_Require(false, "def->shape != nullptr");
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      // A bad centre is reported with the radius text as well.
      return Physics_Require(std::isfinite(c->m_radius) && c->m_p.IsValid(), "b2IsValid(m_radius)");
    }
    case b2Shape::e_polygon: {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      if (!Physics_Require(p->m_count >= 3, "m_count >= 3")) return false;
      for (int32 i = 0; i < p->m_count; ++i)
        if (!p->m_vertices[i].IsValid()) return Physics_Require(false, "m_vertices[i].IsValid()");
      return Physics_Require(PolygonHasArea(p->m_vertices, p->m_count), "area > b2_epsilon");
    }
    case b2Shape::e_edge: {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      return Physics_Require(e->m_vertex1.IsValid() && e->m_vertex2.IsValid(), "m_vertex1.IsValid()");
    }
    // Looks at the count alone; spacing and finite values are the concern of
    // Physics_CheckChainPoints.
    case b2Shape::e_chain: {
      const auto* c = static_cast<const b2ChainShape*>(shape);
      return Physics_Require(c->m_count >= 2, "m_count >= 2");
    }
    default:
      return Physics_Require(false, "false");
  }
}
