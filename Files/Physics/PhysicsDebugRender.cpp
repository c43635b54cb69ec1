// Debug drawing of the physics world and of one body.
#include "Files/Physics/PhysicsDebugRender.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld_Class.h"

// Draws physics shapes for debugging, by two separate routes. CPhysicsWorld::DrawDebug translates
// the engine's flags, hands them to the renderer and lets the library call back into the Draw
// methods, which set the draw colour and scale metres to pixels through Px.
// CPhysicsObject::DrawDebug skips the library's drawing and walks one body's fixtures and joints
// itself, in whatever colour is current and with the caller's scale k. The callbacks leave the
// engine's draw colour changed.
int32_t PhysicsDebug_Colour(const b2Color& c) {
  auto byte = [](float v) { return static_cast<int32_t>(static_cast<int64_t>(v * 256.0f) & 0xFF); };
  // Red lands in the low byte: components 0.5, 0.25, 0.75 become 128, 64, 192 and pack to
  // 0xC04080. Alpha is ignored.
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16;
}

// The bits are mapped one by one because the two sets are numbered differently: engine flags 12 (4
// and 8) give the library's 0x10 and 0x04, so 0x14. Bits without a line here are dropped.
uint32_t PhysicsDebug_LibraryFlags(uint32_t f) {
  uint32_t out = 0;
  if (f & 1) out |= b2Draw::e_shapeBit;
  if (f & 2) out |= b2Draw::e_jointBit;
  if (f & 4) out |= b2Draw::e_centerOfMassBit;
  if (f & 8) out |= b2Draw::e_aabbBit;
  if (f & 64) out |= b2Draw::e_pairBit;
  return out;
}

// Divides because the world's factor is metres per pixel: at 0.1, 2 metres become 20 pixels. The
// factor must not be zero.
float CPhysicsDebugRender::Px(float metres) const { return metres / m_world->m_pixelsToMetres; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& colour) {
  Draw_SetColour(PhysicsDebug_Colour(colour));
  for (int32 i = 0; i < n; i++) {
    const b2Vec2& a = v[i];
    // The last vertex joins back to the first, which closes the outline.
    const b2Vec2& b = v[i + 1 < n ? i + 1 : 0];
    Draw_Line(Px(a.x), Px(a.y), Px(b.x), Px(b.y));
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& colour) {
  Draw_SetColour(PhysicsDebug_Colour(colour));
  // A fan of n - 2 triangles around v[0], which fills the outline correctly only for convex
  // polygons. Fewer than three vertices draw nothing.
  for (int32 i = 1; i + 1 < n; i++)
    Draw_Triangle(Px(v[0].x), Px(v[0].y), Px(v[i].x), Px(v[i].y), Px(v[i + 1].x), Px(v[i + 1].y), false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
  Draw_SetColour(PhysicsDebug_Colour(colour));
  Draw_Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
  Draw_SetColour(PhysicsDebug_Colour(colour));
  Draw_Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  Draw_SetColour(PhysicsDebug_Colour(colour));
  Draw_Line(Px(p1.x), Px(p1.y), Px(p2.x), Px(p2.y));
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  // Axis length in metres, so it scales with the world like the shapes do.
  constexpr float kAxis = 0.4f;
  const b2Vec2 p = xf.p;
  const b2Vec2 x = p + kAxis * xf.q.GetXAxis();
  const b2Vec2 y = p + kAxis * xf.q.GetYAxis();
  Draw_SetColour(0x0000FF);
  Draw_Line(Px(p.x), Px(p.y), Px(x.x), Px(x.y));
  Draw_SetColour(0xFF0000);
  Draw_Line(Px(p.x), Px(p.y), Px(y.x), Px(y.y));
}

// The library's joint drawing marks anchors with points: a small square.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  Draw_SetColour(PhysicsDebug_Colour(colour));
  // The size is already in pixels and bypasses Px, so a point keeps its size at any world scale.
  const float h = size * 0.5f;
  Draw_Triangle(Px(p.x) - h, Px(p.y) - h, Px(p.x) + h, Px(p.y) - h, Px(p.x) + h, Px(p.y) + h, false);
  Draw_Triangle(Px(p.x) + h, Px(p.y) + h, Px(p.x) - h, Px(p.y) + h, Px(p.x) - h, Px(p.y) - h, false);
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
  if (!m_world || !m_debugRender) return;
  const uint32_t libraryFlags = PhysicsDebug_LibraryFlags(flags);
  // With nothing to draw, the library's walk over the world is skipped.
  if (!libraryFlags) return;
  m_debugRender->SetFlags(libraryFlags);
  m_world->DebugDraw();
  // The flags are on only for the call above; at rest the renderer draws nothing.
  m_debugRender->SetFlags(0);
}

void CPhysicsObject::DrawDebug(float k) const {
  if (!m_body) return;
  const b2Vec2 origin = m_body->GetPosition();
  for (const b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    // Only circles and polygons are drawn; edge and chain fixtures fall through both branches.
    if (shape->GetType() == b2Shape::e_circle) {
      const float r = shape->m_radius;
      Draw_Ellipse((origin.x - r) * k, (origin.y - r) * k, (origin.x + r) * k, (origin.y + r) * k, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      const b2Transform& xf = m_body->GetTransform();
      for (int32 i = 0; i < p->m_count; i++) {
        // Vertices are stored in the body's frame, so each goes through the body's transform
        // before scaling.
        const b2Vec2 a = b2Mul(xf, p->m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, p->m_vertices[i + 1 < p->m_count ? i + 1 : 0]);
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
      }
    }
  }
  for (const b2JointEdge* e = m_body->GetJointList(); e; e = e->next) {
    b2Joint* j = e->joint;
    const PhysicsJoint* record = PhysicsJoint_FindByJoint(j);
    // A joint without an engine record is judged by the library's type number, read against the
    // same cases.
    const int32_t kind = record ? record->kind : static_cast<int32_t>(j->GetType());
    const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
    switch (kind) {
      case PHYSICS_JOINT_REVOLUTE:
        // A cross reaching 2 pixels each way, whatever k is: an anchor at (3, 1) with k = 10 gives
        // the stroke (28, 8) to (32, 12).
        Draw_Line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
        Draw_Line(a.x * k - 2, a.y * k + 2, a.x * k + 2, a.y * k - 2);
        break;
      case PHYSICS_JOINT_PRISMATIC:
        Draw_Line(a.x * k, a.y * k, origin.x * k, origin.y * k);
        break;
      case PHYSICS_JOINT_DISTANCE:
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
        break;
      case PHYSICS_JOINT_PULLEY: {
        // Valid only while the kind agrees with the library's real joint type.
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        // Only this body's rope is drawn, plus the line between the ground anchors; the other rope
        // appears when the other body is drawn.
        const bool isA = j->GetBodyA() == m_body;
        const b2Vec2 own = isA ? a : b;
        const b2Vec2 ground = isA ? p->GetGroundAnchorA() : p->GetGroundAnchorB();
        Draw_Line(own.x * k, own.y * k, ground.x * k, ground.y * k);
        Draw_Line(p->GetGroundAnchorA().x * k, p->GetGroundAnchorA().y * k, p->GetGroundAnchorB().x * k,
                  p->GetGroundAnchorB().y * k);
        break;
      }
      default:
        break;
    }
  }
}
