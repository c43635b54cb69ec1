// The library's debug-draw callbacks drawn with the engine's primitives, in
// room pixels, into the current drawing target.
#pragma once

#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) { SetFlags(0); }

  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

 private:
  float Px(float metres) const;
  CPhysicsWorld* m_world;
};

// The engine colour 0xBBGGRR of a library colour: each component times 256,
// truncated, its low 8 bits kept (so 1.0 gives 0).
int32_t PhysicsDebug_Colour(const b2Color& colour);
// The library draw flags the engine's debug flags select.
uint32_t PhysicsDebug_LibraryFlags(uint32_t engineFlags);
