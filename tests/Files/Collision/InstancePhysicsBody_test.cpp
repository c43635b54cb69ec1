// Physics bodies made from the object's physics shape.
#include <gtest/gtest.h>

#include "CollisionFixture.h"
#include "Files/Code/Error.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Stubs/PhysicsStub.h"

namespace {

class InstancePhysicsBodyTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    m_room->m_pPhysicsWorld = new CPhysicsWorld(0.5f, 30);
    PhysicsStub_Clear();
  }
  void TearDown() override {
    PhysicsStub_Clear();
    CollisionFixture::TearDown();
  }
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
  // What the world was asked to make (the physics stand-in makes no body).
  static const PhysicsStubBodyRequest& Asked() { return PhysicsStub_LastBodyRequest(); }
};

TEST_F(InstancePhysicsBodyTest, CircleFromTwoPoints) {
  PhysicsObject(0, {{16, 12}, {8, 0}});
  CInstance* a = Make(0, 100, 100);
  a->m_imageXScale = a->m_imageYScale = 2;
  a->CreatePhysicsBody(m_room);
  ASSERT_EQ(PhysicsStub_BodyRequests(), 1);
  EXPECT_EQ(Asked().instance, a);
  EXPECT_EQ(Asked().fixture.shape, CPhysicsFixture::kCircle);
  EXPECT_FLOAT_EQ(Asked().fixture.radius, 8.0f);  // 8 x 0.5 x 2
  EXPECT_FLOAT_EQ(Asked().offsetX, -32.0f);
  EXPECT_FLOAT_EQ(Asked().offsetY, -24.0f);
  EXPECT_FLOAT_EQ(Asked().fixture.density, 0.5f);
  EXPECT_FLOAT_EQ(Asked().fixture.friction, 0.25f);
  EXPECT_TRUE(Asked().fixture.sensor);
  EXPECT_EQ(a->m_physicsBody, nullptr);  // the stand-in makes none
}

TEST_F(InstancePhysicsBodyTest, CircleWithUnequalScalesReportsAndUsesOne) {
  PhysicsObject(0, {{16, 12}, {8, 0}});
  CInstance* a = Make(0, 100, 100);
  a->m_imageXScale = 2;
  g_ErrorSuppress = true;
  a->CreatePhysicsBody(m_room);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(),
               "Image scale for physics object using circle collision should not vary across axes: ball\n");
  ASSERT_EQ(PhysicsStub_BodyRequests(), 1);
  EXPECT_FLOAT_EQ(Asked().fixture.radius, 4.0f);
  EXPECT_FLOAT_EQ(Asked().offsetX, -16.0f);
}

TEST_F(InstancePhysicsBodyTest, CircleWithoutTwoPointsIsCorrupt) {
  PhysicsObject(0, {{16, 12}});
  CInstance* a = Make(0, 100, 100);
  EXPECT_THROW(a->CreatePhysicsBody(m_room), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Corrupt shape data for ball\n");
  EXPECT_EQ(PhysicsStub_BodyRequests(), 0);
}

TEST_F(InstancePhysicsBodyTest, PolygonKeepsItsWindingWhenMirrored) {
  PhysicsObject(2, {{0, 0}, {10, 0}, {10, 20}});
  CInstance* a = Make(0, 0, 0);
  a->m_imageXScale = -1;
  a->m_imageYScale = 2;
  a->CreatePhysicsBody(m_room);
  ASSERT_EQ(PhysicsStub_BodyRequests(), 1);
  const auto& pts = Asked().fixture.points;
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_FLOAT_EQ(pts[0].x, -5.0f);
  EXPECT_FLOAT_EQ(pts[0].y, 20.0f);
  EXPECT_FLOAT_EQ(pts[2].x, 0.0f);
  a->m_imageXScale = 1;
  a->ResetPhysicsBody(m_room);
  EXPECT_EQ(PhysicsStub_BodyRequests(), 2);
  EXPECT_FLOAT_EQ(Asked().fixture.points[0].x, 0.0f);
  EXPECT_FLOAT_EQ(Asked().fixture.points[2].y, 20.0f);
}

TEST_F(InstancePhysicsBodyTest, NothingWithoutPhysicsSpriteOrWorld) {
  CObject* o = PhysicsObject(1, {{0, 0}, {10, 0}, {10, 10}});
  CInstance* a = Make(0, 0, 0);
  o->m_usesPhysics = false;
  a->CreatePhysicsBody(m_room);
  o->m_usesPhysics = true;
  a->m_spriteIndex = 77;  // no such sprite
  a->CreatePhysicsBody(m_room);
  a->m_spriteIndex = kSquare;
  delete m_room->m_pPhysicsWorld;
  m_room->m_pPhysicsWorld = nullptr;
  a->CreatePhysicsBody(m_room);
  EXPECT_EQ(PhysicsStub_BodyRequests(), 0);
}

}  // namespace
