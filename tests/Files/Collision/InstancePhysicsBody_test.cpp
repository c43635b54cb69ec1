// Physics bodies made from the object's physics shape.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "CollisionFixture.h"
#include "Files/Code/Error.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/PhysicsObject.h"

namespace {

// Checks the Box2D bodies that instances get from their object's shape points. SetUp puts a world
// into the room, with 0.5 world units to a pixel, and this has to come before Make, since creating
// an instance also creates its body. PhysicsObject describes the shape; the tests then change the
// instance's scale, sprite or object and read the outcome through Box2D. A changed scale shows
// only after ResetPhysicsBody builds the body anew.
class InstancePhysicsBodyTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    m_room->m_pPhysicsWorld = new CPhysicsWorld(0.5f, 30);
  }
  // Sets up object 0, whose name "ball" appears in the expected error texts. Shape 0 is a circle,
  // given by its centre and then a point whose x is the radius; shape 2 is a polygon listing its
  // corners. The point array is handed to the object and not freed here.
  CObject* PhysicsObject(int32_t shape, std::vector<PhysicsPoint> pts) {
    CObject* o = Obj(0, "ball");
    o->m_usesPhysics = true;
    o->m_shapeKind = shape;
    o->m_pointCount = static_cast<int32_t>(pts.size());
    o->m_physicsPoints = new PhysicsPoint[pts.size()];
    for (size_t i = 0; i < pts.size(); i++) o->m_physicsPoints[i] = pts[i];
    o->m_density = 0.5f;
    o->m_friction = 0.25f;
    o->m_sensor = true;
    return o;
  }
  static b2Body* BodyOf(CInstance* inst) { return inst->m_physicsBody ? inst->m_physicsBody->m_body : nullptr; }
  // The instance must have a body, as BodyOf's result is used without a null check.
  static int32_t FixtureCount(CInstance* inst) {
    int32_t n = 0;
    for (b2Fixture* f = BodyOf(inst)->GetFixtureList(); f; f = f->GetNext()) n++;
    return n;
  }
};

TEST_F(InstancePhysicsBodyTest, CircleFromTwoPoints) {
  PhysicsObject(0, {{16, 12}, {8, 0}});
  CInstance* a = Make(0, 100, 100);  // the room makes the body
  ASSERT_NE(BodyOf(a), nullptr);
  a->m_imageXScale = a->m_imageYScale = 2;
  a->ResetPhysicsBody(m_room);
  b2Body* body = BodyOf(a);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(FixtureCount(a), 1);
  const b2Fixture* f = body->GetFixtureList();
  ASSERT_EQ(f->GetType(), b2Shape::e_circle);
  EXPECT_FLOAT_EQ(f->GetShape()->m_radius, 8.0f);  // 8 x 0.5 x 2
  // The offset is the negated centre after scaling: 16 x 2 across and 12 x 2 down.
  EXPECT_FLOAT_EQ(a->m_physicsBody->m_offsetX, -32.0f);
  EXPECT_FLOAT_EQ(a->m_physicsBody->m_offsetY, -24.0f);
  // The body sits at the circle's centre, not at the instance's position: 132 pixels across become
  // 66 units.
  EXPECT_FLOAT_EQ(body->GetPosition().x, (100 + 32) * 0.5f);
  EXPECT_FLOAT_EQ(body->GetPosition().y, (100 + 24) * 0.5f);
  EXPECT_FLOAT_EQ(f->GetDensity(), 0.5f);
  EXPECT_FLOAT_EQ(f->GetFriction(), 0.25f);
  EXPECT_TRUE(f->IsSensor());
  EXPECT_EQ(body->GetType(), b2_dynamicBody);
}

TEST_F(InstancePhysicsBodyTest, CircleWithUnequalScalesReportsAndUsesOne) {
  PhysicsObject(0, {{16, 12}, {8, 0}});
  CInstance* a = Make(0, 100, 100);
  a->m_imageXScale = 2;
  // Lets the report be recorded without throwing, so the body made despite it can be examined.
  g_ErrorSuppress = true;
  a->ResetPhysicsBody(m_room);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(),
               "Image scale for physics object using circle collision should not vary across axes: ball\n");
  ASSERT_NE(BodyOf(a), nullptr);
  // A scale of 1 is used: 8 x 0.5 x 1. The x scale of 2 would have given 8.
  EXPECT_FLOAT_EQ(BodyOf(a)->GetFixtureList()->GetShape()->m_radius, 4.0f);
  EXPECT_FLOAT_EQ(a->m_physicsBody->m_offsetX, -16.0f);
}

TEST_F(InstancePhysicsBodyTest, CircleWithoutTwoPointsIsCorrupt) {
  PhysicsObject(0, {{16, 12}});
  // The body is made during creation, so the exception already comes out of Make.
  EXPECT_THROW(Make(0, 100, 100), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Corrupt shape data for ball\n");
}

TEST_F(InstancePhysicsBodyTest, PolygonKeepsItsWindingWhenMirrored) {
  PhysicsObject(2, {{0, 0}, {10, 0}, {10, 20}});
  CInstance* a = Make(0, 0, 0);
  // Mirroring a single axis reverses the winding of the points, so their order has to be turned
  // round again.
  a->m_imageXScale = -1;
  a->m_imageYScale = 2;
  a->ResetPhysicsBody(m_room);  // clockwise still, so no report
  ASSERT_NE(BodyOf(a), nullptr);
  const auto* poly = static_cast<const b2PolygonShape*>(BodyOf(a)->GetFixtureList()->GetShape());
  ASSERT_EQ(poly->m_count, 3);
  float minX = 0;
  for (int i = 0; i < 3; i++) minX = std::min(minX, poly->m_vertices[i].x);
  // The corner at x 10 lands at 10 x -1 x 0.5.
  EXPECT_FLOAT_EQ(minX, -5.0f);
  a->m_imageXScale = 1;
  a->ResetPhysicsBody(m_room);
  EXPECT_EQ(FixtureCount(a), 1);  // the old body went
  // Counted in the world as well, since a replaced body could linger there after the instance let
  // go of it.
  EXPECT_EQ(m_room->m_pPhysicsWorld->m_world->GetBodyCount(), 1);
}

TEST_F(InstancePhysicsBodyTest, NothingWithoutPhysicsSpriteOrWorld) {
  CObject* o = PhysicsObject(1, {{0, 0}, {10, 0}, {10, 10}});
  // Physics is off while the instance is made, so it starts without a body; it is then turned on,
  // leaving the missing sprite as the obstacle.
  o->m_usesPhysics = false;
  CInstance* a = Make(0, 0, 0);
  o->m_usesPhysics = true;
  a->m_spriteIndex = 77;  // no such sprite
  a->CreatePhysicsBody(m_room);
  // With a valid sprite again, the missing world is what stands in the way.
  a->m_spriteIndex = kSquare;
  delete m_room->m_pPhysicsWorld;
  // The delete leaves the room's pointer dangling, and CreatePhysicsBody is handed that room next.
  m_room->m_pPhysicsWorld = nullptr;
  a->CreatePhysicsBody(m_room);
  EXPECT_EQ(a->m_physicsBody, nullptr);
}

TEST_F(InstancePhysicsBodyTest, ObjectChangeAndDestructionReleaseTheBody) {
  PhysicsObject(1, {{0, 0}, {10, 0}, {10, 10}});
  Obj(1, "plain");
  CInstance* a = Make(0, 50, 50);
  ASSERT_NE(a->m_physicsBody, nullptr);
  b2World* world = m_room->m_pPhysicsWorld->m_world;
  EXPECT_EQ(world->GetBodyCount(), 1);
  // Object 1 does not use physics, so the change has to release the body from both the instance
  // and the world.
  a->ChangeObject(1);
  EXPECT_EQ(a->m_physicsBody, nullptr);
  EXPECT_EQ(world->GetBodyCount(), 0);
  CInstance* b = Make(0, 80, 50);
  ASSERT_NE(b->m_physicsBody, nullptr);
  m_room->DeleteInstance(b);
  // Asked of the world, so the deleted instance need not be touched.
  EXPECT_EQ(world->GetBodyCount(), 0);
}

// A world torn down first leaves no instance pointing into it.
TEST_F(InstancePhysicsBodyTest, WorldTeardownForgetsTheBodies) {
  PhysicsObject(1, {{0, 0}, {10, 0}, {10, 10}});
  CInstance* a = Make(0, 50, 50);
  ASSERT_NE(a->m_physicsBody, nullptr);
  // Box2D frees its bodies along with the world, so the instance's pointer must be cleared in the
  // course of this delete.
  delete m_room->m_pPhysicsWorld;
  m_room->m_pPhysicsWorld = nullptr;
  EXPECT_EQ(a->m_physicsBody, nullptr);
}

}  // namespace
